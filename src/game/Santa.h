#pragma once
// The player's hand in the game. SantaClaus rides the sleigh: while a finger is down he holds
// a gift and the predicted arc is drawn; when it lifts, the gift is thrown along a fixed angle
// with a fixed impulse. A Gift is a pooled rigid body that lives a few seconds unless it falls
// into a chimney, which serves the chimney's house. TrajectorySimulationSimple draws the arc.
#include <vector>

#include "core/ObjectPoolBehaviour.h"
#include "engine/Behaviour.h"
#include "engine/Math.h"
#include "engine/Ref.h"
#include "engine/audio/AudioClip.h"
#include "engine/physics/Physics.h"

#include "core/ObjectPoolDictionary.h"
#include "engine/SceneObject.h"
#include "engine/anim/Animator.h"
#include "engine/particles/ParticleSystem.h"
#include "engine/physics/Collider.h"
#include "engine/physics/Rigidbody.h"
#include "engine/render/LineRenderer.h"
#include "game/TouchChecker.h"

namespace chimney {


class TrajectorySimulationSimple final : public hearth::Behaviour {
    HEARTH_COMPONENT(TrajectorySimulationSimple)

public:
    // The launch velocity the engine's rigid bodies give a body at rest for each force mode.
    static hearth::Vector3 LaunchVelocity(const hearth::Vector3& forward, float force, float mass, hearth::ForceMode mode,
                                          float fixedStep);
    // Computes and shows the arc from `position`: the flight a body launched there takes in the
    // physics world, its path walked step by step as the world steps it, with a point every
    // `_segmentScale` units along it, so every drawn point is a place the body passes. With
    // stop layers set, the arc ends where the body first comes down on a solid collider of
    // those layers (a roof, the ground).
    void Simulate(const hearth::Vector3& position, const hearth::Vector3& forward, float force, float mass,
                  hearth::ForceMode mode);
    void ResetAll();
    // Every point slot; the first DrawnCount() of them are the arc as drawn.
    const std::vector<hearth::Vector3>& Segments() const { return _segments; }
    int SegmentCount() const { return _segmentCount; }
    int DrawnCount() const { return _drawnCount; }
    // `count` points about `scale` units apart along the flight.
    void SetSegments(int count, float scale);
    // Where the arc ends early: solid colliders on `layers`, met by the underside of a body
    // `radius` (its half height) below its centre. 0 layers: the arc always has all its points.
    void SetStopLayers(uint32_t layers, float radius) {
        _stopLayers = layers;
        _stopRadius = radius;
    }
    // Dashes every `period` units along the line's texture (its u runs 0..1 over the whole
    // line), flowing away from the hand at `speed` units a second; 0 leaves the texture alone.
    void SetDashes(float period, float speed) {
        _dashPeriod = period;
        _dashSpeed = speed;
    }
    void DeclareFields(hearth::FieldList& f) override;

protected:
    void OnCreated() override;

private:
    // Shortens `to` to where the body's underside first meets a stop collider on the way there
    // from `from`; true if it does.
    bool StopsBetween(const hearth::Vector3& from, hearth::Vector3& to) const;

    int _segmentCount = 20;
    float _segmentScale = 1.0f;
    uint32_t _stopLayers = 0;
    float _stopRadius = 0.0f;
    int _drawnCount = 0;
    float _dashPeriod = 0.0f;
    float _dashSpeed = 0.0f;
    hearth::Ref<hearth::LineRenderer> _lineRenderer;
    std::vector<hearth::Vector3> _segments;
};

class Gift final : public ObjectPoolBehaviour {
    HEARTH_COMPONENT(Gift)

public:
    static constexpr float MASS = 1.0f;

    void Init();
    void Release(const hearth::Vector3& force);
    void ResetAll();
    bool IsInitialized() const { return _isInitialized; }
    bool IsReleased() const { return _isReleased; }
    bool IsDespawned() const { return _isDespawned; }
    // The gift came down on something solid (a roof, the snow) and lies there until its
    // rest time is up.
    bool IsLanded() const { return _isLanded; }
    float CurrentLifeTime() const { return _currentLifeTime; }
    hearth::Rigidbody* Body() const { return _rigidbody.Get(); }

    void OnTriggerEntered(hearth::Collider& other) override;
    void OnCollisionEntered(const hearth::Collision& collision) override;

