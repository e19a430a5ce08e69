#include "game/Particles.h"

#include <cmath>

#include "audio/AudioManager.h"
#include "core/ObjectPool.h"
#include "engine/Format.h"
#include "engine/Log.h"
#include "engine/Random.h"
#include "engine/SceneObject.h"
#include "engine/Time.h"
#include "engine/Transform.h"
#include "engine/particles/ParticleSystem.h"

namespace chimney {

// ---- ParticleObject ------------------------------------------------------------------------

void ParticleObject::DeclareFields(hearth::FieldList& f) { f("_checkInterval", _checkInterval); }

// Collects only the systems on the root object itself; those further down are reached by
// ScaleByTransform. The scale is recorded before any ratio has been applied, which matches the
// starting ratio of 1.
void ParticleObject::OnCreated() {
    _particles.clear();
    for (const auto& component : GetSceneObject()->Components())
        if (auto* system = dynamic_cast<hearth::ParticleSystem*>(component.get())) _particles.emplace_back(system);
    _localScale = GetTransform()->LocalScale();
}

// Removes particles left from the previous use, so a reused effect does not start with old ones on
// screen.
void ParticleObject::ResetAll() {
    for (auto& ref : _particles)
        if (hearth::ParticleSystem* system = ref.Get()) system->Clear(true);
}

void ParticleObject::Init(float scaleRatio) {
    GetTransform()->SetLocalScale(_localScale);
    const float old = _currentScaleRatio;
    // A ratio that is not a positive number would leave the effect invisible and the stored
    // ratio unusable for every later spawn: the effect keeps the ratio it has.
    const bool usable = std::isfinite(scaleRatio) && scaleRatio > 0;
    if (!usable) hearth::Log::Warning(hearth::Format("ParticleObject: scale ratio {0} ignored", scaleRatio));
    const bool changed = usable && scaleRatio != old && old > 0;
    const float factor = changed ? scaleRatio / old : 1.0f;
    if (changed) _currentScaleRatio = scaleRatio;
    for (auto& ref : _particles) {
        hearth::ParticleSystem* system = ref.Get();
        if (!system) continue;
        if (changed) ParticleExtension::ScaleByTransform(*system, factor, true);
        system->Play(true);
    }
    _localScale = GetTransform()->LocalScale();
    if (IsActiveAndEnabled()) _watch = StartRoutine(WatchFinish());
}

// An effect without any system counts as finished, so it is returned at the first check.
bool ParticleObject::AnyAlive() const {
    for (const auto& ref : _particles)
        if (hearth::ParticleSystem* system = ref.Get(); system && system->IsAlive(true)) return true;
    return false;
}

// Waits before each check, the first included, so the systems get time to start. With an interval
// of 1 second, an effect that lives 1.4 seconds is returned at about 2. An interval of 0 or less
// checks once per frame.
hearth::Routine ParticleObject::WatchFinish() {
    while (true) {
        if (_checkInterval > 0)
            co_await hearth::WaitSeconds(_checkInterval);
        else
            co_await hearth::NextFrame();
        if (!AnyAlive()) break;
    }
    Despawn(this);
}

// ---- ParticleManager -----------------------------------------------------------------------

void ParticleManager::DeclareFields(hearth::FieldList& f) {
    MonoSingleton<ParticleManager>::DeclareFields(f);
    f("_prefabs", _prefabs);
}

void ParticleManager::InitCore() {
    MonoSingleton<ParticleManager>::InitCore();
    _dictionary = ObjectPoolDictionary::Create("ParticleManager");
}

// Creates the dictionary again if the one made in InitCore is gone, so callers go through this
// method rather than the field.
ObjectPoolDictionary* ParticleManager::Dictionary() {
    if (!_dictionary.Get()) _dictionary = ObjectPoolDictionary::Create("ParticleManager");
    return _dictionary.Get();
}

void ParticleManager::Preload(ParticleObject* particle, int preload) {
    if (ObjectPoolDictionary* pools = Dictionary(); pools && particle) pools->GetOrCreate(particle, preload, 0);
}

ParticleObject* ParticleManager::Spawn(ParticleObject* particle, const hearth::Vector3& position,
                                       const hearth::Quaternion& rotation, float scaleRatio) {
    ObjectPoolDictionary* pools = Dictionary();
    if (!pools || !particle) return nullptr;
    ParticleObject* effect = pools->Spawn(particle, position, rotation);
    if (!effect) return nullptr;
    // Has to come before Init, which starts playing; clearing afterwards would wipe out the new
    // particles.
    effect->ResetAll();
    effect->Init(scaleRatio);
    return effect;
}

// Works as the overload above, but has the pool attach the effect to the given parent. Init then
// sets the local scale, so the size on screen also depends on the parent's scale.
ParticleObject* ParticleManager::Spawn(ParticleObject* particle, const hearth::Vector3& position,
                                       const hearth::Quaternion& rotation, hearth::Transform* parent, float scaleRatio) {
    ObjectPoolDictionary* pools = Dictionary();
    if (!pools || !particle) return nullptr;
    ParticleObject* effect = pools->Spawn(particle, position, rotation, parent);
    if (!effect) return nullptr;
    effect->ResetAll();
    effect->Init(scaleRatio);
    return effect;
}

// The first prefab with that name wins, so a second one of the same name is never found. The Refs
// may be empty and are skipped.
ParticleObject* ParticleManager::Find(std::string_view name) const {
    for (const auto& ref : _prefabs)
        if (ParticleObject* prefab = ref.Get(); prefab && prefab->GetSceneObject()->GetName() == name) return prefab;
    return nullptr;
}

ParticleObject* ParticleManager::Spawn(std::string_view particleName, const hearth::Vector3& position,
                                       const hearth::Quaternion& rotation, float scaleRatio) {
    ParticleObject* prefab = Find(particleName);
    return prefab ? Spawn(prefab, position, rotation, scaleRatio) : nullptr;
}

ParticleObject* ParticleManager::Spawn(std::string_view particleName, const hearth::Vector3& position,
                                       const hearth::Quaternion& rotation, hearth::Transform* parent, float scaleRatio) {
    ParticleObject* prefab = Find(particleName);
    return prefab ? Spawn(prefab, position, rotation, parent, scaleRatio) : nullptr;
}

// ---- ParticleSpawner -----------------------------------------------------------------------

void ParticleSpawner::DeclareFields(hearth::FieldList& f) {
    f("_playOnAwake", _playOnAwake)("_targetTransform", _targetTransform)("_relativeX", _relativeX)("_relativeY", _relativeY)(
        "_relativeZ", _relativeZ)("_particleParent", _particleParent)("_prefabs", _prefabs)("_clips", _clips)("_preload", _preload)(
        "_minPosition", _minPosition)("_maxPosition", _maxPosition)("_minEulerAngles", _minEulerAngles)(
        "_maxEluerAngles", _maxEluerAngles)("_minScale", _minScale)("_maxScale", _maxScale)("_minInterval", _minInterval)(
        "_maxInterval", _maxInterval);
}

void ParticleSpawner::SetTarget(hearth::Transform* target, bool relativeX, bool relativeY, bool relativeZ) {
    _targetTransform = target ? target->GetSceneObject() : nullptr;
    _relativeX = relativeX;
    _relativeY = relativeY;
    _relativeZ = relativeZ;
}

void ParticleSpawner::SetParticleParent(hearth::Transform* parent) {
    _particleParent = parent ? parent->GetSceneObject() : nullptr;
}

// Keeps _clips in step with _prefabs by index. After two silent prefabs and a third with a clip,
// _clips has three entries, the first two null. A silent prefab added last leaves it shorter,
// which OnUpdate allows for.
void ParticleSpawner::AddPrefab(ParticleObject* prefab, hearth::AudioClipPtr clip) {
    _prefabs.emplace_back(prefab);
    if (clip) {
        _clips.resize(_prefabs.size());
        _clips.back() = std::move(clip);
    }
}

void ParticleSpawner::OnCreated() {
    if (_preload > 0)
        if (ParticleManager* manager = ParticleManager::Instance())
            for (auto& ref : _prefabs)
                if (ParticleObject* prefab = ref.Get()) manager->Preload(prefab, _preload);
    if (_playOnAwake && !_isPlaying) {
        _isPlaying = true;
        // Zero makes the first update launch an effect at once instead of waiting for an interval.
        _interval = 0;
    }
}

// Calling it while playing changes nothing, so repeated calls do not cut the current countdown
// short.
void ParticleSpawner::Play() {
    if (_isPlaying) return;
    _isPlaying = true;
    _interval = 0;
}

// Ends only the launching. Effects already in the air play on and return to their pools
// themselves.
void ParticleSpawner::Stop() { _isPlaying = false; }

// Launches at most one effect per update. With 0.5 seconds left and frames of 0.2, the rest goes
// 0.3, 0.1, -0.1 and the third update launches; the overshoot is dropped because a new interval is
// set, not added.
void ParticleSpawner::OnUpdate() {
    if (!_isPlaying) return;
    _interval -= hearth::Time::DeltaTime();
    if (_interval > 0) return;
    if (_prefabs.empty()) {
        // An empty list spawns nothing but keeps the countdown going.
        _interval = hearth::Random::Range(_minInterval, _maxInterval);
        return;
    }
    // The result is used directly as an index, so this relies on the integer Range leaving out its
    // upper bound.
    const int i = hearth::Random::Range(0, static_cast<int>(_prefabs.size()));
    hearth::Vector3 position(hearth::Random::Range(_minPosition.x, _maxPosition.x), hearth::Random::Range(_minPosition.y, _maxPosition.y),
                             hearth::Random::Range(_minPosition.z, _maxPosition.z));
    if (hearth::SceneObject* target = _targetTransform.Get()) {
        hearth::Vector3 anchor = target->GetTransform()->Position();
        // Each axis chooses between an offset from the target and a world coordinate. With an x
        // range of -2 to 2 and a target at 30, the effect appears between 28 and 32, or between -2
        // and 2 if _relativeX is off.
        if (_relativeX) position.x += anchor.x;
        if (_relativeY) position.y += anchor.y;
        if (_relativeZ) position.z += anchor.z;
    }
    hearth::Vector3 angles(hearth::Random::Range(_minEulerAngles.x, _maxEluerAngles.x),
                           hearth::Random::Range(_minEulerAngles.y, _maxEluerAngles.y),
                           hearth::Random::Range(_minEulerAngles.z, _maxEluerAngles.z));
    const float scale = hearth::Random::Range(_minScale, _maxScale);
    ParticleManager* manager = ParticleManager::Instance();
    ParticleObject* prefab = _prefabs[static_cast<size_t>(i)].Get();
    if (manager && prefab) {
        if (hearth::SceneObject* parent = _particleParent.Get())
            manager->Spawn(prefab, position, hearth::Euler(angles), parent->GetTransform(), scale);
        else
            manager->Spawn(prefab, position, hearth::Euler(angles), scale);
    }
    // The list can be shorter than _prefabs and can hold null entries, so both are tested. The
    // sound does not depend on the effect having been spawned.
    if (i < static_cast<int>(_clips.size()) && _clips[static_cast<size_t>(i)])
        if (AudioManager* audio = AudioManager::Instance()) audio->PlaySound(_clips[static_cast<size_t>(i)], 1.0f, false);
    _interval = hearth::Random::Range(_minInterval, _maxInterval);
}

}  // namespace chimney
