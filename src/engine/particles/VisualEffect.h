#pragma once
// An event-driven visual effect: named events (ids hashed once from the names) each start,
// stop or burst the particle systems bound to them. "OnPlay" and "OnStop" are sent by Play
// and Stop; any other name is the effect's own ("OnManualSpawn", "Burst").
#include <string>
#include <string_view>
#include <vector>

#include "engine/Component.h"
#include "engine/Ref.h"

namespace hearth {

class ParticleSystem;

class VisualEffect final : public Component {
    HEARTH_COMPONENT(VisualEffect)

public:
    enum class Action : uint8_t { Burst, Play, Stop, StopAndClear };
    struct Binding {
        std::string eventName;
        int eventId = 0;
        Ref<ParticleSystem> system;
        Action action = Action::Burst;
        int count = 30;  // particles a Burst emits
        void DeclareFields(FieldList& f) { f("system", system); }
    };

    static int EventId(std::string_view name);
    static constexpr const char* PLAY_EVENT = "OnPlay";
    static constexpr const char* STOP_EVENT = "OnStop";

    // Binds an action to an event; returns the binding (valid until the next Bind).
    Binding& Bind(std::string eventName, ParticleSystem* system, Action action, int count = 30);
    const std::vector<Binding>& Bindings() const { return _bindings; }

    // Runs the bound actions; an event nobody bound does nothing (one warning per id).
    void SendEvent(int eventId);
    void SendEvent(std::string_view eventName) { SendEvent(EventId(eventName)); }
    void Play() { SendEvent(EventId(PLAY_EVENT)); }
    void Stop() { SendEvent(EventId(STOP_EVENT)); }
    // Particles alive in every system the effect is bound to.
    int AliveParticleCount() const;
    bool IsAlive() const;

    void DeclareFields(FieldList& f) override { f("_bindings", _bindings); }

private:
    std::vector<Binding> _bindings;
    std::vector<int> _warned;
};

}  // namespace hearth
