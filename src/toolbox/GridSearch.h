#pragma once
// What the grid searches share: the unreached marker, the end-point checks with their fixed
// log texts, and the neighbour offsets in the order every search visits them.
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <limits>
#include <vector>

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

// A min-heap of (key, item) pairs with four children per node (shallower than a binary heap,
// and its children share a cache line). Entries superseded by better ones are left in place
// and skipped by the caller when they come out.
class QuadHeap {
public:
    void Clear() { _entries.clear(); }
    bool Empty() const { return _entries.empty(); }
    size_t Size() const { return _entries.size(); }
    void Push(uint64_t key, uint32_t item) {
        size_t at = _entries.size();
        _entries.push_back({key, item});
        while (at > 0) {
            const size_t parent = (at - 1) / 4;
            if (_entries[parent].key <= key) break;
            _entries[at] = _entries[parent];
            at = parent;
        }
        _entries[at] = {key, item};
    }
    uint32_t Pop() {
        const uint32_t top = _entries[0].item;
        const Entry last = _entries.back();
        _entries.pop_back();
        const size_t n = _entries.size();
        if (n == 0) return top;
        size_t at = 0;
        while (true) {
            const size_t first = 4 * at + 1;
            if (first >= n) break;
            size_t best = first;
            const size_t end = first + 4 < n ? first + 4 : n;
            for (size_t j = first + 1; j < end; ++j) {
                if (_entries[j].key < _entries[best].key) best = j;
            }
            if (_entries[best].key >= last.key) break;
            _entries[at] = _entries[best];
            at = best;
        }
        _entries[at] = last;
        return top;
    }

private:
    struct Entry {
        uint64_t key;
        uint32_t item;
    };
    std::vector<Entry> _entries;
};

// A finite, non-negative float as bits that order as the float does.
inline uint32_t OrderedBits(float value) {
    uint32_t bits;
    std::memcpy(&bits, &value, sizeof bits);
    return bits;
}

}  // namespace chimney::gridsearch
