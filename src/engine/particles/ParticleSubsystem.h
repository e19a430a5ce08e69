#pragma once
// The particles subsystem: the registry of enabled particle systems, run in the particles
// phase. A frame simulates every system's live particles, then runs every system's
// emission, then hands sub-emitter events to their systems, then runs the stop actions of
// systems that finished (so a stop action that disables or destroys things never cuts into
// the walk).
#include <functional>
#include <memory>
#include <vector>

#include "engine/Engine.h"
#include "engine/Math.h"
#include "engine/Ref.h"

namespace hearth {

class Material;
class ParticleSystem;
class SceneObject;

class ParticleSubsystem final : public Subsystem {
public:
    ParticleSubsystem();
    PhaseSet Phases() const override { return PhaseSet{Phase::Particles}; }
    void OnPhase(Phase phase) override;

    // The gravity that main.gravityModifier scales (world units per second squared).
    const Vector3& Gravity() const { return _gravity; }
    void SetGravity(const Vector3& gravity) { _gravity = gravity; }

    // The ReturnToPool stop action hands the effect's object here (the pools of the
    // framework install a handler); without one the object is disabled, with a warning.
    using PoolReturn = std::function<void(SceneObject&)>;
    void SetPoolReturnHandler(PoolReturn handler) { _poolReturn = std::move(handler); }

    // The soft round dot materials of renderers without a material (made on first use).
    std::shared_ptr<Material> DefaultMaterial(bool additive);
    void OnShutdownAfterWorld() override;

    void Add(ParticleSystem* system);
    void Remove(ParticleSystem* system);
    int Count() const;
    // One frame of every system (the phase calls it with the frame's step).
    void Update();
    void QueueStopAction(ParticleSystem* system);

private:
    void RunStopActions();

    std::vector<ParticleSystem*> _systems;
    std::vector<Ref<ParticleSystem>> _stopped;
    std::vector<Ref<ParticleSystem>> _running;  // the stop actions being run
    int _iterating = 0;
    bool _holes = false;
    bool _warnedPool = false;
    Vector3 _gravity{0, -9.81f, 0};
    PoolReturn _poolReturn;
    std::shared_ptr<Material> _additive, _alpha;
};

}  // namespace hearth
