// Interface toolkit: one texture scroller's frame (ns_per_texture_scroll, allocs_per_texture_scroll)
// and the parallax driver over the street background's layers, the far hills, the tree line
// and two snow layers of the sky (us_per_parallax_frame, allocs_per_parallax_frame), and the
// game camera's screen fitting for one frame on a portrait screen (ns_per_camera_fit,
// allocs_per_camera_fit).
#include <benchmark/benchmark.h>

#include "AllocCounter.h"
#include "BenchWorld.h"
#include "engine/SceneObject.h"
#include "engine/render/Material.h"
#include "engine/render/Renderer.h"
#include "engine/Application.h"
#include "engine/render/Camera.h"
#include "ui/CameraRigs.h"
#include "ui/ScrollUV.h"

using namespace chimney;

namespace {

RendererScrollUV* Layer(hearth::SceneObject* parent, const char* name, hearth::Vector2 speed) {
    hearth::SceneObject* o = hearth::SceneObject::Create(name);
    o->GetTransform()->SetParent(parent->GetTransform(), false);
    o->SetActive(false);
    o->AddComponent<hearth::MeshRenderer>()->SetSharedMaterial(std::make_shared<hearth::Material>());
    auto* s = o->AddComponent<RendererScrollUV>();
    s->_speed = speed;
    o->SetActive(true);
    return s;
}

void BM_TextureScroll(benchmark::State& state) {
    bench::World world("toolkit");
    hearth::SceneObject* root = hearth::SceneObject::Create("root");
    RendererScrollUV* scroll = Layer(root, "layer", {0.05f, 0.01f});
    for (int i = 0; i < 100; ++i) scroll->Scroll(1.0f / 60);
    const long long before = bench::Allocations();
    const auto start = bench::Clock::now();
    for (auto _ : state) {
        scroll->Scroll(1.0f / 60);
        benchmark::DoNotOptimize(scroll->Offset());
    }
    const double runs = static_cast<double>(state.iterations());
    state.counters["ns_per_texture_scroll"] = bench::NanosecondsSince(start) / runs;
    state.counters["allocs_per_texture_scroll"] = static_cast<double>(bench::Allocations() - before) / runs;
}
BENCHMARK(BM_TextureScroll);

void BM_ParallaxFrame(benchmark::State& state) {
    bench::World world("toolkit");
    hearth::SceneObject* sleigh = hearth::SceneObject::Create("sleigh");
    hearth::SceneObject* background = hearth::SceneObject::Create("background");
    Layer(background, "Hills", {0.02f, 0});
    Layer(background, "TreeLine", {0.06f, 0});
    Layer(background, "SnowFar", {0.03f, 0});
    Layer(background, "SnowNear", {0.09f, 0});
    auto* parallax = background->AddComponent<ParallaxScrollUV>();
    parallax->_target = hearth::Ref<hearth::Transform>(sleigh->GetTransform());
    parallax->_ratioX = 0.1f;
    parallax->GetChilds();
    float x = 0;
    for (int i = 0; i < 100; ++i) {
        sleigh->GetTransform()->SetPosition({x += 0.1f, 0, 0});
        parallax->Follow();
    }
    const long long before = bench::Allocations();
    const auto start = bench::Clock::now();
    for (auto _ : state) {
        sleigh->GetTransform()->SetPosition({x += 0.1f, 0, 0});
        parallax->Follow();
    }
    const double runs = static_cast<double>(state.iterations());
    state.counters["us_per_parallax_frame"] = bench::NanosecondsSince(start) / runs / 1000.0;
    state.counters["allocs_per_parallax_frame"] = static_cast<double>(bench::Allocations() - before) / runs;
}
BENCHMARK(BM_ParallaxFrame);

void BM_CameraFit(benchmark::State& state) {
    bench::World world("toolkit");
    hearth::Screen::SetSize(1080, 1920);
    hearth::SceneObject* sleigh = hearth::SceneObject::Create("sleigh");
    hearth::SceneObject* cameraObject = hearth::SceneObject::Create("camera");
    auto* camera = cameraObject->AddComponent<hearth::Camera>();
    camera->SetFieldOfView(40);
    cameraObject->GetTransform()->SetEulerAngles({7, 0, 0});
    auto* fit = cameraObject->AddComponent<AutoCameraFitArea>();
    fit->_target = hearth::Ref<hearth::Transform>(sleigh->GetTransform());
    fit->_offset = {31, 13.5f, -80};
    fit->_areaMin = {-8, -3};
    fit->_areaMax = {62, 22};
    float extra = 0;
    fit->onFitted = [&extra](float e) { extra = e; };
    float x = 0;
    const long long before = bench::Allocations();
    const auto start = bench::Clock::now();
    for (auto _ : state) {
        sleigh->GetTransform()->SetPosition({x += 0.1f, 0, 0});
        fit->Fit();
        benchmark::DoNotOptimize(extra);
    }
    const double runs = static_cast<double>(state.iterations());
    state.counters["ns_per_camera_fit"] = bench::NanosecondsSince(start) / runs;
    state.counters["allocs_per_camera_fit"] = static_cast<double>(bench::Allocations() - before) / runs;
}
BENCHMARK(BM_CameraFit);

}  // namespace

BENCHMARK_MAIN();
