/*
 * Keeps the list of registered Animators and steps them from two engine phases, one per frame and
 * one per physics step. Animators may be added or removed while the list is being walked: removal
 * then only blanks the slot, and the outermost walk closes the gaps when it ends.
 */
#include "engine/anim/AnimatorSystem.h"

#include <algorithm>

#include "engine/Time.h"
#include "engine/anim/Animator.h"

namespace hearth {

PhaseSet AnimatorSystem::Phases() const { return PhaseSet{Phase::Animation, Phase::PhysicsPreStep}; }

void AnimatorSystem::OnPhase(Phase phase) {
    if (phase == Phase::Animation) UpdateAll(false, Time::DeltaTime());
    else if (phase == Phase::PhysicsPreStep) UpdateAll(true, Time::FixedDeltaTime());
}

void AnimatorSystem::Add(Animator* animator) {
    if (std::find(_animators.begin(), _animators.end(), animator) == _animators.end()) _animators.push_back(animator);
}

void AnimatorSystem::Remove(Animator* animator) {
    auto it = std::find(_animators.begin(), _animators.end(), animator);
    if (it == _animators.end()) return;
    // Erasing here would shift later entries under the running index and make the walk skip one.
    if (_iterating > 0) {
        *it = nullptr;  // compacted once the walk ends
        _holes = true;
    } else {
        _animators.erase(it);
    }
}

int AnimatorSystem::Count() const {
    return static_cast<int>(std::count_if(_animators.begin(), _animators.end(), [](Animator* a) { return a; }));
}

void AnimatorSystem::UpdateAll(bool physics, float dt) {
    ++_iterating;
    // Animators enabled during the walk wait for the next one.
    const size_t count = _animators.size();
    // Walks by index because an Add during an update may reallocate the vector.
    for (size_t i = 0; i < count; ++i) {
        Animator* a = _animators[i];
        if (!a) continue;
        AnimatorUpdateMode mode = a->UpdateMode();
        // Each Animator belongs to one of the two passes; UnscaledTime goes with the frame pass
        // and swaps in its own step below.
        if ((mode == AnimatorUpdateMode::AnimatePhysics) != physics) continue;
        a->Update(mode == AnimatorUpdateMode::UnscaledTime ? Time::UnscaledDeltaTime() : dt);
    }
    // A counter, not a flag, so a nested walk leaves the slots in place for the outer one.
    if (--_iterating == 0 && _holes) {
        _animators.erase(std::remove(_animators.begin(), _animators.end(), nullptr), _animators.end());
        _holes = false;
    }
}

}  // namespace hearth
