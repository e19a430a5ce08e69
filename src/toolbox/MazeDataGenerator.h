#pragma once
// Maze wall data: a rectangle of cells that starts with every wall standing; random walls
// between cells not yet connected are knocked down (regions tracked by a DisjointSet) until
// the source cell is connected to every destination cell. The open walls never form a loop;
// regions no route needs may stay sealed off. Row 0 is the top row, column 0 the left one.
//
// Each draw takes a row, a column and a wall index, in that order, from a generator seeded by
// the engine's shared one, so a seed of the shared generator fixes the maze. Drawing the maze
// is left to its user.
#include <cstdint>
#include <optional>
#include <span>
#include <vector>

#include "toolbox/DisjointSet.h"
#include "toolbox/Grid.h"

namespace chimney {

class MazeDataGenerator {
public:
    static constexpr int32_t WALL_TOP_INDEX = 0;
    static constexpr int32_t WALL_RIGHT_INDEX = 1;
    static constexpr int32_t WALL_BOTTOM_INDEX = 2;
    static constexpr int32_t WALL_LEFT_INDEX = 3;

    // One cell. A wall between two neighbours is stored on both and both flags agree.
    struct Data {
        Data() = default;
        Data(int32_t row, int32_t column, int32_t index) : Row(row), Column(column), Index(index) {}
        int32_t Row = 0;
        int32_t Column = 0;
        int32_t Index = 0;  // Column count × row + column: the cell's element in the disjoint set
        bool WallTop = true;
        bool WallBottom = true;
        bool WallLeft = true;
        bool WallRight = true;
    };

    enum class EPoint : int32_t {
        TopLeft = 0, TopCenter = 1, TopRight = 2,
        MiddleLeft = 3, MiddleCenter = 4, MiddleRight = 5,
        BottomLeft = 6, BottomCenter = 7, BottomRight = 8,
    };

    // Builds a maze of row × column cells; destination k is (destRows[k], destColumns[k]).
    // False (with an error in the log, and no maze) for an empty or oversized grid, end points
    // outside it, or destination lists of different lengths.
    bool Generate(int32_t row, int32_t column, int32_t sourceRow, int32_t sourceColumn,
                  std::span<const int32_t> destRows, std::span<const int32_t> destColumns);
    bool Generate(int32_t row, int32_t column, int32_t sourceRow, int32_t sourceColumn, int32_t destRow,
                  int32_t destColumn);
    bool Generate(int32_t row, int32_t column, EPoint source, std::span<const EPoint> dests);

    // The cell (i = row, j = column) an anchor point names in a grid of row × column cells.
    static void ExtractPoint(int32_t row, int32_t column, EPoint point, int32_t& i, int32_t& j);

    // The route between two cells, destination first and source last; none when they are in
    // different regions or outside the maze. A cell to itself is the one-cell route.
    std::optional<std::vector<const Data*>> Pathfinding(int32_t sourceRow, int32_t sourceColumn, int32_t destRow,
                                                        int32_t destColumn);
    std::optional<std::vector<const Data*>> Pathfinding(EPoint source, EPoint dest);

    int32_t Row() const { return _row; }
    int32_t Column() const { return _column; }
    const Grid<Data>& Cells() const { return _cells; }
    const Data* SourceCell() const { return _sourceCell; }
    const std::vector<const Data*>& DestCells() const { return _destCells; }

private:
    void Clear();
    void RandomMaze();
    // The source, whose root is sourceRoot, shares its set with every destination (true at once
    // without destinations). A destination once joined stays joined, so each is looked up only
    // until it is: _joinedDests counts the destinations known to be joined, and pendingRoot gets
    // the root of the first one that is not.
    bool IsAllPathAvailable(int32_t sourceRoot, int32_t& pendingRoot);
    bool IsActiveWall(const Data& cell, int32_t wallIndex) const;
    Data* GetNeighbourCell(const Data& cell, int32_t wallIndex);

    int32_t _row = 0;
    int32_t _column = 0;
    Grid<Data> _cells;
    const Data* _sourceCell = nullptr;
    std::vector<const Data*> _destCells;
    DisjointSet _sets;
    size_t _joinedDests = 0;
    std::vector<uint8_t> _walls;  // RandomMaze's table of the walls (see there), kept for reuse
};

}  // namespace chimney
