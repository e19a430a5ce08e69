#include <gtest/gtest.h>

#include <cmath>
#include <memory>
#include <random>
#include <string>
#include <vector>

#include "GridFixtures.h"
#include "engine/Log.h"
#include "toolbox/GridSearch.h"
#include "toolbox/PathfindingAStar.h"
#include "toolbox/PathfindingAStarClassic.h"

using namespace chimney;
using toolboxtest::Picture;

namespace {

struct Tile final : PathfindingAStar::ITile {};

// Both searches behind one face: a blocked-cell picture in, (row, column) pairs out.
struct ObjectSearch {
    static constexpr const char* NAME = "tile objects";
    std::vector<Tile> tiles;
    // Raw pointers into `tiles`, so a reallocation of that vector or a copy of this struct leaves
    // them aimed at the wrong storage.
    Grid<PathfindingAStar::ITile*> grid;
    PathfindingAStar search;
    std::vector<PathfindingAStar::ITile*> result;

    void Load(const Grid<uint8_t>& blocked) {
        // Has to precede the pointer loop, as assign may move the storage. It also wipes the
        // bookkeeping a previous search left in the tiles.
        tiles.assign(blocked.Size(), Tile{});
        grid.Resize(blocked.Rows(), blocked.Columns());
        for (size_t i = 0; i < blocked.Size(); ++i) {
            tiles[i].IsObstacle = blocked.At(i) != 0;
            grid.At(i) = &tiles[i];
        }
    }
    bool Run(int sr, int sc, int dr, int dc, std::vector<GridPoint>& path) {
        // Returns before `path` is cleared, which is what lets the tests see a failed search leave
        // the caller's path alone.
        if (!search.Search(grid, sr, sc, dr, dc, result)) return false;
        path.clear();
        // Load never sets Row and Column; they are read here after the search has filled them in.
        for (auto* t : result) path.push_back({t->Row, t->Column});
        return true;
    }
    void SetFlags(bool cross, bool considerEnds) {
        search.CrossMove = cross;
        search.ConsiderSourceDestTileIsNotObstacle = considerEnds;
    }
};

struct ClassicSearch {
    static constexpr const char* NAME = "classic";
    Grid<int32_t> grid;
    PathfindingAStarClassic search;

    void Load(const Grid<uint8_t>& blocked) {
        grid.Resize(blocked.Rows(), blocked.Columns());
        // The sense flips: a blocked cell (non-zero) becomes 0 and an open one becomes 1.
        for (size_t i = 0; i < blocked.Size(); ++i) grid.At(i) = blocked.At(i) ? 0 : 1;  // default ObstacleValue 0
    }
    bool Run(int sr, int sc, int dr, int dc, std::vector<GridPoint>& path) {
        return search.Search(grid, sr, sc, dr, dc, path);
    }
    void SetFlags(bool cross, bool considerEnds) {
        search.CrossMove = cross;
        search.ConsiderSourceDestTileIsNotObstacle = considerEnds;
    }
};

// The base class depends on S, so test bodies must reach `s` and `logs` through `this->`. Each
// test gets a fresh pair, so flags and messages don't carry over.
template <typename S>
class AStarTest : public ::testing::Test {
protected:
    S s;
    hearth::LogCapture logs;
};
using Searches = ::testing::Types<ObjectSearch, ClassicSearch>;
TYPED_TEST_SUITE(AStarTest, Searches);

struct RefusedCase {
    const char* what;
    int sr, sc, dr, dc;
    const char* message;
};

TYPED_TEST(AStarTest, RefusesBadEndPointsInOrderAndLeavesResult) {
    const auto blocked = Picture({"..#", "...", "..."});
    // Some rows break two rules at once to pin the order of checks: with both ends outside, only
    // the source message may appear.
    const RefusedCase cases[] = {
        {"negative source row", -1, 0, 2, 2, "Source is invalid"},
        {"source column = columns", 0, 3, 2, 2, "Source is invalid"},
        {"both outside", 9, 9, -4, 7, "Source is invalid"},
        {"destination outside", 0, 0, 3, 0, "Destination is invalid"},
        {"destination blocked", 0, 0, 0, 2, "Source or the destination is obstacle"},
        {"source blocked", 0, 2, 1, 1, "Source or the destination is obstacle"},
        {"same cell", 1, 1, 1, 1, "We are already at the destination"},
        {"edge of int", INT32_MAX, INT32_MIN, 0, 0, "Source is invalid"},
    };
    this->s.Load(blocked);
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        this->logs.Clear();
        // (7, 7) lies outside the 3 × 3 grid, so no search could have produced it and any write to
        // the path shows.
        std::vector<GridPoint> path{{7, 7}};
        EXPECT_FALSE(this->s.Run(c.sr, c.sc, c.dr, c.dc, path));
        // Comparing the whole list demands exactly one error, not merely the expected one among
        // others.
        EXPECT_EQ(this->logs.Texts(hearth::LogLevel::Error), std::vector<std::string>{c.message});
        EXPECT_EQ(path, (std::vector<GridPoint>{{7, 7}}));
    }
}

