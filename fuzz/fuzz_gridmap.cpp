// The .map grid reader on any bytes, then the grid searches on what it accepts: no crash, no
// throw, and (a violation aborts):
// - a found path runs from the destination to the source over open cells by single moves;
// - both A* searches (integer grid and tile objects) find the same path, and one exactly when
//   a breadth-first search finds one; without diagonals its length is the breadth-first one
//   (the search is exact there);
// - the tile connection's route runs between the end points.
// The searches run corner to corner and from the first open cell to the last; bits of the
// input's length pick diagonals, the tile connection's fast mode and whether end points count
// as obstacles.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <deque>
#include <sstream>
#include <string>
#include <vector>

#include "engine/Log.h"
#include "toolbox/GridMap.h"
#include "toolbox/PathfindingAStar.h"
#include "toolbox/PathfindingAStarClassic.h"
#include "toolbox/PathfindingTileConnect.h"

namespace {

struct Tile final : chimney::PathfindingTileConnect::ITile {};
struct AStarTile final : chimney::PathfindingAStar::ITile {};

// Steps of the shortest orthogonal or 8-way path over open cells; -1 when there is none.
int64_t BreadthFirst(const chimney::Grid<uint8_t>& open, int32_t sr, int32_t sc, int32_t dr, int32_t dc, bool cross) {
    const int32_t rows = open.Rows(), columns = open.Columns();
    std::vector<int64_t> steps(open.Size(), -1);
    std::deque<int64_t> todo;
    const auto at = [columns](int32_t r, int32_t c) { return static_cast<int64_t>(r) * columns + c; };
    steps[static_cast<size_t>(at(sr, sc))] = 0;
    todo.push_back(at(sr, sc));
    static constexpr int32_t MOVES[8][2] = {{-1, 0}, {1, 0}, {0, 1}, {0, -1}, {-1, 1}, {-1, -1}, {1, 1}, {1, -1}};
    while (!todo.empty()) {
        const int64_t cell = todo.front();
        todo.pop_front();
        const int32_t r = static_cast<int32_t>(cell / columns), c = static_cast<int32_t>(cell % columns);
        if (r == dr && c == dc) return steps[static_cast<size_t>(cell)];
        for (int k = 0; k < (cross ? 8 : 4); ++k) {
            const int32_t nr = r + MOVES[k][0], nc = c + MOVES[k][1];
            if (nr < 0 || nc < 0 || nr >= rows || nc >= columns || !open(nr, nc)) continue;
            int64_t& s = steps[static_cast<size_t>(at(nr, nc))];
            if (s < 0) {
                s = steps[static_cast<size_t>(cell)] + 1;
                todo.push_back(at(nr, nc));
            }
        }
    }
    return -1;
}

void SearchBetween(const chimney::Grid<uint8_t>& open, int32_t sr, int32_t sc, int32_t dr, int32_t dc, size_t size) {
    const int32_t rows = open.Rows(), columns = open.Columns();
    const bool cross = (size & 1) != 0;
    const bool endsOpen = (size & 4) != 0;
    chimney::Grid<int32_t> grid(rows, columns);
    for (size_t i = 0; i < open.Size(); ++i) grid.At(i) = open.At(i);
    chimney::PathfindingAStarClassic classic;
    classic.CrossMove = cross;
    classic.ConsiderSourceDestTileIsNotObstacle = endsOpen;
    std::vector<chimney::GridPoint> path;
    const bool found = classic.Search(grid, sr, sc, dr, dc, path);

    std::vector<AStarTile> tiles(open.Size());
    chimney::Grid<chimney::PathfindingAStar::ITile*> board(rows, columns);
    for (size_t i = 0; i < tiles.size(); ++i) {
        tiles[i].IsObstacle = open.At(i) == 0;
        board.At(i) = &tiles[i];
    }
    chimney::PathfindingAStar objects;
    objects.CrossMove = cross;
    objects.ConsiderSourceDestTileIsNotObstacle = endsOpen;
    std::vector<chimney::PathfindingAStar::ITile*> result;
    if (objects.Search(board, sr, sc, dr, dc, result) != found) std::abort();
    if (!found) {
        // Refused end points aside, no path means none exists.
        const bool endsUsable = (open(sr, sc) && open(dr, dc)) && !(sr == dr && sc == dc);
        if (endsUsable && BreadthFirst(open, sr, sc, dr, dc, cross) >= 0) std::abort();
        return;
    }
    if (result.size() != path.size()) std::abort();
    for (size_t i = 0; i < path.size(); ++i)
        if (result[i]->Row != path[i].x || result[i]->Column != path[i].y) std::abort();
    if (path.front() != (chimney::GridPoint{dr, dc}) || path.back() != (chimney::GridPoint{sr, sc})) std::abort();
    for (size_t i = 0; i < path.size(); ++i) {
        const auto& p = path[i];
        if (!open.Contains(p.x, p.y)) std::abort();
        const bool end = i == 0 || i + 1 == path.size();
        if (!open(p.x, p.y) && !(end && endsOpen)) std::abort();
        if (i + 1 < path.size()) {
            const int32_t mr = std::abs(p.x - path[i + 1].x), mc = std::abs(p.y - path[i + 1].y);
            if (mr > 1 || mc > 1 || mr + mc == 0 || (!cross && mr + mc != 1)) std::abort();
        }
    }
    if (!cross && open(sr, sc) && open(dr, dc) &&
        static_cast<int64_t>(path.size()) - 1 != BreadthFirst(open, sr, sc, dr, dc, false))
        std::abort();
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    static bool quiet = [] {
        if (!std::getenv("CHIMNEY_FUZZ_LOG")) hearth::Log::SetConsoleEnabled(false);
        return true;
    }();
    (void)quiet;
    try {
        std::istringstream in(std::string(reinterpret_cast<const char*>(data), size));
        std::string error;
        auto map = chimney::ReadGridMap(in, error);
        if (!map) {
            if (error.empty()) std::abort();
            return 0;
        }
        const auto& open = map->passable;
        if (open.Size() > size) std::abort();  // every cell came from a byte of the input
        const int32_t rows = open.Rows(), columns = open.Columns();
        if (open.Size() == 0) return 0;
        SearchBetween(open, 0, 0, rows - 1, columns - 1, size);
        size_t first = 0, last = open.Size() - 1;
        while (first < open.Size() && !open.At(first)) ++first;
        while (last > first && !open.At(last)) --last;
        if (first < last)
            SearchBetween(open, static_cast<int32_t>(first / static_cast<size_t>(columns)),
                          static_cast<int32_t>(first % static_cast<size_t>(columns)),
                          static_cast<int32_t>(last / static_cast<size_t>(columns)),
                          static_cast<int32_t>(last % static_cast<size_t>(columns)), size);

        std::vector<Tile> tiles(open.Size());
        chimney::Grid<chimney::PathfindingTileConnect::ITile*> board(rows, columns);
        for (size_t i = 0; i < tiles.size(); ++i) {
            tiles[i].IsObstacle = open.At(i) == 0;
            board.At(i) = &tiles[i];
        }
        chimney::PathfindingTileConnect connect;
        connect.FastMode = (size & 2) != 0;
        std::vector<chimney::PathfindingTileConnect::ITile*> route;
        int32_t turns = 0;
        if (connect.Search(board, 0, 0, rows - 1, columns - 1, route, turns)) {
            if (route.front() != board(rows - 1, columns - 1) || route.back() != board(0, 0) || turns < 0) std::abort();
        }
    } catch (...) {
        std::abort();
    }
    return 0;
}
