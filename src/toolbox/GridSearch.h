#pragma once
// What the grid searches share: the unreached marker, the end-point checks with their fixed
// log texts, and the neighbour offsets in the order every search visits them.
#include <cstddef>
#include <cstdint>
#include <limits>

#include "engine/Log.h"

namespace chimney::gridsearch {

// F, G and H of a cell no search has reached yet.
inline constexpr float UNREACHED = std::numeric_limits<float>::max();

// Orthogonal neighbours: up, down, right, left.
inline constexpr int32_t ORTHOGONAL[4][2] = {{-1, 0}, {1, 0}, {0, 1}, {0, -1}};
// Diagonal neighbours: up-right, up-left, down-right, down-left.
inline constexpr int32_t DIAGONAL[4][2] = {{-1, 1}, {-1, -1}, {1, 1}, {1, -1}};
// The searches address cells by 32-bit index.
inline constexpr size_t MAX_CELLS = std::numeric_limits<uint32_t>::max();
inline constexpr float ORTHOGONAL_COST = 1.0f;
inline constexpr float DIAGONAL_COST = 1.414f;

inline bool Inside(int32_t rows, int32_t columns, int32_t row, int32_t column) {
    return row >= 0 && row < rows && column >= 0 && column < columns;
}

// Checks the end points in the fixed order; logs the first failure and returns false.
template <typename IsObstacleFn>
bool CheckEndPoints(int32_t rows, int32_t columns, int32_t srcRow, int32_t srcColumn, int32_t destRow,
                    int32_t destColumn, IsObstacleFn&& isObstacle) {
    if (!Inside(rows, columns, srcRow, srcColumn)) {
        hearth::Log::Error("Source is invalid");
        return false;
    }
    if (!Inside(rows, columns, destRow, destColumn)) {
        hearth::Log::Error("Destination is invalid");
        return false;
    }
    if (isObstacle(srcRow, srcColumn) || isObstacle(destRow, destColumn)) {
        hearth::Log::Error("Source or the destination is obstacle");
        return false;
    }
    if (srcRow == destRow && srcColumn == destColumn) {
        hearth::Log::Error("We are already at the destination");
        return false;
    }
    return true;
}

}  // namespace chimney::gridsearch
