#pragma once
// See-through occluders. TransparentRaycaster (typically on the camera) sweeps a capsule from
// itself to a target every frame, after all updates, and makes every object with a renderer it
// meets see-through with a TransparentObject (added when the object has none). A
// TransparentObject swaps its renderer's materials for faded copies (drawn in the renderer's
// transparent pass, sorted back to front with the rest), holds them at `_alpha` while it is hit
// again each frame, then regains `_speed` opacity per second and gives the renderer its own
// materials back once opaque.
#include <cstdint>
#include <string_view>
#include <vector>

#include "engine/Behaviour.h"
#include "engine/Ref.h"
#include "engine/physics/Physics.h"
#include "engine/render/Material.h"
#include "engine/render/Renderer.h"

namespace chimney {

class TransparentObject final : public hearth::Behaviour {
    HEARTH_COMPONENT(TransparentObject)

public:
    static constexpr std::string_view TRANSPARENT_FAMILY_START_NAME = "Transparent/";
    static constexpr std::string_view TRANSPARENT_DIFFUSE_SHADER_NAME = "Transparent/Diffuse";
    static constexpr std::string_view STANDARD_SHADER_NAME = "Standard";
    static constexpr std::string_view STANDARD_SPECULAR_SHADER_NAME = "Standard (Specular setup)";

    // Fades (or keeps faded) from now on: the opacity drops to `_alpha` and climbs back from
    // there. Init is the same; Init(alpha, speed) stores both settings first.
    void Transparent();
    void Init() { Transparent(); }
    void Init(float alpha, float speed);

    bool IsLive() const { return _isLive; }
    float CurrentAlpha() const { return _currentAlpha; }

    void DeclareFields(hearth::FieldList& f) override;

    float _alpha = 0;   // opacity while see-through
    float _speed = 2;   // opacity regained per second

private:
    void OnCreated() override;
    void OnLateUpdate() override;
    void OnDisabled() override;
    void OnDestroyed() override;
    // Gives the renderer its own materials back and forgets the faded copies.
    void Restore();

    hearth::Ref<hearth::Renderer> _renderer;
    hearth::Shader* _transparentDiffuseShader = nullptr;
    hearth::Shader* _standardShader = nullptr;
    hearth::Shader* _standardSpecularShader = nullptr;
    std::vector<hearth::MaterialPtr> _oldMaterials, _newMaterials;
    float _currentAlpha = 1;
    bool _isLive = false;
};

class TransparentRaycaster final : public hearth::Behaviour {
    HEARTH_COMPONENT(TransparentRaycaster)

public:
    hearth::Transform* TargetTransform() const { return _targetTransform.Get(); }
    void SetTargetTransform(hearth::Transform* target) { _targetTransform = target; }
    // The hits of the last sweep (nearest first).
    int HitCount() const { return _hitCount; }
    const hearth::RaycastHit& Hit(int i) const { return _hits[static_cast<size_t>(i)]; }

    void DeclareFields(hearth::FieldList& f) override;

    hearth::Ref<hearth::Transform> _targetTransform;
    hearth::Vector3 _centerOffset{0};
    float _radius = 1;
    float _height = 1;
    uint32_t _layerMask = 1;
    int _maxHitCount = 100;

private:
    void OnCreated() override;
    void OnLateUpdate() override;

    std::vector<hearth::RaycastHit> _hits;
    int _hitCount = 0;
};

}  // namespace chimney
