#include "toolbox/MazeDataGenerator.h"

#include <cstddef>
#include <cstdint>
#include <limits>
#include <string>

#include "engine/Log.h"
#include "engine/Random.h"

namespace chimney {

void MazeDataGenerator::ExtractPoint(int32_t row, int32_t column, EPoint point, int32_t& i, int32_t& j) {
    switch (point) {
        case EPoint::TopLeft: i = 0; j = 0; return;
        case EPoint::TopCenter: i = 0; j = column / 2; return;
        case EPoint::TopRight: i = 0; j = column - 1; return;
        case EPoint::MiddleLeft: i = row / 2; j = 0; return;
        case EPoint::MiddleCenter: i = row / 2; j = column / 2; return;
        case EPoint::MiddleRight: i = row / 2; j = column - 1; return;
        case EPoint::BottomLeft: i = row - 1; j = 0; return;
        case EPoint::BottomCenter: i = row - 1; j = column / 2; return;
        case EPoint::BottomRight: i = row - 1; j = column - 1; return;
    }
    i = 0;
    j = 0;
}

void MazeDataGenerator::Clear() {
    _row = 0;
    _column = 0;
    _cells.Resize(0, 0);
    _sourceCell = nullptr;
    _destCells.clear();
    _sets.Reset(0);
}

bool MazeDataGenerator::Generate(int32_t row, int32_t column, int32_t sourceRow, int32_t sourceColumn, int32_t destRow,
                                 int32_t destColumn) {
    const int32_t rows[1] = {destRow};
    const int32_t columns[1] = {destColumn};
    return Generate(row, column, sourceRow, sourceColumn, rows, columns);
}

bool MazeDataGenerator::Generate(int32_t row, int32_t column, EPoint source, std::span<const EPoint> dests) {
    int32_t sourceRow = 0;
    int32_t sourceColumn = 0;
    ExtractPoint(row, column, source, sourceRow, sourceColumn);
    std::vector<int32_t> destRows(dests.size());
    std::vector<int32_t> destColumns(dests.size());
    for (size_t k = 0; k < dests.size(); ++k) ExtractPoint(row, column, dests[k], destRows[k], destColumns[k]);
    return Generate(row, column, sourceRow, sourceColumn, destRows, destColumns);
}

bool MazeDataGenerator::Generate(int32_t row, int32_t column, int32_t sourceRow, int32_t sourceColumn,
                                 std::span<const int32_t> destRows, std::span<const int32_t> destColumns) {
    Clear();
    if (row <= 0 || column <= 0 ||
        static_cast<int64_t>(row) * column > std::numeric_limits<int32_t>::max()) {
        hearth::Log::Error("Maze size is invalid: " + std::to_string(row) + " x " + std::to_string(column));
        return false;
    }
    if (destRows.size() != destColumns.size()) {
        hearth::Log::Error("Maze destinations: " + std::to_string(destRows.size()) + " rows but " +
                           std::to_string(destColumns.size()) + " columns");
        return false;
    }
    auto inside = [&](int32_t r, int32_t c) { return r >= 0 && r < row && c >= 0 && c < column; };
    if (!inside(sourceRow, sourceColumn)) {
        hearth::Log::Error("Maze source is outside the maze");
        return false;
    }
    for (size_t k = 0; k < destRows.size(); ++k) {
        if (!inside(destRows[k], destColumns[k])) {
            hearth::Log::Error("Maze destination " + std::to_string(k) + " is outside the maze");
            return false;
        }
    }

    _row = row;
    _column = column;
    _cells.Resize(row, column);
    _sets.Reset(row * column);
    for (int32_t i = 0; i < row; ++i) {
        for (int32_t j = 0; j < column; ++j) _cells(i, j) = Data(i, j, column * i + j);
    }
    _sourceCell = &_cells(sourceRow, sourceColumn);
    _destCells.resize(destRows.size());
    for (size_t k = 0; k < destRows.size(); ++k) _destCells[k] = &_cells(destRows[k], destColumns[k]);
    RandomMaze();
    return true;
}

bool MazeDataGenerator::IsActiveWall(const Data& cell, int32_t wallIndex) const {
    switch (wallIndex) {
        case WALL_TOP_INDEX: return cell.WallTop;
        case WALL_RIGHT_INDEX: return cell.WallRight;
        case WALL_BOTTOM_INDEX: return cell.WallBottom;
        case WALL_LEFT_INDEX: return cell.WallLeft;
        default: return false;
    }
}

MazeDataGenerator::Data* MazeDataGenerator::GetNeighbourCell(const Data& cell, int32_t wallIndex) {
    switch (wallIndex) {
        case WALL_TOP_INDEX: return cell.Row > 0 ? &_cells(cell.Row - 1, cell.Column) : nullptr;
        case WALL_RIGHT_INDEX: return cell.Column < _column - 1 ? &_cells(cell.Row, cell.Column + 1) : nullptr;
        case WALL_BOTTOM_INDEX: return cell.Row < _row - 1 ? &_cells(cell.Row + 1, cell.Column) : nullptr;
        case WALL_LEFT_INDEX: return cell.Column > 0 ? &_cells(cell.Row, cell.Column - 1) : nullptr;
        default: return nullptr;
    }
}

namespace {

// The draws of one generation: a xorshift128 generator seeded from two numbers of the
// engine's shared generator, so a seed of the shared generator still fixes the maze while the
// draws (the hot part of generation) stay inline. An integer in [0, bound) comes by multiply
// and shift.
class Draws {
public:
    Draws() {
        uint64_t seed = (static_cast<uint64_t>(hearth::Random::NextUInt()) << 32) | hearth::Random::NextUInt();
        for (uint32_t& word : _state) word = static_cast<uint32_t>(SplitMix(seed) >> 16);
        if ((_state[0] | _state[1] | _state[2] | _state[3]) == 0) _state[0] = 1;
    }
    int32_t Below(int32_t bound) {
        return static_cast<int32_t>((static_cast<uint64_t>(Next()) * static_cast<uint32_t>(bound)) >> 32);
    }

private:
    static uint64_t SplitMix(uint64_t& x) {
        uint64_t z = (x += 0x9E3779B97F4A7C15ull);
        z = (z ^ (z >> 30)) * 0xBF58476D1CE4E5B9ull;
        z = (z ^ (z >> 27)) * 0x94D049BB133111EBull;
        return z ^ (z >> 31);
    }
    uint32_t Next() {
        const uint32_t t = _state[0] ^ (_state[0] << 11);
        _state[0] = _state[1];
        _state[1] = _state[2];
        _state[2] = _state[3];
        _state[3] = _state[3] ^ (_state[3] >> 19) ^ t ^ (t >> 8);
        return _state[3];
    }
    uint32_t _state[4];
};

}  // namespace

void MazeDataGenerator::RandomMaze() {
    // Each draw lands on a random cell, so the draws work on a compact table of the walls that
    // may still come down (one byte per cell, bit = wall index: standing and not on the outer
    // edge) and the cells take their walls from it in one pass at the end. The answer of
    // IsAllPathAvailable changes only when a wall comes down, so it is asked again only then.
    const int32_t rows = _row;
    const int32_t columns = _column;
    std::vector<uint8_t>& candidate = _candidates;
    candidate.resize(_cells.Size());
    for (int32_t r = 0; r < rows; ++r) {
        for (int32_t c = 0; c < columns; ++c) {
            uint8_t walls = 0x0F;
            if (r == 0) walls &= ~(1u << WALL_TOP_INDEX);
            if (c == columns - 1) walls &= ~(1u << WALL_RIGHT_INDEX);
            if (r == rows - 1) walls &= ~(1u << WALL_BOTTOM_INDEX);
            if (c == 0) walls &= ~(1u << WALL_LEFT_INDEX);
            candidate[static_cast<size_t>(r) * static_cast<size_t>(columns) + static_cast<size_t>(c)] = walls;
        }
    }
    const std::ptrdiff_t step[4] = {-columns, 1, columns, -1};  // to the neighbour behind each wall
    Draws draws;
    bool connected = IsAllPathAvailable();
    // Each draw is made one ahead and its cell's entries fetched early, so their cache misses
    // overlap the work on the draw before.
    auto drawOne = [&](std::ptrdiff_t& index, int32_t& wall) {
        const int32_t r = draws.Below(rows);
        const int32_t c = draws.Below(columns);
        wall = draws.Below(4);
        index = static_cast<std::ptrdiff_t>(r) * columns + c;
        __builtin_prefetch(&candidate[static_cast<size_t>(index)]);
        _sets.Prefetch(static_cast<int32_t>(index));
    };
    std::ptrdiff_t nextIndex = 0;
    int32_t nextWall = 0;
    drawOne(nextIndex, nextWall);
    while (!connected) {
        const std::ptrdiff_t index = nextIndex;
        const int32_t wall = nextWall;
        drawOne(nextIndex, nextWall);
        if (!(candidate[static_cast<size_t>(index)] & (1u << wall))) continue;  // down, or the outer edge
        const std::ptrdiff_t next = index + step[wall];
        const int32_t cellRoot = _sets.FindSet(static_cast<int32_t>(index));
        const int32_t neighbourRoot = _sets.FindSet(static_cast<int32_t>(next));
        if (cellRoot == neighbourRoot) continue;
        candidate[static_cast<size_t>(index)] &= static_cast<uint8_t>(~(1u << wall));
        candidate[static_cast<size_t>(next)] &= static_cast<uint8_t>(~(1u << ((wall + 2) % 4)));
        _sets.LinkRoots(neighbourRoot, cellRoot);  // Union(neighbour, cell) with its finds done
        connected = IsAllPathAvailable();
    }
    for (int32_t r = 0; r < rows; ++r) {
        for (int32_t c = 0; c < columns; ++c) {
            const size_t index = static_cast<size_t>(r) * static_cast<size_t>(columns) + static_cast<size_t>(c);
            const uint8_t walls = candidate[index];
            Data& cell = _cells.At(index);
            cell.WallTop = r == 0 || (walls & (1u << WALL_TOP_INDEX));
            cell.WallRight = c == columns - 1 || (walls & (1u << WALL_RIGHT_INDEX));
            cell.WallBottom = r == rows - 1 || (walls & (1u << WALL_BOTTOM_INDEX));
            cell.WallLeft = c == 0 || (walls & (1u << WALL_LEFT_INDEX));
        }
    }
}

std::optional<std::vector<const MazeDataGenerator::Data*>> MazeDataGenerator::Pathfinding(EPoint source, EPoint dest) {
    int32_t sr = 0, sc = 0, dr = 0, dc = 0;
    ExtractPoint(_row, _column, source, sr, sc);
    ExtractPoint(_row, _column, dest, dr, dc);
    return Pathfinding(sr, sc, dr, dc);
}

std::optional<std::vector<const MazeDataGenerator::Data*>> MazeDataGenerator::Pathfinding(int32_t sourceRow,
                                                                                           int32_t sourceColumn,
                                                                                           int32_t destRow,
                                                                                           int32_t destColumn) {
    if (!_cells.Contains(sourceRow, sourceColumn) || !_cells.Contains(destRow, destColumn)) {
        hearth::Log::Error("Maze route: a cell is outside the maze");
        return std::nullopt;
    }
    const Data& source = _cells(sourceRow, sourceColumn);
    const Data& dest = _cells(destRow, destColumn);
    const int32_t root = _sets.FindSet(source.Index);
    if (root != _sets.FindSet(dest.Index)) return std::nullopt;

    std::vector<int32_t> from(_cells.Size(), -1);
    std::vector<const Data*> stack{&source};
    from[static_cast<size_t>(source.Index)] = source.Index;
    bool reached = source.Index == dest.Index;
    while (!reached && !stack.empty()) {
        const Data* cell = stack.back();
        stack.pop_back();
        for (int32_t wall = WALL_TOP_INDEX; wall <= WALL_LEFT_INDEX; ++wall) {
            const Data* neighbour = GetNeighbourCell(*cell, wall);
            if (neighbour == nullptr || IsActiveWall(*cell, wall)) continue;
            if (from[static_cast<size_t>(neighbour->Index)] >= 0) continue;
            if (_sets.FindSet(neighbour->Index) != root) continue;
            from[static_cast<size_t>(neighbour->Index)] = cell->Index;
            if (neighbour->Index == dest.Index) reached = true;
            stack.push_back(neighbour);
        }
    }
    if (!reached) return std::nullopt;
    std::vector<const Data*> route;
    for (int32_t index = dest.Index;; index = from[static_cast<size_t>(index)]) {
        route.push_back(&_cells.At(static_cast<size_t>(index)));
        if (index == source.Index) break;
    }
    return route;
}

}  // namespace chimney
