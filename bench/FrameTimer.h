#pragma once
// Steps the engine one frame per benchmark iteration and gives the time and the heap
// allocations per frame. Include after AllocCounter.h.
#include <benchmark/benchmark.h>

#include "AllocCounter.h"
#include "BenchWorld.h"
#include "engine/Engine.h"

namespace bench {

struct FrameCost {
    double microseconds = 0;  // per frame
    double allocations = 0;   // per frame
};

inline FrameCost TimeFrames(benchmark::State& state, float step = 1.0f / 60.0f) {
    double timed = 0;
    const long long allocationsBefore = Allocations();
    for (auto _ : state) {
        const auto start = Clock::now();
        hearth::Engine::Step(step);
        timed += NanosecondsSince(start);
    }
    // Read before any counter is written: writing one allocates.
    const long long allocations = Allocations() - allocationsBefore;
    const double frames = static_cast<double>(state.iterations());
    return {timed / 1000.0 / frames, static_cast<double>(allocations) / frames};
}

}  // namespace bench