TYPED_TEST(AStarTest, EmptyGridRefusesTheSource) {
    this->s.Load(Grid<uint8_t>(0, 0));
    std::vector<GridPoint> path;
    EXPECT_FALSE(this->s.Run(0, 0, 0, 0, path));
    EXPECT_TRUE(this->logs.Contains(hearth::LogLevel::Error, "Source is invalid"));
}

TYPED_TEST(AStarTest, SmallCases) {
    std::vector<GridPoint> path;
    // 1 × 2: [destination, source].
    this->s.Load(Picture({".."}));
    ASSERT_TRUE(this->s.Run(0, 0, 0, 1, path));
    EXPECT_EQ(path, (std::vector<GridPoint>{{0, 1}, {0, 0}}));

    // A diagonal step between two blocked orthogonal cells is taken with diagonals on.
    this->s.Load(Picture({".#", "#."}));
    // With diagonals off, both neighbours of (0, 0) are blocked, so the search fails, and without
    // logging, as the last check of this test confirms.
    EXPECT_FALSE(this->s.Run(0, 0, 1, 1, path));
    this->s.SetFlags(true, false);
    ASSERT_TRUE(this->s.Run(0, 0, 1, 1, path));
    EXPECT_EQ(path, (std::vector<GridPoint>{{1, 1}, {0, 0}}));

    // A blocked destination is entered when end points never count as obstacles.
    this->s.SetFlags(false, true);
    this->s.Load(Picture({"...", "..#"}));
    ASSERT_TRUE(this->s.Run(0, 0, 1, 2, path));
    EXPECT_EQ(path.front(), (GridPoint{1, 2}));
    EXPECT_EQ(path.back(), (GridPoint{0, 0}));
    EXPECT_TRUE(this->logs.Lines().empty());
}

TYPED_TEST(AStarTest, WalledInDestinationFailsQuietlyAndKeepsResult) {
    this->s.Load(Picture({".....", "..###", "..#.#", "..###"}));
    this->s.SetFlags(true, false);
    std::vector<GridPoint> path{{4, 4}, {3, 3}};
    // All eight cells around (2, 3) are blocked, so even diagonal moves cannot enter it.
    EXPECT_FALSE(this->s.Run(0, 0, 2, 3, path));
    EXPECT_EQ(path, (std::vector<GridPoint>{{4, 4}, {3, 3}}));
    EXPECT_TRUE(this->logs.Lines().empty());
}

