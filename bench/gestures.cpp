// Pointer and character figures: a touch-to-object raycast through the Raycaster (camera ray,
// physics query, the target's lookup and call) in a scene of 1,000 colliders, and one
// character's feet on uneven ground (both feet's rays and the two-bone IK in the animator's IK
// pass), with what each allocates once warm.
#include <benchmark/benchmark.h>

#include <cmath>
#include <memory>
#include <vector>

#include "AllocCounter.h"
#include "BenchWorld.h"
#include "engine/Application.h"
#include "engine/Engine.h"
#include "engine/SceneObject.h"
#include "engine/World.h"
#include "engine/anim/Animator.h"
#include "engine/physics/Collider.h"
#include "engine/physics/Physics.h"
#include "engine/render/Camera.h"
#include "toolbox/motion/IKHelpers.h"
#include "toolbox/pointer/Raycaster.h"
#include "toolbox/pointer/TouchDragger.h"

using namespace hearth;
using namespace chimney;

namespace {

class Tapped final : public Behaviour, public IRaycastTarget {
    HEARTH_COMPONENT(Tapped)

public:
    long long taps = 0;
    void BeginDrag(Vector2) override {}
    void Dragging(Vector2, Vector2) override {}
    void EndDrag(Vector2, Vector2) override {}
    void DoubleTouch(Vector2) override { ++taps; }
};

void BM_PointerRaycast(benchmark::State& state) {
    bench::World world("gestures-pointer");
    Screen::SetSize(1280, 720);
    SceneObject* eye = SceneObject::Create("Camera");
    eye->SetTag("MainCamera");
    eye->GetTransform()->SetPosition(Vector3(0, 0, -30));
    Camera* camera = eye->AddComponent<Camera>();
    // 1,000 boxes: a 25 x 8 wall of targets five deep, each box a collider with a target.
    std::vector<Tapped*> targets;
    for (int i = 0; i < 1000; ++i) {
        const int x = i % 25, y = (i / 25) % 8, z = i / 200;
        SceneObject* o = SceneObject::Create("Box");
        o->GetTransform()->SetPosition(Vector3(static_cast<float>(x - 12) * 1.6f, static_cast<float>(y - 4) * 1.6f,
                                               static_cast<float>(z) * 2.0f));
        o->AddComponent<BoxCollider>();
        targets.push_back(o->AddComponent<Tapped>());
    }
    SceneObject* rig = SceneObject::Create("Fingers");
    auto* dragger = rig->AddComponent<TouchDragger>();
    rig->AddComponent<Raycaster>();
    Engine::Step(1.0f / 60);  // the colliders enter the world
    // Taps all over the screen: most land on a box, some between boxes.
    std::vector<Vector2> points;
    for (int i = 0; i < 64; ++i)
        points.emplace_back(80.0f + static_cast<float>((i * 37) % 64) * 17.5f, 60.0f + static_cast<float>((i * 11) % 64) * 9.4f);
    size_t k = 0;
    const long long before = bench::Allocations();
    long long iterations = 0;
    const auto start = bench::Clock::now();
    for (auto _ : state) {
        dragger->OnDoubleTouch(points[k]);
        k = (k + 1) % points.size();
        ++iterations;
    }
    const long long allocs = bench::Allocations() - before;
    long long taps = 0;
    for (Tapped* t : targets) taps += t->taps;
    state.counters["us_per_pointer_raycast"] = bench::NanosecondsSince(start) / 1000.0 / static_cast<double>(iterations);
    state.counters["hit_share"] = static_cast<double>(taps) / static_cast<double>(iterations);
    state.counters["allocs_per_raycast"] = static_cast<double>(allocs) / static_cast<double>(iterations);
    (void)camera;
}
BENCHMARK(BM_PointerRaycast);

// A biped (hips, two legs of upper, lower and foot) over bumpy triangle ground.
Animator* Walker(SceneObject*& root) {
    root = SceneObject::Create("Walker");
    auto bone = [](const char* name, Transform* parent, Vector3 local) {
        SceneObject* o = SceneObject::Create(name);
        o->GetTransform()->SetParent(parent, false);
        o->GetTransform()->SetLocalPosition(local);
        return o->GetTransform();
    };
    Transform* hips = bone("Hips", root->GetTransform(), {0, 0.95f, 0});
    for (float side : {-1.0f, 1.0f}) {
        Transform* upper = bone(side < 0 ? "LeftUpperLeg" : "RightUpperLeg", hips, {0.14f * side, -0.04f, 0});
        Transform* lower = bone(side < 0 ? "LeftLowerLeg" : "RightLowerLeg", upper, {0, -0.41f, 0.03f});
        bone(side < 0 ? "LeftFoot" : "RightFoot", lower, {0, -0.40f, -0.03f});
    }
    auto controller = std::make_shared<AnimatorController>("Feet");
    controller->AddLayer("Base").ikPass = true;
    controller->Layer(0).AddState("Stand");
    auto* animator = root->AddComponent<Animator>();
    animator->SetController(controller);
    auto* feet = root->AddComponent<IKFootRaycast>();
    feet->_offsetFromGround = 0.1f;
    return animator;
}

void BM_FootIK(benchmark::State& state) {
    bench::World world("gestures-feet");
    // 40 x 40 metres of bumps in 0.25 m cells.
    constexpr int N = 160;
    auto mesh = std::make_shared<CollisionMesh>();
    for (int j = 0; j <= N; ++j)
        for (int i = 0; i <= N; ++i) {
            const float x = static_cast<float>(i) * 0.25f - 20, z = static_cast<float>(j) * 0.25f - 20;
            mesh->vertices.emplace_back(x, 0.15f * std::sin(x * 3.1f) * std::cos(z * 2.3f), z);
        }
    for (int j = 0; j < N; ++j)
        for (int i = 0; i < N; ++i) {
            const auto a = static_cast<uint32_t>(j * (N + 1) + i), b = a + 1, c = a + N + 1, d = c + 1;
            mesh->indices.insert(mesh->indices.end(), {a, c, b, b, c, d});
        }
    SceneObject::Create("Ground")->AddComponent<MeshCollider>()->SetMesh(mesh);
    SceneObject* root = nullptr;
    Animator* animator = Walker(root);
    Engine::Step(1.0f / 60);
    Transform* foot = root->GetTransform()->Find("Hips/LeftUpperLeg/LeftLowerLeg/LeftFoot");
    float x = -15;
    for (int warm = 0; warm < 100; ++warm) animator->Update(1.0f / 60);
    const long long before = bench::Allocations();
    long long iterations = 0;
    const auto start = bench::Clock::now();
    for (auto _ : state) {
        // The walker strides on, so every frame's rays meet other triangles.
        x = x > 15 ? -15 : x + 0.013f;
        root->GetTransform()->SetPosition(Vector3(x, -0.05f, 0.3f * std::sin(x)));
        animator->Update(1.0f / 60);
        benchmark::DoNotOptimize(foot->Position());
        ++iterations;
    }
    const long long allocs = bench::Allocations() - before;
    state.counters["us_per_foot_ik_frame"] = bench::NanosecondsSince(start) / 1000.0 / static_cast<double>(iterations);
    state.counters["allocs_per_frame"] = static_cast<double>(allocs) / static_cast<double>(iterations);
}
BENCHMARK(BM_FootIK);

}  // namespace

BENCHMARK_MAIN();
