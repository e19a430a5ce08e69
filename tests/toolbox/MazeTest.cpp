#include <gtest/gtest.h>

#include <cstdint>
#include <set>
#include <string>
#include <vector>

#include "engine/Log.h"
#include "engine/Random.h"
#include "toolbox/DisjointSet.h"
#include "toolbox/MazeDataGenerator.h"

using namespace chimney;
using EPoint = MazeDataGenerator::EPoint;
using Data = MazeDataGenerator::Data;

namespace {

TEST(DisjointSet, UnionByRankAndPathCompression) {
    DisjointSet sets(6);
    for (int i = 0; i < 6; ++i) EXPECT_EQ(sets.FindSet(i), i);
    sets.Union(0, 1);  // equal ranks: 0 under 1, 1's rank grows
    EXPECT_EQ(sets.FindImmidiateParent(0), 1);
    EXPECT_EQ(sets.FindRank(1), 1);
    sets.Union(2, 1);  // 2's rank is lower: 2 under 1
    EXPECT_EQ(sets.FindImmidiateParent(2), 1);
    sets.Union(3, 4);
    sets.Union(4, 0);  // ranks 1 and 1: root 4 under root 1
    EXPECT_EQ(sets.FindImmidiateParent(4), 1);
    EXPECT_EQ(sets.FindRank(1), 2);
    EXPECT_EQ(sets.FindImmidiateParent(3), 4);
    EXPECT_EQ(sets.FindSet(3), 1);
    EXPECT_EQ(sets.FindImmidiateParent(3), 1);  // compressed on the way
    sets.Union(3, 0);                           // already one set: nothing changes
    EXPECT_EQ(sets.FindRank(1), 2);
    sets.MakeSet(1);
    EXPECT_EQ(sets.FindRank(1), 0);
    EXPECT_EQ(sets.FindSet(5), 5);
}

// A path of three links (0 → 1 → 3 → 7, built by rank) is compressed whole by one find, and
// LinkRoots answers the joined root, leaving a set linked with itself as it was.
TEST(DisjointSet, LongPathsAndLinkAnswers) {
    DisjointSet sets(8);
    for (int pair = 0; pair < 8; pair += 2) sets.Union(pair, pair + 1);  // 0 under 1, 2 under 3, ...
    sets.Union(1, 3);
    sets.Union(5, 7);
    sets.Union(3, 7);
    ASSERT_EQ(sets.FindImmidiateParent(0), 1);
    ASSERT_EQ(sets.FindImmidiateParent(1), 3);
    ASSERT_EQ(sets.FindImmidiateParent(3), 7);
    EXPECT_EQ(sets.FindSet(0), 7);
    for (int x : {0, 1, 3}) EXPECT_EQ(sets.FindImmidiateParent(x), 7) << x;
    EXPECT_EQ(sets.FindRank(7), 3);

    DisjointSet links(4);
    EXPECT_EQ(links.LinkRoots(0, 0), 0);
    EXPECT_EQ(links.FindImmidiateParent(0), 0);
    EXPECT_EQ(links.FindRank(0), 0);
    EXPECT_EQ(links.LinkRoots(0, 1), 1);  // equal ranks: the second root stays
    EXPECT_EQ(links.LinkRoots(1, 2), 1);  // the higher rank stays, whichever side it is on
    EXPECT_EQ(links.LinkRoots(3, 1), 1);
    EXPECT_EQ(links.FindRank(1), 1);
    EXPECT_EQ(links.LinkRoots(1, 1), 1);
    EXPECT_EQ(links.FindRank(1), 1);
    EXPECT_EQ(links.LinkRoots(-1, 1), -1);
}

TEST(DisjointSet, RefusesElementsOutOfRange) {
    hearth::LogCapture logs;
    DisjointSet sets(3);
    EXPECT_EQ(sets.FindSet(3), -1);
    EXPECT_EQ(sets.FindSet(-1), -1);
    sets.Union(0, 7);
    EXPECT_EQ(sets.FindSet(0), 0);
    EXPECT_EQ(sets.FindRank(INT32_MAX), -1);
    EXPECT_EQ(logs.Count(hearth::LogLevel::Error), 4);
    DisjointSet empty(-5);
    EXPECT_EQ(empty.Length(), 0);
}

TEST(Maze, ExtractPoint) {
    struct Case {
        EPoint point;
        int i, j;
    } cases[] = {
        {EPoint::TopLeft, 0, 0},     {EPoint::TopCenter, 0, 2},    {EPoint::TopRight, 0, 3},
        {EPoint::MiddleLeft, 2, 0},  {EPoint::MiddleCenter, 2, 2}, {EPoint::MiddleRight, 2, 3},
        {EPoint::BottomLeft, 4, 0},  {EPoint::BottomCenter, 4, 2}, {EPoint::BottomRight, 4, 3},
        {static_cast<EPoint>(42), 0, 0},
    };
    for (const auto& c : cases) {
        int i = -1, j = -1;
        MazeDataGenerator::ExtractPoint(5, 4, c.point, i, j);
        EXPECT_EQ(i, c.i) << static_cast<int>(c.point);
        EXPECT_EQ(j, c.j) << static_cast<int>(c.point);
    }
}

int OpenWalls(const MazeDataGenerator& maze) {
    int open = 0;
    const auto& cells = maze.Cells();
    for (size_t k = 0; k < cells.Size(); ++k) open += !cells.At(k).WallRight + !cells.At(k).WallBottom;
    return open;
}

TEST(Maze, SmallCases) {
    MazeDataGenerator maze;
    // No destinations: every wall stands.
    ASSERT_TRUE(maze.Generate(4, 5, EPoint::TopLeft, std::span<const EPoint>{}));
    EXPECT_EQ(OpenWalls(maze), 0);
    EXPECT_TRUE(maze.DestCells().empty());
    // A destination equal to the source needs nothing.
    ASSERT_TRUE(maze.Generate(4, 5, 1, 1, 1, 1));
    EXPECT_EQ(OpenWalls(maze), 0);
    auto self = maze.Pathfinding(1, 1, 1, 1);
    ASSERT_TRUE(self);
    EXPECT_EQ(self->size(), 1u);
    // 1 × 2: exactly the wall between the two cells goes.
    ASSERT_TRUE(maze.Generate(1, 2, 0, 0, 0, 1));
    const Data& a = maze.Cells()(0, 0);
    const Data& b = maze.Cells()(0, 1);
    EXPECT_FALSE(a.WallRight);
    EXPECT_FALSE(b.WallLeft);
    EXPECT_TRUE(a.WallTop && a.WallBottom && a.WallLeft && b.WallTop && b.WallBottom && b.WallRight);
    EXPECT_EQ(maze.SourceCell(), &a);
    EXPECT_EQ(maze.DestCells(), std::vector<const Data*>{&b});
    EXPECT_EQ(b.Index, 1);
}

TEST(Maze, RefusesBadInput) {
    hearth::LogCapture logs;
    MazeDataGenerator maze;
    const int32_t rows[2] = {0, 1};
    const int32_t columns[1] = {0};
    EXPECT_FALSE(maze.Generate(0, 5, 0, 0, 0, 0));
    EXPECT_FALSE(maze.Generate(65536, 65536, 0, 0, 0, 0));
    EXPECT_FALSE(maze.Generate(3, 3, 3, 0, 0, 0));
    EXPECT_FALSE(maze.Generate(3, 3, 0, 0, 0, -1));
    EXPECT_FALSE(maze.Generate(3, 3, 0, 0, rows, columns));
    EXPECT_EQ(logs.Count(hearth::LogLevel::Error), 5);
    EXPECT_EQ(maze.Cells().Size(), 0u);
    EXPECT_FALSE(maze.Pathfinding(0, 0, 0, 0));
}

// Many seeds and shapes: outer walls stand, both sides of a wall agree, the open walls form a
// forest (no loops: each open wall joins two different regions), the source reaches every
// destination, and the route to each runs destination to source through open walls. Cells no
// route needs may stay sealed off: the maze is not perfect unless every cell is a destination
// (chimney-toolbox maze --perfect).
TEST(Maze, GeneratedMazesConnectSourceToDestinationsWithoutLoops) {
    MazeDataGenerator maze;
    for (int seed = 0; seed < 60; ++seed) {
        hearth::Random::InitState(seed);
        const int rows = 1 + seed % 9;
        const int columns = 1 + (seed * 7) % 11;
        const EPoint dests[3] = {EPoint::BottomRight, EPoint::TopRight, EPoint::MiddleCenter};
        ASSERT_TRUE(maze.Generate(rows, columns, EPoint::TopLeft, dests));
        const auto& cells = maze.Cells();
        DisjointSet regions(rows * columns);
        for (int r = 0; r < rows; ++r) {
            for (int c = 0; c < columns; ++c) {
                const Data& cell = cells(r, c);
                EXPECT_TRUE(r > 0 || cell.WallTop);
                EXPECT_TRUE(r < rows - 1 || cell.WallBottom);
                EXPECT_TRUE(c > 0 || cell.WallLeft);
                EXPECT_TRUE(c < columns - 1 || cell.WallRight);
                if (c + 1 < columns) {
                    ASSERT_EQ(cell.WallRight, cells(r, c + 1).WallLeft);
                    if (!cell.WallRight) {
                        ASSERT_NE(regions.FindSet(cell.Index), regions.FindSet(cell.Index + 1)) << "loop, seed " << seed;
                        regions.Union(cell.Index, cell.Index + 1);
                    }
                }
                if (r + 1 < rows) {
                    ASSERT_EQ(cell.WallBottom, cells(r + 1, c).WallTop);
                    if (!cell.WallBottom) {
                        ASSERT_NE(regions.FindSet(cell.Index), regions.FindSet(cell.Index + columns)) << "loop, seed " << seed;
                        regions.Union(cell.Index, cell.Index + columns);
                    }
                }
            }
        }
        for (const Data* dest : maze.DestCells()) {
            EXPECT_EQ(regions.FindSet(dest->Index), regions.FindSet(maze.SourceCell()->Index));
            auto route = maze.Pathfinding(maze.SourceCell()->Row, maze.SourceCell()->Column, dest->Row, dest->Column);
            ASSERT_TRUE(route);
            EXPECT_EQ(route->front(), dest);
            EXPECT_EQ(route->back(), maze.SourceCell());
            std::set<const Data*> seen(route->begin(), route->end());
            EXPECT_EQ(seen.size(), route->size());
            for (size_t k = 0; k + 1 < route->size(); ++k) {
                const Data& x = *(*route)[k];
                const Data& y = *(*route)[k + 1];
                const bool open = (y.Row == x.Row - 1 && y.Column == x.Column && !x.WallTop) ||
                                  (y.Row == x.Row + 1 && y.Column == x.Column && !x.WallBottom) ||
                                  (y.Row == x.Row && y.Column == x.Column - 1 && !x.WallLeft) ||
                                  (y.Row == x.Row && y.Column == x.Column + 1 && !x.WallRight);
                ASSERT_TRUE(open) << "seed " << seed;
            }
        }
    }
}

// FNV-1a over every cell's position, index and walls.
uint64_t MazeHash(const MazeDataGenerator& maze) {
    uint64_t hash = 1469598103934665603ull;
    auto mix = [&](uint32_t value) {
        hash ^= value;
        hash *= 1099511628211ull;
    };
    const auto& cells = maze.Cells();
    for (size_t k = 0; k < cells.Size(); ++k) {
        const Data& cell = cells.At(k);
        mix(static_cast<uint32_t>(cell.Row));
        mix(static_cast<uint32_t>(cell.Column));
        mix(static_cast<uint32_t>(cell.Index));
        mix(cell.WallTop | cell.WallRight << 1 | cell.WallBottom << 2 | cell.WallLeft << 3);
    }
    return hash;
}

// A seed keeps giving the maze it gave when these were recorded, on a grid large enough for
// generation to run through many batches of draws, with several destinations (some the source
// or repeated), and with one generator reused over shapes that grow and shrink.
TEST(Maze, SeedGivesTheRecordedMaze) {
    struct Case {
        int rows, columns, seed;
        EPoint source;
        std::vector<EPoint> dests;
        int openWalls;
        uint64_t hash;
    } cases[] = {
        {256, 256, 1, EPoint::TopLeft, {EPoint::BottomRight}, 64702, 0x5910f9fb60cabff7ull},
        {12, 12, 5, EPoint::TopLeft, {EPoint::TopCenter}, 131, 0xb8cff9d7266b597dull},
        {64, 64, 7, EPoint::MiddleCenter, {EPoint::TopLeft, EPoint::BottomRight, EPoint::TopRight, EPoint::BottomLeft}, 4077,
         0xab452b214818176cull},
        {1, 300, 3, EPoint::TopLeft, {EPoint::BottomRight}, 299, 0x8a723f79efeaaa35ull},
        {200, 2, 9, EPoint::BottomLeft, {EPoint::TopRight}, 399, 0xfcc6e5d1a4c714c8ull},
        {40, 90, 2, EPoint::TopLeft, {EPoint::MiddleCenter, EPoint::TopLeft, EPoint::MiddleCenter, EPoint::BottomCenter}, 3425,
         0x25c30af4825e2aa0ull},
    };
    MazeDataGenerator maze;
    for (const auto& c : cases) {
        hearth::Random::InitState(c.seed);
        ASSERT_TRUE(maze.Generate(c.rows, c.columns, c.source, c.dests));
        EXPECT_EQ(OpenWalls(maze), c.openWalls) << c.rows << " x " << c.columns;
        EXPECT_EQ(MazeHash(maze), c.hash) << c.rows << " x " << c.columns;
    }
}

TEST(Maze, SameSeedSameMazeAndSealedRegionsHaveNoRoute) {
    auto build = [](int seed, MazeDataGenerator& maze) {
        hearth::Random::InitState(seed);
        const EPoint dest[1] = {EPoint::TopCenter};
        maze.Generate(12, 12, EPoint::TopLeft, dest);
    };
    MazeDataGenerator first, second;
    build(5, first);
    build(5, second);
    for (size_t k = 0; k < first.Cells().Size(); ++k) {
        const Data& a = first.Cells().At(k);
        const Data& b = second.Cells().At(k);
        ASSERT_TRUE(a.WallTop == b.WallTop && a.WallRight == b.WallRight && a.WallBottom == b.WallBottom &&
                    a.WallLeft == b.WallLeft);
    }
    // Generation stops once the top-left reaches the top-centre, so on a 12 × 12 grid some
    // cell stays in another region: no route to it.
    int unreachable = 0;
    for (int r = 0; r < 12; ++r) {
        for (int c = 0; c < 12; ++c) {
            if (!first.Pathfinding(0, 0, r, c)) ++unreachable;
        }
    }
    EXPECT_GT(unreachable, 0);
}

}  // namespace
