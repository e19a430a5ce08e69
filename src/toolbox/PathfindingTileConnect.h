#pragma once
// Tile-connection pathfinding: a path between two cells of a grid, moving between orthogonal
// neighbours, with as few turns (changes of heading) as possible and, among those, as few
// steps as possible. It reports the path and its number of turns, so a caller can decide
// whether two tiles may be connected (a limit on turns of its own; the search has none).
//
// Four runs, one per heading the path may be taken to leave the source in (LeftToRight,
// RightToLeft, TopToBottom, BottomToTop); a run charges one turn for each change of heading,
// counting the first step when it leaves the run's start heading and a reversal as one. The
// best run wins: fewest turns, then the strictly smaller F (its number of steps), then the
// earlier run.
//
// A run searches states (cell, heading of the step that entered it), ordered by turns and
// then by F = steps + Manhattan distance, and accepts the destination when it is taken from
// the open list; so the turns reported are the true fewest. Afterwards every caller tile
// holds the best state the run reached it in (Parent, Direction, F, G, H, Turn), and the tiles
// of the path hold the path's own states, so Parent links walk the path from the destination.
//
// With FastMode off the four runs' tile states are kept in spare grids and the chosen run's
// state is copied back into the caller's tiles; with FastMode on the caller's tiles end with
// the last run's state (call RebuildPath(result) to relink the path). A null cell counts as
// an obstacle.
#include <array>
#include <cstdint>
#include <vector>

#include "toolbox/Grid.h"
#include "toolbox/GridSearch.h"

namespace chimney {

class PathfindingTileConnect {
public:
    enum class EDirection : int32_t { None = 0, LeftToRight = 1, RightToLeft = 2, TopToBottom = 3, BottomToTop = 4 };

    class ITile {
    public:
        virtual ~ITile() = default;
        int32_t Row = 0;
        int32_t Column = 0;
        bool IsObstacle = false;
        ITile* Parent = nullptr;
        EDirection Direction = EDirection::None;
        float F = 0;
        float G = 0;
        float H = 0;
        int32_t Turn = 0;
    };
    // The system's own tile with plain stored members; the spare grids are made of it.
    class TempTile final : public ITile {};

    bool ConsiderSourceDestTileIsNotObstacle = false;
    bool FastMode = false;

    // True when a path was found: result holds it (destination first, source last) and
    // turnCount its number of turns. False otherwise; result and turnCount are not touched.
    bool Search(const Grid<ITile*>& matrix, int32_t srcRow, int32_t srcColumn, int32_t destRow, int32_t destColumn,
                std::vector<ITile*>& result, int32_t& turnCount);
    bool Search(const Grid<ITile*>& matrix, const ITile& src, const ITile& dest, std::vector<ITile*>& result,
                int32_t& turnCount);

    // TopToBottom when srcRow < destRow, else BottomToTop when destRow < srcRow, else
    // LeftToRight when srcColumn < destColumn, else RightToLeft when destColumn < srcColumn,
    // else None.
    static EDirection CalculateDirection(int32_t srcRow, int32_t srcColumn, int32_t destRow, int32_t destColumn);
    // For every element but the last: Parent = the next element, Direction = the heading of
    // the step from the next element to this one. Suits a path in the order Search returns.
    static void RebuildPath(std::vector<ITile*>& path);

private:
    struct State {
        float g;
        int32_t turn;
        int32_t parent;  // state index, -1 for none
    };

    bool SearchCore(EDirection startDirection, std::vector<ITile*>& result, float& f, int32_t& turnCount);
    void WriteTiles(EDirection startDirection, int32_t destState);
    float CalculateHValue(int32_t row, int32_t column) const;
    void InitMatrix(Grid<TempTile>& matrix);
    void CopyMatrix(const Grid<ITile*>& src, Grid<TempTile>& dest);
    void CopyMatrix(const Grid<TempTile>& src, const Grid<ITile*>& dest);
    bool IsValid(int32_t row, int32_t column) const;
    bool IsObstacle(int32_t row, int32_t column) const;
    bool IsDestination(int32_t row, int32_t column) const;

    const Grid<ITile*>* _matrix = nullptr;
    int32_t _maxRow = 0;
    int32_t _maxColumn = 0;
    int32_t _srcRow = 0;
    int32_t _srcColumn = 0;
    int32_t _destRow = 0;
    int32_t _destColumn = 0;
    // The open list ordered by (turns, F): a step adds no turn or one, so the entries with the
    // fewest turns and those with one more are all there is, each in a heap keyed by F.
    gridsearch::QuadHeap _openList;
    gridsearch::QuadHeap _openListNextTurn;
    std::vector<uint8_t> _closedList;  // per state
    std::vector<State> _states;         // four per cell, by heading
    std::array<std::vector<ITile*>, 4> _results;
    std::array<Grid<TempTile>, 4> _matrixClones;
};

}  // namespace chimney
