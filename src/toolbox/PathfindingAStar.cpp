/*
 * Runs A* over caller-owned tiles and copies the outcome from the core's nodes into them. Search
 * stores the grid and end points in members first, because IsObstacle reads them during both the
 * end point check and the run. One pass over the grid then writes the bookkeeping, and the path is
 * read back along the Parent links.
 */
#include "toolbox/PathfindingAStar.h"

#include <algorithm>
#include <cmath>
#include <cstdlib>

#include "toolbox/GridSearch.h"

namespace chimney {
using gridsearch::UNREACHED;

bool PathfindingAStar::IsValid(int32_t row, int32_t column) const {
    return gridsearch::Inside(_maxRow, _maxColumn, row, column);
}

bool PathfindingAStar::IsDestination(int32_t row, int32_t column) const {
    return row == _destRow && column == _destColumn;
}

bool PathfindingAStar::IsObstacle(int32_t row, int32_t column) const {
    // This exemption comes before the tile is read, so with the flag set even a null end point
    // counts as free; Search handles that case itself.
    if (ConsiderSourceDestTileIsNotObstacle &&
        ((row == _srcRow && column == _srcColumn) || IsDestination(row, column))) {
        return false;
    }
    const ITile* tile = (*_matrix)(row, column);
    return tile == nullptr || tile->IsObstacle;
}

// Tiles start at row 0, column 0, so the caller must set the positions of src and dest unless an
// earlier search has already numbered them.
bool PathfindingAStar::Search(const Grid<ITile*>& matrix, const ITile& src, const ITile& dest,
                              std::vector<ITile*>& result) {
    return Search(matrix, src.Row, src.Column, dest.Row, dest.Column, result);
}

bool PathfindingAStar::Search(const Grid<ITile*>& matrix, int32_t srcRow, int32_t srcColumn, int32_t destRow,
                              int32_t destColumn, std::vector<ITile*>& result) {
    _matrix = &matrix;
    _maxRow = matrix.Rows();
    _maxColumn = matrix.Columns();
    _srcRow = srcRow;
    _srcColumn = srcColumn;
    _destRow = destRow;
    _destColumn = destColumn;
    const bool searchable = gridsearch::CheckEndPoints(
        _maxRow, _maxColumn, srcRow, srcColumn, destRow, destColumn,
        [this](int32_t r, int32_t c) { return IsObstacle(r, c); });
    // Both early returns leave the tiles as they were, with any bookkeeping of an earlier search.
    if (!searchable) return false;
    if (matrix.Size() > gridsearch::MAX_CELLS) {
        hearth::Log::Error("Grid is too large");
        return false;
    }

    // A null end point (possible when end points never count as obstacles) has no tile to
    // carry a path.
    const bool endsPresent = matrix(srcRow, srcColumn) != nullptr && matrix(destRow, destColumn) != nullptr;
    const bool found = endsPresent && _core.Run(_maxRow, _maxColumn, srcRow, srcColumn, destRow, destColumn, CrossMove,
                                                [this](int32_t r, int32_t c) { return IsObstacle(r, c); });
    // Every tile gets its cell and this search's bookkeeping (or none).
    int32_t r = 0;
    int32_t c = 0;
    for (size_t index = 0; index < matrix.Size(); ++index) {
        ITile* tile = matrix.At(index);
        if (tile != nullptr) {
            gridsearch::AStarCore::Node node;
            // Without both end tiles the core did not run, so endsPresent is tested first and the
            // core is not asked about this search.
            if (!endsPresent || !_core.Reached(index, node)) {
                // Most tiles far from the search are already in this state from the last
                // one; leaving them untouched spares the memory traffic of rewriting them.
                if (tile->Row != r || tile->Column != c || tile->Parent != nullptr || tile->F != UNREACHED ||
                    tile->G != UNREACHED || tile->H != UNREACHED) {
                    tile->Row = r;
                    tile->Column = c;
                    tile->Parent = nullptr;
                    tile->F = tile->G = tile->H = UNREACHED;
                }
            } else {
                tile->Row = r;
                tile->Column = c;
                tile->Parent = node.parent < 0 ? nullptr : matrix.At(static_cast<size_t>(node.parent));
                tile->F = node.F;
                tile->G = node.G;
                tile->H = node.H;
            }
        }
        // Row and column follow the row-major index without a division: with 5 columns, index 7 is
        // row 1, column 2.
        if (++c == _maxColumn) {
            c = 0;
            ++r;
        }
    }
    // A failed search has still rewritten the tiles by now; only result keeps its old content.
    if (!found) return false;

    result.clear();
    // The walk ends at the source, whose Parent is null.
    for (ITile* tile = matrix(destRow, destColumn); tile != nullptr; tile = tile->Parent) result.push_back(tile);
    return true;
}

}  // namespace chimney
