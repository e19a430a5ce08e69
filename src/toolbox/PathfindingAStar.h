#pragma once
// Grid A* over caller-owned tile objects.
//
// The caller's tiles derive from PathfindingAStar::ITile; a search writes its bookkeeping
// (Row, Column, Parent, F, G, H) into them and returns the path as tile pointers, destination
// first and source last. Moves: the four orthogonal neighbours (cost 1) and, with CrossMove,
// the four diagonal ones (cost 1.414, also between two blocked orthogonal cells). The
// heuristic is Manhattan without CrossMove, Euclidean with it.
//
// The destination is accepted as soon as it turns up as a neighbour of the tile being
// expanded, so the path found is not guaranteed to be the cheapest one.
//
// A null cell in the grid counts as an obstacle and receives no bookkeeping.
// A warm instance (same grid size as the last search) allocates nothing per search.
#include <cstdint>
#include <vector>

#include "toolbox/AStarCore.h"
#include "toolbox/Grid.h"

namespace chimney {

class PathfindingAStar {
public:
    class ITile {
    public:
        virtual ~ITile() = default;
        int32_t Row = 0;          // rewritten by every search
        int32_t Column = 0;       // rewritten by every search
        bool IsObstacle = false;  // written by the caller only
        ITile* Parent = nullptr;  // the tile this one was reached from
        float F = 0;              // G + H
        float G = 0;              // cost from the source
        float H = 0;              // heuristic distance to the destination
    };

    bool CrossMove = false;
    bool ConsiderSourceDestTileIsNotObstacle = false;

    // True when a path was found: result then holds it, destination first, source last.
    // False otherwise (the reason logged for bad end points); result is not touched.
    bool Search(const Grid<ITile*>& matrix, int32_t srcRow, int32_t srcColumn, int32_t destRow,
                int32_t destColumn, std::vector<ITile*>& result);
    // The same with the end points read from src.Row/Column and dest.Row/Column.
    bool Search(const Grid<ITile*>& matrix, const ITile& src, const ITile& dest, std::vector<ITile*>& result);

private:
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
    gridsearch::AStarCore _core;
};

}  // namespace chimney
