/*
 * Drives the registered particle systems once per Particles phase and carries out their stop
 * actions afterwards. Update runs in passes over the whole list: simulate, emit, sub-emitter
 * rounds, then the check for finished systems. Systems may be added or removed during these
 * passes, so the loops use indices, and removal leaves a null hole that is compacted at the end.
 * Stop actions are queued and run after the passes, because they can disable objects or call game
 * code.
 */
#include "engine/particles/ParticleSubsystem.h"

#include <algorithm>
#include <cmath>

#include "engine/Behaviour.h"
#include "engine/Log.h"
#include "engine/SceneObject.h"
#include "engine/World.h"
#include "engine/particles/ParticleSystem.h"
#include "engine/render/Material.h"
#include "engine/render/Texture.h"

namespace hearth {

ParticleSubsystem::ParticleSubsystem() {
    _systems.reserve(64);
    _stopped.reserve(64);
    _running.reserve(64);
}

std::shared_ptr<Material> ParticleSubsystem::DefaultMaterial(bool additive) {
    // A reference to the cached member, so the assignment below fills the cache and later calls
    // return the same material.
    std::shared_ptr<Material>& slot = additive ? _additive : _alpha;
    if (!slot) {
        // A soft round dot: bright core, smooth falloff to a clear edge.
        constexpr int SIZE = 64;
        auto dot = std::make_shared<Texture2D>(SIZE, SIZE, true, false);
        dot->SetName("Particle Dot");
        dot->SetWrapMode(TextureWrapMode::Clamp);
        for (int y = 0; y < SIZE; ++y)
            for (int x = 0; x < SIZE; ++x) {
                // Pixel centres are mapped to -1..1 around the middle: x = 0 gives -0.984 and x =
                // 31 gives -0.016.
                float dx = (static_cast<float>(x) + 0.5f) / SIZE * 2 - 1, dy = (static_cast<float>(y) + 0.5f) / SIZE * 2 - 1;
                float r = std::sqrt(dx * dx + dy * dy);
                // Corners lie further than 1 from the centre; the clamp makes them fully clear.
                float a = std::clamp(1.0f - r, 0.0f, 1.0f);
                // Smoothstep flattens both ends of the falloff: at r = 0.25, a goes from 0.75 to
                // about 0.84.
                a = a * a * (3 - 2 * a);
                dot->SetPixel(x, y, Color(1, 1, 1, a));
            }
        dot->Apply();
        slot = std::make_shared<Material>(additive ? "Particles/Additive" : "Particles/Alpha Blended");
        slot->SetName(additive ? "Default-Particle (Additive)" : "Default-Particle (Alpha)");
        slot->SetMainTexture(dot);
    }
    return slot;
}

void ParticleSubsystem::OnShutdownAfterWorld() {
    _additive.reset();
    _alpha.reset();
}

void ParticleSubsystem::OnPhase(Phase phase) {
    if (phase == Phase::Particles) Update();
}

void ParticleSubsystem::Add(ParticleSystem* system) {
    if (std::find(_systems.begin(), _systems.end(), system) == _systems.end()) _systems.push_back(system);
}

void ParticleSubsystem::Remove(ParticleSystem* system) {
    auto it = std::find(_systems.begin(), _systems.end(), system);
    if (it != _systems.end()) {
        // Erasing during a pass would shift later systems down and make the loop skip one.
        if (_iterating > 0) {
            *it = nullptr;
            _holes = true;
        } else {
            _systems.erase(it);
        }
    }
}

int ParticleSubsystem::Count() const {
    // Holes left by a removal during Update are not counted.
    return static_cast<int>(std::count_if(_systems.begin(), _systems.end(), [](ParticleSystem* s) { return s; }));
}

void ParticleSubsystem::QueueStopAction(ParticleSystem* system) {
    // A system queued twice before the actions run gets its action once.
    for (const Ref<ParticleSystem>& r : _stopped)
        if (r.Get() == system) return;
    _stopped.emplace_back(system);
}

void ParticleSubsystem::Update() {
    ++_iterating;
    // Systems added during the passes lie beyond n, so they join the simulate, emit and finish
    // passes from the next update. The sub-emitter rounds read the live size and do include them.
    const size_t n = _systems.size();
    for (size_t i = 0; i < n; ++i)
        if (ParticleSystem* s = _systems[i]) s->StepSimulate(s->DeltaTime());
    for (size_t i = 0; i < n; ++i)
        if (ParticleSystem* s = _systems[i]) s->StepEmit(s->DeltaTime());
    // Sub-emitter events, in rounds (a sub-emitter's births may feed another's).
    for (int round = 0; round < 4; ++round) {
        bool any = false;
        for (size_t i = 0; i < _systems.size(); ++i)
            if (ParticleSystem* s = _systems[i]) any = s->StepIncoming() || any;
        if (!any) break;
    }
    for (size_t i = 0; i < n; ++i)
        if (ParticleSystem* s = _systems[i]) s->CheckFinished();
    // Only the outermost update compacts, as an enclosing one would still be using the indices.
    if (--_iterating == 0 && _holes) {
        _systems.erase(std::remove(_systems.begin(), _systems.end(), nullptr), _systems.end());
        _holes = false;
    }
    RunStopActions();
}

void ParticleSubsystem::RunStopActions() {
    if (_stopped.empty()) return;
    // The swap lets an action queue further stops without changing the list being walked; those
    // wait in _stopped for the next run.
    _running.swap(_stopped);
    for (size_t i = 0; i < _running.size(); ++i) {
        ParticleSystem* s = _running[i].Get();
        // Also skips systems that no longer exist.
        if (!s || !s->IsStopped()) continue;  // played again meanwhile
        SceneObject* object = s->GetSceneObject();
        if (!object) continue;
        switch (s->main.stopAction) {
            case ParticleStopAction::None: break;
            case ParticleStopAction::Disable: object->SetActive(false); break;
            case ParticleStopAction::ReturnToPool:
                if (_poolReturn) {
                    _poolReturn(*object);
                } else {
                    // The warning appears once per subsystem, while the fallback applies each
                    // time.
                    if (!_warnedPool) {
                        _warnedPool = true;
                        Log::Warning("Particle system on '" + object->GetName() +
                                     "' returns to a pool, but no pool takes effects; it is disabled instead");
                    }
                    object->SetActive(false);
                }
                break;
            case ParticleStopAction::Callback:
                World::Get().SendToBehaviours(*object, "OnParticleSystemStopped", [&](Behaviour& b) {
                    if (auto* l = dynamic_cast<ParticleSystemStopListener*>(&b))
                        if (!s->IsDestroyed()) l->OnParticleSystemStopped(*s);
                });
                break;
        }
    }
    _running.clear();
}

}  // namespace hearth
