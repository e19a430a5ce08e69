#include "toolbox/motion/AnimatorStateBehaviours.h"

#include <utility>

#include "engine/Log.h"
#include "engine/Random.h"
#include "engine/SceneObject.h"

namespace chimney {

namespace {
// The ids of the names the controller has; one warning for each name it lacks.
std::vector<int> KnownIds(const hearth::Animator& animator, const std::vector<std::string>& names, const char* who,
                          const char* kind) {
    std::vector<int> ids;
    for (const std::string& name : names) {
        const int id = hearth::Animator::StringToHash(name);
        if (animator.HasParameter(id)) {
            ids.push_back(id);
            continue;
        }
        const hearth::SceneObject* o = animator.GetSceneObject();
        hearth::Log::Warning(std::string(who) + " on '" + (o ? o->GetName() : std::string()) + "': the controller has no " +
                             kind + " '" + name + "'");
    }
    return ids;
}
}  // namespace

void AnimatorRandomTrigger::OnStateEnter(hearth::Animator& animator, const hearth::AnimatorStateInfo&, int) {
    if (_triggers.empty()) return;
    if (!_resolved) {
        _triggersID = KnownIds(animator, _triggers, "AnimatorRandomTrigger", "trigger");
        _remains.clear();
        _resolved = true;
    }
    if (_triggersID.empty()) return;
    if (_remains.empty()) {
        _remains = _triggersID;
        // Fisher-Yates on the engine's shared generator.
        for (size_t i = _remains.size(); i > 1; --i) {
            const auto j = static_cast<size_t>(hearth::Random::Range(0, static_cast<int32_t>(i)));
            std::swap(_remains[i - 1], _remains[j]);
        }
    }
    const int id = _remains.front();
    _remains.erase(_remains.begin());
    animator.SetTrigger(id);
}

void AnimatorTimeToFloat::Apply(hearth::Animator& animator, const hearth::AnimatorStateInfo& info) {
    if (!_resolved) {
        _outputIDs = KnownIds(animator, _outputNames, "AnimatorTimeToFloat", "float parameter");
        _resolved = true;
    }
    const float x = _curve.Evaluate(info.normalizedTime);
    for (int id : _outputIDs) animator.SetFloat(id, x);
}

void AnimatorTimeToFloat::OnStateEnter(hearth::Animator& animator, const hearth::AnimatorStateInfo& info, int) {
    Apply(animator, info);
}

void AnimatorTimeToFloat::OnStateUpdate(hearth::Animator& animator, const hearth::AnimatorStateInfo& info, int) {
    Apply(animator, info);
}

}  // namespace chimney
