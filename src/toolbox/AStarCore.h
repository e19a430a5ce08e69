#pragma once
// The search both grid A* classes run: open cells expanded in order of F = G + H, the
// destination accepted as soon as it turns up as a neighbour of the expanded cell (its parent
// set, before the closed and obstacle tests), neighbours visited up, down, right, left and
// then, with diagonals, up-right, up-left, down-right, down-left; a cell is (re)opened when it
// was never reached or its F improves.
//
// The bookkeeping is split by how often it is read. Every neighbour test reads one state byte
// per cell (untouched, blocked, open or closed, and the move that reached it, so the parent
// needs no index of its own); only cells that may be opened read their costs (G and H, with
// F = G + H formed again the way it was first formed); only the open heap reads and writes the
// heap positions. The state bytes are cleared before each search; the costs and positions are
// read only for cells this search opened. The open heap is an indexed 4-ary heap whose
// improved entries move up in place; among equal F the entry with the larger G comes first. A
// warm core (same cell count as the last search) allocates nothing.
#include <cmath>
#include <cstdint>
#include <cstring>
#include <utility>
#include <vector>

#include "toolbox/GridSearch.h"

namespace chimney::gridsearch {

class AStarCore {
public:
    struct Node {
        float F;
        float G;
        float H;
        int32_t parent;  // cell index, -1 for none
    };

    // One search; true when the destination was reached. blocked(row, column) answers for
    // cells other than the source and the destination (the end points were checked by the
    // caller), at most once per cell.
    template <typename Blocked>
    bool Run(int32_t rows, int32_t columns, int32_t srcRow, int32_t srcColumn, int32_t destRow, int32_t destColumn,
             bool cross, Blocked&& blocked);

private:
    // The search with the move set fixed at compile time, so the neighbour loop unrolls.
    template <bool CROSS, typename Blocked>
    bool Search(int32_t rows, int32_t columns, int32_t srcRow, int32_t srcColumn, int32_t destRow,
                int32_t destColumn, Blocked& blocked);

public:

    // The bookkeeping of a cell when the last search touched it (true), else false. A cell
    // touched without being opened (an obstacle, the destination) reads as unreached.
    bool Reached(size_t cell, Node& node) const {
        if (cell >= _state.size()) return false;
        const uint8_t state = _state[cell];
        if (state == UNTOUCHED) return false;
        const uint8_t status = state & STATUS_MASK;
        if (status == OPEN || status == CLOSED) {
            node.G = _costs[cell].G;
            node.H = _costs[cell].H;
            node.F = node.G + node.H;
        } else {
            node.F = node.G = node.H = UNREACHED;
        }
        const uint8_t move = state >> MOVE_SHIFT;
        node.parent = move == 0 ? -1
                                : static_cast<int32_t>(static_cast<int64_t>(cell) - MOVES[move - 1][0] * _columns -
                                                       MOVES[move - 1][1]);
        return true;
    }

private:
    // State byte: status in the low bits, 1 + the move that reached the cell in the high bits
    // (0: no parent).
    static constexpr uint8_t UNTOUCHED = 0;
    static constexpr uint8_t TOUCHED = 1;  // reached as the destination, nothing else known
    static constexpr uint8_t BLOCKED = 2;
    static constexpr uint8_t OPEN = 3;
    static constexpr uint8_t CLOSED = 4;
    static constexpr uint8_t STATUS_MASK = 0x0f;
    static constexpr int MOVE_SHIFT = 4;
    static constexpr int32_t MOVES[8][2] = {{-1, 0}, {1, 0}, {0, 1}, {0, -1}, {-1, 1}, {-1, -1}, {1, 1}, {1, -1}};

    struct Costs {
        float G;
        float H;
    };

