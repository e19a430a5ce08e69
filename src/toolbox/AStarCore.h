#pragma once
// The search both grid A* classes run: open cells expanded in order of F = G + H, the
// destination accepted as soon as it turns up as a neighbour of the expanded cell (its parent
// set, before the closed and obstacle tests), neighbours visited up, down, right, left and
// then, with diagonals, up-right, up-left, down-right, down-left; a cell is (re)opened when it
// was never reached or its F improves.
//
// The bookkeeping is one compact node per cell, stamped with the search that last touched it
// (so nothing is cleared between searches), and an indexed 4-ary heap whose improved entries
// move up in place; among equal F the entry with the larger G comes first. A warm core (same
// cell count as the last search) allocates nothing.
#include <cmath>
#include <cstdint>
#include <cstring>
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
        int32_t heap;    // position in the open heap, or NOT_OPEN, CLOSED, BLOCKED
        uint32_t stamp;  // the search that last touched it
    };
    static constexpr int32_t NOT_OPEN = -1;
    static constexpr int32_t CLOSED = -2;
    static constexpr int32_t BLOCKED = -3;

    // One search; true when the destination was reached. blocked(row, column) answers for
    // cells other than the destination (the end points were checked by the caller).
    template <typename Blocked>
    bool Run(int32_t rows, int32_t columns, int32_t srcRow, int32_t srcColumn, int32_t destRow, int32_t destColumn,
             bool cross, Blocked&& blocked);

    // The node of a cell when the last search touched it, else null.
    const Node* Reached(size_t cell) const {
        if (cell >= _nodes.size()) return nullptr;
        const Node& node = _nodes[cell];
        return node.stamp == _stamp ? &node : nullptr;
    }

private:
    void Prepare(size_t cells);
    Node& Fresh(size_t cell) {
        Node& node = _nodes[cell];
        node = Node{UNREACHED, UNREACHED, UNREACHED, -1, NOT_OPEN, _stamp};
        return node;
    }
    static uint64_t Key(float f, float g) {
        uint32_t fb, gb;
        std::memcpy(&fb, &f, 4);
        std::memcpy(&gb, &g, 4);
        return (static_cast<uint64_t>(fb) << 32) | static_cast<uint32_t>(~gb);
    }
    void Place(size_t at, uint64_t key, uint32_t cell) {
        _keys[at] = key;
        _cells[at] = cell;
        _nodes[cell].heap = static_cast<int32_t>(at);
    }
    void SiftUp(size_t at, uint64_t key, uint32_t cell);
    void Push(uint64_t key, uint32_t cell) {
        _keys.push_back(0);
        _cells.push_back(0);
        SiftUp(_keys.size() - 1, key, cell);
    }
    uint32_t Pop();

    std::vector<Node> _nodes;
    uint32_t _stamp = 0;
    std::vector<uint64_t> _keys;
    std::vector<uint32_t> _cells;
};

inline void AStarCore::Prepare(size_t cells) {
    if (_nodes.size() != cells) {
        _nodes.assign(cells, Node{UNREACHED, UNREACHED, UNREACHED, -1, NOT_OPEN, 0});
        _stamp = 0;
    }
    if (++_stamp == 0) {  // wrapped: forget every stamp
        for (Node& node : _nodes) node.stamp = 0;
        _stamp = 1;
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
    _nodes[top].heap = NOT_OPEN;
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
    const size_t cellCount = static_cast<size_t>(rows) * static_cast<size_t>(columns);
    Prepare(cellCount);
    const auto indexOf = [columns](int32_t r, int32_t c) {
        return static_cast<uint32_t>(static_cast<size_t>(r) * static_cast<size_t>(columns) + static_cast<size_t>(c));
    };
    const uint32_t source = indexOf(srcRow, srcColumn);
    const uint32_t destination = indexOf(destRow, destColumn);
    Node& start = Fresh(source);
    start.F = start.G = start.H = 0;
    Push(Key(0, 0), source);

    const int32_t moveCount = cross ? 8 : 4;
    const double inverseColumns = 1.0 / static_cast<double>(columns);
    static constexpr int32_t MOVES[8][2] = {{-1, 0}, {1, 0}, {0, 1}, {0, -1}, {-1, 1}, {-1, -1}, {1, 1}, {1, -1}};
    while (!_keys.empty()) {
        const uint32_t cell = Pop();
        Node& current = _nodes[cell];
        current.heap = CLOSED;
        // cell / columns through a multiplication (a division per expansion shows in the
        // profile), corrected by one where rounding missed.
        int32_t row = static_cast<int32_t>(static_cast<double>(cell) * inverseColumns);
        if (static_cast<int64_t>(row) * columns > cell) --row;
        else if (static_cast<int64_t>(row + 1) * columns <= cell) ++row;
        const int32_t column = static_cast<int32_t>(cell - static_cast<uint32_t>(row) * static_cast<uint32_t>(columns));
        for (int32_t k = 0; k < moveCount; ++k) {
            const int32_t nr = row + MOVES[k][0];
            const int32_t nc = column + MOVES[k][1];
            if (nr < 0 || nr >= rows || nc < 0 || nc >= columns) continue;
            const uint32_t next = indexOf(nr, nc);
            if (next == destination) {
                Node& dest = _nodes[next].stamp == _stamp ? _nodes[next] : Fresh(next);
                dest.parent = static_cast<int32_t>(cell);
                return true;
            }
            Node* node = &_nodes[next];
            if (node->stamp != _stamp) {
                node = &Fresh(next);
                if (blocked(nr, nc)) node->heap = BLOCKED;
            }
            if (node->heap < NOT_OPEN) continue;  // closed or an obstacle
            const float g = current.G + (k < 4 ? ORTHOGONAL_COST : DIAGONAL_COST);
            float h = node->H;
            if (h == UNREACHED) {
                const float dr = static_cast<float>(nr - destRow);
                const float dc = static_cast<float>(nc - destColumn);
                h = cross ? std::sqrt(dr * dr + dc * dc) : std::fabs(dr) + std::fabs(dc);
            }
            const float f = g + h;
            if (node->F == UNREACHED || f < node->F) {
                node->F = f;
                node->G = g;
                node->H = h;
                node->parent = static_cast<int32_t>(cell);
                if (node->heap >= 0) SiftUp(static_cast<size_t>(node->heap), Key(f, g), next);
                else Push(Key(f, g), next);
            }
        }
    }
    return false;
}

}  // namespace chimney::gridsearch
