// The game's screens: what building them costs at start-up (every icon and picture is painted
// then), and the CPU time and heap allocations of a frame with the play overlay up and with the
// revive offer counting down (its ring and seconds change every frame).
#include <benchmark/benchmark.h>

#include <filesystem>

#include "AllocCounter.h"
#include "BenchWorld.h"
#include "FrameTimer.h"
#include "ads/AdvertiseManager.h"
#include "app/GameScreens.h"
#include "engine/Application.h"
#include "engine/Engine.h"
#include "engine/SceneObject.h"
#include "level/LevelManager.h"
#include "persistence/UserData.h"
#include "persistence/UserDataManager.h"
#include "platform/ads/FakeAdsSdk.h"

using namespace hearth;
using namespace chimney;

namespace {

std::filesystem::path Assets() {
    std::error_code error;
    auto self = std::filesystem::read_symlink("/proc/self/exe", error);
    return error ? std::filesystem::path("assets") : self.parent_path().parent_path() / "assets";
}

void BM_BuildScreens(benchmark::State& state) {
    double timed = 0;
    for (auto _ : state) {
        bench::World world("screens-build");
        Screen::SetSize(1280, 720);
        const auto start = bench::Clock::now();
        app::BuildGameScreens(Assets());
        timed += bench::NanosecondsSince(start);
    }
    state.counters["ms_to_build_screens"] = timed / 1e6 / static_cast<double>(state.iterations());
}
BENCHMARK(BM_BuildScreens)->Unit(benchmark::kMillisecond)->Iterations(5);

void ScreensFrame(benchmark::State& state, bool offer) {
    bench::World world("screens-frame");
    Screen::SetSize(1280, 720);
    FakeAdsSdk::Install();
    UserDataManager::Instance()->GetData<UserData>()->SetFirstTimePlay(false);
    AdvertiseManager::Instance();
    LevelManager* level = LevelManager::Instance();
    app::GameScreens screens = app::BuildGameScreens(Assets());
    level->Begin(false);
    level->SetProgressScore(1234);
    level->SetProgressRatio(0.4f);
    screens.levelProgressBar->SetActive(true);
    screens.scoreText->SetActive(true);
    if (offer) {
        level->_watchAdsWaitTime = 1e9f;  // the offer stays up for the whole measurement
        level->Complete(false, 0);
        screens.gameOver0Panel->SetActive(true);
    } else {
        screens.playPanel->SetActive(true);
    }
    for (int i = 0; i < 60; ++i) Engine::Step(1.0f / 60.0f);  // warm-up: atlas filled, buffers grown
    const bench::FrameCost cost = bench::TimeFrames(state);
    state.counters["us_per_frame"] = cost.microseconds;
    state.counters["allocs_per_frame"] = cost.allocations;
}

void BM_PlayOverlayFrame(benchmark::State& state) { ScreensFrame(state, false); }
void BM_ReviveOfferFrame(benchmark::State& state) { ScreensFrame(state, true); }
BENCHMARK(BM_PlayOverlayFrame)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_ReviveOfferFrame)->Unit(benchmark::kMicrosecond);

}  // namespace

BENCHMARK_MAIN();
