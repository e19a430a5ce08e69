// Object pools: one spawn plus one despawn of a warmed-up pool, in time and heap allocations.
#include <benchmark/benchmark.h>

#include <chrono>
#include <filesystem>
#include <string>
#include <vector>

#include "AllocCounter.h"
#include "BenchWorld.h"
#include "core/ObjectPool.h"
#include "engine/Engine.h"
#include "engine/Log.h"
#include "engine/SceneObject.h"

using namespace chimney;

namespace {


class BenchGift final : public ObjectPoolBehaviour {
    HEARTH_COMPONENT(BenchGift)
};


// A pool of `live` gift copies made from one template, with room for a round's copies.
struct GiftPool {
    explicit GiftPool(int live) : live(live) {
        hearth::SceneObject* templateObject = hearth::SceneObject::CreateTemplate("Gift");
        BenchGift* gift = templateObject->AddComponent<BenchGift>();
        pool = ObjectPoolDictionary::Create("Bench")->GetOrCreate(gift, live, 0);
        copies.reserve(static_cast<std::size_t>(live));
    }
    void SpawnAll() {
        for (int i = 0; i < live; ++i) copies.push_back(pool->Spawn(hearth::Vector3{1, 2, 3}, hearth::IdentityRotation()));
    }
    int live;
    ObjectPool<BenchGift>* pool = nullptr;
    std::vector<BenchGift*> copies;
};

// Spawns `live` copies at once (a street's worth of houses, gifts and scenery) and returns them
// oldest first, so the pool's in-use list has a realistic length and every return is of the
// copy furthest from the end. A frame ends after each round, as in the game, so the world's
// lists are compacted as they would be. Only the spawns and despawns are timed.
void BM_SpawnDespawn(benchmark::State& state) {
    bench::World world("pools");
    GiftPool gifts(static_cast<int>(state.range(0)));
    double timed = 0.0;
    auto round = [&] {
        const auto start = bench::Clock::now();
        gifts.SpawnAll();
        for (BenchGift* copy : gifts.copies) gifts.pool->Despawn(copy);
        timed += bench::NanosecondsSince(start);
        gifts.copies.clear();
        hearth::Engine::Step(1.0f / 60.0f);
    };
    for (int i = 0; i < 10; ++i) round();  // warm-up: every buffer reaches its size
    timed = 0.0;
    const long long allocationsBefore = bench::Allocations();
    for (auto _ : state) round();
    // Read before any counter is written: writing one allocates.
    const long long allocations = bench::Allocations() - allocationsBefore;
    const double pairs = static_cast<double>(state.iterations()) * gifts.live;
    state.counters["ns_per_spawn_despawn"] = timed / pairs;
    state.counters["allocs_per_spawn_despawn"] = static_cast<double>(allocations) / pairs;
}
BENCHMARK(BM_SpawnDespawn)->Arg(1)->Arg(20)->Arg(100)->Unit(benchmark::kMicrosecond);

// The same rounds with delayed returns (a gift lying a moment where it landed): each copy goes
// back half a frame later, so the frame after a round returns them all.
void BM_DelayedDespawn(benchmark::State& state) {
    bench::World world("pools-delayed");
    GiftPool gifts(static_cast<int>(state.range(0)));
    auto round = [&] {
        gifts.SpawnAll();
        for (BenchGift* copy : gifts.copies) gifts.pool->Despawn(copy, 1.0f / 120.0f);
        gifts.copies.clear();
        hearth::Engine::Step(1.0f / 60.0f);
        hearth::Engine::Step(1.0f / 60.0f);
    };
    for (int i = 0; i < 10; ++i) round();
    const long long allocationsBefore = bench::Allocations();
    for (auto _ : state) round();
    const long long allocations = bench::Allocations() - allocationsBefore;
    state.counters["allocs_per_delayed_despawn"] =
        static_cast<double>(allocations) / (static_cast<double>(state.iterations()) * gifts.live);
}
BENCHMARK(BM_DelayedDespawn)->Arg(20)->Unit(benchmark::kMicrosecond);

}  // namespace

BENCHMARK_MAIN();
