#pragma once
// Until the gameplay exists, the start scene holds this autoplayer. It plays levels through
// the real managers: it begins a level, throws a gift about once a second (the throw sound),
// lands most of them (the success sound, the difficulty row's points, a vibration) and
// misses some; a miss ends the level, and a revive offer is taken through a rewarded video of
// the desktop test network. Every step is logged, so a headless run shows what happened. It
// also keeps an encrypted launch count, committed at start.
#include <string>

#include "engine/Behaviour.h"
#include "level/ELevelState.h"

namespace chimney::app {

class DemoPlayer : public hearth::Behaviour {
    HEARTH_COMPONENT(DemoPlayer)
public:
    static constexpr const char* LAUNCHES_KEY = "DemoPlayer.LAUNCHES_KEY";
    float _throwInterval = 1.0f;
    float _hitChance = 0.85f;
    void DeclareFields(hearth::FieldList& f) override { f("_throwInterval", _throwInterval)("_hitChance", _hitChance); }

    int Delivered() const { return _delivered; }
    int Levels() const { return _levelsWon; }

protected:
    void OnStart() override;
    void OnEnabled() override;
    void OnDisabled() override;
    void OnApplicationPaused(bool paused) override;
    void OnDestroyed() override;

private:
    void HandleStateEntered(ELevelState state);
    hearth::Routine Act(ELevelState state);
    hearth::Routine PlayLevel();
    hearth::RoutineHandle _acting;
    int _served = 0;
    int _delivered = 0;
    int _thrown = 0;
    int _levelsWon = 0;
    int _levelsLost = 0;
};

}  // namespace chimney::app
