// Verified scores: what a run's proof costs. The game records its bot playing the tutorial and
// three levels (a typical run), then the server's verifier replays that recording as it does
// for a submitted run: the game again, as a process of its own, headless, drawing nothing,
// here pinned to one processor. Counters:
//   ms_verify_per_game_minute       verifier wall time per minute of recorded play
//   verified_per_second_1_core      such runs verified per second on one core
//   kb_recording_per_game_minute    the recording's size per minute of play (what the game
//                                   keeps in memory for its session and sends with a best score)
//   cpu_ms_verify_per_game_minute   the verifier's processor time (user + system) per minute of
//                                   play: what the wall time comes to on a core of its own
#include "src/Runs.h"
#include "src/Util.h"

#include <benchmark/benchmark.h>

#include <sched.h>
#include <sys/resource.h>

#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <map>

using namespace chimney::services;

namespace {

namespace fs = std::filesystem;

struct Recorded {
    fs::path dir;
    std::string bytes;
    double gameSeconds = 0;
};

// One recording for the whole program: `arguments` name the bot.
const Recorded& Recording(const std::string& arguments) {
    static std::map<std::string, Recorded> made;
    auto it = made.find(arguments);
    if (it != made.end()) return it->second;
    Recorded r;
    r.dir = fs::temp_directory_path() / ("chimney-bench-verify-" + randomToken().substr(0, 10));
    fs::create_directories(r.dir);
    const fs::path file = r.dir / "run.rec";
    const std::string command = std::string(CHIMNEY_GAME_BIN) + " --headless --no-draw " + arguments + " --record " + file.string() +
                                " --record-player 1 > " + (r.dir / "record.log").string() + " 2>&1";
    if (std::system(command.c_str()) != 0) std::fprintf(stderr, "recording failed: %s\n", command.c_str());
    std::ifstream in(file, std::ios::binary);
    r.bytes.assign(std::istreambuf_iterator<char>(in), {});
    std::string why;
    if (auto header = readRecordingHeader(r.bytes, why)) r.gameSeconds = header->GameSeconds();
    return made.emplace(arguments, std::move(r)).first->second;
}

void VerifyRun(benchmark::State& state, const std::string& bot) {
    setQuietLog(true);
    const Recorded& run = Recording(bot);
    if (run.bytes.empty() || run.gameSeconds <= 0) {
        state.SkipWithError("the game did not record a run");
        return;
    }
    // One core: the verifier (a child) inherits this process's processor.
    cpu_set_t one;
    CPU_ZERO(&one);
    CPU_SET(sched_getcpu(), &one);
    sched_setaffinity(0, sizeof one, &one);
    VerifierConfig config;
    config.program = CHIMNEY_GAME_BIN;
    config.scratchDir = (run.dir / "verify").string();
    fs::create_directories(config.scratchDir);
    double total = 0, cpu = 0;
    int verified = 0, count = 0;
    const auto childCpu = [] {
        rusage u{};
        getrusage(RUSAGE_CHILDREN, &u);
        return static_cast<double>(u.ru_utime.tv_sec + u.ru_stime.tv_sec) +
               static_cast<double>(u.ru_utime.tv_usec + u.ru_stime.tv_usec) / 1e6;
    };
    for (auto _ : state) {
        const double cpu0 = childCpu();
        const auto t0 = std::chrono::steady_clock::now();
        ReplayOutcome outcome = replayRecording(config, run.bytes, run.gameSeconds, std::to_string(count));
        const double seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - t0).count();
        state.SetIterationTime(seconds);
        total += seconds;
        cpu += childCpu() - cpu0;
        ++count;
        verified += outcome.ran && outcome.reachedState;
    }
    const double mean = total / count;
    state.counters["ms_verify_per_game_minute"] = mean * 1000.0 / (run.gameSeconds / 60.0);
    state.counters["verified_per_second_1_core"] = 1.0 / mean;
    state.counters["cpu_ms_verify_per_game_minute"] = cpu / count * 1000.0 / (run.gameSeconds / 60.0);
    state.counters["kb_recording_per_game_minute"] = static_cast<double>(run.bytes.size()) / 1024.0 / (run.gameSeconds / 60.0);
    state.counters["game_seconds_per_run"] = run.gameSeconds;
    state.counters["recording_bytes"] = static_cast<double>(run.bytes.size());
    if (verified != count) state.SkipWithError("a replay did not reach the recorded state");
}

void BM_VerifyThreeLevelRun(benchmark::State& state) { VerifyRun(state, "--autoplay --levels 3 --seed 7"); }
BENCHMARK(BM_VerifyThreeLevelRun)->Iterations(10)->UseManualTime()->Unit(benchmark::kMillisecond);

}  // namespace

BENCHMARK_MAIN();
