#pragma once
// Forwards a TouchDragger's gestures to the object under the finger: on a drag's beginning (or
// a tap) a ray from the camera through the point where the finger came down finds a collider,
// and the IRaycastTarget on that collider's object gets the gesture until it ends. (Where the
// finger came down, not where it is once it has travelled the threshold: on a dense screen that
// is 30 pixels on, past the edge of a small object the player pressed.) Raycaster asks the 3D physics,
// Raycaster2D the 2D physics (the point under the touch, for a camera looking along z).
//
// The camera is the scene's main camera when none is set; the dragger is the one on the same
// object when none is set. A target destroyed during its gesture is let go quietly; a target
// still dragging when the raycaster is turned off or moved to another dragger gets its EndDrag
// (last position, zero delta) then.
#include <cstdint>

#include "engine/Behaviour.h"
#include "engine/Ref.h"
#include "engine/physics/Physics.h"
#include "engine/physics2d/Physics2D.h"
#include "engine/render/Camera.h"
#include "toolbox/pointer/IRaycastTarget.h"
#include "toolbox/pointer/TouchDragger.h"

namespace chimney {

// What the two raycasters share: subscribing to the dragger and keeping the target.
class RaycasterBase : public hearth::Behaviour {
public:
    hearth::Camera* GetCamera() const { return _camera.Get(); }
    void SetCamera(hearth::Camera* camera) { _camera = camera; }
    uint32_t LayerMask() const { return _layerMask; }
    void SetLayerMask(uint32_t mask) { _layerMask = mask; }
    TouchDragger* GetTouchDragger() const { return _touchDragger.Get(); }
    // Moves the subscription to the new dragger (at once when enabled).
    void SetTouchDragger(TouchDragger* dragger);
    // The object taking the current gesture, or null.
    IRaycastTarget* Target() const;

    void DeclareFields(hearth::FieldList& f) override;

    hearth::Ref<hearth::Camera> _camera;
    uint32_t _layerMask = 1;
    hearth::Ref<TouchDragger> _touchDragger;

protected:
    void OnEnabled() override;
    void OnDisabled() override;
    // The target under the screen point, or null.
    virtual IRaycastTarget* Find(hearth::Vector2 position) = 0;
    hearth::Camera* ViewCamera() const;

private:
    void Subscribe(TouchDragger* dragger);
    void Unsubscribe(TouchDragger* dragger);
    void HandleBeginDrag(hearth::Vector2 position);
    void HandleDragging(hearth::Vector2 position, hearth::Vector2 delta);
    void HandleEndDrag(hearth::Vector2 position, hearth::Vector2 delta);
    void HandleDoubleTouch(hearth::Vector2 position);
    void SetTarget(IRaycastTarget* target);
    void EndHeldGesture();

    // The target as the component it is (read as absent once destroyed) and as the interface.
    hearth::Ref<hearth::Component> _targetComponent;
    IRaycastTarget* _target = nullptr;
    hearth::Ref<TouchDragger> _subscribed;
    hearth::Vector2 _lastPosition{0};  // of the current drag
};

class Raycaster final : public RaycasterBase {
    HEARTH_COMPONENT(Raycaster)

public:
    const hearth::RaycastHit& LastHit() const { return _hit; }

private:
    IRaycastTarget* Find(hearth::Vector2 position) override;
    hearth::RaycastHit _hit;
};

class Raycaster2D final : public RaycasterBase {
    HEARTH_COMPONENT(Raycaster2D)

public:
    const hearth::RaycastHit2D& LastHit() const { return _hits[0]; }

private:
    IRaycastTarget* Find(hearth::Vector2 position) override;
    hearth::RaycastHit2D _hits[1];
};

}  // namespace chimney
