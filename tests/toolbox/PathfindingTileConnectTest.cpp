/*
 * Checks that PathfindingTileConnect::Search finds the fewest turns and, among such routes, the
 * fewest tiles. Drawn grids pin exact answers, refusals and the state left in the tiles; up to 600
 * random rounds are compared with FewestTurns from the fixtures. A Board turns a blocked/open grid
 * into tiles plus the grid of pointers that Search takes, and paths come back destination first.
 * CountTurns recounts the turns from the path itself, so a wrong count and a wrong path both show.
 * It reads Row and Column, which Board leaves unset, so it has to follow a successful search.
 */
#include <gtest/gtest.h>

#include <random>
#include <string>
#include <vector>

#include "GridFixtures.h"
#include "engine/Log.h"
#include "toolbox/PathfindingTileConnect.h"

using namespace chimney;
using toolboxtest::Picture;
using EDirection = PathfindingTileConnect::EDirection;

namespace {

struct Tile final : PathfindingTileConnect::ITile {};

// Keeps the tiles and the pointers to them together. The pointers lead into the storage of tiles,
// so that vector must not be resized once the grid is filled, and a Board must outlive the paths
// found on it.
struct Board {
    std::vector<Tile> tiles;
    Grid<PathfindingTileConnect::ITile*> grid;

