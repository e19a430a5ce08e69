#pragma once
// Grid A* over a plain grid of integers: a cell whose value equals ObstacleValue is an
// obstacle. Same validation, moves, costs, heuristic and stopping rule as PathfindingAStar;
// the bookkeeping stays in the search's own array and the path comes back as (row, column)
// pairs (x = row, y = column), destination first and source last.
// A warm instance (same grid size as the last search) allocates nothing per search.
#include <cstdint>
#include <vector>

#include "toolbox/AStarCore.h"
#include "toolbox/Grid.h"

namespace chimney {

struct GridPoint {
    int32_t x = 0;  // row
    int32_t y = 0;  // column
    friend bool operator==(const GridPoint&, const GridPoint&) = default;
};

class PathfindingAStarClassic {
public:
    struct Tile {
        int32_t Row = 0;
        int32_t Column = 0;
        int32_t ParentRow = -1;
        int32_t ParentColumn = -1;
        float F = 0;
        float G = 0;
        float H = 0;
    };

    bool CrossMove = false;
    bool ConsiderSourceDestTileIsNotObstacle = false;
    int32_t ObstacleValue = 0;

    // True when a path was found: result is emptied and filled with it. False otherwise (the
    // reason logged for bad end points); result is not touched.
    bool Search(const Grid<int32_t>& matrix, int32_t srcRow, int32_t srcColumn, int32_t destRow, int32_t destColumn,
                std::vector<GridPoint>& result);

    // On the grid of the last search (which must still exist); true off it or before any.
    bool IsObstacle(int32_t row, int32_t column) const;

    // The bookkeeping of a cell after the last search: parent -1 and F, G, H at the
    // unreached marker for cells it never reached; the source is its own parent. Needs only
    // the search's own state, not the grid.
    Tile TileAt(int32_t row, int32_t column) const;

private:
    bool IsValid(int32_t row, int32_t column) const;
    bool IsDestination(int32_t row, int32_t column) const;

    const Grid<int32_t>* _matrix = nullptr;
    int32_t _maxRow = 0;
    int32_t _maxColumn = 0;
    int32_t _srcRow = 0;
    int32_t _srcColumn = 0;
    int32_t _destRow = 0;
    int32_t _destColumn = 0;
    gridsearch::AStarCore _core;
    bool _searched = false;  // the core holds the bookkeeping of the current grid
};

}  // namespace chimney
