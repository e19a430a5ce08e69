// Animation and particle figures: one animator update (2 layers, a 3-clip blend tree, a
// 13-bone rig, skinning excluded), one particle's update (colour and size over lifetime,
// gravity), and what a frame of both allocates once warm.
#include <benchmark/benchmark.h>

#include <memory>
#include <string>
#include <vector>

#include "AllocCounter.h"
#include "BenchWorld.h"
#include "engine/Engine.h"
#include "engine/SceneObject.h"
#include "engine/Time.h"
#include "engine/anim/Animator.h"
#include "engine/particles/ParticleSubsystem.h"
#include "engine/particles/ParticleSystem.h"

using namespace hearth;

namespace {

// Builds synthetic walkers and particle systems and measures them in three benchmarks. Each one
// starts a bench::World before creating any object, then fills it through Walkers, Systems or
// both. Two benchmarks call an update directly and divide the elapsed time by the work done; the
// third steps the whole engine and divides the allocation count by the frames. The bone paths tie
// clips, layer mask and rigs together, so they have to match everywhere. A parent must stand
// before its children in this list, because Rig looks it up while building.
const char* const BONES[] = {"Hips",         "Hips/Spine",         "Hips/Spine/Chest",     "Hips/Spine/Chest/Neck",
                             "Hips/Spine/Chest/Neck/Head", "Hips/LeftUpperLeg", "Hips/LeftUpperLeg/LeftLowerLeg",
                             "Hips/RightUpperLeg", "Hips/RightUpperLeg/RightLowerLeg", "Hips/Spine/Chest/LeftUpperArm",
                             "Hips/Spine/Chest/LeftUpperArm/LeftLowerArm", "Hips/Spine/Chest/RightUpperArm",
                             "Hips/Spine/Chest/RightUpperArm/RightLowerArm"};

// A cycle swinging every bone about x with its own amplitude; the hips bob.
AnimationClipPtr Cycle(const std::string& name, float length, float amplitude) {
    auto clip = std::make_shared<AnimationClip>(name);
    int i = 0;
    for (const char* bone : BONES) {
        std::vector<std::pair<float, Quaternion>> keys;
        // Nine keys cover one full turn, with k = 0 and k = 8 both present, so the last pose meets
        // the first when the clip loops.
        for (int k = 0; k <= 8; ++k) {
            float t = length * static_cast<float>(k) / 8;
            // The amplitude is shared by all bones, and i shifts each bone's phase by one radian.
            // For the hips (i = 0) in a clip of length 1 and amplitude 25, k = 2 gives an angle of
            // 25 at t = 0.25.
            float a = amplitude * std::sin(6.2831853f * static_cast<float>(k) / 8 + static_cast<float>(i));
            keys.emplace_back(t, Euler(a, 0, 0));
        }
        clip->AddRotationKeys(bone, keys, Interpolation::Linear);
        ++i;
    }
    // The first and last heights are equal, which keeps the loop closed; the peak of 1.05 falls at
    // half the length.
    clip->AddPositionKeys("Hips", {{0, Vector3(0, 1, 0)}, {length / 2, Vector3(0, 1.05f, 0)}, {length, Vector3(0, 1, 0)}},
                          Interpolation::Cubic);
    return clip;
}

std::shared_ptr<AnimatorController> Controller() {
    auto c = std::make_shared<AnimatorController>("walker");
    c->AddFloat("Speed");
    auto tree = std::make_shared<BlendTree1D>();
    // The tree finds its parameter by hash, so this string has to equal the one given to AddFloat
    // and the one hashed in Walkers.
    tree->parameter = Animator::StringToHash("Speed");
    // The thresholds 0, 1 and 2 are values of Speed: a speed of 1.56 lies between walk and run.
    tree->Add(Cycle("idle", 2.0f, 3), 0).Add(Cycle("walk", 1.0f, 25), 1).Add(Cycle("run", 0.6f, 45), 2);
    c->AddLayer("Base").AddBlendTreeState("Locomotion", tree);
    auto& upper = c->AddLayer("Wave", 0.5f);
    // The mask names two bones by full path, although the wave clip has keys for all thirteen.
    upper.mask = {"Hips/Spine/Chest/LeftUpperArm", "Hips/Spine/Chest/LeftUpperArm/LeftLowerArm"};
    upper.AddState("Wave", Cycle("wave", 0.8f, 60));
    return c;
}

// Creates one object per path and hangs it under the parent found by the rest of the path.
// "Hips/Spine/Chest" becomes an object named "Chest" under "Hips/Spine", and a path without a
// slash goes directly under the root. Objects carry only the last segment as their name, so that
// later lookups by path can find them.
SceneObject* Rig(int index) {
    SceneObject* root = SceneObject::Create("walker" + std::to_string(index));
    for (const char* path : BONES) {
        std::string p(path);
        auto slash = p.rfind('/');
        SceneObject* bone = SceneObject::Create(slash == std::string::npos ? p : p.substr(slash + 1));
        Transform* parent = slash == std::string::npos ? root->GetTransform() : root->GetTransform()->Find(p.substr(0, slash));
        bone->GetTransform()->SetParent(parent, false);
        bone->GetTransform()->SetLocalPosition(Vector3(0, 0.3f, 0));
    }
    return root;
}

// All walkers share one controller but have their own rig and their own Speed.
std::vector<Animator*> Walkers(int count) {
    auto controller = Controller();
    std::vector<Animator*> out;
    const int SPEED = Animator::StringToHash("Speed");
    for (int i = 0; i < count; ++i) {
        auto* a = Rig(i)->AddComponent<Animator>();
        a->SetController(controller);
        // Speeds repeat every ten walkers, from 0.3 for i = 0 up to 1.56 for i = 9, which spreads
        // them over both intervals of the tree; i = 5 lands at about 1, the walk threshold.
        a->SetFloat(SPEED, 0.3f + 1.4f * static_cast<float>(i % 10) / 10.0f);  // between two children
        out.push_back(a);
    }
    return out;
}

// With churn the systems emit and retire particles all the time; without it they emit nothing and
// hold a fixed set written by hand.
std::vector<ParticleSystem*> Systems(int systems, int particles, bool churn) {
    std::vector<ParticleSystem*> out;
    for (int s = 0; s < systems; ++s) {
        SceneObject* o = SceneObject::Create("fx" + std::to_string(s));
        // The object stays inactive while the component is added and configured, and is activated
        // only when all settings are in place.
        o->SetActive(false);
        auto* ps = o->AddComponent<ParticleSystem>();
        ps->main.maxParticles = particles;
        ps->main.gravityModifier = 0.5f;
        ps->main.looping = true;
        ps->main.startLifetime = churn ? 2.0f : 1e6f;
        ps->main.startSpeed = 3.0f;
        // Rate times lifetime gives the population: for 2000 particles, 1000 a second living 2
        // seconds keeps about 2000 alive.
        ps->emission.rateOverTime = churn ? static_cast<float>(particles) / 2.0f : 0.0f;
        ps->colorOverLifetime.enabled = true;
        ps->colorOverLifetime.color =
            Gradient({{Color(1, 0.8f, 0.3f), 0}, {Color(1, 0.2f, 0.1f), 0.6f}, {Color(0.3f, 0.1f, 0.5f), 1}},
                     {{1, 0}, {1, 0.7f}, {0, 1}});
        ps->sizeOverLifetime.enabled = true;
        ps->sizeOverLifetime.size = MinMaxCurve::Of(AnimationCurve::Linear(0, 1, 1, 0.2f));
        o->SetActive(true);
        if (!churn) {
            std::vector<Particle> fill(static_cast<size_t>(particles));
            for (size_t i = 0; i < fill.size(); ++i) {
                // Lays the particles out in rows of 100: i = 250 sits at x = 50, y = 0.2.
                fill[i].position = Vector3(static_cast<float>(i % 100), static_cast<float>(i / 100) * 0.1f, 0);
                fill[i].velocity = Vector3(0, 1, 0);
                fill[i].startLifetime = 1e6f;
                // Staggered ages give the particles different points on the colour and size
                // curves, though all within the first hundredth of their life for 10,000
                // particles.
                fill[i].remainingLifetime = 1e6f - static_cast<float>(i);
                // The product is cut to 32 bits; as the multiplier is odd, different indices still
                // get different seeds.
                fill[i].randomSeed = static_cast<uint32_t>(i * 2654435761u);
            }
            ps->SetParticles(fill.data(), particles);
        }
        out.push_back(ps);
    }
    return out;
}

void BM_ParticleUpdate(benchmark::State& state) {
    bench::World world("particles");
    auto systems = Systems(10, 10000, false);
    ParticleSubsystem& subsystem = Engine::RequireSubsystem<ParticleSubsystem>();
    Engine::Step(1.0f / 60.0f);  // Time::DeltaTime() now reads one frame
    long long live = 0;
    // Counted once, before timing. The count can stand for every iteration because nothing is
    // emitted and the shortest remaining life is about 990,000 seconds.
    for (ParticleSystem* ps : systems) live += ps->ParticleCount();
    auto start = bench::Clock::now();
    for (auto _ : state) subsystem.Update();
    double ns = bench::NanosecondsSince(start);
    state.counters["ns_per_particle_update"] = ns / (static_cast<double>(state.iterations()) * static_cast<double>(live));
    state.counters["live_particles"] = static_cast<double>(live);
}
BENCHMARK(BM_ParticleUpdate);

void BM_AnimatorUpdate(benchmark::State& state) {
    bench::World world("animator");
    auto walkers = Walkers(100);
    // One untimed update enters the initial states, so that this first-time work stays out of the
    // figure.
    for (Animator* a : walkers) a->Update(0.016f);
    auto start = bench::Clock::now();
    for (auto _ : state)
        for (Animator* a : walkers) a->Update(1.0f / 60.0f);
    double ns = bench::NanosecondsSince(start);
    state.counters["us_per_animator_update"] = ns / 1000.0 / (static_cast<double>(state.iterations()) * walkers.size());
}
BENCHMARK(BM_AnimatorUpdate);

// Whole frames with 100 walkers and 10 systems that emit and retire particles.
void BM_AnimFrame(benchmark::State& state) {
    bench::World world("animframe");
    auto walkers = Walkers(100);
    auto systems = Systems(10, 2000, true);
    // 300 frames are five seconds, longer than the two-second particle lifetime, so emission and
    // retirement are both under way before counting starts.
    Engine::StepFrames(300, 1.0f / 60.0f);  // warm: budgets full, every state entered
    long long before = bench::Allocations();
    long long frames = 0;
    for (auto _ : state) {
        Engine::Step(1.0f / 60.0f);
        ++frames;
    }
    // The right side of an assignment is evaluated first, so the allocation count is read before
    // the new counter entry allocates.
    state.counters["allocs_per_frame_anim"] =
        static_cast<double>(bench::Allocations() - before) / static_cast<double>(frames);
    long long live = 0;
    for (ParticleSystem* ps : systems) live += ps->ParticleCount();
    state.counters["live_particles"] = static_cast<double>(live);
}
BENCHMARK(BM_AnimFrame);

}  // namespace

BENCHMARK_MAIN();
