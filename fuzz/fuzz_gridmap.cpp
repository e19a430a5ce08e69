// The .map grid reader on any bytes, then the grid searches on what it accepts: no crash, no
// throw, and a found path always runs from the destination to the source over open cells.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <sstream>
#include <string>
#include <vector>

#include "engine/Log.h"
#include "toolbox/GridMap.h"
#include "toolbox/PathfindingAStarClassic.h"
#include "toolbox/PathfindingTileConnect.h"

namespace {
struct Tile final : chimney::PathfindingTileConnect::ITile {};
}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    // A static initialiser runs once per process, so the environment is looked up for the first
    // input only.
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
            // A refusal has to explain itself: no map and no error text counts as a failure.
            if (error.empty()) std::abort();
            return 0;
        }
        const auto& open = map->passable;
        if (open.Size() > size) std::abort();  // every cell came from a byte of the input
        const int32_t rows = open.Rows(), columns = open.Columns();
        chimney::Grid<int32_t> grid(rows, columns);
        for (size_t i = 0; i < open.Size(); ++i) grid.At(i) = open.At(i);
        chimney::PathfindingAStarClassic search;
        // The two low bits of the input length choose the search modes, so an input replays the
        // same way each time. Length 5 turns CrossMove on and FastMode off; length 6 does the
        // reverse.
        search.CrossMove = (size & 1) != 0;
        std::vector<chimney::GridPoint> path;
        if (search.Search(grid, 0, 0, rows - 1, columns - 1, path)) {
            if (path.front() != (chimney::GridPoint{rows - 1, columns - 1}) || path.back() != (chimney::GridPoint{0, 0}))
                std::abort();
            for (const auto& p : path) {
                // The bounds test comes first, so a bad point aborts here before it is used as an
                // index.
                if (!open.Contains(p.x, p.y) || !open(p.x, p.y)) std::abort();
            }
        }
        std::vector<Tile> tiles(open.Size());
        chimney::Grid<chimney::PathfindingTileConnect::ITile*> board(rows, columns);
        for (size_t i = 0; i < tiles.size(); ++i) {
            // The opposite sense to the integer grid above: a passable value of 0 becomes an
            // obstacle.
            tiles[i].IsObstacle = open.At(i) == 0;
            board.At(i) = &tiles[i];
        }
        chimney::PathfindingTileConnect connect;
        connect.FastMode = (size & 2) != 0;
        std::vector<chimney::PathfindingTileConnect::ITile*> route;
        int32_t turns = 0;
        if (connect.Search(board, 0, 0, rows - 1, columns - 1, route, turns)) {
            // Tiles are compared by address, which works because the board points into a vector
            // that is no longer resized.
            if (route.front() != board(rows - 1, columns - 1) || route.back() != board(0, 0) || turns < 0) std::abort();
        }
    } catch (...) {
        // Any exception, from the reader or either search, becomes an abort, which the fuzzer
        // records as a crash with its input.
        std::abort();
    }
    return 0;
}
