#include "toolbox/MazeDataGenerator.h"

#include <array>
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
    if (row <= 0 || column <= 0 ||
        static_cast<int64_t>(row) * column > std::numeric_limits<int32_t>::max()) {
        hearth::Log::Error("Maze size is invalid: " + std::to_string(row) + " x " + std::to_string(column));
        Clear();
        return false;
    }
    if (destRows.size() != destColumns.size()) {
        hearth::Log::Error("Maze destinations: " + std::to_string(destRows.size()) + " rows but " +
                           std::to_string(destColumns.size()) + " columns");
        Clear();
        return false;
    }
    auto inside = [&](int32_t r, int32_t c) { return r >= 0 && r < row && c >= 0 && c < column; };
    if (!inside(sourceRow, sourceColumn)) {
        hearth::Log::Error("Maze source is outside the maze");
        Clear();
        return false;
    }
    for (size_t k = 0; k < destRows.size(); ++k) {
        if (!inside(destRows[k], destColumns[k])) {
            hearth::Log::Error("Maze destination " + std::to_string(k) + " is outside the maze");
            Clear();
            return false;
        }
    }

    // Every cell gets its data in RandomMaze's last pass; the end points need theirs before.
    _row = row;
    _column = column;
    _cells.Reshape(row, column);
    _sets.Reset(row * column);
    auto endPoint = [&](int32_t r, int32_t c) {
        Data& cell = _cells(r, c);
        cell = Data(r, c, column * r + c);
        return &cell;
    };
    _sourceCell = endPoint(sourceRow, sourceColumn);
    _destCells.resize(destRows.size());
    for (size_t k = 0; k < destRows.size(); ++k) _destCells[k] = endPoint(destRows[k], destColumns[k]);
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

bool MazeDataGenerator::IsAllPathAvailable(int32_t sourceRoot, int32_t& pendingRoot) {
    while (_joinedDests < _destCells.size()) {
        pendingRoot = _sets.FindSet(_destCells[_joinedDests]->Index);
        if (pendingRoot != sourceRoot) return false;
        ++_joinedDests;
    }
    return true;
}

namespace {

constexpr int32_t DRAW_BATCH = 256;  // draws made and filtered before any goes to the disjoint set
constexpr int32_t PREFETCH_AHEAD = 16;  // how many draws ahead of its use a draw's entries are fetched

// The standing walls of a cell for each set of knocked-down walls (bit = wall index), in the
// order of Data's flags.
struct StandingWalls {
    bool Top, Bottom, Left, Right;
};
constexpr auto STANDING_WALLS = [] {
    std::array<StandingWalls, 16> table{};
    for (uint32_t down = 0; down < 16; ++down) {
        table[down] = {!(down & (1u << MazeDataGenerator::WALL_TOP_INDEX)),
                       !(down & (1u << MazeDataGenerator::WALL_BOTTOM_INDEX)),
                       !(down & (1u << MazeDataGenerator::WALL_LEFT_INDEX)),
                       !(down & (1u << MazeDataGenerator::WALL_RIGHT_INDEX))};
    }
    return table;
}();

}  // namespace

