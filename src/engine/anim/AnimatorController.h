#pragma once
// The animator controller: an asset shared by any number of Animators. Parameters (float,
// int, bool, trigger), layers with weights, and per layer a state machine: states with a
// clip or a 1D blend tree, their speed (times an optional float parameter), transitions with
// conditions, exit times and cross-fade durations, any-state transitions, and the state
// behaviours each Animator makes its own copies of.
#include <functional>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "engine/anim/AnimationClip.h"

namespace hearth {

class Animator;
struct AnimatorStateInfo;

enum class AnimatorParameterType : uint8_t { Float, Int, Bool, Trigger };

struct AnimatorParameter {
    std::string name;
    int id = 0;
    AnimatorParameterType type = AnimatorParameterType::Float;
    float defaultFloat = 0;
    int defaultInt = 0;
    bool defaultBool = false;
};

enum class ConditionMode : uint8_t { If, IfNot, Greater, Less, Equals, NotEqual };

struct AnimatorCondition {
    int parameter = 0;  // id
    ConditionMode mode = ConditionMode::If;
    float threshold = 0;
};

struct AnimatorTransition {
    int destination = -1;        // state index in the layer
    bool hasExitTime = false;
    float exitTime = 1.0f;       // normalised time of the source state
    float duration = 0.25f;      // cross-fade length
    bool fixedDuration = true;   // duration in seconds; else in the source state's lengths
    float offset = 0;            // normalised start time of the destination
    bool canTransitionToSelf = false;  // any-state transitions only
    std::vector<AnimatorCondition> conditions;

    AnimatorTransition& When(std::string_view parameter, ConditionMode mode, float threshold = 0);
    AnimatorTransition& ExitTime(float normalized) {
        hasExitTime = true;
        exitTime = normalized;
        return *this;
    }
    AnimatorTransition& Duration(float seconds) {
        duration = seconds;
        fixedDuration = true;
        return *this;
    }
};

// A 1D blend tree: children on thresholds along one float parameter; the two around the
// parameter's value blend, the children's cycles kept in step.
struct BlendTree1D {
    struct Child {
        AnimationClipPtr clip;
        float threshold = 0;
        float timeScale = 1;
    };
    int parameter = 0;
    std::vector<Child> children;  // kept in threshold order

    BlendTree1D& Add(AnimationClipPtr clip, float threshold, float timeScale = 1);
};

// Hooks on a state, called by the Animator running it. A copy lives per Animator.
class StateMachineBehaviour {
public:
    virtual ~StateMachineBehaviour() = default;
    virtual void OnStateEnter(Animator&, const AnimatorStateInfo&, int /*layer*/) {}
    virtual void OnStateUpdate(Animator&, const AnimatorStateInfo&, int /*layer*/) {}
    virtual void OnStateExit(Animator&, const AnimatorStateInfo&, int /*layer*/) {}
};

struct AnimatorState {
    std::string name;
    int nameHash = 0;
    AnimationClipPtr clip;              // a clip, or
    std::shared_ptr<BlendTree1D> tree;  // a blend tree
    float speed = 1;
    int speedParameter = 0;  // id of a float that multiplies the speed; 0 for none
    std::string tag;
    std::vector<AnimatorTransition> transitions;
    std::vector<std::function<std::unique_ptr<StateMachineBehaviour>()>> behaviours;

    AnimatorTransition& AddTransition(int destination);
    template <typename T, typename... A>
    AnimatorState& AddBehaviour(A... args) {
        behaviours.push_back([=] { return std::unique_ptr<StateMachineBehaviour>(new T(args...)); });
        return *this;
    }
};

enum class LayerBlending : uint8_t { Override };

struct AnimatorLayer {
    std::string name;
    float defaultWeight = 1;
    bool ikPass = false;
    std::vector<std::string> mask;  // transform paths this layer may animate (empty: all)
    int defaultState = 0;
    std::vector<AnimatorState> states;
    std::vector<AnimatorTransition> anyStateTransitions;

    AnimatorState& AddState(std::string name, AnimationClipPtr clip = nullptr);
    AnimatorState& AddBlendTreeState(std::string name, std::shared_ptr<BlendTree1D> tree);
    AnimatorTransition& AddAnyStateTransition(int destination);
    int FindState(int nameHash) const;
    int FindState(std::string_view name) const;
};

class AnimatorController {
public:
    explicit AnimatorController(std::string name = {}) : _name(std::move(name)) {}
    const std::string& Name() const { return _name; }

    AnimatorParameter& AddParameter(std::string name, AnimatorParameterType type);
    AnimatorParameter& AddFloat(std::string name, float value = 0);
    AnimatorParameter& AddInt(std::string name, int value = 0);
    AnimatorParameter& AddBool(std::string name, bool value = false);
    AnimatorParameter& AddTrigger(std::string name);
    const std::vector<AnimatorParameter>& Parameters() const { return _parameters; }
    int FindParameter(int id) const;  // index, or -1

    AnimatorLayer& AddLayer(std::string name, float weight = 1);
    AnimatorLayer& Layer(int index) { return _layers[static_cast<size_t>(index)]; }
    const std::vector<AnimatorLayer>& Layers() const { return _layers; }

private:
    std::string _name;
    std::vector<AnimatorParameter> _parameters;
    std::vector<AnimatorLayer> _layers;
};

using AnimatorControllerPtr = std::shared_ptr<const AnimatorController>;

}  // namespace hearth
