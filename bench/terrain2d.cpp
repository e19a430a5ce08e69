// The side-view terrain: one streamed 10-unit piece (front, top and detail meshes and the top
// face's collider, through the physics step that builds its shape), the height query, and the
// memory of a 10-minute headless ride of `--demo hills`.
#include <benchmark/benchmark.h>

#include <fcntl.h>
#include <spawn.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <filesystem>
#include <string>
#include <vector>

#include "AllocCounter.h"
#include "BenchWorld.h"
#include "engine/Random.h"
#include "engine/SceneObject.h"
#include "engine/Transform.h"
#include "engine/physics/BulletMemory.h"
#include "toolbox/terrain2d/TerrainGenerator2D.h"

extern char** environ;

namespace {

using namespace chimney;

TerrainData2D BenchData() {
    TerrainData2D d;
    TerrainRule2D rule;
    rule.Length = TerrainRule2D::ELength::Infinite;
    rule.MinDistance = rule.MaxDistance = 2;  // five keys a piece, 20 eased points between two
    rule.MeshLength = 10;
    d.Rules = {rule};
    return d;
}

TerrainGenerator2D* MakeTerrain(hearth::SceneObject* target, float createDistance) {
    hearth::SceneObject* object = hearth::SceneObject::Create("Terrain");
    object->SetActive(false);
    auto* terrain = object->AddComponent<TerrainGenerator2D>();
    terrain->SetInitOnAwake(false);
    terrain->SetTarget(target);
    terrain->SetDistances(createDistance, 10);
    object->SetActive(true);
    terrain->Init(BenchData());
    return terrain;
}

// One frame in which the target moved 10 units: one piece parked behind, one built ahead.
void BM_TerrainPiece(benchmark::State& state) {
    bench::World world("terrain2d");
    hearth::Random::InitState(1);
    hearth::SceneObject* target = hearth::SceneObject::Create("Target");
    MakeTerrain(target, 20);
    float x = 0;
    for (int i = 0; i < 50; ++i) {  // warm: the parked pieces and every buffer at size
        x += 10;
        target->GetTransform()->SetPosition(hearth::Vector3(x, 0, 0));
        hearth::Engine::Step(1.0f / 60.0f);
    }
    const long long allocs = bench::Allocations();
    const size_t bulletHeap = hearth::BulletMemory::HeapAllocations();
    int64_t pieces = 0;
    bench::TraceAllocations trace;  // CHIMNEY_ALLOC_TRACE=N prints where the first N come from
    for (auto _ : state) {
        x += 10;
        target->GetTransform()->SetPosition(hearth::Vector3(x, 0, 0));
        hearth::Engine::Step(1.0f / 60.0f);
        ++pieces;
    }
    const double ours = static_cast<double>(bench::Allocations() - allocs);
    const double bullet = static_cast<double>(hearth::BulletMemory::HeapAllocations() - bulletHeap);
    const double heap = ours + bullet;
    // Of which Bullet's (the collider's triangle shape and its tree, made again for every piece).
    state.counters["bullet_allocs_per_terrain_piece"] = bullet / static_cast<double>(pieces);
    state.counters["us_per_terrain_piece"] =
        benchmark::Counter(static_cast<double>(pieces) * 1e-6, benchmark::Counter::kIsRate | benchmark::Counter::kInvert);
    state.counters["allocs_per_terrain_piece"] = heap / static_cast<double>(pieces);
}
BENCHMARK(BM_TerrainPiece)->Unit(benchmark::kMicrosecond)->MinTime(1.0);

void BM_HeightQuery(benchmark::State& state) {
    bench::World world("terrain2d-query");
    hearth::Random::InitState(2);
    hearth::SceneObject* target = hearth::SceneObject::Create("Target");
    TerrainGenerator2D* terrain = MakeTerrain(target, 1000);
    const float from = terrain->GetNearestX(), to = terrain->GetFarthestX();
    std::vector<float> xs(4096);
    for (float& v : xs) v = hearth::Random::Range(from, to);
    size_t i = 0;
    float sum = 0;
    for (auto _ : state) {
        hearth::Vector3 p;
        float angle = 0;
        terrain->GetPositionAndAngle(xs[i++ & 4095], p, angle);
        sum += p.y + angle;
        benchmark::DoNotOptimize(sum);
    }
    state.counters["ns_per_height_query"] =
        benchmark::Counter(static_cast<double>(state.iterations()) * 1e-9, benchmark::Counter::kIsRate | benchmark::Counter::kInvert);
    state.counters["top_points"] = static_cast<double>(terrain->AllFrontTopVerticies().size());
}
BENCHMARK(BM_HeightQuery);

// The peak resident memory of `chimney-drop --headless --no-draw --demo hills --autoplay`
// after `frames` frames (the same seed, so a longer run repeats the shorter one first).
double PeakMbOfRide(int frames) {
    namespace fs = std::filesystem;
    const fs::path build = fs::canonical("/proc/self/exe").parent_path().parent_path();
    const std::string exe = (build / "src" / "app" / "chimney-drop").string();
    const fs::path dir = fs::temp_directory_path() / ("chimney-bench-hills-" + std::to_string(::getpid()));
    fs::create_directories(dir);
    std::vector<std::string> args{exe, "--headless", "--no-draw", "--demo", "hills", "--autoplay", "--seed", "7",
                                  "--frames", std::to_string(frames), "--data-dir", (dir / "data").string()};
    std::vector<char*> argv;
    for (std::string& a : args) argv.push_back(a.data());
    argv.push_back(nullptr);
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_addopen(&actions, 1, "/dev/null", O_WRONLY, 0);
    posix_spawn_file_actions_adddup2(&actions, 1, 2);
    pid_t pid = 0;
    const int spawned = posix_spawn(&pid, exe.c_str(), &actions, nullptr, argv.data(), environ);
    posix_spawn_file_actions_destroy(&actions);
    double peak = -1;
    int status = 0;
    rusage usage{};
    if (spawned == 0 && wait4(pid, &status, 0, &usage) == pid && WIFEXITED(status) && WEXITSTATUS(status) == 0)
        peak = static_cast<double>(usage.ru_maxrss) / 1024.0;
    std::error_code ec;
    fs::remove_all(dir, ec);
    return peak;
}

void BM_HillsRideMemory(benchmark::State& state) {
    double minute = 0, tenMinutes = 0;
    for (auto _ : state) {
        minute = PeakMbOfRide(60 * 60);
        tenMinutes = PeakMbOfRide(60 * 60 * 10);
    }
    if (minute < 0 || tenMinutes < 0) {
        state.SkipWithError("chimney-drop --demo hills did not run (is it built?)");
        return;
    }
    state.counters["mb_rss_growth_hills_10min"] = tenMinutes - minute;
    state.counters["mb_rss_hills_1min"] = minute;
    state.counters["mb_rss_hills_10min"] = tenMinutes;
}
BENCHMARK(BM_HillsRideMemory)->Iterations(1)->Unit(benchmark::kSecond);

}  // namespace

BENCHMARK_MAIN();
