// The toolbox's ropes, soft bodies and trajectory preview: one physics step of 100 ropes of
// 10 links (and its heap allocations, Bullet's included), one frame of a jelly on a
// 1,000-vertex mesh (the physics step and the mesh rewritten for the GPU: vertices and
// normals), and a 20-segment sphere-probe trajectory bouncing between walls.
#include <benchmark/benchmark.h>

#include <cmath>

#include "AllocCounter.h"
#include "BenchWorld.h"
#include "engine/Engine.h"
#include "engine/SceneObject.h"
#include "engine/Time.h"
#include "engine/Transform.h"
#include "engine/physics/BulletMemory.h"
#include "engine/physics/Collider.h"
#include "engine/physics/Physics.h"
#include "engine/physics/Rigidbody.h"
#include "engine/render/Mesh.h"
#include "engine/render/Renderer.h"
#include "toolbox/physics/RopeSetup.h"
#include "toolbox/physics/SoftbodyBasic.h"
#include "toolbox/physics/TrajectorySimulation.h"

using namespace hearth;
using namespace chimney;

namespace {

constexpr float STEP = 0.02f;  // one frame = one physics step

long long Allocations() { return bench::Allocations() + static_cast<long long>(BulletMemory::HeapAllocations()); }

void BM_RopeStep(benchmark::State& state) {
    bench::World world("ropes");
    Time::SetFixedDeltaTime(STEP);
    for (int i = 0; i < 100; ++i) {
        const Vector3 at(static_cast<float>(i % 10) * 3, 10, static_cast<float>(i / 10) * 3);
        SceneObject* hook = SceneObject::Create("Hook");
        hook->GetTransform()->SetPosition(at);
        auto* anchor = hook->AddComponent<Rigidbody>();
        anchor->SetKinematic(true);
        SceneObject* o = SceneObject::Create("Rope");
        o->GetTransform()->SetPosition(at - Vector3(0, 0.4f, 0));
        auto* rope = o->AddComponent<RopeSetup>();
        rope->SetAnchor(anchor);
        rope->SetCount(10);
        rope->Apply();
        // Each swings: a push on its last link.
        Transform* last = o->GetTransform()->GetChild(9);
        last->GetSceneObject()->GetComponent<Rigidbody>()->AddForce(Vector3(3, 0, 1), ForceMode::VelocityChange);
    }
    for (int i = 0; i < 400; ++i) Engine::Step(STEP);  // warm: every buffer and pool at size
    const long long before = Allocations();
    int64_t steps = 0;
    bench::TraceAllocations trace;
    for (auto _ : state) {
        Engine::Step(STEP);
        ++steps;
    }
    const double allocs = static_cast<double>(Allocations() - before);  // before the counters' own
    state.counters["allocs_per_step"] = allocs / static_cast<double>(steps);
    state.counters["ms_per_step_rope_100x10"] =
        benchmark::Counter(static_cast<double>(steps) * 1e-3, benchmark::Counter::kIsRate | benchmark::Counter::kInvert);
}
BENCHMARK(BM_RopeStep)->Unit(benchmark::kMillisecond)->MinTime(2);

// A 1,000-vertex sheet (25 × 40), its distinct positions many: the jelly takes its most bodies.
MeshPtr Sheet() {
    auto mesh = std::make_shared<Mesh>("Sheet");
    std::vector<Vector3> v;
    std::vector<uint32_t> idx;
    constexpr int W = 25, H = 40;
    for (int j = 0; j < H; ++j)
        for (int i = 0; i < W; ++i) v.emplace_back(static_cast<float>(i) * 0.1f, 0.3f * std::sin(static_cast<float>(i) * 0.4f), static_cast<float>(j) * 0.1f);
    for (int j = 0; j + 1 < H; ++j)
        for (int i = 0; i + 1 < W; ++i) {
            const auto a = static_cast<uint32_t>(j * W + i);
            idx.insert(idx.end(), {a, a + W, a + 1, a + 1, a + W, a + W + 1});
        }
    mesh->SetVertices(std::move(v));
    mesh->SetTriangles(std::move(idx));
    return mesh;
}

void BM_SoftbodyStep(benchmark::State& state) {
    bench::World world("softbody");
    Time::SetFixedDeltaTime(STEP);
    SceneObject* ground = SceneObject::Create("Ground");
    ground->GetTransform()->SetPosition({0, -0.5f, 0});
    ground->AddComponent<BoxCollider>()->SetSize({50, 1, 50});
    SceneObject* o = SceneObject::Create("Jelly");
    o->SetActive(false);
    o->GetTransform()->SetPosition({0, 1, 0});
    o->AddComponent<MeshFilter>()->SetSharedMesh(Sheet());
    o->AddComponent<MeshRenderer>();
    auto* jelly = o->AddComponent<SoftbodyBasic>();
    jelly->SetRadius(0.04f);
    o->SetActive(true);
    for (int i = 0; i < 30; ++i) Engine::Step(STEP);
    const long long before = Allocations();
    int64_t steps = 0;
    bench::TraceAllocations trace;
    for (auto _ : state) {
        Engine::Step(STEP);  // the physics step and the frame's mesh update
        ++steps;
    }
    const double allocs = static_cast<double>(Allocations() - before);
    state.counters["vertices"] = jelly->GetMesh()->VertexCount();
    state.counters["bodies"] = static_cast<double>(jelly->Dictionary().size());
    state.counters["allocs_per_step"] = allocs / static_cast<double>(steps);
    state.counters["us_per_softbody_step_1k"] =
        benchmark::Counter(static_cast<double>(steps) * 1e-6, benchmark::Counter::kIsRate | benchmark::Counter::kInvert);
}
BENCHMARK(BM_SoftbodyStep)->Unit(benchmark::kMicrosecond)->MinTime(2);

void BM_Trajectory(benchmark::State& state) {
    bench::World world("trajectory");
    auto wall = [](Vector3 at, Vector3 size) {
        SceneObject* o = SceneObject::Create("Wall");
        o->GetTransform()->SetPosition(at);
        o->AddComponent<BoxCollider>()->SetSize(size);
    };
    wall({0, -0.5f, 0}, {40, 1, 40});
    wall({4.5f, 2, 0}, {1, 6, 10});
    wall({-4.5f, 2, 0}, {1, 6, 10});
    for (int i = 0; i < 50; ++i) wall({static_cast<float>(i % 10) * 2 - 10, 0.5f, 6 + static_cast<float>(i / 10) * 2}, {1, 1, 1});
    Engine::Step(STEP);
    auto* t = SceneObject::Create("Preview")->AddComponent<TrajectorySimulation>();
    t->SetType(TrajectorySimulation::EType::Sphere);
    t->SetRadius(0.15f);
    t->SetAllowBouncing(true);
    t->SetSegmentCount(20);
    t->SetSegmentScale(0.8f);
    const Vector3 forward = glm::normalize(Vector3(1, 1, 0.1f));
    t->Simulate(Vector3(-3, 1, 0), forward, 9, 1, ForceMode::VelocityChange);
    int hits = t->HitCollider() ? 1 : 0;
    const long long before = Allocations();
    int64_t runs = 0;
    for (auto _ : state) {
        t->Simulate(Vector3(-3, 1, 0), forward, 9, 1, ForceMode::VelocityChange);
        benchmark::DoNotOptimize(t->Segments().data());
        ++runs;
    }
    const double allocs = static_cast<double>(Allocations() - before);
    state.counters["bounced"] = hits;
    state.counters["allocs_per_trajectory"] = allocs / static_cast<double>(runs);
    state.counters["us_per_trajectory_20"] =
        benchmark::Counter(static_cast<double>(runs) * 1e-6, benchmark::Counter::kIsRate | benchmark::Counter::kInvert);
}
BENCHMARK(BM_Trajectory)->Unit(benchmark::kMicrosecond)->MinTime(1);

}  // namespace

BENCHMARK_MAIN();
