/*
 * Maps event ids to actions on particle systems. Bind appends a binding under the hash of its
 * event name, and SendEvent runs the matching ones in the order they were bound. The two queries
 * at the end walk the same list and skip bindings whose system is gone.
 */
#include "engine/particles/VisualEffect.h"

#include <algorithm>

#include "engine/Log.h"
#include "engine/SceneObject.h"
#include "engine/anim/Animator.h"
#include "engine/particles/ParticleSystem.h"

namespace hearth {

int VisualEffect::EventId(std::string_view name) { return Animator::StringToHash(name); }

VisualEffect::Binding& VisualEffect::Bind(std::string eventName, ParticleSystem* system, Action action, int count) {
    Binding b;
    // The name must be hashed before the next line moves it away.
    b.eventId = EventId(eventName);
    b.eventName = std::move(eventName);
    b.system = Ref<ParticleSystem>(system);
    b.action = action;
    b.count = count;
    _bindings.push_back(std::move(b));
    return _bindings.back();
}

void VisualEffect::SendEvent(int eventId) {
    bool any = false;
    // By index: an action may start systems whose hooks bind more.
    for (size_t i = 0; i < _bindings.size(); ++i) {
        if (_bindings[i].eventId != eventId) continue;
        // A binding counts even when its system is gone, so such an event gives no warning.
        any = true;
        ParticleSystem* s = _bindings[i].system.Get();
        if (!s) continue;
        switch (_bindings[i].action) {
            case Action::Burst: s->Emit(_bindings[i].count); break;
            case Action::Play: s->Play(); break;
            case Action::Stop: s->Stop(); break;
            case Action::StopAndClear: s->Stop(true, ParticleStopBehavior::StopEmittingAndClear); break;
        }
        // An action may have destroyed this effect, so neither the loop nor the warning code may
        // go on.
        if (IsDestroyed()) return;
    }
    // Play and Stop send their events whether or not anything is bound, so those two are exempt.
    if (!any && eventId != EventId(PLAY_EVENT) && eventId != EventId(STOP_EVENT) &&
        std::find(_warned.begin(), _warned.end(), eventId) == _warned.end()) {
        _warned.push_back(eventId);
        Log::Warning("Visual effect on '" + (GetSceneObject() ? GetSceneObject()->GetName() : std::string()) +
                     "' has no binding for event " + std::to_string(eventId));
    }
}

int VisualEffect::AliveParticleCount() const {
    int n = 0;
    // One system is often bound to several events: with 50 particles under both play and stop it
    // must add 50, not 100.
    std::vector<const ParticleSystem*> seen;
    for (const Binding& b : _bindings)
        if (const ParticleSystem* s = b.system.Get(); s && std::find(seen.begin(), seen.end(), s) == seen.end()) {
            seen.push_back(s);
            n += s->ParticleCount();
        }
    return n;
}

bool VisualEffect::IsAlive() const {
    for (const Binding& b : _bindings)
        if (const ParticleSystem* s = b.system.Get(); s && s->IsAlive()) return true;
    return false;
}

}  // namespace hearth
