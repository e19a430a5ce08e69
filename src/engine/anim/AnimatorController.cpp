/*
 * Builds up an animator controller in code: parameters, layers, states, transitions and blend tree
 * children are stored in vectors, and the adding calls return references for filling in the rest.
 * Such a reference points into a vector, so it holds only until the next element is added to the
 * same vector. Names become ids through Animator::StringToHash on the way in, and the Find methods
 * search by those ids. Transitions name their destination by state index, so the order in which
 * states are added matters.
 */
#include "engine/anim/AnimatorController.h"

#include <algorithm>

#include "engine/anim/Animator.h"

namespace hearth {

// Only the hash is stored, so the parameter may be added to the controller later.
AnimatorTransition& AnimatorTransition::When(std::string_view parameter, ConditionMode mode, float threshold) {
    conditions.push_back(AnimatorCondition{Animator::StringToHash(parameter), mode, threshold});
    return *this;
}

BlendTree1D& BlendTree1D::Add(AnimationClipPtr clip, float threshold, float timeScale) {
    Child c{std::move(clip), threshold, timeScale};
    // Finds the first child with a larger threshold, so the list stays sorted and equal thresholds
    // keep the order they were added in. With children at 0 and 1, adding 0.5 inserts at index 1.
    auto it = std::upper_bound(children.begin(), children.end(), threshold,
                               [](float t, const Child& ch) { return t < ch.threshold; });
    children.insert(it, std::move(c));
    return *this;
}

AnimatorTransition& AnimatorState::AddTransition(int destination) {
    transitions.emplace_back();
    transitions.back().destination = destination;
    return transitions.back();
}

AnimatorState& AnimatorLayer::AddState(std::string stateName, AnimationClipPtr clip) {
    AnimatorState s;
    // Hash before the next line moves the string away.
    s.nameHash = Animator::StringToHash(stateName);
    s.name = std::move(stateName);
    s.clip = std::move(clip);
    states.push_back(std::move(s));
    return states.back();
}

AnimatorState& AnimatorLayer::AddBlendTreeState(std::string stateName, std::shared_ptr<BlendTree1D> tree) {
    AnimatorState& s = AddState(std::move(stateName));
    s.tree = std::move(tree);
    return s;
}

AnimatorTransition& AnimatorLayer::AddAnyStateTransition(int destination) {
    anyStateTransitions.emplace_back();
    anyStateTransitions.back().destination = destination;
    return anyStateTransitions.back();
}

int AnimatorLayer::FindState(int nameHash) const {
    for (size_t i = 0; i < states.size(); ++i)
        if (states[i].nameHash == nameHash) return static_cast<int>(i);
    return -1;
}

int AnimatorLayer::FindState(std::string_view stateName) const { return FindState(Animator::StringToHash(stateName)); }

AnimatorParameter& AnimatorController::AddParameter(std::string name, AnimatorParameterType type) {
    int id = Animator::StringToHash(name);
    // An id that is already present is reused with the new type, so parameter ids stay unique and
    // existing indices stay valid.
    for (AnimatorParameter& p : _parameters)
        if (p.id == id) {
            p.type = type;
            return p;
        }
    AnimatorParameter p;
    p.name = std::move(name);
    p.id = id;
    p.type = type;
    _parameters.push_back(std::move(p));
    return _parameters.back();
}

AnimatorParameter& AnimatorController::AddFloat(std::string name, float value) {
    AnimatorParameter& p = AddParameter(std::move(name), AnimatorParameterType::Float);
    // Runs for a reused parameter too, so the latest default wins.
    p.defaultFloat = value;
    return p;
}
AnimatorParameter& AnimatorController::AddInt(std::string name, int value) {
    AnimatorParameter& p = AddParameter(std::move(name), AnimatorParameterType::Int);
    p.defaultInt = value;
    return p;
}
AnimatorParameter& AnimatorController::AddBool(std::string name, bool value) {
    AnimatorParameter& p = AddParameter(std::move(name), AnimatorParameterType::Bool);
    p.defaultBool = value;
    return p;
}
AnimatorParameter& AnimatorController::AddTrigger(std::string name) {
    return AddParameter(std::move(name), AnimatorParameterType::Trigger);
}

int AnimatorController::FindParameter(int id) const {
    for (size_t i = 0; i < _parameters.size(); ++i)
        if (_parameters[i].id == id) return static_cast<int>(i);
    return -1;
}

AnimatorLayer& AnimatorController::AddLayer(std::string name, float weight) {
    AnimatorLayer l;
    l.name = std::move(name);
    l.defaultWeight = weight;
    _layers.push_back(std::move(l));
    return _layers.back();
}

}  // namespace hearth
