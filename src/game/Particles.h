#pragma once
// Pooled visual effects. ParticleManager owns one pool dictionary for every effect template;
// ParticleObject sits at the root of an effect, starts its particle systems with a scale ratio
// and returns the effect to its pool once every particle has died; ParticleSpawner keeps
// launching random effects at random places and intervals until stopped (the fireworks).
#include <string_view>
#include <vector>

#include "core/MonoSingleton.h"
#include "core/ObjectPoolBehaviour.h"
#include "engine/Behaviour.h"
#include "engine/Math.h"
#include "engine/Ref.h"
#include "engine/Routine.h"
#include "engine/audio/AudioClip.h"

#include "core/ObjectPoolDictionary.h"
#include "engine/SceneObject.h"
#include "engine/Transform.h"
#include "engine/particles/ParticleSystem.h"
#include "toolbox/ext/graphics/RendererExtension.h"  // ParticleScalerOption, the particle scaler

namespace chimney {


// One instance serves many spawns, so its scale ratio and recorded scale carry over from one use
// to the next and must always be changed together.
class ParticleObject final : public ObjectPoolBehaviour {
    HEARTH_COMPONENT(ParticleObject)

public:
    void ResetAll();
    void Init(float scaleRatio);
    float CurrentScaleRatio() const { return _currentScaleRatio; }
    const std::vector<hearth::Ref<hearth::ParticleSystem>>& Particles() const { return _particles; }
    // In seconds; 0 or less means a check every frame. A running watch reads it again before each
    // wait, so a change applies from the next wait on.
    void SetCheckInterval(float seconds) { _checkInterval = seconds; }
    void DeclareFields(hearth::FieldList& f) override;

protected:
    void OnCreated() override;

private:
    hearth::Routine WatchFinish();
    bool AnyAlive() const;

    float _checkInterval = 1.0f;
    std::vector<hearth::Ref<hearth::ParticleSystem>> _particles;
    // The ratio already worked into the transforms and gravity, not a wish for the next Init.
    // Changing it alone would make the next factor wrong.
    float _currentScaleRatio = 1.0f;
    hearth::Vector3 _localScale{1};
    hearth::RoutineHandle _watch;
};

// Templates can be given by pointer or by name. Only the name overloads need the template to be in
// _prefabs; a pointer works without being added.
class ParticleManager final : public MonoSingleton<ParticleManager> {
    HEARTH_COMPONENT(ParticleManager)

public:
    void Preload(ParticleObject* particle, int preload);
    ParticleObject* Spawn(ParticleObject* particle, const hearth::Vector3& position, const hearth::Quaternion& rotation,
                          float scaleRatio);
    ParticleObject* Spawn(ParticleObject* particle, const hearth::Vector3& position, const hearth::Quaternion& rotation,
                          hearth::Transform* parent, float scaleRatio);
    ParticleObject* Spawn(std::string_view particleName, const hearth::Vector3& position, const hearth::Quaternion& rotation,
                          float scaleRatio);
    ParticleObject* Spawn(std::string_view particleName, const hearth::Vector3& position, const hearth::Quaternion& rotation,
                          hearth::Transform* parent, float scaleRatio);

    void AddPrefab(ParticleObject* prefab) { _prefabs.emplace_back(prefab); }
    // Returns what is there and may be null, unlike Dictionary(), which creates a missing one.
    ObjectPoolDictionary* Pools() const { return _dictionary.Get(); }
    void DeclareFields(hearth::FieldList& f) override;

protected:
    void InitCore() override;

private:
    ParticleObject* Find(std::string_view name) const;
    ObjectPoolDictionary* Dictionary();

    std::vector<hearth::Ref<ParticleObject>> _prefabs;
    hearth::Ref<ObjectPoolDictionary> _dictionary;
};

// Play and Stop only switch the countdown that OnUpdate runs, and nothing is launched from inside
// them.
class ParticleSpawner final : public hearth::Behaviour {
    HEARTH_COMPONENT(ParticleSpawner)

public:
    void Play();
    void Stop();
    bool IsPlaying() const { return _isPlaying; }

    // Scene settings.
    void SetPlayOnAwake(bool v) { _playOnAwake = v; }
    void SetTarget(hearth::Transform* target, bool relativeX = true, bool relativeY = true, bool relativeZ = true);
    void SetParticleParent(hearth::Transform* parent);
    void AddPrefab(ParticleObject* prefab, hearth::AudioClipPtr clip = nullptr);
    // The axes are drawn independently, so the two corners span a box. Equal values on an axis fix
    // it there.
    void SetPositionRange(const hearth::Vector3& min, const hearth::Vector3& max) {
        _minPosition = min;
        _maxPosition = max;
    }
    void SetAngleRange(const hearth::Vector3& min, const hearth::Vector3& max) {
        _minEulerAngles = min;
        _maxEluerAngles = max;
    }
    void SetScaleRange(float min, float max) {
        _minScale = min;
        _maxScale = max;
    }
    void SetIntervalRange(float min, float max) {
        _minInterval = min;
        _maxInterval = max;
    }
    void SetPreload(int preload) { _preload = preload; }
    void DeclareFields(hearth::FieldList& f) override;

protected:
    void OnCreated() override;
    void OnUpdate() override;

private:
    bool _playOnAwake = true;
    hearth::Ref<hearth::SceneObject> _targetTransform;
    bool _relativeX = true, _relativeY = true, _relativeZ = true;
    hearth::Ref<hearth::SceneObject> _particleParent;
    std::vector<hearth::Ref<ParticleObject>> _prefabs;
    // Matched to _prefabs by index; may be shorter, and a null entry means a silent effect.
    std::vector<hearth::AudioClipPtr> _clips;
    // Instances asked for per prefab, not in total. A value of 0 or less skips preloading.
    int _preload = 1;
    hearth::Vector3 _minPosition{0}, _maxPosition{0};
    hearth::Vector3 _minEulerAngles{0}, _maxEluerAngles{0};
    float _minScale = 1, _maxScale = 1;
    float _minInterval = 1, _maxInterval = 1;
    bool _isPlaying = false;
    // Seconds left until the next launch, drawn anew from the interval range after each one.
    float _interval = 0;
};

}  // namespace chimney
