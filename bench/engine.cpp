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



// Measures separate parts of the engine core, each benchmark in its own bench::World. Ticker,
// Handler and EveryFrame are minimal loads for updates, events and routines, so that the figures
// show the engine's dispatch and not the work done in the hooks. The benchmarks either drive a
// single pass, such as World::RunUpdates or RoutineScheduler::RunFrame, or step whole frames and
// count allocations. Objects are created, and where needed started by a first step, before the
// clock or the allocation count is read.
class Ticker : public Behaviour {
    HEARTH_COMPONENT(Ticker)
public:
    int ticks = 0;
    // Not owned, and null for a Ticker that raises nothing; the event has to outlive the updates
    // that use it.
    Event<int>* raise = nullptr;

protected:
    void OnUpdate() override {
        ++ticks;
        if (raise) raise->Raise(ticks);
    }
};

// A plain listener, not a component; the sum gives each call a visible effect.
struct Handler {
    long long sum = 0;
    void Handle(int v) { sum += v; }
};

// Never finishes by itself. The counter goes up after each resume, so it counts resumes and not
// the start, and it must stay valid as long as the routine can be resumed.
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
    // Calls the update pass alone, leaving out routines and the rest of a frame; the time is then
    // shared among the 10,000 behaviours.
    for (auto _ : state) world.RunUpdates();
    state.counters["ns_per_update"] = bench::NanosecondsSince(start) / (static_cast<double>(state.iterations()) * count);
}
BENCHMARK(BM_UpdateDispatch)->Unit(benchmark::kMicrosecond);

// Each frame holds 1000 updates, 1000 routine resumes and one event raised to 100 handlers, and
// the allocations of all of them are averaged per frame.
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
        // Only the first Ticker raises the event, so the handlers run 100 times a frame and not
        // 100,000 times.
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
    // The count is read before the counter's map entry is created, since the right side of the
    // assignment is evaluated first; that entry's allocation is therefore not included.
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
        // No Engine::Step runs here, so the frame count is advanced by hand to make each scheduler
        // pass a new frame for the waiting routines.
        ++time.frameCount;
        scheduler.RunFrame();
    }
    state.counters["ns_per_resume"] = bench::NanosecondsSince(start) / (static_cast<double>(state.iterations()) * count);
    benchmark::DoNotOptimize(resumed);
}
BENCHMARK(BM_RoutineResume)->Unit(benchmark::kMicrosecond);

// Reading the world matrix of an unchanged transform 20 levels deep: the cached value.
void BM_WorldMatrixDepth20(benchmark::State& state) {
    bench::World fresh("engine");
    Transform* t = SceneObject::Create("level 0")->GetTransform();
    for (int depth = 1; depth <= 20; ++depth) {
        Transform* child = SceneObject::Create("level " + std::to_string(depth))->GetTransform();
        child->SetParent(t, false);
        child->SetLocalPosition({0.5f, 1.0f, 0.0f});
        child->SetLocalEulerAngles({0, 10, 0});
        // Each new child becomes the next parent, so after the loop t is the deepest transform, 20
        // levels below the root.
        t = child;
    }
    // Many reads per iteration make the loop's own overhead small beside them, and spread the cost
    // of anything the first read has to compute.
    const int reads = 1000;
    float sum = 0;
    auto start = bench::Clock::now();
    for (auto _ : state) {
        for (int i = 0; i < reads; ++i) {
            const Matrix4& m = t->LocalToWorldMatrix();
            benchmark::DoNotOptimize(&m);
            // Loads a value from the matrix, so that the read is more than fetching a reference.
            sum += m[3][0];
        }
    }
    state.counters["ns_per_world_matrix_depth20"] =
        bench::NanosecondsSince(start) / (static_cast<double>(state.iterations()) * reads);
    benchmark::DoNotOptimize(sum);
}
BENCHMARK(BM_WorldMatrixDepth20)->Unit(benchmark::kMicrosecond);

// A frame's update pass over 10,000 behaviours of which one in ten has OnUpdate: the others
// cost nothing, since the pass only walks the types that override the hook. Goal: ≤ 5 µs.
class LateOnly : public Behaviour {
    HEARTH_COMPONENT(LateOnly)
protected:
    void OnLateUpdate() override {}
};

// Creates 1000 Tickers, at i = 0, 10, 20 and so on, among 9000 LateOnly objects. The result is the
// time of a whole pass, not divided by the number of behaviours, unlike BM_UpdateDispatch.
void BM_UpdateDispatchMixed(benchmark::State& state) {
    bench::World fresh("engine");
    for (int i = 0; i < 10000; ++i) {
        if (i % 10 == 0)
            SceneObject::Create("b")->AddComponent<Ticker>();
        else
            SceneObject::Create("b")->AddComponent<LateOnly>();
    }
    Engine::Step(0.0f);
    World& world = World::Get();
    auto start = bench::Clock::now();
    for (auto _ : state) world.RunUpdates();
    state.counters["ns_per_update_pass_10000_mixed"] = bench::NanosecondsSince(start) / static_cast<double>(state.iterations());
}
BENCHMARK(BM_UpdateDispatchMixed)->Unit(benchmark::kMicrosecond);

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
        // The round number makes every value differ from the one saved before, so each commit has
        // 1000 changed keys to write.
        for (const auto& k : keys) store.SetString(k, "value of round " + std::to_string(round) + " for " + k);
        state.ResumeTiming();
        // A separate stopwatch covers Save alone; the strings are built while the library's timer
        // is paused and before this clock starts, so they enter neither figure.
        auto start = bench::Clock::now();
        if (!store.Save()) state.SkipWithError("commit failed");
        totalMs += bench::NanosecondsSince(start) / 1e6;
    }
    state.counters["ms_per_save_1000"] = totalMs / static_cast<double>(state.iterations());
}
BENCHMARK(BM_Save1000)->Unit(benchmark::kMillisecond);

}  // namespace

BENCHMARK_MAIN();
