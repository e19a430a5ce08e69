/*
 * Drives the sleigh along x in the fixed update, following the level state, and keeps its animator
 * in step. The public calls switch between four states, while OnFixedUpdate makes the switches
 * that follow from the level and does the moving. Nothing moves until Init has run, and ResetAll
 * takes that permission away again.
 */
#include "game/Reindeer.h"

#include <algorithm>

#include "engine/SceneObject.h"
#include "engine/Time.h"
#include "engine/Transform.h"
#include "engine/anim/Animator.h"
#include "level/LevelManager.h"

namespace chimney {

int Reindeer::FLOAT_SPEED() {
    // The hash is worked out once, at the first call, and kept for later ones.
    static const int id = hearth::Animator::StringToHash("Speed");
    return id;
}
int Reindeer::TRIGGER_DEFAULT() {
    static const int id = hearth::Animator::StringToHash("Default");
    return id;
}
int Reindeer::TRIGGER_DANCE() {
    static const int id = hearth::Animator::StringToHash("Dance");
    return id;
}
int Reindeer::TRIGGER_NO() {
    static const int id = hearth::Animator::StringToHash("No");
    return id;
}

const char* ToString(Reindeer::EState state) {
    switch (state) {
        case Reindeer::EState::Idle: return "Idle";
        case Reindeer::EState::Move: return "Move";
        case Reindeer::EState::Dance: return "Dance";
        case Reindeer::EState::Sad: return "Sad";
    }
    // Reached only by a value outside the enum.
    return "?";
}

void Reindeer::DeclareFields(hearth::FieldList& f) {
    f("_maxSpeed", _maxSpeed)("_acceleration", _acceleration)("_sparkleParticle", _sparkleParticle)(
        "_revivedOffsetX", _revivedOffsetX);
}

void Reindeer::SetSparkle(hearth::SceneObject* sparkle) { _sparkleParticle = sparkle; }

void Reindeer::OnCreated() {
    // The sleigh's animator: on this object, or on the reindeer model below it.
    _animator = GetComponent<hearth::Animator>();
    if (!_animator.Get()) _animator = GetSceneObject()->GetComponentInChildren<hearth::Animator>(true);
    // The starting place that ResetAll returns to, so the object has to stand there when it is
    // created.
    _defaultPosition = GetTransform()->Position();
}

hearth::Animator* Reindeer::GetAnimator() const { return _animator.Get(); }

// Listeners hear only of real changes. A lower cap does not brake a sleigh already moving faster,
// as the speed is only ever raised towards the cap; it applies fully from the next Idle or Move,
// which start at 0.
void Reindeer::SetMaxSpeed(float speed) {
    if (speed == _maxSpeed) return;
    _maxSpeed = speed;
    OnMaxSpeedChanged.Raise(speed);
}

void Reindeer::Init() {
    if (!_isInitialized) _isInitialized = true;
}

// Does nothing if already idle, so the trigger is not set again by repeated resets.
void Reindeer::Idle() {
    if (_state == EState::Idle) return;
    _state = EState::Idle;
    _currentSpeed = 0;
    if (auto* animator = GetAnimator()) {
        animator->SetTrigger(TRIGGER_DEFAULT());
        animator->SetFloat(FLOAT_SPEED(), 0);
    }
}

void Reindeer::Move() {
    if (_state == EState::Move) return;
    _state = EState::Move;
    _currentSpeed = 0;
    if (auto* animator = GetAnimator()) {
        animator->SetTrigger(TRIGGER_DEFAULT());
        animator->SetFloat(FLOAT_SPEED(), 0);
    }
}

// The speed is left as it was, since OnFixedUpdate moves the sleigh only in the Move state.
void Reindeer::Dance() {
    if (_state == EState::Dance) return;
    _state = EState::Dance;
    if (auto* animator = GetAnimator()) animator->SetTrigger(TRIGGER_DANCE());
}

void Reindeer::Sad() {
    if (_state == EState::Sad) return;
    _state = EState::Sad;
    if (auto* animator = GetAnimator()) animator->SetTrigger(TRIGGER_NO());
}

// The sparkle trail is hidden while the sleigh jumps, so it leaves no streak across the street.
void Reindeer::MoveSparkleWith(const hearth::Vector3& position) {
    hearth::SceneObject* sparkle = _sparkleParticle.Get();
    if (sparkle) sparkle->SetActive(false);
    GetTransform()->SetPosition(position);
    if (sparkle) sparkle->SetActive(true);
}

void Reindeer::ResetAll() {
    _isInitialized = false;
    MoveSparkleWith(_defaultPosition);
    Idle();
}

// Stays initialized, unlike after ResetAll, so the sleigh sets off again by itself once the level
// is in Play. With an offset of 5, a sleigh at x = 50 restarts from 45.
void Reindeer::Revive() {
    hearth::Vector3 position = GetTransform()->Position();
    position.x -= _revivedOffsetX;
    MoveSparkleWith(position);
    Idle();
}

void Reindeer::OnFixedUpdate() {
    if (!_isInitialized) return;
    LevelManager* level = LevelManager::Instance();
    if (!level) return;
    const ELevelState l = level->State();
    switch (_state) {
        case EState::Idle:
            // Only Play starts an idle sleigh. In the tutorial the script calls Move() itself.
            if (l == ELevelState::Play) Move();
            break;
        case EState::Move:
            // In a state none of the branches names, such as Pause, the sleigh stands still but
            // keeps its speed and goes on with it afterwards.
            if (l == ELevelState::Tutorial || l == ELevelState::Play) {
                const float dt = hearth::Time::FixedDeltaTime();
                if (_currentSpeed < _maxSpeed) {
                    // The minimum stops the last step from passing the cap. With an acceleration
                    // of 4, steps of 0.02 seconds and a cap of 6, each step adds 0.08 and the cap
                    // is reached after 75 steps, or 1.5 seconds.
                    _currentSpeed = std::min(_currentSpeed + _acceleration * dt, _maxSpeed);
                    if (auto* animator = GetAnimator()) animator->SetFloat(FLOAT_SPEED(), _currentSpeed);
                }
                hearth::Transform* t = GetTransform();
                hearth::Vector3 p = t->Position();
                p.x += _currentSpeed * dt;
                t->SetPosition(p);
            } else if (l == ELevelState::Complete) {
                Dance();
            } else if (l == ELevelState::GameOver0 || l == ELevelState::GameOver1) {
                Sad();
            }
            break;
        // Both last until Idle() or Move() is called from outside, as ResetAll and Revive do
        // through Idle().
        case EState::Dance:
        case EState::Sad: break;
    }
}

}  // namespace chimney