// On random grids, with and without diagonals: a path exactly when one exists; every path
// runs destination to source through open cells by single moves, and costs what a plain
// Dijkstra search finds. Without diagonals the Manhattan estimate never overestimates and
// never drops by more than a step, so even accepting the destination on first sight the
// search is exact: the cost must equal the cheapest. With diagonals the Euclidean estimate
// exceeds a diagonal's 1.414 by 0.0002 per step, so the cost may exceed the cheapest by that
// much along the path, no more (a search that keeps an open cell's first, dearer parent when
// a cheaper one turns up fails both). The instance is reused across grids of different sizes.
TYPED_TEST(AStarTest, RandomGridsAgreeWithReference) {
    std::mt19937 rng(16);
    int found = 0;
    int missed = 0;
    for (int round = 0; round < 1000; ++round) {
        const bool cross = round % 2 == 1;
        const int rows = 1 + static_cast<int>(rng() % 14);
        const int columns = 1 + static_cast<int>(rng() % 14);
        auto blocked = toolboxtest::RandomBlocked(rng, rows, columns, 0.2 + 0.3 * (round % 5) / 4.0);
        const int sr = static_cast<int>(rng() % rows), sc = static_cast<int>(rng() % columns);
        const int dr = static_cast<int>(rng() % rows), dc = static_cast<int>(rng() % columns);
        if (sr == dr && sc == dc) continue;
        blocked(sr, sc) = 0;
        blocked(dr, dc) = 0;
        this->s.Load(blocked);
        this->s.SetFlags(cross, false);
        const double best = toolboxtest::ShortestCost(blocked, sr, sc, dr, dc, cross);
        std::vector<GridPoint> path;
        const bool ok = this->s.Run(sr, sc, dr, dc, path);
        ASSERT_EQ(ok, std::isfinite(best)) << "round " << round;
        if (!ok) {
            ++missed;
            continue;
        }
        ++found;
        ASSERT_GE(path.size(), 2u);
        EXPECT_EQ(path.front(), (GridPoint{dr, dc}));
        EXPECT_EQ(path.back(), (GridPoint{sr, sc}));
        double cost = 0;
        for (size_t i = 0; i + 1 < path.size(); ++i) {
            const int mr = std::abs(path[i].x - path[i + 1].x), mc = std::abs(path[i].y - path[i + 1].y);
            ASSERT_TRUE(mr <= 1 && mc <= 1 && mr + mc >= 1 && (cross || mr + mc == 1)) << "round " << round;
            ASSERT_FALSE(blocked(path[i].x, path[i].y));
            cost += (mr && mc) ? 1.414 : 1.0;
        }
        EXPECT_GE(cost, best - 1e-3) << "round " << round;
        if (cross) EXPECT_LE(cost, best + 2.2e-4 * static_cast<double>(path.size())) << "round " << round;
        else EXPECT_EQ(cost, best) << "round " << round;
    }
    EXPECT_GT(found, 100);
    EXPECT_GT(missed, 20);
    EXPECT_TRUE(this->logs.Lines().empty());
}

// The destination is accepted when it first turns up as a neighbour, before the closed and
// obstacle tests: its parent is set, but it is never opened (its costs stay unreached), and
// the expansion stops at once, so the neighbours after it in the move order are not looked
// at. Accepting it only when taken from the open list would give it a cost.
TEST(AStarAcceptance, DestinationIsAcceptedOnFirstSight) {
    // (0,0) opens (1,0) and (0,1); (0,1) is expanded next: it opens (1,1) (down comes before
    // right) and then sees the destination (0,2) to its right.
    ObjectSearch objects;
    objects.Load(Picture({"...", "..."}));
    std::vector<GridPoint> path;
    ASSERT_TRUE(objects.Run(0, 0, 0, 2, path));
    EXPECT_EQ(path, (std::vector<GridPoint>{{0, 2}, {0, 1}, {0, 0}}));
    const Tile& destination = objects.tiles[2];
    EXPECT_EQ(destination.Parent, &objects.tiles[1]);
    EXPECT_EQ(destination.G, gridsearch::UNREACHED);
    EXPECT_EQ(destination.F, gridsearch::UNREACHED);
    EXPECT_EQ(objects.tiles[4].G, 2.0f);  // (1,1), opened before the destination was seen
    EXPECT_EQ(objects.tiles[4].Parent, &objects.tiles[1]);
    EXPECT_EQ(objects.tiles[5].G, gridsearch::UNREACHED);  // (1,2), never reached

    ClassicSearch classic;
    classic.Load(Picture({"...", "..."}));
    ASSERT_TRUE(classic.Run(0, 0, 0, 2, path));
    const auto tile = classic.search.TileAt(0, 2);
    EXPECT_EQ(tile.ParentRow, 0);
    EXPECT_EQ(tile.ParentColumn, 1);
    EXPECT_EQ(tile.G, gridsearch::UNREACHED);
    EXPECT_EQ(classic.search.TileAt(1, 1).G, 2.0f);
}

