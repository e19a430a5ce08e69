// Terrain decoration and navigation: heights of a 513 × 513 heightmap from fractal noise, the
// navigation bake of that terrain with 1,000 pines carving it, one path across the baked
// island, and a drawn frame of `--demo forest` at 1280×720 (time and heap allocations).
#include <benchmark/benchmark.h>

#include <sys/resource.h>

#include <filesystem>
#include <string>

#include "AllocCounter.h"
#include "BenchWorld.h"
#include "app/GameLaunch.h"
#include "app/Options.h"
#include "engine/Gl.h"
#include "engine/Random.h"
#include "engine/SceneObject.h"
#include "engine/World.h"
#include "engine/nav/NavMesh.h"
#include "engine/render/RenderSystem.h"
#include "engine/terrain/Terrain.h"
#include "toolbox/terrain3d/TerrainGenerators.h"

namespace {

namespace fs = std::filesystem;
using namespace hearth;

// A 513² island (falloff on) of 400 × 40 units, as the forest's generators make it.
TerrainDataPtr Island(SceneObject*& object) {
    auto data = std::make_shared<TerrainData>();
    data->SetHeightmapResolution(513);
    data->SetSize({400, 40, 400});
    object = CreateTerrainObject("Island", data);
    auto* g = object->AddComponent<chimney::TerrainHeightGenerator>();
    g->UseFalloffMap = true;
    g->Scale = 90;
    g->RandomOffset = false;
    g->HeightCurve = AnimationCurve{{0.0f, 0.0f}, {0.2f, 0.04f}, {0.5f, 0.15f}, {1.0f, 1.0f}};
    g->Generate();
    return data;
}

void BM_HeightGenerate(benchmark::State& state) {
    bench::World world("terrain3d-heights");
    SceneObject* o = nullptr;
    Island(o);
    auto* g = o->GetComponent<chimney::TerrainHeightGenerator>();
    double timed = 0;
    for (auto _ : state) {
        const auto start = bench::Clock::now();
        g->Generate();
        timed += bench::NanosecondsSince(start);
    }
    state.counters["ms_per_height_generate_513"] = timed / static_cast<double>(state.iterations()) / 1e6;
}
BENCHMARK(BM_HeightGenerate)->Iterations(20)->Unit(benchmark::kMillisecond);

// 1,000 pines on land, each a carving capsule obstacle.
NavMeshBuildInput IslandWithPines(const TerrainData& data) {
    NavMeshBuildSettings settings;
    settings.agentRadius = 0.6f;
    settings.cellSize = 0.5f;
    settings.tileSize = 64;
    NavMeshBuildInput in = NavMesh::CollectSources(settings);
    Random::InitState(3);
    int placed = 0;
    for (int tries = 0; tries < 100000 && placed < 1000; ++tries) {
        const float x = Random::Range(0.1f, 0.9f), z = Random::Range(0.1f, 0.9f);
        const float h = data.GetInterpolatedHeight(x, z);
        if (h < 1.0f || data.GetSteepness(x, z) > 30) continue;
        NavMeshBuildInput::Obstacle o;
        o.id = static_cast<uint64_t>(placed + 1);
        o.center = Vector3(x * 400, h - 0.5f, z * 400);
        o.radius = 0.9f;
        o.height = 4;
        in.obstacles.push_back(o);
        ++placed;
    }
    return in;
}

void BM_NavMeshBake(benchmark::State& state) {
    bench::World world("terrain3d-bake");
    SceneObject* o = nullptr;
    TerrainDataPtr data = Island(o);
    const NavMeshBuildInput in = IslandWithPines(*data);
    double timed = 0;
    NavMeshBakeStats stats;
    for (auto _ : state) {
        const auto start = bench::Clock::now();
        auto mesh = BakeNavMesh(in, static_cast<int>(state.range(0)), &stats);
        timed += bench::NanosecondsSince(start);
        benchmark::DoNotOptimize(mesh);
    }
    state.counters["ms_navmesh_bake_513"] = timed / static_cast<double>(state.iterations()) / 1e6;
    state.counters["tiles"] = stats.tiles;
    state.counters["obstacles"] = stats.obstacles;
}
BENCHMARK(BM_NavMeshBake)->Arg(1)->Arg(4)->Arg(8)->Iterations(3)->Unit(benchmark::kMillisecond);

void BM_PathQuery(benchmark::State& state) {
    bench::World world("terrain3d-path");
    SceneObject* o = nullptr;
    TerrainDataPtr data = Island(o);
    // Taking a baked mesh over happens on the main thread: it must stay within the frame's 2 ms.
    auto baked = BakeNavMesh(IslandWithPines(*data), 8);
    const auto installStart = bench::Clock::now();
    NavigationSystem::Get().Install(std::move(baked));
    state.counters["ms_navmesh_take_over"] = bench::NanosecondsSince(installStart) / 1e6;
    // Across the island: of points on land on a grid, the two farthest apart that a path joins.
    std::vector<Vector3> land;
    for (int z = 1; z < 12; ++z)
        for (int x = 1; x < 12; ++x) {
            const float nx = static_cast<float>(x) / 12.0f, nz = static_cast<float>(z) / 12.0f;
            NavMeshHit hit;
            if (data->GetInterpolatedHeight(nx, nz) > 1.0f &&
                NavMesh::SamplePosition(Vector3(nx * 400, data->GetInterpolatedHeight(nx, nz), nz * 400), hit, 3))
                land.push_back(hit.position);
        }
    NavMeshHit a, b;
    float best = 0;
    NavMeshPath probe;
    for (size_t i = 0; i < land.size(); ++i)
        for (size_t j = i + 1; j < land.size(); ++j) {
            const float d = glm::distance(land[i], land[j]);
            if (d > best && NavMesh::CalculatePath(land[i], land[j], probe)) {
                best = d;
                a.position = land[i];
                b.position = land[j];
            }
        }
    state.counters["path_straight_distance"] = best;
    NavMeshPath path;
    path.corners.reserve(256);
    size_t corners = 0;
    bool complete = false;
    double timed = 0;
    for (auto _ : state) {
        const auto start = bench::Clock::now();
        complete = NavMesh::CalculatePath(a.position, b.position, path);
        timed += bench::NanosecondsSince(start);
        corners = path.corners.size();
    }
    state.counters["us_per_path_query"] = timed / static_cast<double>(state.iterations()) / 1e3;
    state.counters["path_corners"] = static_cast<double>(corners);
    state.counters["path_complete"] = complete ? 1 : 0;
}
BENCHMARK(BM_PathQuery)->Iterations(2000)->Unit(benchmark::kMicrosecond);

fs::path BuildDir() { return fs::canonical("/proc/self/exe").parent_path().parent_path(); }

// A drawn frame of the forest demo as chimney-drop starts it (offscreen, 1280×720), after the
// mesh is baked and the reindeer walk; the rasterizer's work is waited for.
void BM_ForestFrame(benchmark::State& state) {
    const fs::path data = fs::temp_directory_path() / ("chimney-bench-forest-" + std::to_string(::getpid()));
    fs::create_directories(data);
    Log::SetConsoleLevel(LogLevel::Error);
    EngineOptions engineOptions;
    engineOptions.manualClock = true;
    engineOptions.dataDir = data.string();
    Engine::Startup(engineOptions);
    chimney::app::Options options;
    options.headless = true;
    options.demo = "forest";
    options.width = 1280;
    options.height = 720;
    chimney::app::LaunchGame(options, (BuildDir() / "assets").string(), "bench");
    Log::SetConsoleLevel(LogLevel::Error);
    const float step = 1.0f / 60.0f;
    for (int i = 0; i < 6000 && !NavMesh::IsReady(); ++i) {
        Engine::Step(step);
        usleep(1000);
    }
    for (int i = 0; i < 600; ++i) Engine::Step(step);  // the reindeer set off, every chunk seen once
    // Arg 0: the same frame without trees and grass (what they cost is the difference).
    const bool foliage = state.range(0) != 0;
    if (!foliage)
        for (Terrain* t : World::Get().FindObjectsOfType<Terrain>()) t->SetDrawTreesAndFoliage(false);
    gl::Finish();
    double timed = 0;
    long long frames = 0;
    const long long allocationsBefore = bench::Allocations();
    bench::TraceAllocations trace;
    rusage before{};
    getrusage(RUSAGE_SELF, &before);
    for (auto _ : state) {
        const auto start = bench::Clock::now();
        Engine::Step(step);
        gl::Finish();
        timed += bench::NanosecondsSince(start);
        ++frames;
    }
    const long long allocations = bench::Allocations() - allocationsBefore;
    rusage after{};
    getrusage(RUSAGE_SELF, &after);
    auto cpuMs = [](const rusage& u) {
        return static_cast<double>(u.ru_utime.tv_sec + u.ru_stime.tv_sec) * 1e3 +
               static_cast<double>(u.ru_utime.tv_usec + u.ru_stime.tv_usec) / 1e3;
    };
    const std::string suffix = foliage ? "" : "_without_trees";
    state.counters["ms_per_frame_forest" + suffix] = frames ? timed / static_cast<double>(frames) / 1e6 : 0;
    state.counters["cpu_ms_per_frame_forest" + suffix] = frames ? (cpuMs(after) - cpuMs(before)) / static_cast<double>(frames) : 0;
    state.counters["allocs_per_frame_forest" + suffix] = frames ? static_cast<double>(allocations) / static_cast<double>(frames) : 0;
    const RenderStats& stats = RenderSystem::Get().Stats();
    state.counters["triangles_forest" + suffix] = stats.triangles;
    state.counters["draw_calls_forest" + suffix] = stats.drawCalls;
    Engine::Shutdown();
    fs::remove_all(data);
}
BENCHMARK(BM_ForestFrame)->Arg(1)->Arg(0)->Iterations(300)->Unit(benchmark::kMillisecond);

}  // namespace

BENCHMARK_MAIN();
