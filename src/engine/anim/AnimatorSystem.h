#pragma once
// The animation subsystem: the registry of enabled Animators, updated after the behaviours'
// frame updates (or in the physics step for those set to animate with physics).
#include <vector>

#include "engine/Engine.h"

namespace hearth {

class Animator;

class AnimatorSystem final : public Subsystem {
public:
    PhaseSet Phases() const override;
    void OnPhase(Phase phase) override;

    void Add(Animator* animator);
    void Remove(Animator* animator);
    int Count() const;
    // Updates every registered Animator of the given modes with dt.
    void UpdateAll(bool physics, float dt);

private:
    std::vector<Animator*> _animators;
    int _iterating = 0;
    bool _holes = false;
};

}  // namespace hearth