TEST(AStarObjects, WritesBookkeepingAndReadsEndPointsFromTiles) {
    ObjectSearch s;
    s.Load(Picture({"...", "...", "..."}));
    std::vector<GridPoint> path;
    ASSERT_TRUE(s.Run(0, 0, 2, 2, path));
    // Every tile knows its cell after a search, so the tile overload can be used next.
    EXPECT_EQ(s.tiles[5].Row, 1);
    // Tiles are stored row by row: 5 = 1 × 3 + 2, hence row 1, column 2.
    EXPECT_EQ(s.tiles[5].Column, 2);
    EXPECT_EQ(s.tiles[0].Parent, nullptr);
    EXPECT_EQ(s.tiles[0].G, 0.0f);
    // Each tile's Parent is the step towards the source, so it equals the next entry of the
    // result.
    for (size_t i = 0; i + 1 < s.result.size(); ++i) EXPECT_EQ(s.result[i]->Parent, s.result[i + 1]);
    ASSERT_TRUE(s.search.Search(s.grid, s.tiles[8], s.tiles[0], s.result));
    EXPECT_EQ(s.result.front(), &s.tiles[0]);
    EXPECT_EQ(s.result.back(), &s.tiles[8]);
}

TEST(AStarObjects, NullCellsCountAsObstacles) {
    hearth::LogCapture logs;
    ObjectSearch s;
    s.Load(Picture({"...", "...", "..."}));
    s.grid(0, 1) = nullptr;
    s.grid(1, 1) = nullptr;
    std::vector<GridPoint> path;
    ASSERT_TRUE(s.Run(0, 0, 0, 2, path));
    // Column 1 is null in rows 0 and 1, which leaves (2, 1) as the only crossing.
    for (const auto& p : path) EXPECT_FALSE(p.x < 2 && p.y == 1);
    s.grid(0, 2) = nullptr;
    EXPECT_FALSE(s.Run(0, 0, 0, 2, path));
    EXPECT_TRUE(logs.Contains(hearth::LogLevel::Error, "Source or the destination is obstacle"));
    // With end points never counted as obstacles, a null end point still cannot carry a path.
    s.SetFlags(false, true);
    EXPECT_FALSE(s.Run(0, 0, 0, 2, path));
}

TEST(AStarClassic, ObstacleValueAndParentsOfSource) {
    PathfindingAStarClassic search;
    Grid<int32_t> grid(1, 3, 5);
    std::vector<GridPoint> path;
    EXPECT_TRUE(search.IsObstacle(0, 0));  // before any search: no cell to enter
    EXPECT_TRUE(search.Search(grid, 0, 0, 0, 2, path));
    grid(0, 1) = 0;  // default ObstacleValue: every 0 cell blocks
    EXPECT_FALSE(search.Search(grid, 0, 0, 0, 2, path));
    search.ObstacleValue = 5;
    grid(0, 1) = 7;
    // The cells now read 1, 7, 1. None equals the new ObstacleValue of 5, so all are open; the
    // ends still held 5 and would have blocked.
    grid(0, 0) = grid(0, 2) = 1;
    ASSERT_TRUE(search.Search(grid, 0, 0, 0, 2, path));
    EXPECT_EQ(path, (std::vector<GridPoint>{{0, 2}, {0, 1}, {0, 0}}));
    const auto source = search.TileAt(0, 0);
    // The source is its own parent here, whereas the tile search gives it a null Parent.
    EXPECT_EQ(source.ParentRow, 0);
    EXPECT_EQ(source.ParentColumn, 0);
}

}  // namespace