    void Prepare(size_t cells);
    static uint64_t Key(float f, float g) {
        uint32_t fb, gb;
        std::memcpy(&fb, &f, 4);
        std::memcpy(&gb, &g, 4);
        return (static_cast<uint64_t>(fb) << 32) | static_cast<uint32_t>(~gb);
    }
    void Place(size_t at, uint64_t key, uint32_t cell) {
        _keys[at] = key;
        _cells[at] = cell;
        _heapAt[cell] = static_cast<uint32_t>(at);
    }
    void SiftUp(size_t at, uint64_t key, uint32_t cell);
    void Push(uint64_t key, uint32_t cell) {
        _keys.push_back(0);
        _cells.push_back(0);
        SiftUp(_keys.size() - 1, key, cell);
    }
    uint32_t Pop();

    std::vector<uint8_t> _state;
    std::vector<Costs> _costs;
    std::vector<uint32_t> _heapAt;  // position in the open heap of an open cell
    int64_t _columns = 0;
    std::vector<uint64_t> _keys;
    std::vector<uint32_t> _cells;
};

inline void AStarCore::Prepare(size_t cells) {
    if (_state.size() != cells) {
        _state.assign(cells, UNTOUCHED);
        _costs.assign(cells, Costs{UNREACHED, UNREACHED});
        _heapAt.assign(cells, 0);
    } else {
        std::memset(_state.data(), UNTOUCHED, cells);
    }
    _keys.clear();
    _cells.clear();
}

inline void AStarCore::SiftUp(size_t at, uint64_t key, uint32_t cell) {
    while (at > 0) {
        const size_t parent = (at - 1) / 4;
        if (_keys[parent] <= key) break;
        Place(at, _keys[parent], _cells[parent]);
        at = parent;
    }
    Place(at, key, cell);
}

inline uint32_t AStarCore::Pop() {
    const uint32_t top = _cells[0];
    const uint64_t lastKey = _keys.back();
    const uint32_t lastCell = _cells.back();
    _keys.pop_back();
    _cells.pop_back();
    const size_t n = _keys.size();
    if (n == 0) return top;
    size_t at = 0;
    while (true) {
        const size_t first = 4 * at + 1;
        if (first >= n) break;
        size_t best;
        if (first + 4 <= n) {
            // Branch-free choice among four children: the comparisons are unpredictable.
            const size_t a = first + (_keys[first + 1] < _keys[first]);
            const size_t b = first + 2 + (_keys[first + 3] < _keys[first + 2]);
            best = _keys[b] < _keys[a] ? b : a;
        } else {
            best = first;
            for (size_t j = first + 1; j < n; ++j) {
                if (_keys[j] < _keys[best]) best = j;
            }
        }
        if (_keys[best] >= lastKey) break;
        Place(at, _keys[best], _cells[best]);
        at = best;
    }
    Place(at, lastKey, lastCell);
    return top;
}

template <typename Blocked>
bool AStarCore::Run(int32_t rows, int32_t columns, int32_t srcRow, int32_t srcColumn, int32_t destRow,
                    int32_t destColumn, bool cross, Blocked&& blocked) {
    return cross ? Search<true>(rows, columns, srcRow, srcColumn, destRow, destColumn, blocked)
                 : Search<false>(rows, columns, srcRow, srcColumn, destRow, destColumn, blocked);
}

template <bool CROSS, typename Blocked>
bool AStarCore::Search(int32_t rows, int32_t columns, int32_t srcRow, int32_t srcColumn, int32_t destRow,
                       int32_t destColumn, Blocked& blocked) {
    const size_t cellCount = static_cast<size_t>(rows) * static_cast<size_t>(columns);
    Prepare(cellCount);
    _columns = columns;
    const auto indexOf = [columns](int32_t r, int32_t c) {
        return static_cast<uint32_t>(static_cast<size_t>(r) * static_cast<size_t>(columns) + static_cast<size_t>(c));
    };
    const uint32_t source = indexOf(srcRow, srcColumn);
    const uint32_t destination = indexOf(destRow, destColumn);
    uint8_t* const state = _state.data();
    Costs* const costs = _costs.data();
    state[source] = OPEN;
    costs[source] = Costs{0, 0};
    Push(Key(0, 0), source);

    constexpr int32_t MOVE_COUNT = CROSS ? 8 : 4;
    const double inverseColumns = 1.0 / static_cast<double>(columns);
    while (!_keys.empty()) {
        const uint32_t cell = Pop();
        state[cell] = static_cast<uint8_t>((state[cell] & ~STATUS_MASK) | CLOSED);
        const float currentG = costs[cell].G;
        // cell / columns through a multiplication (a division per expansion shows in the
        // profile), corrected by one where rounding missed.
        int32_t row = static_cast<int32_t>(static_cast<double>(cell) * inverseColumns);
        if (static_cast<int64_t>(row) * columns > cell) --row;
        else if (static_cast<int64_t>(row + 1) * columns <= cell) ++row;
        const int32_t column = static_cast<int32_t>(cell - static_cast<uint32_t>(row) * static_cast<uint32_t>(columns));
        // Away from the border every neighbour is inside the grid; away from the destination
        // none of them is the destination. Most expansions are both, and skip those tests.
        const bool plain = row > 0 && row + 1 < rows && column > 0 && column + 1 < columns &&
                           (row - destRow > 1 || destRow - row > 1 || column - destColumn > 1 ||
                            destColumn - column > 1);
        // One neighbour, the move fixed at compile time; true when it is the destination.
        const auto visit = [&]<int32_t K, bool PLAIN>() -> bool {
            constexpr int32_t DR = MOVES[K][0];
            constexpr int32_t DC = MOVES[K][1];
            const int32_t nr = row + DR;
            const int32_t nc = column + DC;
            if (!PLAIN && (nr < 0 || nr >= rows || nc < 0 || nc >= columns)) return false;
            const uint32_t next = cell + static_cast<uint32_t>(DR * columns + DC);
            constexpr uint8_t REACHED_BY = static_cast<uint8_t>((K + 1) << MOVE_SHIFT);
            uint8_t status = state[next];
            if (!PLAIN && next == destination) {
                state[next] = static_cast<uint8_t>(REACHED_BY | (status == UNTOUCHED ? TOUCHED : (status & STATUS_MASK)));
                return true;
            }
            if (status == UNTOUCHED) {
                if (blocked(nr, nc)) {
                    state[next] = BLOCKED;
                    return false;
                }
            } else {
                status &= STATUS_MASK;
                if (status != OPEN) return false;  // closed or an obstacle
            }
            const float g = currentG + (K < 4 ? ORTHOGONAL_COST : DIAGONAL_COST);
            Costs& node = costs[next];
            float h;
            if (status == UNTOUCHED) {
                const float dr = static_cast<float>(nr - destRow);
                const float dc = static_cast<float>(nc - destColumn);
                h = CROSS ? std::sqrt(dr * dr + dc * dc) : std::fabs(dr) + std::fabs(dc);
            } else {
                h = node.H;
            }
            const float f = g + h;
            if (status == UNTOUCHED || f < node.G + node.H) {
                node.G = g;
                node.H = h;
                state[next] = static_cast<uint8_t>(REACHED_BY | OPEN);
                if (status == OPEN) SiftUp(_heapAt[next], Key(f, g), next);
                else Push(Key(f, g), next);
            }
            return false;
        };
        if (plain) {
            [&]<int32_t... K>(std::integer_sequence<int32_t, K...>) {
                (visit.template operator()<K, true>(), ...);
            }(std::make_integer_sequence<int32_t, MOVE_COUNT>{});
        } else {
            const bool reached = [&]<int32_t... K>(std::integer_sequence<int32_t, K...>) {
                return (visit.template operator()<K, false>() || ...);
            }(std::make_integer_sequence<int32_t, MOVE_COUNT>{});
            if (reached) return true;
        }
    }
    return false;
}

}  // namespace chimney::gridsearch
