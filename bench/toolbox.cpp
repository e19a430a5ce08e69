// Toolbox: one grid A* search corner to corner on a 512 × 512 grid with 30 % blocked cells
// (diagonals on), in time and heap allocations once the search is warm: us_per_astar_512 and
// allocs_per_astar for the integer grid, the _tiles counters for the tile-object search (which
// also rewrites every one of the 262,144 caller tiles); and one 256 × 256 maze from the
// top-left to the bottom-right cell (us_per_maze_256).
#include <benchmark/benchmark.h>

#include <random>
#include <vector>

#include "AllocCounter.h"
#include "BenchWorld.h"
#include "engine/Random.h"
#include "toolbox/MazeDataGenerator.h"
#include "toolbox/PathfindingAStar.h"
#include "toolbox/PathfindingAStarClassic.h"

using namespace chimney;

namespace {

constexpr int SIDE = 512;

// 30 % blocked, the two corners open; the same grid on every run.
Grid<uint8_t> BlockedGrid() {
    // The fixed seed makes the grid repeatable. The standard fixes the output of mt19937 but not
    // that of bernoulli_distribution, so another standard library may give a different grid and
    // figures that do not compare.
    std::mt19937 rng(512);
    std::bernoulli_distribution coin(0.3);
    Grid<uint8_t> blocked(SIDE, SIDE);
    for (size_t i = 0; i < blocked.Size(); ++i) blocked.At(i) = coin(rng) ? 1 : 0;
    // The corners are opened after the fill, since each would otherwise be blocked in about 30 %
    // of grids. This does not promise a path between them, which is why the result of the search
    // is tracked.
    blocked(0, 0) = 0;
    blocked(SIDE - 1, SIDE - 1) = 0;
    return blocked;
}

// Adds nothing to the interface; it only gives a concrete type that can be stored by value in one
// vector.
struct BenchTile final : PathfindingAStar::ITile {};

void BM_AStarTiles512(benchmark::State& state) {
    const Grid<uint8_t> blocked = BlockedGrid();
    std::vector<BenchTile> tiles(blocked.Size());
    Grid<PathfindingAStar::ITile*> grid(SIDE, SIDE);
    for (size_t i = 0; i < tiles.size(); ++i) {
        tiles[i].IsObstacle = blocked.At(i) != 0;
        // The grid holds plain pointers into the vector, so the vector must not be resized from
        // here on and must outlive the searches.
        grid.At(i) = &tiles[i];
    }
    PathfindingAStar search;
    search.CrossMove = true;
    std::vector<PathfindingAStar::ITile*> result;
    for (int i = 0; i < 3; ++i) search.Search(grid, 0, 0, SIDE - 1, SIDE - 1, result);  // warm-up
    const long long allocationsBefore = bench::Allocations();
    const auto start = bench::Clock::now();
    bool found = true;
    for (auto _ : state) {
        // The search stands to the left of && on purpose: the other way round, one failure would
        // short-circuit every later search and the loop would time nothing.
        found = search.Search(grid, 0, 0, SIDE - 1, SIDE - 1, result) && found;
        benchmark::DoNotOptimize(result.data());
    }
    const double elapsed = bench::NanosecondsSince(start);
    // Taken before the first counter is written, because adding an entry to the counters map
    // allocates and would be charged to the search.
    const double allocations = static_cast<double>(bench::Allocations() - allocationsBefore);
    const double runs = static_cast<double>(state.iterations());
    // Nanoseconds to microseconds per search: 2,000,000 ns over 4 runs gives 500.
    state.counters["us_per_astar_tiles_512"] = elapsed / runs / 1000.0;
    state.counters["allocs_per_astar_tiles"] = allocations / runs;
    // A length of 0 marks a run in which some search found no path, so its timings should not be
    // compared.
    state.counters["path_tiles"] = found ? static_cast<double>(result.size()) : 0.0;
}
BENCHMARK(BM_AStarTiles512)->Unit(benchmark::kMicrosecond);

void BM_AStarClassic512(benchmark::State& state) {
    const Grid<uint8_t> blocked = BlockedGrid();
    Grid<int32_t> grid(SIDE, SIDE);
    // The meaning flips here: a blocked cell is 1 in the source grid but 0 in this one, where 1 is
    // open.
    for (size_t i = 0; i < grid.Size(); ++i) grid.At(i) = blocked.At(i) ? 0 : 1;
    PathfindingAStarClassic search;
    // Diagonals are on, as in the tile version, so both searches solve the same problem on the
    // same grid.
    search.CrossMove = true;
    std::vector<GridPoint> result;
    // The result vector and the search object are reused in the timed loop, so growth during these
    // runs is not counted.
    for (int i = 0; i < 3; ++i) search.Search(grid, 0, 0, SIDE - 1, SIDE - 1, result);
    const long long allocationsBefore = bench::Allocations();
    const auto start = bench::Clock::now();
    bool found = true;
    for (auto _ : state) {
        found = search.Search(grid, 0, 0, SIDE - 1, SIDE - 1, result) && found;
        benchmark::DoNotOptimize(result.data());
    }
    const double elapsed = bench::NanosecondsSince(start);
    const double allocations = static_cast<double>(bench::Allocations() - allocationsBefore);
    const double runs = static_cast<double>(state.iterations());
    state.counters["us_per_astar_512"] = elapsed / runs / 1000.0;
    state.counters["allocs_per_astar"] = allocations / runs;
    state.counters["path_tiles"] = found ? static_cast<double>(result.size()) : 0.0;
}
BENCHMARK(BM_AStarClassic512)->Unit(benchmark::kMicrosecond);

void BM_Maze256(benchmark::State& state) {
    bench::World world("toolbox");
    MazeDataGenerator maze;
    const MazeDataGenerator::EPoint dest[1] = {MazeDataGenerator::EPoint::BottomRight};
    int32_t seed = 1;
    const auto start = bench::Clock::now();
    for (auto _ : state) {
        // Each iteration builds a different maze, which averages out lucky layouts. Seeds start at
        // 1, so n iterations use seeds 1 to n in every run. The clock spans the whole loop, so
        // reseeding is part of the figure.
        hearth::Random::InitState(seed++);
        maze.Generate(256, 256, MazeDataGenerator::EPoint::TopLeft, dest);
        benchmark::DoNotOptimize(maze.Cells().Data());
    }
    state.counters["us_per_maze_256"] = bench::NanosecondsSince(start) / static_cast<double>(state.iterations()) / 1000.0;
}
BENCHMARK(BM_Maze256)->Unit(benchmark::kMicrosecond);

}  // namespace

BENCHMARK_MAIN();
