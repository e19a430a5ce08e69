/*
 * Searches a tile grid for the path with the fewest turns by running the same search once per
 * start heading and keeping the best run. Search stores the grid and end points in members that
 * the helpers read, then calls SearchCore four times; each run ends in WriteTiles, which
 * overwrites the caller's tiles. That is why, outside FastMode, a run's tile state is copied aside
 * before the next run starts, and the winner's is copied back at the end.
 */
#include "toolbox/PathfindingTileConnect.h"

#include <algorithm>
#include <cstdlib>
#include <limits>

#include "toolbox/GridSearch.h"

namespace chimney {
namespace {

using gridsearch::UNREACHED;
using EDirection = PathfindingTileConnect::EDirection;

// Neighbours in the searches' fixed order (up, down, right, left) with the heading each step
// takes.
struct Step {
    int32_t dr;
    int32_t dc;
    EDirection heading;
};
constexpr Step STEPS[4] = {{-1, 0, EDirection::BottomToTop},
                           {1, 0, EDirection::TopToBottom},
                           {0, 1, EDirection::LeftToRight},
                           {0, -1, EDirection::RightToLeft}};
constexpr EDirection START_HEADINGS[4] = {EDirection::LeftToRight, EDirection::RightToLeft, EDirection::TopToBottom,
                                          EDirection::BottomToTop};

// Maps headings 1 to 4 to slots 0 to 3; None would give -1 and must not be passed. A state index
// is cell * 4 + slot: cell 7 entered TopToBottom (3) is 7 * 4 + 2 = 30, and back again 30 / 4 = 7
// and 30 % 4 + 1 = 3.
int32_t HeadingSlot(EDirection heading) { return static_cast<int32_t>(heading) - 1; }

}  // namespace

// Rows are compared before columns, so between cells that differ in both the vertical heading
// wins: (0,0) to (2,5) gives TopToBottom.
PathfindingTileConnect::EDirection PathfindingTileConnect::CalculateDirection(int32_t srcRow, int32_t srcColumn,
                                                                              int32_t destRow, int32_t destColumn) {
    if (srcRow < destRow) return EDirection::TopToBottom;
    if (destRow < srcRow) return EDirection::BottomToTop;
    if (srcColumn < destColumn) return EDirection::LeftToRight;
    if (destColumn < srcColumn) return EDirection::RightToLeft;
    return EDirection::None;
}

void PathfindingTileConnect::RebuildPath(std::vector<ITile*>& path) {
    // Writing the bound as i + 1 < size keeps an empty path from wrapping the unsigned size below
    // zero. The last element, the source in a path from Search, keeps its own Parent and
    // Direction.
    for (size_t i = 0; i + 1 < path.size(); ++i) {
        ITile* tile = path[i];
        ITile* next = path[i + 1];
        if (tile == nullptr || next == nullptr) continue;
        tile->Parent = next;
        tile->Direction = CalculateDirection(next->Row, next->Column, tile->Row, tile->Column);
    }
}

bool PathfindingTileConnect::IsValid(int32_t row, int32_t column) const {
    return gridsearch::Inside(_maxRow, _maxColumn, row, column);
}

bool PathfindingTileConnect::IsDestination(int32_t row, int32_t column) const {
    return row == _destRow && column == _destColumn;
}

// Does no bounds check, so callers test IsValid first. The null test precedes the end-point
// exemption, which therefore cannot open a cell that has no tile.
bool PathfindingTileConnect::IsObstacle(int32_t row, int32_t column) const {
    const ITile* tile = (*_matrix)(row, column);
    if (tile == nullptr) return true;
    if (ConsiderSourceDestTileIsNotObstacle &&
        ((row == _srcRow && column == _srcColumn) || IsDestination(row, column))) {
        return false;
    }
    return tile->IsObstacle;
}

// Manhattan distance, for example 5 from (1,1) to (3,4). A step costs 1 and moves along one axis,
// so this never exceeds the steps still needed, which the ordering by F relies on.
float PathfindingTileConnect::CalculateHValue(int32_t row, int32_t column) const {
    return static_cast<float>(std::abs(row - _destRow) + std::abs(column - _destColumn));
}

void PathfindingTileConnect::InitMatrix(Grid<TempTile>& matrix) {
    if (matrix.Rows() != _maxRow || matrix.Columns() != _maxColumn) {
        matrix.Resize(_maxRow, _maxColumn);
        return;
    }
    // A grid of unchanged size is wiped in place. CopyMatrix skips null cells, so without this
    // their entries would keep values from an earlier search.
    for (size_t i = 0; i < matrix.Size(); ++i) matrix.At(i) = TempTile{};
}

namespace {
// Copies what a search computes and leaves Row, Column and IsObstacle alone. Parent points at a
// caller's tile even inside a spare grid, so the links remain right when the state is copied back.
void CopyState(const PathfindingTileConnect::ITile& from, PathfindingTileConnect::ITile& to) {
    to.Parent = from.Parent;
    to.Direction = from.Direction;
    to.F = from.F;
    to.G = from.G;
    to.H = from.H;
    to.Turn = from.Turn;
}
}  // namespace

// Saves the caller's tiles into a spare grid. Both grids must have the same size, since one flat
// index serves both; InitMatrix sees to that.
void PathfindingTileConnect::CopyMatrix(const Grid<ITile*>& src, Grid<TempTile>& dest) {
    for (size_t i = 0; i < src.Size(); ++i) {
        if (const ITile* tile = src.At(i)) CopyState(*tile, dest.At(i));
    }
}

void PathfindingTileConnect::CopyMatrix(const Grid<TempTile>& src, const Grid<ITile*>& dest) {
    for (size_t i = 0; i < dest.Size(); ++i) {
        if (ITile* tile = dest.At(i)) CopyState(src.At(i), *tile);
    }
}

bool PathfindingTileConnect::Search(const Grid<ITile*>& matrix, const ITile& src, const ITile& dest,
                                    std::vector<ITile*>& result, int32_t& turnCount) {
    // Trusts the Row and Column stored in both tiles, so they must already match their grid
    // positions: WriteTiles fills them in only at the end of a run.
    return Search(matrix, src.Row, src.Column, dest.Row, dest.Column, result, turnCount);
}

bool PathfindingTileConnect::Search(const Grid<ITile*>& matrix, int32_t srcRow, int32_t srcColumn, int32_t destRow,
                                    int32_t destColumn, std::vector<ITile*>& result, int32_t& turnCount) {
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
    if (!searchable) return false;
    // State indices are held in int32_t with four states per cell. The limit of 536870911 cells
    // gives a highest index of 2147483643, which still fits.
    if (matrix.Size() > static_cast<size_t>(std::numeric_limits<int32_t>::max() / 4)) {
        hearth::Log::Error("Grid is too large");
        return false;
    }

    // A run that fails leaves its slot untouched, so clearing first drops tile pointers left from
    // an earlier search.
    for (auto& slot : _results) slot.clear();
    if (!FastMode) {
        for (auto& clone : _matrixClones) InitMatrix(clone);
    }
    bool found[4] = {};
    float fs[4] = {};
    int32_t turns[4] = {};
    for (int k = 0; k < 4; ++k) {
        found[k] = SearchCore(START_HEADINGS[k], _results[k], fs[k], turns[k]);
        // Must follow its run directly, because the next run rewrites the same tiles.
        if (!FastMode) CopyMatrix(matrix, _matrixClones[k]);
    }
    int chosen = -1;
    for (int k = 0; k < 4; ++k) {
        if (!found[k]) continue;
        // On an open grid from (0,0) to (2,3) the runs report turns 1, 2, 1, 2 and 5 steps each.
        // Run 0 is taken first, and run 2 ties on both values without replacing it.
        if (chosen < 0 || turns[k] < turns[chosen] || (turns[k] == turns[chosen] && fs[k] < fs[chosen])) chosen = k;
    }
    // The caller's tiles have been rewritten by the runs even though result and turnCount have
    // not.
    if (chosen < 0) return false;

    result.clear();
    turnCount = turns[chosen];
    result.insert(result.end(), _results[chosen].begin(), _results[chosen].end());
    if (!FastMode) CopyMatrix(_matrixClones[chosen], matrix);
    return true;
}

// Runs one search for a given start heading, using two heaps as a queue ordered by turns. It
// leaves result, f and turnCount alone on failure, but updates the tiles either way.
bool PathfindingTileConnect::SearchCore(EDirection startDirection, std::vector<ITile*>& result, float& f,
                                        int32_t& turnCount) {
    const Grid<ITile*>& matrix = *_matrix;
    const size_t stateCount = matrix.Size() * 4;
    _closedList.assign(stateCount, 0);
    _states.assign(stateCount, State{UNREACHED, 0, -1});
    const int32_t sourceState =
        static_cast<int32_t>(matrix.IndexOf(_srcRow, _srcColumn) * 4) + HeadingSlot(startDirection);
    // The start state counts as entered with the start heading, so a first step in that direction
    // is free and any other first step costs a turn.
    _states[static_cast<size_t>(sourceState)] = State{0, 0, -1};
    _openList.Clear();
    _openListNextTurn.Clear();
    _openList.Push(gridsearch::OrderedBits(0), static_cast<uint32_t>(sourceState));
    int32_t openTurn = 0;  // the turns of every entry in _openList

    int32_t destState = -1;
    while (true) {
        if (_openList.Empty()) {
            if (_openListNextTurn.Empty()) break;
            // The current heap is empty here, so the swap also leaves an empty heap ready to
            // collect entries with one more turn.
            std::swap(_openList, _openListNextTurn);
            ++openTurn;
        }
        const int32_t popped = static_cast<int32_t>(_openList.Pop());
        const size_t stateIndex = static_cast<size_t>(popped);
        // An improved state is pushed again instead of being moved within its heap, so older
        // entries for it surface later and are dropped here.
        if (_closedList[stateIndex]) continue;  // superseded by a better entry
        _closedList[stateIndex] = 1;
        const State state = _states[stateIndex];
        const int32_t cell = popped / 4;
        const EDirection heading = static_cast<EDirection>(popped % 4 + 1);
        const int32_t row = cell / _maxColumn;
        const int32_t column = cell % _maxColumn;
        if (IsDestination(row, column)) {
            destState = popped;
            break;
        }
        for (const Step& step : STEPS) {
            const int32_t nr = row + step.dr;
            const int32_t nc = column + step.dc;
            // The order matters: IsObstacle reads the grid without checking bounds.
            if (!IsValid(nr, nc) || IsObstacle(nr, nc)) continue;
            const size_t next = matrix.IndexOf(nr, nc) * 4 + static_cast<size_t>(HeadingSlot(step.heading));
            if (_closedList[next]) continue;
            const float g = state.g + 1;
            const int32_t turn = state.turn + (step.heading != heading ? 1 : 0);
            State& known = _states[next];
            // The UNREACHED test has to be there because a fresh state holds turn 0. Compared on
            // turns alone, a first arrival with 1 turn would look worse than that and never be
            // recorded.
            if (known.g == UNREACHED || turn < known.turn || (turn == known.turn && g < known.g)) {
                known = State{g, turn, popped};
                // A live entry popped from the current heap has exactly openTurn turns, so the new
                // one has openTurn or openTurn + 1 and belongs in one of the two heaps.
                const uint64_t key = gridsearch::OrderedBits(g + CalculateHValue(nr, nc));
                (turn == openTurn ? _openList : _openListNextTurn).Push(key, static_cast<uint32_t>(next));
            }
        }
    }

    WriteTiles(startDirection, destState);
    if (destState < 0) return false;
    const State& last = _states[static_cast<size_t>(destState)];
    // The distance term is 0 at the destination, so g alone is F, the number of steps.
    f = last.g;
    turnCount = last.turn;
    result.clear();
    // Follows state indices rather than cells, because one cell can have up to four states with
    // different parents. The start state's parent of -1 ends the walk.
    for (int32_t s = destState; s >= 0; s = _states[static_cast<size_t>(s)].parent) {
        result.push_back(matrix.At(static_cast<size_t>(s / 4)));
    }
    return true;
}

// Turns per-state results into per-tile ones in three passes: best state for each tile, then the
// source, then the path. Later passes overwrite earlier ones, so their order matters. A negative
// destState skips the path pass.
void PathfindingTileConnect::WriteTiles(EDirection startDirection, int32_t destState) {
    const Grid<ITile*>& matrix = *_matrix;
    auto write = [&](ITile& tile, size_t cell, size_t stateIndex) {
        const State& state = _states[stateIndex];
        const int32_t row = static_cast<int32_t>(cell) / _maxColumn;
        const int32_t column = static_cast<int32_t>(cell) % _maxColumn;
        tile.Parent = state.parent < 0 ? nullptr : matrix.At(static_cast<size_t>(state.parent / 4));
        tile.Direction = static_cast<EDirection>(stateIndex % 4 + 1);
        tile.G = state.g;
        tile.H = CalculateHValue(row, column);
        tile.F = tile.G + tile.H;
        tile.Turn = state.turn;
    };
    for (size_t cell = 0; cell < matrix.Size(); ++cell) {
        ITile* tile = matrix.At(cell);
        if (tile == nullptr) continue;
        tile->Row = static_cast<int32_t>(cell) / _maxColumn;
        tile->Column = static_cast<int32_t>(cell) % _maxColumn;
        // Resetting first keeps values of the previous run out of tiles that this run did not
        // reach.
        tile->Parent = nullptr;
        tile->Direction = EDirection::None;
        tile->F = tile->G = tile->H = UNREACHED;
        tile->Turn = 0;
        size_t best = 0;
        bool reached = false;
        for (size_t slot = 0; slot < 4; ++slot) {
            const State& s = _states[cell * 4 + slot];
            if (s.g == UNREACHED) continue;
            const State& b = _states[cell * 4 + best];
            // The reached flag is needed because best starts at slot 0, which may be unreached and
            // hold turn 0. If slot 2 alone was reached, with 1 turn, it would otherwise lose to
            // that empty slot.
            if (!reached || s.turn < b.turn || (s.turn == b.turn && s.g < b.g)) best = slot;
            reached = true;
        }
        if (reached) write(*tile, cell, cell * 4 + best);
    }
    // The source keeps the run's start heading.
    ITile* source = matrix(_srcRow, _srcColumn);
    // Replaces what the first pass wrote, where H and F held the distance to the destination.
    source->Direction = startDirection;
    source->F = source->G = source->H = 0;
    source->Turn = 0;
    source->Parent = nullptr;
    for (int32_t s = destState; s >= 0; s = _states[static_cast<size_t>(s)].parent) {
        const size_t cell = static_cast<size_t>(s / 4);
        // The path may cross a tile in a state other than its best, for instance with an extra
        // turn that saves one later, so its own states are written over the first pass. The start
        // state has no parent and is skipped, which preserves the source values set above.
        if (s == destState || _states[static_cast<size_t>(s)].parent >= 0) write(*matrix.At(cell), cell, static_cast<size_t>(s));
    }
}

}  // namespace chimney
