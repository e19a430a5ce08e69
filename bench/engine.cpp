// Engine core figures: frame dispatch, steady-state allocations, routine resumes, store commits.
#include <benchmark/benchmark.h>

#include <chrono>
#include <filesystem>
#include <string>

#include "AllocCounter.h"
#include "BenchWorld.h"
#include "engine/Behaviour.h"
#include "engine/Engine.h"
#include "engine/Event.h"
#include "engine/Log.h"
#include "engine/PlayerPrefs.h"
#include "engine/Time.h"

using namespace hearth;

namespace {



class Ticker : public Behaviour {
    HEARTH_COMPONENT(Ticker)
public:
    int ticks = 0;
    Event<int>* raise = nullptr;

protected:
    void OnUpdate() override {
        ++ticks;
        if (raise) raise->Raise(ticks);
    }
};

struct Handler {
    long long sum = 0;
    void Handle(int v) { sum += v; }
};

Routine EveryFrame(long long* counter) {
    while (true) {
        co_await NextFrame();
        ++*counter;
    }
}

void BM_UpdateDispatch(benchmark::State& state) {
    bench::World fresh("engine");
    const int count = 10000;
    for (int i = 0; i < count; ++i) SceneObject::Create("b")->AddComponent<Ticker>();
    Engine::Step(0.0f);  // start them
    World& world = World::Get();
    auto start = bench::Clock::now();
    for (auto _ : state) world.RunUpdates();
    state.counters["ns_per_update"] = bench::NanosecondsSince(start) / (static_cast<double>(state.iterations()) * count);
}
BENCHMARK(BM_UpdateDispatch)->Unit(benchmark::kMicrosecond);

void BM_SteadyFrame(benchmark::State& state) {
    bench::World fresh("engine");
    Event<int> event;
    Handler handlers[100];
    for (auto& h : handlers) event.Add(&h, &Handler::Handle);
    auto* host = SceneObject::Create("host");
    long long resumed = 0;
    for (int i = 0; i < 1000; ++i) {
        auto* t = SceneObject::Create("b")->AddComponent<Ticker>();
        t->StartRoutine(EveryFrame(&resumed));
        if (i == 0) t->raise = &event;
    }
    (void)host;
    Engine::StepFrames(10, 1.0f / 60.0f);  // warm up: starts, first growth of every list
    long long before = bench::Allocations();
    long long frames = 0;
    for (auto _ : state) {
        Engine::Step(1.0f / 60.0f);
        ++frames;
    }
    state.counters["allocs_per_frame"] = static_cast<double>(bench::Allocations() - before) / static_cast<double>(frames);
    benchmark::DoNotOptimize(resumed);
}
BENCHMARK(BM_SteadyFrame)->Unit(benchmark::kMicrosecond);

void BM_RoutineResume(benchmark::State& state) {
    bench::World fresh("engine");
    const int count = 1000;
    long long resumed = 0;
    auto* t = SceneObject::Create("b")->AddComponent<Ticker>();
    for (int i = 0; i < count; ++i) t->StartRoutine(EveryFrame(&resumed));
    RoutineScheduler& scheduler = RoutineScheduler::Get();
    TimeState& time = MutableTime();
    auto start = bench::Clock::now();
    for (auto _ : state) {
        ++time.frameCount;
        scheduler.RunFrame();
    }
    state.counters["ns_per_resume"] = bench::NanosecondsSince(start) / (static_cast<double>(state.iterations()) * count);
    benchmark::DoNotOptimize(resumed);
}
BENCHMARK(BM_RoutineResume)->Unit(benchmark::kMicrosecond);

void BM_Save1000(benchmark::State& state) {
    bench::World fresh("engine");
    std::vector<std::string> keys;
    for (int i = 0; i < 1000; ++i) keys.push_back("key-" + std::to_string(i));
    PreferenceStore& store = PlayerPrefs::Store();
    long long round = 0;
    double totalMs = 0;
    for (auto _ : state) {
        state.PauseTiming();
        ++round;
        for (const auto& k : keys) store.SetString(k, "value of round " + std::to_string(round) + " for " + k);
        state.ResumeTiming();
        auto start = bench::Clock::now();
        if (!store.Save()) state.SkipWithError("commit failed");
        totalMs += bench::NanosecondsSince(start) / 1e6;
    }
    state.counters["ms_per_save_1000"] = totalMs / static_cast<double>(state.iterations());
}
BENCHMARK(BM_Save1000)->Unit(benchmark::kMillisecond);

}  // namespace

BENCHMARK_MAIN();
