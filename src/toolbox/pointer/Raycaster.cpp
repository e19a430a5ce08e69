#include "toolbox/pointer/Raycaster.h"

#include <cmath>

#include "engine/SceneObject.h"
#include "engine/physics/Collider.h"
#include "engine/physics2d/Collider2D.h"

namespace chimney {

void RaycasterBase::DeclareFields(hearth::FieldList& f) {
    hearth::Behaviour::DeclareFields(f);
    f("_camera", _camera)("_layerMask", _layerMask)("_touchDragger", _touchDragger);
}

void RaycasterBase::SetTouchDragger(TouchDragger* dragger) {
    if (IsActiveAndEnabled() && dragger != _subscribed.Get()) {
        Unsubscribe(_subscribed.Get());
        EndHeldGesture();  // the old dragger's end would no longer reach the target
        if (IsDestroyed()) return;
    }
    _touchDragger = dragger;
    if (IsActiveAndEnabled() && dragger != _subscribed.Get()) Subscribe(dragger);
}

void RaycasterBase::OnEnabled() {
    if (!_touchDragger) _touchDragger = GetComponent<TouchDragger>();
    Subscribe(_touchDragger.Get());
}

void RaycasterBase::OnDisabled() {
    Unsubscribe(_subscribed.Get());
    EndHeldGesture();
}

// A drag still held when the raycaster stops hearing its dragger ends here, at the last position
// with a zero delta (as the dragger ends a drag whose touch is gone), so whatever the target
// picked up is let go rather than held for good.
void RaycasterBase::EndHeldGesture() {
    IRaycastTarget* t = Target();
    SetTarget(nullptr);
    if (t) t->EndDrag(_lastPosition, hearth::Vector2(0));
}

void RaycasterBase::Subscribe(TouchDragger* dragger) {
    if (!dragger) return;
    dragger->OnBeginDrag.Add(this, &RaycasterBase::HandleBeginDrag);
    dragger->OnDragging.Add(this, &RaycasterBase::HandleDragging);
    dragger->OnEndDrag.Add(this, &RaycasterBase::HandleEndDrag);
    dragger->OnDoubleTouch.Add(this, &RaycasterBase::HandleDoubleTouch);
    _subscribed = dragger;
}

void RaycasterBase::Unsubscribe(TouchDragger* dragger) {
    _subscribed = nullptr;
    if (!dragger) return;
    dragger->OnBeginDrag.Remove(this, &RaycasterBase::HandleBeginDrag);
    dragger->OnDragging.Remove(this, &RaycasterBase::HandleDragging);
    dragger->OnEndDrag.Remove(this, &RaycasterBase::HandleEndDrag);
    dragger->OnDoubleTouch.Remove(this, &RaycasterBase::HandleDoubleTouch);
}

hearth::Camera* RaycasterBase::ViewCamera() const {
    hearth::Camera* camera = _camera.Get();
    return camera ? camera : hearth::Camera::Main();
}

IRaycastTarget* RaycasterBase::Target() const { return _targetComponent ? _target : nullptr; }

void RaycasterBase::SetTarget(IRaycastTarget* target) {
    _target = target;
    _targetComponent = dynamic_cast<hearth::Component*>(target);
    if (!_targetComponent) _target = nullptr;
}

// Each handler reads the target again after calling it: the target may end its own gesture,
// destroy itself or this raycaster.
void RaycasterBase::HandleBeginDrag(hearth::Vector2 position) {
    _lastPosition = position;
    SetTarget(nullptr);
    const TouchDragger* dragger = _subscribed.Get();
    SetTarget(Find(dragger && dragger->IsMoving() ? dragger->BeginPosition() : position));
    if (IRaycastTarget* t = Target()) t->BeginDrag(position);
}

void RaycasterBase::HandleDragging(hearth::Vector2 position, hearth::Vector2 delta) {
    _lastPosition = position;
    if (IRaycastTarget* t = Target()) t->Dragging(position, delta);
}

void RaycasterBase::HandleEndDrag(hearth::Vector2 position, hearth::Vector2 delta) {
    IRaycastTarget* t = Target();
    SetTarget(nullptr);
    if (t) t->EndDrag(position, delta);
}

void RaycasterBase::HandleDoubleTouch(hearth::Vector2 position) {
    if (!Target()) SetTarget(Find(position));
    IRaycastTarget* t = Target();
    SetTarget(nullptr);
    if (t) t->DoubleTouch(position);
}

namespace {
IRaycastTarget* TargetOn(hearth::SceneObject* object) {
    return object ? object->GetComponent<IRaycastTarget>() : nullptr;
}
}  // namespace

IRaycastTarget* Raycaster::Find(hearth::Vector2 position) {
    hearth::Camera* camera = ViewCamera();
    if (!camera) return nullptr;
    const hearth::Ray ray = camera->ScreenPointToRay(hearth::Vector3(position, 0));
    _hit = {};
    if (!hearth::Physics::Raycast(ray.origin, ray.direction, &_hit, camera->FarClipPlane(), _layerMask)) return nullptr;
    return TargetOn(_hit.GetSceneObject());
}

IRaycastTarget* Raycaster2D::Find(hearth::Vector2 position) {
    hearth::Camera* camera = ViewCamera();
    if (!camera) return nullptr;
    const hearth::Ray ray = camera->ScreenPointToRay(hearth::Vector3(position, 0));
    _hits[0] = {};
    const int n = hearth::Physics2D::RaycastNonAlloc(hearth::Vector2(ray.origin), hearth::Vector2(ray.direction), _hits, 1,
                                                     camera->FarClipPlane(), _layerMask);
    if (n <= 0 || !_hits[0].collider) return nullptr;
    return TargetOn(_hits[0].GetSceneObject());
}

}  // namespace chimney