    explicit Board(const Grid<uint8_t>& blocked) {
        tiles.assign(blocked.Size(), Tile{});
        grid.Resize(blocked.Rows(), blocked.Columns());
        // Both grids have the same shape, so the flat index i means the same cell in blocked,
        // tiles and grid.
        for (size_t i = 0; i < blocked.Size(); ++i) {
            tiles[i].IsObstacle = blocked.At(i) != 0;
            grid.At(i) = &tiles[i];
        }
    }
    PathfindingTileConnect::ITile* At(int r, int c) { return grid(r, c); }
};

// Turns along a path given destination first: changes of heading between successive steps.
int CountTurns(const std::vector<PathfindingTileConnect::ITile*>& path) {
    int turns = 0;
    EDirection last = EDirection::None;
    // Walks from the back because the source is last. The first step just sets the heading: right,
    // right, down, down counts 1 turn. The path must not be empty, since size() - 1 would wrap
    // around.
    for (size_t i = path.size() - 1; i > 0; --i) {
        const EDirection d = PathfindingTileConnect::CalculateDirection(path[i]->Row, path[i]->Column,
                                                                        path[i - 1]->Row, path[i - 1]->Column);
        if (last != EDirection::None && d != last) ++turns;
        last = d;
    }
    return turns;
}

// End points are given as row, column. The tile count includes both ends, so a U of 3 + 2 + 3
// steps has 9 tiles; 0 means the length is not checked.
struct ConnectCase {
    const char* what;
    std::vector<std::string> picture;
    int sr, sc, dr, dc;
    int turns;
    size_t tiles;
};

TEST(TileConnect, Examples) {
    const ConnectCase cases[] = {
        {"straight 1 x 4", {"...."}, 0, 0, 0, 3, 0, 4},
        {"L on an empty 3 x 3", {"...", "...", "..."}, 0, 0, 2, 2, 1, 5},
        {"adjacent", {"...", "..."}, 1, 1, 0, 1, 0, 2},
        {"U between two pockets", {"#.#.#", "#.#.#", "#...#"}, 0, 1, 0, 3, 2, 7},
        {"U detour", {"....", "###.", "....", ".###"}, 0, 0, 2, 0, 2, 9},
        // A grid where keeping one state per cell reports three turns although two suffice.
        {"two turns hidden behind a tie",
         {"..###...##", ".##..##...", ".....#....", "......##..", ".......##.", ".....#..#.", "..#.....#.",
          "....#..##.", "..#......."},
         8, 8, 3, 5, 2, 0},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        hearth::LogCapture logs;
        Board board(Picture(c.picture));
        for (bool fast : {false, true}) {
            PathfindingTileConnect search;
            search.FastMode = fast;
            std::vector<PathfindingTileConnect::ITile*> result;
            // No real count is -1, so the straight case, which expects 0, also proves that turns
            // was written.
            int32_t turns = -1;
            ASSERT_TRUE(search.Search(board.grid, c.sr, c.sc, c.dr, c.dc, result, turns));
            EXPECT_EQ(turns, c.turns);
            EXPECT_EQ(CountTurns(result), c.turns);
            if (c.tiles) {
                EXPECT_EQ(result.size(), c.tiles);
            }
            EXPECT_EQ(result.front(), board.At(c.dr, c.dc));
            EXPECT_EQ(result.back(), board.At(c.sr, c.sc));
        }
        EXPECT_TRUE(logs.Lines().empty());
    }
}

TEST(TileConnect, RefusalsAndEnclosedDestinationLeaveOutputs) {
    hearth::LogCapture logs;
    Board board(Picture({"..#..", "..###", "....."}));
    PathfindingTileConnect search;
    // One known tile and 42 act as markers: a failing search that touched either output would be
    // noticed at the end of the test.
    std::vector<PathfindingTileConnect::ITile*> result{board.At(2, 2)};
    int32_t turns = 42;
    // The first row has both ends off the grid and expects the source message, which pins the
    // order of the checks. Row 3 is one past the last row of this 3 x 5 board.
    struct Refused {
        int sr, sc, dr, dc;
        const char* message;
    } refused[] = {
        {0, -1, 9, 9, "Source is invalid"},
        {0, 0, 3, 0, "Destination is invalid"},
        {0, 0, 0, 2, "Source or the destination is obstacle"},
        {2, 2, 2, 2, "We are already at the destination"},
    };
    for (const auto& r : refused) {
        logs.Clear();
        EXPECT_FALSE(search.Search(board.grid, r.sr, r.sc, r.dr, r.dc, result, turns));
        EXPECT_EQ(logs.Texts(hearth::LogLevel::Error), std::vector<std::string>{r.message});
    }
    logs.Clear();
    // Cells (0, 3) and (0, 4) form a closed pocket. Both ends are valid, so this is an ordinary
    // "no path": false, but with no error logged, unlike the refusals above.
    EXPECT_FALSE(search.Search(board.grid, 0, 0, 0, 3, result, turns));  // walled in
    EXPECT_TRUE(logs.Lines().empty());
    EXPECT_EQ(result, std::vector<PathfindingTileConnect::ITile*>{board.At(2, 2)});
    EXPECT_EQ(turns, 42);
    // A blocked destination is entered when end points never count as obstacles.
    search.ConsiderSourceDestTileIsNotObstacle = true;
    EXPECT_TRUE(search.Search(board.grid, 0, 0, 0, 2, result, turns));
    EXPECT_EQ(result.front(), board.At(0, 2));
}

// The caller's tiles after a search: with FastMode off they hold the chosen run, so Parent
// links walk the path; with FastMode on RebuildPath restores them.
TEST(TileConnect, TileStateAfterSearchAndRebuildPath) {
    for (bool fast : {false, true}) {
        SCOPED_TRACE(fast ? "fast" : "spare grids");
        Board board(Picture({"......", ".####.", "......"}));
        PathfindingTileConnect search;
        search.FastMode = fast;
        std::vector<PathfindingTileConnect::ITile*> result;
        int32_t turns = 0;
        // Up then right and right then up both take one turn and 7 steps, so the checks below hold
        // whichever route is chosen.
        ASSERT_TRUE(search.Search(board.grid, 2, 0, 0, 5, result, turns));
        EXPECT_EQ(turns, 1);
        if (fast) PathfindingTileConnect::RebuildPath(result);
        for (size_t i = 0; i + 1 < result.size(); ++i) {
            EXPECT_EQ(result[i]->Parent, result[i + 1]);
            EXPECT_EQ(result[i]->Direction,
                      PathfindingTileConnect::CalculateDirection(result[i + 1]->Row, result[i + 1]->Column,
                                                                 result[i]->Row, result[i]->Column));
        }
        EXPECT_EQ(result.back()->Parent, nullptr);
        if (!fast) {
            EXPECT_EQ(result.front()->Turn, 1);
            // F at the destination equals the number of steps: 8 tiles give 7.
            EXPECT_EQ(result.front()->F, static_cast<float>(result.size() - 1));
        }
    }
    // One element: nothing changes.
    Tile lone;
    // A heading other than None, so that a reset by RebuildPath would show.
    lone.Direction = EDirection::RightToLeft;
    std::vector<PathfindingTileConnect::ITile*> one{&lone};
    PathfindingTileConnect::RebuildPath(one);
    EXPECT_EQ(lone.Parent, nullptr);
    EXPECT_EQ(lone.Direction, EDirection::RightToLeft);
}

// When row and column both differ, the row decides: (0, 5) to (1, 0) is TopToBottom although the
// column changes by 5. Row numbers grow downwards.
TEST(TileConnect, CalculateDirectionTestsRowsFirst) {
    EXPECT_EQ(PathfindingTileConnect::CalculateDirection(0, 5, 1, 0), EDirection::TopToBottom);
    EXPECT_EQ(PathfindingTileConnect::CalculateDirection(3, 0, 1, 9), EDirection::BottomToTop);
    EXPECT_EQ(PathfindingTileConnect::CalculateDirection(1, 0, 1, 9), EDirection::LeftToRight);
    EXPECT_EQ(PathfindingTileConnect::CalculateDirection(1, 9, 1, 0), EDirection::RightToLeft);
    EXPECT_EQ(PathfindingTileConnect::CalculateDirection(1, 1, 1, 1), EDirection::None);
}

// Random grids: found exactly when reachable; the turns are the true fewest and the path is
// the shortest among those; the path steps between open orthogonal neighbours.
TEST(TileConnect, RandomGridsFindFewestTurns) {
    std::mt19937 rng(9);
    // One search object serves all rounds, so state left over from a grid of another size or from
    // the other mode could surface as a wrong answer.
    PathfindingTileConnect search;
    int found = 0;
    for (int round = 0; round < 600; ++round) {
        const int rows = 1 + static_cast<int>(rng() % 13);
        const int columns = 1 + static_cast<int>(rng() % 13);
        auto blocked = toolboxtest::RandomBlocked(rng, rows, columns, 0.3);
        const int sr = static_cast<int>(rng() % rows), sc = static_cast<int>(rng() % columns);
        const int dr = static_cast<int>(rng() % rows), dc = static_cast<int>(rng() % columns);
        // Search refuses equal or blocked end points. Equal ones are skipped and blocked ones
        // opened, before the Board and the reference answer are made from the same grid.
        if (sr == dr && sc == dc) continue;
        blocked(sr, sc) = 0;
        blocked(dr, dc) = 0;
        Board board(blocked);
        search.FastMode = round % 2 == 0;
        // A negative bestTurns means unreachable. bestSteps counts moves, one less than the tiles
        // in the path.
        const auto [bestTurns, bestSteps] = toolboxtest::FewestTurns(blocked, sr, sc, dr, dc);
        std::vector<PathfindingTileConnect::ITile*> result;
        int32_t turns = -1;
        const bool ok = search.Search(board.grid, sr, sc, dr, dc, result, turns);
        ASSERT_EQ(ok, bestTurns >= 0) << "round " << round;
        if (!ok) continue;
        ++found;
        ASSERT_EQ(turns, bestTurns) << "round " << round;
        ASSERT_EQ(CountTurns(result), turns);
        ASSERT_EQ(static_cast<int>(result.size()) - 1, bestSteps) << "round " << round;
        for (size_t i = 0; i + 1 < result.size(); ++i) {
            ASSERT_EQ(std::abs(result[i]->Row - result[i + 1]->Row) + std::abs(result[i]->Column - result[i + 1]->Column), 1);
            ASSERT_FALSE(result[i]->IsObstacle);
        }
    }
    // Keeps the test from passing with little compared, should the random grids turn out mostly
    // unreachable.
    EXPECT_GT(found, 200);
}

}  // namespace
