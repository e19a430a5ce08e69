// Tween figures: the cost of advancing one running tween, and what a frame of tweens allocates.
#include <benchmark/benchmark.h>

#include <unistd.h>

#include <chrono>
#include <filesystem>
#include <string>
#include <vector>

#include "AllocCounter.h"
#include "BenchWorld.h"
#include "engine/Engine.h"
#include "engine/Log.h"
#include "engine/tween/Tween.h"

using namespace hearth;

namespace {


struct Fresh {
    bench::World world{"tween"};
    Fresh() { Tween::Init(); }
};

// 10,000 float tweens that loop for ever (so all stay running), each writing its own value.
void BM_TweenUpdate(benchmark::State& state) {
    Fresh world;
    const int count = static_cast<int>(state.range(0));
    std::vector<float> values(static_cast<std::size_t>(count));
    for (int i = 0; i < count; ++i) {
        float* target = &values[static_cast<std::size_t>(i)];
        Tween::Float(0, 1, 0.5f + 0.001f * static_cast<float>(i % 500), [target](float v) { *target = v; })
            .SetLoops(-1, (i % 2) ? LoopType::Yoyo : LoopType::Restart);
    }
    // Allocations of the updates alone, away from the benchmark library's own bookkeeping.
    long long quiet = bench::Allocations();
    for (int i = 0; i < 100; ++i) Tween::Update(1.0f / 60.0f, 1.0f / 60.0f);
    const long long updateAllocations = bench::Allocations() - quiet; // before any counter is written
    state.counters["allocs_per_update"] = static_cast<double>(updateAllocations) / 100.0;
    auto start = bench::Clock::now();
    for (auto _ : state) {
        Tween::Update(1.0f / 60.0f, 1.0f / 60.0f);
        benchmark::DoNotOptimize(values.data());
    }
    double ns = bench::NanosecondsSince(start);
    state.counters["ns_per_tween_update"] = ns / (static_cast<double>(state.iterations()) * count);
    state.counters["running"] = Tween::ActiveCount();
}
BENCHMARK(BM_TweenUpdate)->Arg(10000);

// Making and finishing short tweens: what one tween costs from start to end.
void BM_TweenLifetime(benchmark::State& state) {
    Fresh world;
    float value = 0;
    long long before = bench::Allocations();
    for (auto _ : state) {
        for (int i = 0; i < 100; ++i) Tween::Float(0, 1, 0.01f, [&value](float v) { value = v; });
        Tween::Update(0.02f, 0.02f);  // all finish
        Tween::Update(0.02f, 0.02f);  // and are freed
    }
    const long long allocations = bench::Allocations() - before;
    benchmark::DoNotOptimize(value);
    state.counters["allocs_per_tween"] = static_cast<double>(allocations) / (static_cast<double>(state.iterations()) * 100);
}
BENCHMARK(BM_TweenLifetime);

}  // namespace

BENCHMARK_MAIN();
