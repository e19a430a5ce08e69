// 3D physics: one step of 1,000 boxes falling, colliding and coming to rest on a ground
// plane; a raycast among 1,000 static colliders; heap allocations per step in steady state
// (contacts, trigger hooks and queries included, Bullet's own allocations too).
#include <benchmark/benchmark.h>

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <string>
#include <vector>

#include "AllocCounter.h"
#include "BenchWorld.h"
#include "engine/Behaviour.h"
#include "engine/Engine.h"
#include "engine/Random.h"
#include "engine/SceneObject.h"
#include "engine/physics/BoxBoxCache.h"
#include "engine/physics/BulletMemory.h"
#include "engine/physics/Collider.h"
#include "engine/physics/Physics.h"
#include "engine/physics/PhysicsWorld.h"
#include "engine/physics/Rigidbody.h"

using namespace hearth;

namespace {

// Bullet allocates through its own pool (engine/physics/BulletMemory.h), which operator new
// does not see: what that pool takes from the system heap counts too.
long long Allocations() {
    return bench::Allocations() + static_cast<long long>(BulletMemory::HeapAllocations());
}

constexpr float STEP = 0.02f;  // one frame = one physics step

void Ground() {
    SceneObject* ground = SceneObject::Create("Ground");
    ground->GetTransform()->SetPosition({0, -0.5f, 0});
    ground->AddComponent<BoxCollider>()->SetSize({200, 1, 200});
}

// Boxes in layers of perLayer in a square grid, far enough apart not to overlap however turned, each turned and
// dropped from its own small height, so they land, knock into their neighbours and settle;
// further layers fall onto the first and pile up.
void Boxes(int count, int perLayer) {
    Random::InitState(3);
    const int side = static_cast<int>(std::ceil(std::sqrt(static_cast<float>(perLayer))));
    for (int i = 0; i < count; ++i) {
        int layer = i / perLayer, x = (i % perLayer) % side, z = (i % perLayer) / side;
        SceneObject* box = SceneObject::Create("Box");
        box->GetTransform()->SetPosition(
            {x * 1.45f + layer * 0.3f, Random::Range(0.6f, 2.0f) + layer * 1.5f, z * 1.45f - layer * 0.3f});
        box->GetTransform()->SetRotation(Euler(Random::Range(0.0f, 20.0f), Random::Range(0.0f, 90.0f), 0));
        box->AddComponent<BoxCollider>();
        box->AddComponent<Rigidbody>();
    }
}

// Dynamic bodies awake after the last step.
int AwakeBodies() {
    int awake = 0;
    const auto& objects = PhysicsWorld::Get().Bullet().getCollisionObjectArray();
    for (int i = 0; i < objects.size(); ++i)
        if (!objects[i]->isStaticOrKinematicObject() && objects[i]->isActive()) ++awake;
    return awake;
}

// 300 steps from the drop: falling, colliding, coming to rest. The goal's figure is the pile:
// four layers of 250 falling onto each other (one big island of bodies in contact that stays
// awake while it settles). The second scene has the 1,000 side by side on the ground, apart:
// they land, settle and fall asleep within about 1.5 s, so most of its steps are of sleeping
// bodies. Each also reports its steps with nine bodies in ten or more awake ("_awake") and
// with all asleep ("_asleep"), the share of bodies awake, and heap allocations per step from
// step 100 on (a fresh world each time: arrays still grow to the scene's largest size).
void BM_Step1000Bodies(benchmark::State& state) {
    const int perLayer = static_cast<int>(state.range(0));
    constexpr int STEPS = 300, BODIES = 1000;
    double timed = 0, awakeTime = 0, asleepTime = 0;
    const long long fullBefore = BoxBoxCache::FullTests(), cachedBefore = BoxBoxCache::CachedSteps();
    long long steps = 0, awakeSteps = 0, asleepSteps = 0, awakeBodies = 0, allocs = 0, allocSteps = 0;
    // The benchmark's own time includes building the scene; the counters time the steps only.
    for (auto _ : state) {
        bench::World world("physics-step");
        Ground();
        Boxes(BODIES, perLayer);
        Engine::Step(STEP);  // the bodies enter the simulation
        for (int i = 0; i < STEPS; ++i) {
            const long long allocsBefore = Allocations();
            const auto start = bench::Clock::now();
            Engine::Step(STEP);
            const double ns = bench::NanosecondsSince(start);
            if (i >= 100) allocs += Allocations() - allocsBefore, ++allocSteps;
            const int awake = AwakeBodies();
            timed += ns;
            ++steps;
            awakeBodies += awake;
            if (awake * 10 >= BODIES * 9) awakeTime += ns, ++awakeSteps;
            if (awake == 0) asleepTime += ns, ++asleepSteps;
        }
    }
    const std::string name = perLayer >= BODIES ? "ms_per_step_1000_bodies_side_by_side" : "ms_per_step_1000_bodies";
    state.counters[name] = timed / static_cast<double>(steps) / 1e6;
    if (awakeSteps) state.counters[name + "_awake"] = awakeTime / static_cast<double>(awakeSteps) / 1e6;
    if (asleepSteps) state.counters[name + "_asleep"] = asleepTime / static_cast<double>(asleepSteps) / 1e6;
    state.counters["awake_share"] = static_cast<double>(awakeBodies) / static_cast<double>(steps * BODIES);
    state.counters["allocs_per_step_from_100"] = static_cast<double>(allocs) / static_cast<double>(allocSteps);
    // Box pairs whose contact points came from the cache rather than a full box-box test.
    const double full = static_cast<double>(BoxBoxCache::FullTests() - fullBefore);
    const double cached = static_cast<double>(BoxBoxCache::CachedSteps() - cachedBefore);
    state.counters["box_pairs_cached_share"] = cached / std::max(full + cached, 1.0);
}
BENCHMARK(BM_Step1000Bodies)->Arg(250)->Arg(1000)->Iterations(3)->Unit(benchmark::kMillisecond);

void BM_Raycast(benchmark::State& state) {
    bench::World world("physics-ray");
    Random::InitState(7);
    for (int i = 0; i < 1000; ++i) {
        SceneObject* o = SceneObject::Create("Static");
        o->GetTransform()->SetPosition({Random::Range(-50.0f, 50.0f), Random::Range(0.0f, 5.0f), Random::Range(-50.0f, 50.0f)});
        if (i % 2) o->AddComponent<BoxCollider>()->SetSize({1, 2, 1});
        else o->AddComponent<SphereCollider>();
    }
    std::vector<std::pair<Vector3, Vector3>> rays;
    for (int i = 0; i < 1024; ++i) {
        Vector3 from(Random::Range(-60.0f, 60.0f), Random::Range(0.0f, 5.0f), Random::Range(-60.0f, 60.0f));
        Vector3 to(Random::Range(-60.0f, 60.0f), Random::Range(0.0f, 5.0f), Random::Range(-60.0f, 60.0f));
        rays.emplace_back(from, to - from);
    }
    Engine::Step(STEP);
    size_t i = 0;
    int hits = 0;
    RaycastHit hit;
    const auto start = bench::Clock::now();
    long long n = 0;
    for (auto _ : state) {
        const auto& r = rays[i++ & 1023];
        hits += Physics::Raycast(r.first, r.second, &hit, 200);
        ++n;
    }
    state.counters["ns_per_raycast"] = bench::NanosecondsSince(start) / static_cast<double>(n);
    state.counters["hit_ratio"] = static_cast<double>(hits) / static_cast<double>(n);
}
BENCHMARK(BM_Raycast);

class Counter final : public Behaviour {
    HEARTH_COMPONENT(Counter)

public:
    int events = 0;
    void OnTriggerEntered(Collider&) override { ++events; }
    void OnTriggerExited(Collider&) override { ++events; }
    void OnCollisionStayed(const Collision&) override { ++events; }
};

// Boxes resting on the ground (their contacts persist), a kinematic trigger sweeping back and
// forth through them (pairs begin and end every step), and queries every step.
void BM_AllocsPerStep(benchmark::State& state) {
    bench::World world("physics-allocs");
    Ground();
    Boxes(300, 100);
    SceneObject* sweeper = SceneObject::Create("Sweeper");
    sweeper->AddComponent<BoxCollider>()->SetSize({0.5f, 20, 40});
    sweeper->GetComponent<Collider>()->SetTrigger(true);
    sweeper->AddComponent<Rigidbody>()->SetKinematic(true);
    Counter* counter = sweeper->AddComponent<Counter>();
    for (int i = 0; i < 40; ++i) SceneObject::Create("Box")->AddComponent<Counter>();
    RaycastHit hits[16];
    Collider* found[16];
    int step = 0;
    auto oneStep = [&] {
        float x = -5 + 20 * std::fabs(std::fmod(step * 0.01f, 2.0f) - 1);
        sweeper->GetTransform()->SetPosition({x, 5, 5});
        Engine::Step(STEP);
        Physics::RaycastNonAlloc({-10, 0.5f, 5}, {1, 0, 0}, hits, 16, 50);
        Physics::SphereCast({-10, 0.5f, 5}, 0.3f, {1, 0, 0}, hits, 50);
        Physics::OverlapSphereNonAlloc({5, 0.5f, 5}, 3, found, 16);
        ++step;
    };
    for (int i = 0; i < 600; ++i) oneStep();  // every pool and buffer reaches its size
    const long long before = Allocations();
    long long steps = 0;
    for (auto _ : state) {
        oneStep();
        ++steps;
    }
    state.counters["allocs_per_step"] = static_cast<double>(Allocations() - before) / static_cast<double>(steps);
    state.counters["trigger_events"] = counter->events;
}
BENCHMARK(BM_AllocsPerStep)->Iterations(1000);

}  // namespace

BENCHMARK_MAIN();
