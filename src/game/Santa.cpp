#include "game/Santa.h"

#include <algorithm>
#include <cmath>
#include <limits>

#include "audio/AudioManager.h"
#include "core/ObjectPool.h"
#include "engine/Random.h"
#include "engine/SceneObject.h"
#include "engine/Time.h"
#include "engine/Transform.h"
#include "engine/anim/Animator.h"
#include "engine/particles/ParticleSystem.h"
#include "engine/physics/Collider.h"
#include "engine/physics/Collision.h"
#include "engine/physics/Rigidbody.h"
#include "engine/render/LineRenderer.h"
#include "engine/render/Material.h"
#include "game/GameDefine.h"
#include "game/House.h"
#include "game/TouchChecker.h"
#include "level/LevelManager.h"

namespace chimney {

namespace {

// Without a level manager this gives None, which no branch below acts on, so Santa keeps his state
// and gifts ignore chimneys.
ELevelState LevelState() {
    LevelManager* level = LevelManager::Instance();
    return level ? level->State() : ELevelState::None;
}

void PlayClip(const hearth::AudioClipPtr& clip) {
    if (!clip) return;
    if (AudioManager* audio = AudioManager::Instance()) audio->PlaySound(clip, 1.0f, false);
}

}  // namespace

// ---- TrajectorySimulationSimple ------------------------------------------------------------

void TrajectorySimulationSimple::DeclareFields(hearth::FieldList& f) {
    f("_segmentCount", _segmentCount)("_segmentScale", _segmentScale)("_stopLayers", _stopLayers)("_stopRadius", _stopRadius);
}

void TrajectorySimulationSimple::OnCreated() {
    _lineRenderer = GetComponent<hearth::LineRenderer>();
    SetSegments(_segmentCount, _segmentScale);
}

void TrajectorySimulationSimple::SetSegments(int count, float scale) {
    _segmentCount = count > 0 ? count : 0;
    _segmentScale = scale;
    _segments.assign(static_cast<size_t>(_segmentCount), hearth::Vector3(0));
    _drawnCount = 0;
}

// Impulse and Force divide by the mass, and a mass of zero or less gives no velocity. Force and
// Acceleration act for one physics step: with force 25, mass 1 and a step of 0.02 s, Impulse gives
// a speed of 25 and Force 0.5.
hearth::Vector3 TrajectorySimulationSimple::LaunchVelocity(const hearth::Vector3& forward, float force, float mass,
                                                           hearth::ForceMode mode, float dt) {
    switch (mode) {
        case hearth::ForceMode::Impulse: return mass > 0 ? forward * (force / mass) : hearth::Vector3(0);
        case hearth::ForceMode::VelocityChange: return forward * force;
        case hearth::ForceMode::Force: return mass > 0 ? forward * (force * dt / mass) : hearth::Vector3(0);
        case hearth::ForceMode::Acceleration: return forward * (force * dt);
    }
    return hearth::Vector3(0);
}

bool TrajectorySimulationSimple::StopsBetween(const hearth::Vector3& from, hearth::Vector3& to) const {
    if (_stopLayers == 0) return false;
    const hearth::Vector3 d = to - from;
    const float length = glm::length(d);
    if (!(length > 0)) return false;
    const hearth::Vector3 direction = d / length;
    // The body's underside comes down on roofs and snow first: the ray runs that far below
    // the centre, and the arc ends where the centre is then.
    const hearth::Vector3 under(0, _stopRadius, 0);
    hearth::RaycastHit hit;
    if (!hearth::Physics::Raycast(from - under, direction, &hit, length, _stopLayers, hearth::QueryTriggerInteraction::Ignore))
        return false;
    to = from + direction * hit.distance;
    return true;
}

void TrajectorySimulationSimple::Simulate(const hearth::Vector3& position, const hearth::Vector3& forward, float force,
                                          float mass, hearth::ForceMode mode) {
    if (_segments.empty()) return;
    const float dt = hearth::Time::FixedDeltaTime();
    const hearth::Vector3 v0 = LaunchVelocity(forward, force, mass, mode, dt);
    const hearth::Vector3 g = hearth::Physics::Gravity();
    _segments[0] = position;
    size_t drawn = 1;
    // A body at rest (or an arc of no length) stays where it is.
    const bool still = !(glm::length(v0) > 0) || !(_segmentScale > 0) || !(dt > 0);
    if (still) {
        for (size_t i = 1; i < _segments.size(); ++i) {
            _segments[i] = position;
        }
        drawn = _segments.size();
    } else {
        // The physics world steps a free body by its velocity first, then by its position,
        // and it moves in a straight line during one step. The arc walks that same path step
        // by step and sets a point every `_segmentScale` units along it, so every drawn
        // point is a place the body passes.
        constexpr int MAX_STEPS = 100000;
        hearth::Vector3 v = v0;
        hearth::Vector3 at = position;
        float toNext = _segmentScale;
        for (int step = 1; step <= MAX_STEPS && drawn < _segments.size(); ++step) {
            v += g * dt;
            const hearth::Vector3 next = at + v * dt;
            const float length = glm::length(next - at);
            float used = 0;
            bool stopped = false;
            while (length - used >= toNext && drawn < _segments.size()) {
                used += toNext;
                toNext = _segmentScale;
                hearth::Vector3 point = at + (next - at) * (used / length);
                stopped = StopsBetween(_segments[drawn - 1], point);
                _segments[drawn] = point;
                ++drawn;
                if (stopped) break;
            }
            if (stopped) break;
            toNext -= length - used;
            at = next;
        }
    }
    _drawnCount = static_cast<int>(drawn);
    hearth::LineRenderer* line = _lineRenderer.Get();
    if (!line) return;
    line->SetPositions(_segments.data(), drawn);
    if (_dashPeriod > 0) {
        if (hearth::Material* material = line->SharedMaterial().get()) {
            float length = 0;
            for (size_t i = 1; i < drawn; ++i) length += glm::length(_segments[i] - _segments[i - 1]);
            const float dashes = length / _dashPeriod;
            const double flow = hearth::Time::Now() * static_cast<double>(_dashSpeed / _dashPeriod);
            material->SetMainTextureScale(hearth::Vector2(dashes, 1));
            material->SetMainTextureOffset(hearth::Vector2(-static_cast<float>(flow - std::floor(flow)), 0));
        }
    }
}

void TrajectorySimulationSimple::ResetAll() {
    _drawnCount = 0;
    if (hearth::LineRenderer* line = _lineRenderer.Get()) line->SetPositionCount(0);
}

// ---- Gift ----------------------------------------------------------------------------------

void Gift::DeclareFields(hearth::FieldList& f) {
    f("_lifeTime", _lifeTime)("_sparkleParticle", _sparkleParticle)("_successClip", _successClip)("_restTime", _restTime);
}

void Gift::OnCreated() { _rigidbody = GetComponent<hearth::Rigidbody>(); }

// Kinematic keeps the gift in the hand instead of letting it fall. A second call does nothing, so
// the life is refilled only after ResetAll has cleared the flag.
void Gift::Init() {
    if (_isInitialized) return;
    _isInitialized = true;
    if (hearth::Rigidbody* body = _rigidbody.Get()) body->SetKinematic(true);
    _currentLifeTime = _lifeTime;
}

void Gift::Release(const hearth::Vector3& force) {
    _isReleased = true;
    if (hearth::Rigidbody* body = _rigidbody.Get()) {
        // This must come before the impulse, because a kinematic body does not respond to forces.
        body->SetKinematic(false);
        body->AddForce(force, hearth::ForceMode::Impulse);
    }
    if (hearth::ParticleSystem* sparkle = _sparkleParticle.Get()) sparkle->Play();
}

void Gift::ResetAll() {
    _isInitialized = false;
    _isReleased = false;
    _isDespawned = false;
    _isLanded = false;
    _chimney = nullptr;
    if (hearth::ParticleSystem* sparkle = _sparkleParticle.Get()) sparkle->Stop(true, hearth::ParticleStopBehavior::StopEmittingAndClear);
    _currentLifeTime = 0;
}

void Gift::OnUpdate() {
    // A gift still in the hand does not age, and one that has hit a chimney waits for its delayed
    // despawn instead.
    if (!_isInitialized || !_isReleased || _isDespawned) return;
    _currentLifeTime -= hearth::Time::DeltaTime();
    if (_currentLifeTime <= 0) Despawn(this);
}

void Gift::OnTriggerEntered(hearth::Collider& other) {
    const ELevelState l = LevelState();
    if (l != ELevelState::Tutorial && l != ELevelState::Play) return;
    hearth::SceneObject* object = other.GetSceneObject();
    if (!object || object->GetLayer() != GameDefine::LAYER_HOUSE() || object->GetTag() != GameDefine::TAG_CHIMNEY) return;
    if (_isDespawned) {
        // The gift's body and its trigger both enter the chimney: one contact. Another
        // chimney in the gift's last second only plays the sound again.
        if (_chimney.Get() != &other) PlayClip(_successClip);
        return;
    }
    PlayClip(_successClip);
    House* house = nullptr;
    for (hearth::Transform* t = object->GetTransform(); t && !house; t = t->GetParent())
        house = t->GetSceneObject()->GetComponent<House>();
    if (house) house->ReceiveGift();
    _isDespawned = true;
    _chimney = &other;
    Despawn(this, 1.0f);
}

void Gift::OnCollisionEntered(const hearth::Collision&) {
    // A gift that missed lies where it came down for a moment, then goes back to its pool.
    if (!_isInitialized || !_isReleased || _isDespawned || _isLanded) return;
    _isLanded = true;
    _currentLifeTime = std::min(_currentLifeTime, _restTime);
}

// ---- SantaClaus ----------------------------------------------------------------------------

int SantaClaus::TRIGGER_IDLE() {
    static const int id = hearth::Animator::StringToHash("Idle");
    return id;
}
int SantaClaus::TRIGGER_AIM() {
    static const int id = hearth::Animator::StringToHash("Aim");
    return id;
}
int SantaClaus::TRIGGER_THROW() {
    static const int id = hearth::Animator::StringToHash("Throw");
    return id;
}
int SantaClaus::TRIGGER_LAUGH() {
    static const int id = hearth::Animator::StringToHash("Laugh");
    return id;
}
int SantaClaus::TRIGGER_SAD() {
    static const int id = hearth::Animator::StringToHash("Sad");
    return id;
}

const char* ToString(SantaClaus::EState state) {
    switch (state) {
        case SantaClaus::EState::Idle: return "Idle";
        case SantaClaus::EState::Aim: return "Aim";
        case SantaClaus::EState::Throw: return "Throw";
        case SantaClaus::EState::Laugh: return "Laugh";
        case SantaClaus::EState::Sad: return "Sad";
    }
    return "?";
}

void SantaClaus::DeclareFields(hearth::FieldList& f) {
    f("_touchChecker", _touchChecker)("_giftPrefabs", _giftPrefabs)("_giftContainer", _giftContainer)(
        "_throwAngle", _throwAngle)("_throwForce", _throwForce)("_trajectorySimulation", _trajectorySimulation)(
        "_throwClip", _throwClip);
}

void SantaClaus::OnCreated() {
    _dictionary = ObjectPoolDictionary::Create("SantaClaus");
    if (ObjectPoolDictionary* pools = _dictionary.Get())
        for (auto& prefab : _giftPrefabs)
            if (Gift* gift = prefab.Get()) pools->GetOrCreate(gift, 1, 0);
    _animator = GetComponent<hearth::Animator>();
    // An angle of 60 degrees gives (0.5, 0.866, 0). The vector has length 1, so _throwForce alone
    // sets the strength. It is computed once, here.
    const float theta = glm::radians(_throwAngle);
    _throwDirection = hearth::Vector3(std::cos(theta), std::sin(theta), 0);
}

// Callers set _state first, so the logic runs on even when there is no animator.
void SantaClaus::Trigger(int id) {
    if (hearth::Animator* animator = GetAnimator()) animator->SetTrigger(id);
}

void SantaClaus::Init() {
    if (!_isInitialized) _isInitialized = true;
}

// Like the other state methods, it returns when already in the state, so repeated calls do not
// fire the animator trigger again.
void SantaClaus::Idle() {
    if (_state == EState::Idle) return;
    _state = EState::Idle;
    Trigger(TRIGGER_IDLE());
}

// The state changes even if no gift can be spawned; Throw then plays its animation with nothing to
// release.
void SantaClaus::Aim() {
    if (_state == EState::Aim) return;
    _state = EState::Aim;
    Trigger(TRIGGER_AIM());
    SpawnGift();
}

void SantaClaus::Throw() {
    if (_state == EState::Throw) return;
    _state = EState::Throw;
    Trigger(TRIGGER_THROW());
    if (Gift* gift = _gift.Get()) {
        PlayClip(_throwClip);
        // The gift leaves the hand before it is released, so that it no longer moves with the
        // sleigh.
        gift->GetTransform()->SetParent(nullptr, true);
        gift->Release(_throwDirection * _throwForce);
        // SpawnGift refuses to work while this is set, so it must be cleared for the next Aim to
        // get a new gift.
        _gift = nullptr;
        HideArc();
    }
    _throwDuration = 0;
}

void SantaClaus::Laugh() {
    if (_state == EState::Laugh) return;
    _state = EState::Laugh;
    Trigger(TRIGGER_LAUGH());
}

void SantaClaus::Sad() {
    if (_state == EState::Sad) return;
    _state = EState::Sad;
    Trigger(TRIGGER_SAD());
}

// A gift already in the hand is kept. A missing prefab, hand or pool leaves the hand empty.
void SantaClaus::SpawnGift() {
    if (_gift.Get() || _giftPrefabs.empty()) return;
    Gift* prefab = _giftPrefabs[static_cast<size_t>(hearth::Random::Range(0, static_cast<int>(_giftPrefabs.size())))].Get();
    hearth::SceneObject* hand = _giftContainer.Get();
    ObjectPoolDictionary* pools = _dictionary.Get();
    if (!prefab || !hand || !pools) return;
    hearth::Transform* h = hand->GetTransform();
    Gift* gift = pools->Spawn(prefab, h->Position(), h->Rotation(), h);
    if (!gift) return;
    // A pooled gift can still carry the flags of its last flight. ResetAll has to come first, or
    // Init would return early and leave the old life time.
    gift->ResetAll();
    gift->Init();
    _gift = gift;
}

// Takes back only the gift in the hand; gifts already thrown fly on.
void SantaClaus::DespawnGift() {
    Gift* gift = _gift.Get();
    _gift = nullptr;
    if (gift)
        if (ObjectPoolDictionary* pools = _dictionary.Get()) pools->Despawn(gift);
}

void SantaClaus::DrawArc() {
    TrajectorySimulationSimple* arc = _trajectorySimulation.Get();
    Gift* gift = _gift.Get();
    if (!arc) return;
    hearth::Vector3 from = gift ? gift->GetTransform()->Position()
                                : (_giftContainer.Get() ? _giftContainer.Get()->GetTransform()->Position() : GetTransform()->Position());
    // A finger lifted now is seen on the next physics step, and the gift leaves from where the
    // hand is then: one more step along the way the hand went during the last one.
    const int64_t step = hearth::Time::FixedStepCount();
    const hearth::Vector3 lead = step == _lastArcStep + 1 ? from - _lastArcFrom : hearth::Vector3(0);
    _lastArcFrom = from;
    _lastArcStep = step;
    arc->Simulate(from + lead, _throwDirection, _throwForce, Gift::MASS, hearth::ForceMode::Impulse);
}

void SantaClaus::HideArc() {
    _lastArcStep = -2;
    if (TrajectorySimulationSimple* arc = _trajectorySimulation.Get()) arc->ResetAll();
}

void SantaClaus::ReturnEveryGift() {
    if (ObjectPoolDictionary* pools = _dictionary.Get()) pools->DespawnAll();
    _gift = nullptr;
    HideArc();
    _throwDuration = 0;
}

// Unlike Revive, this also stops the state machine until Init is called again.
void SantaClaus::ResetAll() {
    _isInitialized = false;
    ReturnEveryGift();
    Idle();
}

void SantaClaus::Revive() {
    ReturnEveryGift();
    Idle();
}

// Laugh and Sad have no way out here: they last until a call from elsewhere, such as Revive or
// ResetAll.
void SantaClaus::OnFixedUpdate() {
    if (!_isInitialized) return;
    const ELevelState l = LevelState();
    const bool won = l == ELevelState::BeforeComplete || l == ELevelState::Complete;
    const bool lost = l == ELevelState::GameOver0 || l == ELevelState::GameOver1;
    TouchChecker* checker = _touchChecker.Get();
    switch (_state) {
        case EState::Idle:
            if (l == ELevelState::Play) {
                if (checker && checker->IsTouch()) Aim();
            } else if (won) {
                Laugh();
            } else if (lost) {
                Sad();
            }
            break;
        case EState::Aim:
            // The tutorial draws the arc without asking for a touch and does not throw from here,
            // so the throw needs a direct call to Throw.
            if (l == ELevelState::Tutorial) {
                DrawArc();
            } else if (l == ELevelState::Play) {
                // A missing checker counts as a lifted finger, so the gift is thrown at the next
                // step.
                if (checker && checker->IsTouch()) {
                    DrawArc();
                } else {
                    HideArc();
                    Throw();
                }
            } else if (won || lost) {
                // When the level ends during aiming, the gift goes back to its pool instead of
                // being thrown.
                HideArc();
                DespawnGift();
                if (won)
                    Laugh();
                else
                    Sad();
            }
            break;
        case EState::Throw:
            if (l == ELevelState::Tutorial || l == ELevelState::Play) {
                // Touches are ignored until this time has passed, which limits how fast gifts can
                // follow each other.
                _throwDuration += hearth::Time::FixedDeltaTime();
                // A small tolerance: 25 steps of 0.02 s add up to a hair under 0.5 in floats.
                if (_throwDuration >= THROW_ANIMATION_LENGTH - 1e-5f) {
                    _throwDuration = 0;
                    Idle();
                }
            } else if (won) {
                Laugh();
            } else if (lost) {
                Sad();
            }
            break;
        case EState::Laugh:
        case EState::Sad: break;
    }
}

}  // namespace chimney
