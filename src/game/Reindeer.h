#pragma once
// The reindeer that pulls the sleigh: it runs by itself along +x, speeding up to its maximum
// speed, and shows its state (idle, running, dancing, sad) through the sleigh's animator.
// It reads the level state on every physics step.
#include "engine/Behaviour.h"
#include "engine/Event.h"
#include "engine/Math.h"
#include "engine/Ref.h"

#include "engine/SceneObject.h"
#include "engine/anim/Animator.h"

namespace chimney {

class Reindeer final : public hearth::Behaviour {
    HEARTH_COMPONENT(Reindeer)

public:
    enum class EState : int { Idle = 0, Move = 1, Dance = 2, Sad = 3 };

    // A change of the maximum speed, with the new value.
    static inline hearth::StaticEvent<float> OnMaxSpeedChanged;
    // Animator parameter ids, hashed once.
    static int FLOAT_SPEED();
    static int TRIGGER_DEFAULT();
    static int TRIGGER_DANCE();
    static int TRIGGER_NO();

    float MaxSpeed() const { return _maxSpeed; }
    // A different value is stored and announced; the current speed is not touched.
    void SetMaxSpeed(float speed);
    float Acceleration() const { return _acceleration; }
    float CurrentSpeed() const { return _currentSpeed; }
    float RevivedOffsetX() const { return _revivedOffsetX; }
    bool IsInitialized() const { return _isInitialized; }
    void SetInitialized(bool value) { _isInitialized = value; }
    EState State() const { return _state; }
    const hearth::Vector3& DefaultPosition() const { return _defaultPosition; }

    void Init();
    void Idle();
    void Move();
    void Dance();
    void Sad();
    void Revive();
    void ResetAll();

    // Scene settings.
    void SetAcceleration(float value) { _acceleration = value; }
    void SetRevivedOffsetX(float value) { _revivedOffsetX = value; }
    void SetSparkle(hearth::SceneObject* sparkle);
    void DeclareFields(hearth::FieldList& f) override;

protected:
    void OnCreated() override;
    void OnFixedUpdate() override;

private:
    void MoveSparkleWith(const hearth::Vector3& position);
    hearth::Animator* GetAnimator() const;

    float _maxSpeed = 10.0f;
    float _acceleration = 5.0f;
    hearth::Ref<hearth::SceneObject> _sparkleParticle;
    float _revivedOffsetX = 60.0f;
    bool _isInitialized = false;
    EState _state = EState::Idle;
    hearth::Ref<hearth::Animator> _animator;
    hearth::Vector3 _defaultPosition{0};
    float _currentSpeed = 0.0f;
};

const char* ToString(Reindeer::EState state);

}  // namespace chimney