    // Scene settings.
    void SetLifeTime(float seconds) { _lifeTime = seconds; }
    void SetRestTime(float seconds) { _restTime = seconds; }
    void SetSparkle(hearth::ParticleSystem* sparkle) { _sparkleParticle = sparkle; }
    void SetSuccessClip(hearth::AudioClipPtr clip) { _successClip = std::move(clip); }
    void DeclareFields(hearth::FieldList& f) override;

protected:
    void OnCreated() override;
    void OnUpdate() override;

private:
    float _lifeTime = 5.0f;
    hearth::Ref<hearth::ParticleSystem> _sparkleParticle;
    hearth::AudioClipPtr _successClip;
    bool _isInitialized = false;
    bool _isReleased = false;
    hearth::Ref<hearth::Rigidbody> _rigidbody;
    float _currentLifeTime = 0.0f;
    bool _isDespawned = false;
    float _restTime = 1.0f;  // seconds a landed gift lies where it came down
    bool _isLanded = false;
    hearth::Ref<hearth::Collider> _chimney;  // the chimney that took this gift
};

class SantaClaus final : public hearth::Behaviour {
    HEARTH_COMPONENT(SantaClaus)

public:
    enum class EState : int { Idle = 0, Aim = 1, Throw = 2, Laugh = 3, Sad = 4 };
    static constexpr float THROW_ANIMATION_LENGTH = 0.5f;
    static int TRIGGER_IDLE();
    static int TRIGGER_AIM();
    static int TRIGGER_THROW();
    static int TRIGGER_LAUGH();
    static int TRIGGER_SAD();

    void Init();
    void Idle();
    void Aim();
    void Throw();
    void Laugh();
    void Sad();
    void Revive();
    void ResetAll();

    bool IsInitialized() const { return _isInitialized; }
    void SetInitialized(bool value) { _isInitialized = value; }
    EState State() const { return _state; }
    Gift* GiftInHand() const { return _gift.Get(); }
    const hearth::Vector3& ThrowDirection() const { return _throwDirection; }
    float ThrowForce() const { return _throwForce; }
    hearth::SceneObject* GiftContainer() const { return _giftContainer.Get(); }
    TrajectorySimulationSimple* Trajectory() const { return _trajectorySimulation.Get(); }
    ObjectPoolDictionary* Pools() const { return _dictionary.Get(); }

    // Scene settings.
    void SetTouchChecker(TouchChecker* checker) { _touchChecker = checker; }
    void AddGiftPrefab(Gift* prefab) { _giftPrefabs.emplace_back(prefab); }
    void SetGiftContainer(hearth::SceneObject* hand) { _giftContainer = hand; }
    void SetTrajectory(TrajectorySimulationSimple* trajectory) { _trajectorySimulation = trajectory; }
    void SetThrowClip(hearth::AudioClipPtr clip) { _throwClip = std::move(clip); }
    void DeclareFields(hearth::FieldList& f) override;

protected:
    void OnCreated() override;
    void OnFixedUpdate() override;

private:
    void SpawnGift();
    void DespawnGift();
    void DrawArc();
    void HideArc();
    void ReturnEveryGift();
    hearth::Animator* GetAnimator() const { return _animator.Get(); }
    void Trigger(int id);

    hearth::Ref<TouchChecker> _touchChecker;
    std::vector<hearth::Ref<Gift>> _giftPrefabs;
    hearth::Ref<hearth::SceneObject> _giftContainer;
    float _throwAngle = 60.0f;
    float _throwForce = 25.0f;
    hearth::Ref<TrajectorySimulationSimple> _trajectorySimulation;
    hearth::AudioClipPtr _throwClip;
    bool _isInitialized = false;
    EState _state = EState::Idle;
    hearth::Ref<ObjectPoolDictionary> _dictionary;
    hearth::Ref<hearth::Animator> _animator;
    hearth::Ref<Gift> _gift;
    hearth::Vector3 _throwDirection{0.5f, 0.8660254f, 0};
    float _throwDuration = 0.0f;
    // Where the hand was at the last drawn arc, and at which physics step: a release is seen on
    // the next step, by when the hand has moved on by as much again.
    hearth::Vector3 _lastArcFrom{0};
    int64_t _lastArcStep = -2;
};

const char* ToString(SantaClaus::EState state);

}  // namespace chimney
