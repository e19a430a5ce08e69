// Level flow figures: what a frame allocates with the level state machine in Play, the advert
// service waiting to reload a video and 1,000 tweens running.
#include <benchmark/benchmark.h>

#include <unistd.h>

#include <filesystem>
#include <string>
#include <vector>

#include "AllocCounter.h"
#include "BenchWorld.h"
#include "ads/AdvertiseManager.h"
#include "engine/Engine.h"
#include "engine/Log.h"
#include "engine/tween/Tween.h"
#include "level/LevelManager.h"
#include "persistence/UserData.h"
#include "persistence/UserDataManager.h"
#include "platform/ads/FakeAdsSdk.h"

using namespace chimney;

namespace {

struct Fresh {
    bench::World world{"levelflow"};
    std::vector<float> values = std::vector<float>(1000);
    Fresh() {
        hearth::Tween::Init();

        auto fake = FakeAdsSdk::Install();
        fake->SetDefaultLoad(FakeAdsSdk::ELoad::Fail);  // the service waits 60 s to reload
        UserDataManager::Instance()->GetData<UserData>()->SetFirstTimePlay(false);
        AdvertiseManager::Instance();
        LevelManager::Instance()->Begin(false);
        for (std::size_t i = 0; i < values.size(); ++i) {
            float* target = &values[i];
            hearth::Tween::Float(0, 1, 1.0f, [target](float v) { *target = v; }).SetLoops(-1, hearth::LoopType::Yoyo);
        }
        hearth::Engine::StepFrames(5, 1.0f / 60.0f);  // past first-frame set-up
    }
};

// Frames within one second of play: the state machine counts play time without writing it.
void BM_LevelFlowFrame(benchmark::State& state) {
    Fresh world;
    long long before = bench::Allocations();
    for (auto _ : state) hearth::Engine::Step(1.0f / 600.0f);
    // Read before any counter is written: writing one allocates.
    const long long allocations = bench::Allocations() - before;
    state.counters["allocs_per_frame"] = static_cast<double>(allocations) / static_cast<double>(state.iterations());
    state.counters["state_play"] = LevelManager::Instance()->State() == ELevelState::Play ? 1 : 0;
    state.counters["reloading"] = AdvertiseManager::Instance()->CanRequestRewardedAd() ? 1 : 0;
}
BENCHMARK(BM_LevelFlowFrame)->Iterations(500);

// Sixty-frame seconds of play: once a second the player's play time is written to the
// encrypted store. The first write of a key fills the cipher's key cache and buffers (one
// warm-up second); after that a playing second allocates nothing.
void BM_LevelFlowSecondOfPlay(benchmark::State& state) {
    Fresh world;
    hearth::Engine::StepFrames(60, 1.0f / 60.0f);
    long long before = bench::Allocations();
    for (auto _ : state) hearth::Engine::StepFrames(60, 1.0f / 60.0f);
    const long long allocations = bench::Allocations() - before;
    state.counters["allocs_per_frame"] =
        static_cast<double>(allocations) / (static_cast<double>(state.iterations()) * 60);
    state.counters["allocs_per_play_second"] = static_cast<double>(allocations) / static_cast<double>(state.iterations());
}
BENCHMARK(BM_LevelFlowSecondOfPlay)->Iterations(50);

}  // namespace

BENCHMARK_MAIN();
