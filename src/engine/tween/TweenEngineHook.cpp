/*
 * Feeds tween time from the engine's frame: a subsystem bound to the tween phase passes both the
 * scaled and unscaled step, and registration adds it only if absent.
 */
#include "engine/tween/TweenEngineHook.h"

#include <memory>

#include "engine/Engine.h"
#include "engine/Time.h"
#include "engine/tween/Tween.h"

namespace hearth::detail {
namespace {

class TweenSubsystem final : public Subsystem {
public:
    PhaseSet Phases() const override { return {Phase::Tweens}; }
    void OnPhase(Phase) override { Tween::Update(Time::DeltaTime(), Time::UnscaledDeltaTime()); }
};

}  // namespace

void RegisterTweenUpdate() {
    if (Engine::GetSubsystem<TweenSubsystem>()) return;
    Engine::AddSubsystem(std::make_shared<TweenSubsystem>());
}

}  // namespace hearth::detail
