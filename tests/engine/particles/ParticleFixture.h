#pragma once
// The particle tests' fixture: systems that emit nothing by themselves, set up while their
// object is inactive, seeded, stepped at 50 frames a second.
#include "engine/SceneObject.h"
#include "engine/particles/ParticleSystem.h"
#include "support/EngineFixture.h"

namespace hearth::testing {

inline constexpr float PARTICLE_DT = 1.0f / 50.0f;

class ParticleTest : public EngineTest {
protected:
    ParticleSystem* Make(SceneObject* o, bool playOnAwake = false) {
        bool active = o->IsActiveSelf();
        o->SetActive(false);
        auto* ps = o->AddComponent<ParticleSystem>();
        ps->main.playOnAwake = playOnAwake;
        ps->main.looping = false;
        ps->main.duration = 1;
        ps->main.startLifetime = 1.0f;
        ps->main.startSpeed = 0.0f;
        ps->emission.rateOverTime = 0.0f;
        ps->useAutoRandomSeed = false;
        ps->randomSeed = 7;
        o->SetActive(active);
        return ps;
    }
    ParticleSystem* Make(const char* name, bool playOnAwake = false) { return Make(SceneObject::Create(name), playOnAwake); }
    void Run(float seconds) {
        for (float t = 0; t < seconds - 1e-4f; t += PARTICLE_DT) Step(PARTICLE_DT);
    }
};

}  // namespace hearth::testing
