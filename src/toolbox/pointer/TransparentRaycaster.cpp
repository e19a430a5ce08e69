#include "toolbox/pointer/TransparentRaycaster.h"

#include <algorithm>
#include <cmath>

#include "engine/Log.h"
#include "engine/SceneObject.h"
#include "engine/Time.h"
#include "engine/Transform.h"
#include "engine/physics/Collider.h"
#include "toolbox/helpers/HelperMaterial.h"

namespace chimney {

// ---- TransparentObject ------------------------------------------------------------------

void TransparentObject::DeclareFields(hearth::FieldList& f) {
    hearth::Behaviour::DeclareFields(f);
    f("_alpha", _alpha)("_speed", _speed);
}

void TransparentObject::OnCreated() {
    _renderer = GetComponent<hearth::Renderer>();
    _transparentDiffuseShader = hearth::Shader::Find(TRANSPARENT_DIFFUSE_SHADER_NAME);
    _standardShader = hearth::Shader::Find(STANDARD_SHADER_NAME);
    _standardSpecularShader = hearth::Shader::Find(STANDARD_SPECULAR_SHADER_NAME);
}

void TransparentObject::Init(float alpha, float speed) {
    _alpha = alpha;
    _speed = speed;
    Transparent();
}

void TransparentObject::Transparent() {
    if (!IsCreated()) OnCreated();
    _isLive = true;
    _currentAlpha = std::isfinite(_alpha) ? _alpha : 0.0f;
    if (!_newMaterials.empty()) return;  // already faded: the fade starts over
    hearth::Renderer* renderer = _renderer.Get();
    if (!renderer) {
        _renderer = GetComponent<hearth::Renderer>();
        renderer = _renderer.Get();
    }
    if (!renderer) {
        _isLive = false;
        return;
    }
    _oldMaterials = renderer->SharedMaterials();
    auto fresh = [&] { return std::make_shared<hearth::Material>(_transparentDiffuseShader); };
    if (_oldMaterials.empty()) {
        _newMaterials.push_back(fresh());
    } else {
        _newMaterials.reserve(_oldMaterials.size());
        for (const hearth::MaterialPtr& old : _oldMaterials) {
            if (!old || !old->GetShader()) {
                _newMaterials.push_back(fresh());
                continue;
            }
            auto copy = std::make_shared<hearth::Material>(*old);
            const hearth::Shader* shader = old->GetShader();
            const std::string& name = shader->GetName();
            if (shader == _standardShader || shader == _standardSpecularShader || name == STANDARD_SHADER_NAME ||
                name == STANDARD_SPECULAR_SHADER_NAME) {
                Helper::ChangeStandardShaderMode(*copy, 2);  // fade: blended, sorted, no depth writes
            } else if (!name.starts_with(TRANSPARENT_FAMILY_START_NAME)) {
                copy->SetShader(_transparentDiffuseShader);
            }
            _newMaterials.push_back(std::move(copy));
        }
    }
    renderer->SetSharedMaterials(_newMaterials);
}

void TransparentObject::OnLateUpdate() {
    if (!_isLive) return;
    hearth::Renderer* renderer = _renderer.Get();
    if (!renderer) {
        // The renderer went first: there is nothing left to fade or to give back.
        _isLive = false;
        _oldMaterials.clear();
        _newMaterials.clear();
        return;
    }
    if (_currentAlpha <= 1) {
        for (const hearth::MaterialPtr& m : _newMaterials) {
            hearth::Color c = m->GetColor();
            c.a = _currentAlpha;
            m->SetColor(c);
        }
        // Only when something put other materials on the renderer: setting the same list again
        // would copy it, an allocation every frame of the fade.
        if (renderer->SharedMaterials() != _newMaterials) renderer->SetSharedMaterials(_newMaterials);
        const float step = hearth::Time::DeltaTime() * _speed;
        _currentAlpha += std::isfinite(step) ? step : 1.0f;
    } else {
        Restore();
    }
}

void TransparentObject::Restore() {
    const bool swapped = !_newMaterials.empty();
    _isLive = false;
    std::vector<hearth::MaterialPtr> old = std::move(_oldMaterials);
    _oldMaterials.clear();
    _newMaterials.clear();
    if (hearth::Renderer* renderer = _renderer.Get(); renderer && swapped) renderer->SetSharedMaterials(std::move(old));
}

// Turned off or removed while faded: the object gets its own look back instead of staying
// see-through.
void TransparentObject::OnDisabled() { Restore(); }
void TransparentObject::OnDestroyed() { Restore(); }

// ---- TransparentRaycaster ---------------------------------------------------------------

void TransparentRaycaster::DeclareFields(hearth::FieldList& f) {
    hearth::Behaviour::DeclareFields(f);
    f("_targetTransform", _targetTransform)("_centerOffset", _centerOffset)("_radius", _radius)("_height", _height);
    f("_layerMask", _layerMask)("_maxHitCount", _maxHitCount);
}

void TransparentRaycaster::OnCreated() {
    if (_maxHitCount < 0) {
        hearth::Log::Warning("TransparentRaycaster: a negative hit count (" + std::to_string(_maxHitCount) +
                             ") collects nothing");
        _maxHitCount = 0;
    }
    _hits.assign(static_cast<size_t>(_maxHitCount), hearth::RaycastHit{});
}

void TransparentRaycaster::OnLateUpdate() {
    _hitCount = 0;
    hearth::Transform* target = _targetTransform.Get();
    if (!target || _hits.empty()) return;
    const hearth::Vector3 p = GetTransform()->Position();
    const hearth::Vector3 g = target->Position() + _centerOffset;
    const hearth::Vector3 toGoal = g - p;
    const float distance = glm::length(toGoal);
    const hearth::Vector3 direction = distance > 0.00001f ? toGoal / distance : hearth::Vector3(0);
    const hearth::Vector3 half(0, _height * 0.5f, 0);
    _hitCount = hearth::Physics::CapsuleCastNonAlloc(p - half, p + half, _radius, direction, _hits.data(),
                                                     static_cast<int>(_hits.size()), distance, _layerMask);
    for (int i = 0; i < _hitCount; ++i) {
        hearth::SceneObject* object = _hits[static_cast<size_t>(i)].GetSceneObject();
        if (!object || object->IsDestroyed() || !object->GetComponent<hearth::Renderer>()) continue;
        auto* fade = object->GetComponent<TransparentObject>();
        if (!fade) fade = object->AddComponent<TransparentObject>();
        if (fade && !fade->IsDestroyed()) fade->Transparent();
        if (IsDestroyed()) return;  // a hook destroyed this raycaster
    }
}

}  // namespace chimney
