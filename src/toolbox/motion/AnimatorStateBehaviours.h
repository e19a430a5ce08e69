#pragma once
// Behaviours for the animator controller's states (AnimatorState::AddBehaviour<T>(...)).
//
// AnimatorRandomTrigger: on every entry into its state sets one of its triggers, each once
// per cycle in a shuffled order before any repeats.
// AnimatorTimeToFloat: on entry and every update sets each named float parameter to a curve
// of the state's normalised time.
// A name the controller lacks gets one warning line naming it, on first use; it is then left
// out.
#include <string>
#include <vector>

#include "engine/anim/Animator.h"
#include "engine/anim/Curve.h"

namespace chimney {

class AnimatorRandomTrigger final : public hearth::StateMachineBehaviour {
public:
    AnimatorRandomTrigger() = default;
    explicit AnimatorRandomTrigger(std::vector<std::string> triggers) : _triggers(std::move(triggers)) {}
    void OnStateEnter(hearth::Animator& animator, const hearth::AnimatorStateInfo& info, int layer) override;

    std::vector<std::string> _triggers;

private:
    std::vector<int> _triggersID;  // computed on first use
    std::vector<int> _remains;     // still to play in this cycle
    bool _resolved = false;
};

class AnimatorTimeToFloat final : public hearth::StateMachineBehaviour {
public:
    AnimatorTimeToFloat() = default;
    AnimatorTimeToFloat(std::vector<std::string> outputNames, hearth::AnimationCurve curve)
        : _outputNames(std::move(outputNames)), _curve(std::move(curve)) {}
    void OnStateEnter(hearth::Animator& animator, const hearth::AnimatorStateInfo& info, int layer) override;
    void OnStateUpdate(hearth::Animator& animator, const hearth::AnimatorStateInfo& info, int layer) override;

    std::vector<std::string> _outputNames;
    hearth::AnimationCurve _curve;

private:
    void Apply(hearth::Animator& animator, const hearth::AnimatorStateInfo& info);
    std::vector<int> _outputIDs;
    bool _resolved = false;
};

}  // namespace chimney
