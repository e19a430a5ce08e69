#pragma once
// ManualTrail: a polyline (the LineRenderer on the same object) that trails behind the
// object: point 0 sits on it, each later point follows the one before, spaced `_offset` along
// the chosen local axis, with a critically damped lag of `_lagTime` seconds.
// VFXManualSpawn: sends an event to the VisualEffect on the same object at random intervals
// while playing, with an optional sound through the audio manager each time.
// SkinnedMeshConnectBone: makes every other skinned mesh below the object follow the root
// renderer's skeleton (clothes and parts modelled apart).
#include <string>
#include <vector>

#include "engine/Behaviour.h"
#include "engine/Ref.h"
#include "engine/anim/SkinnedMeshRenderer.h"
#include "engine/audio/AudioClip.h"
#include "engine/particles/ParticleSystem.h"
#include "engine/particles/VisualEffect.h"
#include "engine/render/LineRenderer.h"

namespace chimney {

enum class ELocalDirections : int { AxisX = 0, AxisY = 1, AxisZ = 2 };

class ManualTrail final : public hearth::Behaviour {
    HEARTH_COMPONENT(ManualTrail)

public:
    const std::vector<hearth::Vector3>& Points() const { return _lineSegmentPositions; }

    void DeclareFields(hearth::FieldList& f) override;

    int _trailResolution = 10;
    float _offset = 0;
    ELocalDirections _localDirection = ELocalDirections::AxisZ;
    float _lagTime = 0;

private:
    void OnCreated() override;
    void OnUpdate() override;
    hearth::Vector3 Facing() const;

    hearth::Ref<hearth::LineRenderer> _lineRenderer;
    std::vector<hearth::Vector3> _lineSegmentPositions, _lineSegmentVelocities;
    hearth::Vector3 _facingDirection{0, 0, 1};
};

class VFXManualSpawn final : public hearth::Behaviour {
    HEARTH_COMPONENT(VFXManualSpawn)

public:
    bool IsPlaying = false;
    void Play();
    void Stop();

    void DeclareFields(hearth::FieldList& f) override;

    bool _playOnAwake = true;
    std::string _eventName = "OnManualSpawn";
    hearth::AudioClipPtr _clip;
    float _minInterval = 1, _maxInterval = 1;

private:
    void OnCreated() override;
    void OnUpdate() override;

    hearth::Ref<hearth::VisualEffect> _visualEffect;
    float _interval = 0;
    int _eventId = 0;
};

class SkinnedMeshConnectBone final : public hearth::Behaviour {
    HEARTH_COMPONENT(SkinnedMeshConnectBone)

public:
    void DeclareFields(hearth::FieldList& f) override;
    hearth::Ref<hearth::SkinnedMeshRenderer> _rootRenderer;

private:
    void OnCreated() override;
};

}  // namespace chimney
