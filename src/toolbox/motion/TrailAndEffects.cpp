#include "toolbox/motion/TrailAndEffects.h"

#include <algorithm>
#include <cmath>
#include <limits>

#include "audio/AudioManager.h"
#include "engine/Log.h"
#include "engine/Random.h"
#include "engine/SceneObject.h"
#include "engine/Time.h"
#include "engine/Transform.h"

namespace chimney {

// ---- ManualTrail ------------------------------------------------------------------------

void ManualTrail::DeclareFields(hearth::FieldList& f) {
    hearth::Behaviour::DeclareFields(f);
    f("_trailResolution", _trailResolution)("_offset", _offset)("_localDirection", _localDirection)("_lagTime", _lagTime);
}

hearth::Vector3 ManualTrail::Facing() const {
    const hearth::Transform* t = GetTransform();
    switch (_localDirection) {
        case ELocalDirections::AxisX: return t->Right();
        case ELocalDirections::AxisY: return t->Up();
        default: return t->Forward();
    }
}

void ManualTrail::OnCreated() {
    _lineRenderer = GetComponent<hearth::LineRenderer>();
    if (_trailResolution < 1) {
        hearth::Log::Warning("ManualTrail on '" + GetSceneObject()->GetName() + "': a resolution of " +
                             std::to_string(_trailResolution) + " points is raised to 1");
        _trailResolution = 1;
    }
    const auto n = static_cast<size_t>(_trailResolution);
    _facingDirection = Facing();
    const hearth::Vector3 p = GetTransform()->Position();
    _lineSegmentPositions.resize(n);
    _lineSegmentVelocities.assign(n, hearth::Vector3(0));
    for (size_t i = 0; i < n; ++i) _lineSegmentPositions[i] = p + _facingDirection * _offset * static_cast<float>(i);
    if (hearth::LineRenderer* line = _lineRenderer.Get()) line->SetPositions(_lineSegmentPositions);
}

void ManualTrail::OnUpdate() {
    if (_lineSegmentPositions.empty()) return;
    _facingDirection = Facing();
    _lineSegmentPositions[0] = GetTransform()->Position();
    const float dt = hearth::Time::DeltaTime();
    for (size_t i = 1; i < _lineSegmentPositions.size(); ++i) {
        const hearth::Vector3 goal = _lineSegmentPositions[i - 1] + _facingDirection * _offset;
        _lineSegmentPositions[i] = hearth::SmoothDamp(_lineSegmentPositions[i], goal, _lineSegmentVelocities[i], _lagTime,
                                                      std::numeric_limits<float>::infinity(), dt);
    }
    hearth::LineRenderer* line = _lineRenderer.Get();
    if (!line) return;
    if (line->PositionCount() != static_cast<int>(_lineSegmentPositions.size()))
        line->SetPositionCount(static_cast<int>(_lineSegmentPositions.size()));
    for (size_t i = 0; i < _lineSegmentPositions.size(); ++i) line->SetPosition(static_cast<int>(i), _lineSegmentPositions[i]);
}

// ---- VFXManualSpawn ---------------------------------------------------------------------

void VFXManualSpawn::DeclareFields(hearth::FieldList& f) {
    hearth::Behaviour::DeclareFields(f);
    f("_playOnAwake", _playOnAwake)("_eventName", _eventName)("_clip", _clip)("_minInterval", _minInterval);
    f("_maxInterval", _maxInterval);
}

void VFXManualSpawn::OnCreated() {
    _visualEffect = GetComponent<hearth::VisualEffect>();
    _eventId = hearth::VisualEffect::EventId(_eventName);
    if (hearth::VisualEffect* effect = _visualEffect.Get()) effect->Stop();
    if (_playOnAwake) Play();
}

void VFXManualSpawn::Play() {
    if (IsPlaying) return;
    IsPlaying = true;
    _interval = 0;
}

void VFXManualSpawn::Stop() {
    IsPlaying = false;
    if (hearth::VisualEffect* effect = _visualEffect.Get()) effect->Stop();
}

void VFXManualSpawn::OnUpdate() {
    if (!IsPlaying) return;
    const float dt = hearth::Time::DeltaTime();
    _interval -= std::isfinite(dt) ? dt : 0.0f;
    if (_interval > 0) return;
    const float lo = std::min(_minInterval, _maxInterval), hi = std::max(_minInterval, _maxInterval);
    _interval = std::isfinite(lo) && std::isfinite(hi) ? hearth::Random::Range(lo, hi) : 1.0f;
    if (hearth::VisualEffect* effect = _visualEffect.Get()) effect->SendEvent(_eventId);
    if (IsDestroyed() || !IsPlaying) return;  // the effect's event stopped or removed this
    if (_clip)
        if (AudioManager* audio = AudioManager::Instance()) audio->PlaySound(_clip, 1.0f, false);
}

// ---- SkinnedMeshConnectBone -------------------------------------------------------------

void SkinnedMeshConnectBone::DeclareFields(hearth::FieldList& f) {
    hearth::Behaviour::DeclareFields(f);
    f("_rootRenderer", _rootRenderer);
}

void SkinnedMeshConnectBone::OnCreated() {
    hearth::SkinnedMeshRenderer* root = _rootRenderer.Get();
    if (!root) {
        hearth::Log::Warning("SkinnedMeshConnectBone on '" + GetSceneObject()->GetName() + "' has no root renderer");
        return;
    }
    const std::vector<hearth::Ref<hearth::Transform>> bones = root->Bones();
    for (hearth::SkinnedMeshRenderer* skin : GetSceneObject()->GetComponentsInChildren<hearth::SkinnedMeshRenderer>(true))
        if (skin != root) skin->SetBones(bones);
}

}  // namespace chimney
