/*
 * Finds a path over an integer grid by handing the cost bookkeeping to the shared A* core and then
 * reading the route back from it. Search records the grid and end points in members, validates
 * them, runs the core, and follows parent links from the destination. TileAt reads that same core
 * state afterwards, so it answers for the most recent run, and IsObstacle reads the grid through
 * the stored pointer.
 */
#include "toolbox/PathfindingAStarClassic.h"

#include <algorithm>
#include <cmath>

#include "toolbox/GridSearch.h"

namespace chimney {
using gridsearch::UNREACHED;

bool PathfindingAStarClassic::IsValid(int32_t row, int32_t column) const {
    return gridsearch::Inside(_maxRow, _maxColumn, row, column);
}

bool PathfindingAStarClassic::IsDestination(int32_t row, int32_t column) const {
    return row == _destRow && column == _destColumn;
}

bool PathfindingAStarClassic::IsObstacle(int32_t row, int32_t column) const {
    // Before any search, or off the last grid, there is no cell to enter.
    if (_matrix == nullptr || !IsValid(row, column)) return true;
    // The bounds check above comes first, so this exemption opens an end point that holds
    // ObstacleValue but never a cell outside the grid.
    if (ConsiderSourceDestTileIsNotObstacle &&
        ((row == _srcRow && column == _srcColumn) || IsDestination(row, column))) {
        return false;
    }
    return (*_matrix)(row, column) == ObstacleValue;
}

bool PathfindingAStarClassic::Search(const Grid<int32_t>& matrix, int32_t srcRow, int32_t srcColumn, int32_t destRow,
                                     int32_t destColumn, std::vector<GridPoint>& result) {
    _matrix = &matrix;
    // Cleared before the sizes change: the core may still hold an earlier grid, and TileAt would
    // decode its cells with the new column count. An early return below leaves it false.
    _searched = false;
    _maxRow = matrix.Rows();
    _maxColumn = matrix.Columns();
    _srcRow = srcRow;
    _srcColumn = srcColumn;
    _destRow = destRow;
    _destColumn = destColumn;
    const bool searchable = gridsearch::CheckEndPoints(
        _maxRow, _maxColumn, srcRow, srcColumn, destRow, destColumn,
        [this](int32_t r, int32_t c) { return IsObstacle(r, c); });
    if (!searchable) return false;
    if (matrix.Size() > gridsearch::MAX_CELLS) {
        hearth::Log::Error("Grid is too large");
        return false;
    }

    // The core asks only about cells inside the grid other than the source (open from the
    // start) and the destination, so the end-point rule needs no test here.
    const int32_t* cells = matrix.Data();
    const int32_t obstacle = ObstacleValue;
    const size_t columns = static_cast<size_t>(_maxColumn);
    const bool found = _core.Run(_maxRow, _maxColumn, srcRow, srcColumn, destRow, destColumn, CrossMove,
                                 [&](int32_t r, int32_t c) {
                                     return cells[static_cast<size_t>(r) * columns + static_cast<size_t>(c)] == obstacle;
                                 });
    // Set even when no path exists, so TileAt can show how far the search got.
    _searched = true;
    if (!found) return false;

    result.clear();
    // Each parent was expanded before its child, so the walk ends at the source.
    int32_t cell = static_cast<int32_t>(matrix.IndexOf(destRow, destColumn));
    gridsearch::AStarCore::Node node{};
    while (cell >= 0) {
        // Cells are numbered row by row: with 5 columns, cell 13 is row 2, column 3.
        result.push_back({cell / _maxColumn, cell % _maxColumn});
        _core.Reached(static_cast<size_t>(cell), node);
        cell = node.parent;
    }
    return true;
}

PathfindingAStarClassic::Tile PathfindingAStarClassic::TileAt(int32_t row, int32_t column) const {
    Tile tile{row, column, -1, -1, UNREACHED, UNREACHED, UNREACHED};
    if (!_searched || !IsValid(row, column)) return tile;
    gridsearch::AStarCore::Node node{};
    if (!_core.Reached(static_cast<size_t>(row) * static_cast<size_t>(_maxColumn) + static_cast<size_t>(column), node)) {
        return tile;
    }
    tile.F = node.F;
    tile.G = node.G;
    tile.H = node.H;
    // The core gives the source a negative parent, which ends the walk in Search; here it is
    // replaced by the source's own position.
    if (row == _srcRow && column == _srcColumn) {
        tile.ParentRow = row;
        tile.ParentColumn = column;
    } else if (node.parent >= 0) {
        tile.ParentRow = node.parent / _maxColumn;
        tile.ParentColumn = node.parent % _maxColumn;
    }
    return tile;
}

}  // namespace chimney