void MazeDataGenerator::RandomMaze() {
    // The walls live in a compact table while the draws run, one byte per cell (bit = wall
    // index): the low four bits are the walls no draw has tried yet (the outer edge counts as
    // tried), the high four the walls knocked down; the cells take their walls from it in one
    // pass at the end.
    //
    // Only the first draw of a wall can knock it down: it comes down then, or its two cells
    // already share a set and always will. So a draw of a wall tried before is skipped on the
    // table alone. The draws come in batches: a batch is drawn and its draws of tried walls
    // dropped without a branch (the table reads of a batch overlap), then the rest go through
    // the disjoint set, each draw's entries fetched a few draws ahead. A table bit read in the
    // first pass may be stale when the same wall is drawn twice in one batch; the finds then
    // see one set and knock nothing down, as for any tried wall. The same draws in the same
    // order knock down the same walls as one draw at a time would, and the draws left in the
    // batch once the source reaches every destination are dropped.
    //
    // A link changes roots only of the two sets it joins, so the source's root, and that of the
    // first destination not joined yet, are carried through each link; the destinations are
    // looked up again only when the two meet.
    const int32_t rows = _row;
    const int32_t columns = _column;
    _walls.resize(_cells.Size());
    uint8_t* const walls = _walls.data();  // a copy of the pointer: the byte writes cannot change it
    for (int32_t r = 0; r < rows; ++r) {
        uint8_t untried = 0x0F;
        if (r == 0) untried &= ~(1u << WALL_TOP_INDEX);
        if (r == rows - 1) untried &= ~(1u << WALL_BOTTOM_INDEX);
        uint8_t* const line = walls + static_cast<size_t>(r) * static_cast<size_t>(columns);
        for (int32_t c = 0; c < columns; ++c) line[c] = untried;
        line[0] &= ~(1u << WALL_LEFT_INDEX);
        line[columns - 1] &= ~(1u << WALL_RIGHT_INDEX);
    }
    _joinedDests = 0;
    const int32_t sourceIndex = _sourceCell->Index;
    int32_t sourceRoot = _sets.FindSet(sourceIndex);
    int32_t pendingRoot = sourceRoot;
    bool connected = IsAllPathAvailable(sourceRoot, pendingRoot);
    // The neighbour behind each wall, in unsigned arithmetic: for a wall on the outer edge it is
    // no cell, and such a draw is dropped before the value is used.
    const uint32_t step[4] = {0u - static_cast<uint32_t>(columns), 1u, static_cast<uint32_t>(columns), 0u - 1u};
    int32_t cell[DRAW_BATCH + PREFETCH_AHEAD];
    int32_t neighbour[DRAW_BATCH + PREFETCH_AHEAD];
    uint8_t wall[DRAW_BATCH + PREFETCH_AHEAD];
    const DisjointSet::Unchecked sets = _sets.InRange();  // every index below is a cell
    Draws draws;
    while (!connected) {
        int32_t count = 0;
        for (int32_t k = 0; k < DRAW_BATCH; ++k) {
            const int32_t r = draws.Below(rows);
            const int32_t c = draws.Below(columns);
            const int32_t w = draws.Below(4);
            const int32_t index = r * columns + c;  // row × column fits 32 bits (Generate)
            cell[count] = index;
            neighbour[count] = static_cast<int32_t>(static_cast<uint32_t>(index) + step[w]);
            wall[count] = static_cast<uint8_t>(w);
            count += (walls[static_cast<size_t>(index)] >> w) & 1;
        }
        for (int32_t k = count; k < count + PREFETCH_AHEAD; ++k) cell[k] = neighbour[k] = sourceIndex;
        for (int32_t k = 0; k < count && !connected; ++k) {
            sets.Prefetch(cell[k + PREFETCH_AHEAD]);
            sets.Prefetch(neighbour[k + PREFETCH_AHEAD]);
            sets.PrefetchParent(cell[k + PREFETCH_AHEAD / 2]);
            sets.PrefetchParent(neighbour[k + PREFETCH_AHEAD / 2]);
            const int32_t index = cell[k];
            const int32_t next = neighbour[k];
            const int32_t cellRoot = sets.FindSet(index);
            const int32_t neighbourRoot = sets.FindSet(next);
            // Union(neighbour, cell) with its finds done; nothing when the two share a set.
            const int32_t root = sets.LinkRoots(neighbourRoot, cellRoot);
            const uint32_t joined = 0u - static_cast<uint32_t>(cellRoot != neighbourRoot);
            const uint32_t side = 1u << wall[k];
            const uint32_t back = 1u << ((wall[k] + 2) & 3);
            uint8_t& cellWalls = walls[static_cast<size_t>(index)];
            uint8_t& nextWalls = walls[static_cast<size_t>(next)];
            cellWalls = static_cast<uint8_t>((cellWalls & ~side) | ((side << 4) & joined));
            nextWalls = static_cast<uint8_t>((nextWalls & ~back) | ((back << 4) & joined));
            sourceRoot = ((sourceRoot == cellRoot) | (sourceRoot == neighbourRoot)) ? root : sourceRoot;
            pendingRoot = ((pendingRoot == cellRoot) | (pendingRoot == neighbourRoot)) ? root : pendingRoot;
            if (sourceRoot == pendingRoot) connected = IsAllPathAvailable(sourceRoot, pendingRoot);
        }
    }
    Data* const data = _cells.Data();
    for (int32_t r = 0; r < rows; ++r) {
        for (int32_t c = 0; c < columns; ++c) {
            const int32_t index = r * columns + c;
            const StandingWalls& standing = STANDING_WALLS[walls[index] >> 4u];
            Data& cell = data[index];
            cell.Row = r;
            cell.Column = c;
            cell.Index = index;
            cell.WallTop = standing.Top;
            cell.WallBottom = standing.Bottom;
            cell.WallLeft = standing.Left;
            cell.WallRight = standing.Right;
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
