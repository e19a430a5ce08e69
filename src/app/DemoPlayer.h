#pragma once
// Until the gameplay exists, the start scene holds this small player: it counts frames, runs
// a routine once a second, keeps a launch count in the preference store and reports what
// happened, so a headless run shows the engine and the managers at work.
#include <string>
#include <vector>

#include "engine/Behaviour.h"

namespace chimney::app {

class DemoPlayer : public hearth::Behaviour {
    HEARTH_COMPONENT(DemoPlayer)
public:
    static constexpr const char* LAUNCHES_KEY = "DemoPlayer.LAUNCHES_KEY";
    float _reportInterval = 1.0f;
    void DeclareFields(hearth::FieldList& f) override { f("_reportInterval", _reportInterval); }

    int64_t Frames() const { return _frames; }
    int Ticks() const { return _ticks; }

protected:
    void OnCreated() override;
    void OnStart() override;
    void OnUpdate() override;
    void OnApplicationPaused(bool paused) override;
    void OnDestroyed() override;

private:
    hearth::Routine Tick();
    int64_t _frames = 0;
    int _ticks = 0;
};

}  // namespace chimney::app
