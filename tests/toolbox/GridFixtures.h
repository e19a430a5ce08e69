#pragma once
// Small grids for the search tests: text pictures ('#' blocked), random grids, and the
// reference searches the results are checked against.
#include <cmath>
#include <cstdint>
#include <deque>
#include <limits>
#include <queue>
#include <random>
#include <string>
#include <tuple>
#include <vector>

#include "toolbox/Grid.h"

namespace toolboxtest {

using chimney::Grid;

// '#' blocked, anything else open; every row the same length.
inline Grid<uint8_t> Picture(const std::vector<std::string>& rows) {
    Grid<uint8_t> blocked(static_cast<int32_t>(rows.size()), static_cast<int32_t>(rows.empty() ? 0 : rows[0].size()));
    for (int32_t r = 0; r < blocked.Rows(); ++r) {
        for (int32_t c = 0; c < blocked.Columns(); ++c) blocked(r, c) = rows[static_cast<size_t>(r)][static_cast<size_t>(c)] == '#';
    }
    return blocked;
}

inline Grid<uint8_t> RandomBlocked(std::mt19937& rng, int32_t rows, int32_t columns, double density) {
    Grid<uint8_t> blocked(rows, columns);
    std::bernoulli_distribution coin(density);
    for (size_t i = 0; i < blocked.Size(); ++i) blocked.At(i) = coin(rng) ? 1 : 0;
    return blocked;
}

inline const std::vector<std::pair<int, int>>& Moves(bool cross) {
    static const std::vector<std::pair<int, int>> orthogonal{{-1, 0}, {1, 0}, {0, 1}, {0, -1}};
    static const std::vector<std::pair<int, int>> all{{-1, 0}, {1, 0}, {0, 1}, {0, -1}, {-1, 1}, {-1, -1}, {1, 1}, {1, -1}};
    return cross ? all : orthogonal;
}

// Cheapest cost from source to destination with the searches' move set and costs
// (1 and 1.414); infinity when unreachable.
inline double ShortestCost(const Grid<uint8_t>& blocked, int sr, int sc, int dr, int dc, bool cross) {
    const double inf = std::numeric_limits<double>::infinity();
    Grid<double> dist(blocked.Rows(), blocked.Columns(), inf);
    using Item = std::tuple<double, int, int>;
    std::priority_queue<Item, std::vector<Item>, std::greater<>> open;
    dist(sr, sc) = 0;
    open.push({0, sr, sc});
    while (!open.empty()) {
        auto [d, r, c] = open.top();
        open.pop();
        if (d > dist(r, c)) continue;
        if (r == dr && c == dc) return d;
        for (auto [mr, mc] : Moves(cross)) {
            const int nr = r + mr, nc = c + mc;
            if (!blocked.Contains(nr, nc) || blocked(nr, nc)) continue;
            const double nd = d + (mr != 0 && mc != 0 ? 1.414 : 1.0);
            if (nd < dist(nr, nc)) {
                dist(nr, nc) = nd;
                open.push({nd, nr, nc});
            }
        }
    }
    return inf;
}

// Fewest turns (and then fewest steps) of any orthogonal path, the first step's heading free;
// -1 turns when unreachable. A breadth-first search over (cell, heading) in order of
// (turns, steps).
inline std::pair<int, int> FewestTurns(const Grid<uint8_t>& blocked, int sr, int sc, int dr, int dc) {
    const int dirs[4][2] = {{0, 1}, {0, -1}, {1, 0}, {-1, 0}};
    const int inf = std::numeric_limits<int>::max();
    std::vector<std::pair<int, int>> best(blocked.Size() * 4, {inf, inf});
    using Item = std::tuple<int, int, int, int, int>;  // turns, steps, row, column, heading
    std::priority_queue<Item, std::vector<Item>, std::greater<>> open;
    for (int h = 0; h < 4; ++h) {
        best[blocked.IndexOf(sr, sc) * 4 + static_cast<size_t>(h)] = {0, 0};
        open.push({0, 0, sr, sc, h});
    }
    while (!open.empty()) {
        auto [t, s, r, c, h] = open.top();
        open.pop();
        if (std::make_pair(t, s) > best[blocked.IndexOf(r, c) * 4 + static_cast<size_t>(h)]) continue;
        if (r == dr && c == dc) return {t, s};
        for (int nh = 0; nh < 4; ++nh) {
            const int nr = r + dirs[nh][0], nc = c + dirs[nh][1];
            if (!blocked.Contains(nr, nc) || blocked(nr, nc)) continue;
            const std::pair<int, int> next{t + (nh != h), s + 1};
            auto& known = best[blocked.IndexOf(nr, nc) * 4 + static_cast<size_t>(nh)];
            if (next < known) {
                known = next;
                open.push({next.first, next.second, nr, nc, nh});
            }
        }
    }
    return {-1, -1};
}

}  // namespace toolboxtest
