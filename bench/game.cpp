// The whole game: the bot's run without drawing (speed and peak memory of the process, as
// `chimney-drop` runs it), a drawn run's peak memory, and a drawn frame of the game in play
// at 1280×720 in this process (time and heap allocations in steady state).
#include <benchmark/benchmark.h>

#include <fcntl.h>
#include <spawn.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "AllocCounter.h"
#include "BenchWorld.h"
#include "app/GameLaunch.h"
#include "app/Options.h"
#include "engine/Application.h"
#include "engine/Engine.h"
#include "engine/Gl.h"
#include "engine/Log.h"
#include "engine/PlayerPrefs.h"
#include "engine/Time.h"
#include "engine/physics/Collider.h"
#include "engine/physics/Physics.h"
#include "engine/render/LineRenderer.h"
#include "engine/render/RenderSystem.h"
#include "game/GameDefine.h"
#include "game/Santa.h"
#include "level/LevelManager.h"

extern char** environ;

namespace {

namespace fs = std::filesystem;

fs::path BuildDir() { return fs::canonical("/proc/self/exe").parent_path().parent_path(); }

fs::path TempFolder(const std::string& name) {
    fs::path dir = fs::temp_directory_path() / ("chimney-bench-" + name + "-" + std::to_string(::getpid()));
    fs::remove_all(dir);
    fs::create_directories(dir);
    return dir;
}

struct ChildRun {
    bool ok = false;
    double wallSeconds = 0;
    double peakMb = 0;  // the child's resident high-water mark
    std::string output;
};

// Runs chimney-drop with `arguments` (its output into a file), as a player's shell would.
ChildRun RunGame(const std::vector<std::string>& arguments) {
    ChildRun run;
    const fs::path dir = TempFolder("game-run");
    const std::string exe = (BuildDir() / "src" / "app" / "chimney-drop").string();
    const std::string out = (dir / "out.txt").string();
    std::vector<std::string> args{exe};
    args.insert(args.end(), arguments.begin(), arguments.end());
    args.push_back("--data-dir");
    args.push_back((dir / "data").string());
    std::vector<char*> argv;
    for (std::string& a : args) argv.push_back(a.data());
    argv.push_back(nullptr);
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_addopen(&actions, 1, out.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
    posix_spawn_file_actions_adddup2(&actions, 1, 2);
    pid_t pid = 0;
    const auto start = bench::Clock::now();
    const int spawned = posix_spawn(&pid, exe.c_str(), &actions, nullptr, argv.data(), environ);
    posix_spawn_file_actions_destroy(&actions);
    if (spawned != 0) return run;
    int status = 0;
    rusage usage{};
    if (wait4(pid, &status, 0, &usage) != pid) return run;
    run.wallSeconds = bench::NanosecondsSince(start) / 1e9;
    run.peakMb = static_cast<double>(usage.ru_maxrss) / 1024.0;
    run.ok = WIFEXITED(status) && WEXITSTATUS(status) == 0;
    std::ifstream in(out);
    std::stringstream text;
    text << in.rdbuf();
    run.output = text.str();
    fs::remove_all(dir);
    return run;
}

// Sums the game seconds and wall seconds of the bot's level lines
// ("level 3 won score 190 ... game 23.7 s wall 0.42 s").
void SumLevelLines(const std::string& output, double& game, double& wall, int& won, int& levels) {
    std::istringstream lines(output);
    std::string line;
    while (std::getline(lines, line)) {
        if (line.rfind("level ", 0) != 0) continue;
        double g = 0, w = 0;
        const auto at = line.find(" game ");
        if (at == std::string::npos || std::sscanf(line.c_str() + at, " game %lf s wall %lf s", &g, &w) != 2) continue;
        game += g;
        wall += w;
        ++levels;
        if (line.find(" won ") != std::string::npos) ++won;
    }
}

// The game time the run reports at its end ("chimney-drop: N frames, G s of game time").
double TotalGameSeconds(const std::string& output) {
    const auto at = output.rfind("frames, ");
    double seconds = 0;
    if (at == std::string::npos || std::sscanf(output.c_str() + at, "frames, %lf s of game time", &seconds) != 1) return 0;
    return seconds;
}

// `chimney-drop --headless --autoplay --no-draw --levels 10`: game seconds per wall second of
// the whole process (start-up, the screens between levels and shutdown included), and of the
// levels alone (their own lines).
void BM_AutoplayNoDraw(benchmark::State& state) {
    const std::string seed = std::to_string(state.range(0));
    double game = 0, levelWall = 0, processGame = 0, processWall = 0, peak = 0;
    int won = 0, levels = 0;
    for (auto _ : state) {
        ChildRun run = RunGame({"--headless", "--autoplay", "--no-draw", "--levels", "10", "--seed", seed});
        if (!run.ok) {
            state.SkipWithError(("chimney-drop failed:\n" + run.output).c_str());
            return;
        }
        SumLevelLines(run.output, game, levelWall, won, levels);
        processGame += TotalGameSeconds(run.output);
        processWall += run.wallSeconds;
        peak = std::max(peak, run.peakMb);
    }
    state.counters["sim_speedup_autoplay"] = processWall > 0 ? processGame / processWall : 0;
    state.counters["sim_speedup_autoplay_levels"] = levelWall > 0 ? game / levelWall : 0;
    state.counters["mb_peak_rss_autoplay"] = peak;
    state.counters["levels_won"] = levels > 0 ? static_cast<double>(won) / static_cast<double>(state.iterations()) : 0;
}
BENCHMARK(BM_AutoplayNoDraw)->Arg(1)->Arg(2)->Arg(3)->Iterations(1)->Unit(benchmark::kMillisecond);

// A drawn bot run at 1280×720 (25 seconds: the home screen, the tutorial's start, play): the process's peak, the rasterizer's share included.
void BM_AutoplayDrawnPeak(benchmark::State& state) {
    double peak = 0;
    for (auto _ : state) {
        ChildRun run = RunGame({"--headless", "--autoplay", "--frames", "1500", "--seed", "1", "--size", "1280x720"});
        if (!run.ok) {
            state.SkipWithError(("chimney-drop failed:\n" + run.output).c_str());
            return;
        }
        peak = std::max(peak, run.peakMb);
    }
    state.counters["mb_peak_rss_game"] = peak;
}
BENCHMARK(BM_AutoplayDrawnPeak)->Iterations(1)->Unit(benchmark::kMillisecond);

// A drawn frame in `Play`: the game started as chimney-drop starts it (offscreen window,
// 1280×720, the bot playing through the scripted touch), stepped into its fifth level, then
// timed frame by frame with the rasterizer's work waited for. Allocations are counted over
// the same frames.
void BM_GameFrame(benchmark::State& state) {
    const fs::path data = TempFolder("game-frame");
    hearth::Log::SetConsoleLevel(hearth::LogLevel::Error);
    hearth::EngineOptions engineOptions;
    engineOptions.manualClock = true;
    engineOptions.dataDir = data.string();
    hearth::Engine::Startup(engineOptions);
    chimney::app::Options options;
    options.headless = true;
    options.autoplay = true;
    options.seed = 1;
    options.width = 1280;
    options.height = 720;
    const std::string assets = (BuildDir() / "assets").string();
    chimney::app::LaunchGame(options, assets, "bench");
    hearth::Log::SetConsoleLevel(hearth::LogLevel::Error);
    const float step = 1.0f / 60.0f;
    // Into play, then three seconds on so the street, the pools and the effects are warm.
    auto inPlay = [] {
        const chimney::LevelManager* level = chimney::LevelManager::Instance();
        return level && level->State() == chimney::ELevelState::Play;
    };
    // Steady state: the pools grow to what a level keeps in use during the first levels
    // (each template's pool starts with one copy and grows on demand), so the frames are
    // taken two seconds into the fifth level played.
    auto levelsPlayed = [] {
        const chimney::LevelManager* level = chimney::LevelManager::Instance();
        return level ? level->ProgressLevel() : 0;
    };
    for (int i = 0; i < 60 * 60 && !inPlay(); ++i) hearth::Engine::Step(step);
    const int first = levelsPlayed();
    for (int i = 0; i < 60 * 300 && !(inPlay() && levelsPlayed() > first + 3); ++i) hearth::Engine::Step(step);
    if (!inPlay()) {
        state.SkipWithError("the game never reached a fifth level's play");
        hearth::Engine::Shutdown();
        return;
    }
    for (int i = 0; i < 120; ++i) hearth::Engine::Step(step);
    hearth::gl::Finish();
    long long frames = 0, playFrames = 0;
    double timed = 0;
    // The street camera's work per frame (the interface's draws counted apart), summed over
    // the timed frames: one frame's figures depend on where the street is at that moment.
    long long cameraDraws = 0, interfaceDraws = 0, shadowDraws = 0, triangles = 0;
    const long long allocationsBefore = bench::Allocations();
    bench::TraceAllocations trace;
    rusage usageBefore{};
    getrusage(RUSAGE_SELF, &usageBefore);
    for (auto _ : state) {
        const auto start = bench::Clock::now();
        hearth::Engine::Step(step);
        hearth::gl::Finish();  // the software rasterizer's work is part of the frame
        timed += bench::NanosecondsSince(start);
        ++frames;
        const hearth::RenderStats& stats = hearth::RenderSystem::Get().Stats();
        cameraDraws += stats.drawCalls - stats.overlayDrawCalls;
        interfaceDraws += stats.overlayDrawCalls;
        shadowDraws += stats.shadowDrawCalls;
        triangles += stats.triangles;
        if (inPlay()) ++playFrames;
    }
    const long long allocations = bench::Allocations() - allocationsBefore;
    rusage usageAfter{};
    getrusage(RUSAGE_SELF, &usageAfter);
    auto cpuMs = [](const rusage& u) {
        return static_cast<double>(u.ru_utime.tv_sec + u.ru_stime.tv_sec) * 1e3 +
               static_cast<double>(u.ru_utime.tv_usec + u.ru_stime.tv_usec) / 1e3;
    };
    // Process CPU time over all threads (the rasterizer's included) per frame.
    state.counters["cpu_ms_per_frame_game"] = frames ? (cpuMs(usageAfter) - cpuMs(usageBefore)) / static_cast<double>(frames) : 0;
    auto perFrame = [frames](long long total) { return frames ? static_cast<double>(total) / static_cast<double>(frames) : 0; };
    state.counters["triangles_game"] = perFrame(triangles);
    state.counters["draw_calls_game"] = perFrame(cameraDraws);
    state.counters["shadow_draw_calls_game"] = perFrame(shadowDraws);
    state.counters["interface_draw_calls_game"] = perFrame(interfaceDraws);
    state.counters["ms_per_frame_game"] = frames ? timed / static_cast<double>(frames) / 1e6 : 0;
    state.counters["allocs_per_frame_game"] = frames ? static_cast<double>(allocations) / static_cast<double>(frames) : 0;
    state.counters["frames_in_play"] = static_cast<double>(playFrames);
    // CHIMNEY_BENCH_SCREENSHOT=FILE.png: the picture of one more frame, to see what was measured.
    if (const char* shot = std::getenv("CHIMNEY_BENCH_SCREENSHOT"); shot && *shot) {
        hearth::RenderSystem::Get().CaptureScreenshot(shot);
        hearth::Engine::Step(step);
    }
    hearth::PlayerPrefs::Save();
    hearth::Engine::Shutdown();
    fs::remove_all(data);
}
// Ten seconds of play: inside a level (about 20 seconds long).
BENCHMARK(BM_GameFrame)->Iterations(600)->Unit(benchmark::kMillisecond);

// The aiming arc, drawn on every physics step while a finger is down: 44 points 2 units apart
// along the gift's stepped flight, each segment probed for roofs and snow, over a street of 30
// house blocks and 60 ground slabs. Time and heap allocations per drawn arc.
void BM_ArcSimulate(benchmark::State& state) {
    bench::World world("arc");
    chimney::GameDefine::RegisterLayers();
    hearth::Physics::SetGravity(hearth::Vector3(0, -14.0f, 0));
    for (int i = 0; i < 30; ++i) {
        hearth::SceneObject* house = hearth::SceneObject::Create("House");
        house->SetLayer(chimney::GameDefine::LAYER_HOUSE());
        house->GetTransform()->SetPosition(hearth::Vector3(15.0f + 22.0f * static_cast<float>(i), -16.0f, 0));
        house->AddComponent<hearth::BoxCollider>()->SetSize(hearth::Vector3(12, 10, 7));
    }
    for (int i = 0; i < 60; ++i) {
        hearth::SceneObject* ground = hearth::SceneObject::Create("Ground");
        ground->SetLayer(chimney::GameDefine::LAYER_GROUND());
        ground->GetTransform()->SetPosition(hearth::Vector3(-40.0f + 10.0f * static_cast<float>(i), -21.0f, 4));
        ground->AddComponent<hearth::BoxCollider>()->SetSize(hearth::Vector3(10, 2, 40));
    }
    hearth::SceneObject* arcObject = hearth::SceneObject::Create("Arc");
    arcObject->AddComponent<hearth::LineRenderer>()->SetUseWorldSpace(true);
    auto* arc = arcObject->AddComponent<chimney::TrajectorySimulationSimple>();
    arc->SetSegments(44, 2.0f);
    arc->SetStopLayers((1u << chimney::GameDefine::LAYER_HOUSE()) | (1u << chimney::GameDefine::LAYER_GROUND()), 0.35f);
    hearth::Engine::Step(1.0f / 60.0f);
    const hearth::Vector3 direction(0.5f, 0.8660254f, 0);
    float x = -40;
    arc->Simulate(hearth::Vector3(x, 3, 0), direction, 25, 1, hearth::ForceMode::Impulse);
    long long drawn = 0, calls = 0;
    const long long allocationsBefore = bench::Allocations();
    for (auto _ : state) {
        arc->Simulate(hearth::Vector3(x, 3, 0), direction, 25, 1, hearth::ForceMode::Impulse);
        drawn += arc->DrawnCount();
        ++calls;
        x += 0.2f;
        if (x > 500) x = -40;
    }
    state.counters["allocs_per_arc"] = calls ? static_cast<double>(bench::Allocations() - allocationsBefore) / static_cast<double>(calls) : 0;
    state.counters["points_per_arc"] = calls ? static_cast<double>(drawn) / static_cast<double>(calls) : 0;
}
BENCHMARK(BM_ArcSimulate)->Unit(benchmark::kMicrosecond);

}  // namespace

BENCHMARK_MAIN();
