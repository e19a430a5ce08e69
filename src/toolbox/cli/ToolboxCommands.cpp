#include "ToolboxCommands.h"

#include <charconv>
#include <chrono>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <memory>

#include "engine/Random.h"
#include "toolbox/GridMap.h"
#include "toolbox/MazeDataGenerator.h"
#include "toolbox/PathfindingAStar.h"
#include "toolbox/PathfindingAStarClassic.h"
#include "toolbox/PathfindingTileConnect.h"

namespace chimney::toolboxcli {
namespace {

constexpr const char* USAGE =
    "usage:\n"
    "  chimney-toolbox astar MAP R0 C0 R1 C1 [--cross] [--objects] [--time]\n"
    "      grid A* from (R0, C0) to (R1, C1) on a .map file; prints found=yes tiles=N cost=C\n"
    "      --cross: diagonal moves too, at cost 1.414, also between two blocked cells (corners\n"
    "      may be cut; the benchmark sets' octile rule forbids that and costs sqrt 2), with the\n"
    "      Euclidean estimate; the destination is taken as soon as it is seen as a neighbour, so\n"
    "      with --cross a path may cost a little more than the cheapest\n"
    "      --objects: search tile objects instead of the integer grid\n"
    "  chimney-toolbox tiles MAP R0 C0 R1 C1 [--time]\n"
    "      fewest-turns tile connection; prints found=yes tiles=N turns=T\n"
    "  chimney-toolbox maze W H SEED [--perfect] [--draw] [--time]\n"
    "      a W x H maze from the top-left to the bottom-right cell with the given seed: walls\n"
    "      are knocked down until the two are connected, never making a loop, so cells no route\n"
    "      needs may stay sealed off; --perfect keeps on until every cell is reached (a perfect\n"
    "      maze: one route between any two cells, K = N - 1); prints cells=N open_walls=K\n"
    "      route=L (--draw adds the maze with its route)\n"
    "  --time adds a line us=<microseconds of the search or generation>\n";

using Clock = std::chrono::steady_clock;

// Succeeds only when the whole text is one int32_t: "12x" stops before the end and a number beyond
// 32 bits sets ec, so both fail. On "12x" out has already become 12, so callers must not use it
// after false.
bool ParseInt(const std::string& text, int32_t& out) {
    const char* end = text.data() + text.size();
    auto [ptr, ec] = std::from_chars(text.data(), end, out);
    return ec == std::errc() && ptr == end && !text.empty();
}

struct Options {
    std::vector<std::string> positional;
    bool cross = false;
    bool objects = false;
    bool draw = false;
    bool perfect = false;
    bool time = false;
};

bool ParseOptions(const std::vector<std::string>& args, Options& options, std::ostream& err) {
    for (size_t i = 1; i < args.size(); ++i) {
        const std::string& a = args[i];
        if (a == "--cross") options.cross = true;
        else if (a == "--objects") options.objects = true;
        else if (a == "--draw") options.draw = true;
        else if (a == "--perfect") options.perfect = true;
        else if (a == "--time") options.time = true;
        else if (a.size() > 1 && a[0] == '-' && a[1] == '-') {
            err << "chimney-toolbox: unknown option " << a << "\n";
            return false;
        } else {
            options.positional.push_back(a);
        }
    }
    return true;
}

struct EndPoints {
    int32_t r0, c0, r1, c1;
};

// Reads MAP R0 C0 R1 C1; 0 when good, else the exit code (the message written).
int LoadSearch(const Options& options, GridMap& map, EndPoints& ends, std::ostream& err) {
    // Extra words are refused like missing ones: exactly MAP and four numbers.
    if (options.positional.size() != 5) {
        err << USAGE;
        return 2;
    }
    // The numbers are checked before the file is opened, so a bad number is reported even when the
    // map is bad too.
    int32_t values[4];
    for (int i = 0; i < 4; ++i) {
        if (!ParseInt(options.positional[static_cast<size_t>(i + 1)], values[i])) {
            err << "chimney-toolbox: \"" << options.positional[static_cast<size_t>(i + 1)] << "\" is not an integer\n";
            return 1;
        }
    }
    std::string error;
    auto loaded = ReadGridMapFile(options.positional[0], error);
    if (!loaded) {
        err << "chimney-toolbox: malformed map: " << error << "\n";
        return 1;
    }
    // From here on the sizes must come from map, since *loaded has been moved from.
    map = std::move(*loaded);
    ends = {values[0], values[1], values[2], values[3]};
    const int32_t rows = map.passable.Rows();
    const int32_t columns = map.passable.Columns();
    // The source is tested first, so when both points are off the map only the source is reported.
    // On a 4 x 5 map rows 0..3 and columns 0..4 pass.
    for (int k = 0; k < 2; ++k) {
        const int32_t r = k == 0 ? ends.r0 : ends.r1;
        const int32_t c = k == 0 ? ends.c0 : ends.c1;
        if (!map.passable.Contains(r, c)) {
            err << "chimney-toolbox: " << (k == 0 ? "source" : "destination") << " (" << r << ", " << c
                << ") is off the " << rows << " x " << columns << " map (rows 0.." << rows - 1 << ", columns 0.."
                << columns - 1 << ")\n";
            return 1;
        }
    }
    return 0;
}

void PrintTime(const Options& options, Clock::time_point start, Clock::time_point end, std::ostream& out) {
    if (!options.time) return;
    // The cast drops the fraction: 1999 ns prints us=1.
    out << "us=" << std::chrono::duration_cast<std::chrono::microseconds>(end - start).count() << "\n";
}

// Rounds to three decimals, then strips trailing zeros, then a bare point. 7.07 goes "7.070" to
// "7.07", and 10 goes "10.000" to "10." to "10"; the zero of 10 survives because the stripping
// stops at the point.
std::string FormatCost(double cost) {
    char buffer[64];
    std::snprintf(buffer, sizeof buffer, "%.3f", cost);
    std::string text = buffer;
    while (!text.empty() && text.back() == '0') text.pop_back();
    if (!text.empty() && text.back() == '.') text.pop_back();
    return text;
}

// Derives the cost from the path alone, so both A* variants are priced alike. Two straight steps
// and one diagonal give 1 + 1 + 1.414 = 3.414. With i + 1 on the left of the compare, an empty
// path gives 0 instead of wrapping size() - 1.
double PathCost(const std::vector<GridPoint>& path) {
    double cost = 0;
    for (size_t i = 0; i + 1 < path.size(); ++i) {
        const bool diagonal = path[i].x != path[i + 1].x && path[i].y != path[i + 1].y;
        cost += diagonal ? 1.414 : 1.0;
    }
    return cost;
}

struct AStarTile final : PathfindingAStar::ITile {};
struct ConnectTile final : PathfindingTileConnect::ITile {};

// Finding no path is an answer, not an error: it prints found=no and still returns 0.
int Astar(const Options& options, std::ostream& out, std::ostream& err) {
    GridMap map;
    EndPoints ends{};
    if (int code = LoadSearch(options, map, ends, err)) return code;
    std::vector<GridPoint> path;
    bool found = false;
    Clock::time_point start;
    Clock::time_point end;
    if (options.objects) {
        // Sized once and not grown afterwards, because grid and result hold pointers into this
        // vector; a reallocation would leave them dangling.
        std::vector<AStarTile> tiles(map.passable.Size());
        Grid<PathfindingAStar::ITile*> grid(map.passable.Rows(), map.passable.Columns());
        for (size_t i = 0; i < tiles.size(); ++i) {
            tiles[i].IsObstacle = map.passable.At(i) == 0;
            grid.At(i) = &tiles[i];
        }
        PathfindingAStar search;
        search.CrossMove = options.cross;
        std::vector<PathfindingAStar::ITile*> result;
        start = Clock::now();
        found = search.Search(grid, ends.r0, ends.c0, ends.r1, ends.c1, result);
        end = Clock::now();
        // Brings the tiles into the form the other branch yields. PathCost only asks whether both
        // coordinates changed, so it would not matter if they were swapped.
        for (const auto* tile : result) path.push_back({tile->Row, tile->Column});
    } else {
        Grid<int32_t> grid(map.passable.Rows(), map.passable.Columns());
        for (size_t i = 0; i < grid.Size(); ++i) grid.At(i) = map.passable.At(i);
        PathfindingAStarClassic search;
        search.CrossMove = options.cross;
        start = Clock::now();
        found = search.Search(grid, ends.r0, ends.c0, ends.r1, ends.c1, path);
        end = Clock::now();
    }
    if (found) out << "found=yes tiles=" << path.size() << " cost=" << FormatCost(PathCost(path)) << "\n";
    else out << "found=no\n";
    PrintTime(options, start, end, out);
    return 0;
}

// Runs like the object branch of Astar, with the same rule that the tiles vector must keep its
// size while grid points into it.
int Tiles(const Options& options, std::ostream& out, std::ostream& err) {
    GridMap map;
    EndPoints ends{};
    if (int code = LoadSearch(options, map, ends, err)) return code;
    std::vector<ConnectTile> tiles(map.passable.Size());
    Grid<PathfindingTileConnect::ITile*> grid(map.passable.Rows(), map.passable.Columns());
    for (size_t i = 0; i < tiles.size(); ++i) {
        tiles[i].IsObstacle = map.passable.At(i) == 0;
        grid.At(i) = &tiles[i];
    }
    PathfindingTileConnect search;
    search.FastMode = true;
    std::vector<PathfindingTileConnect::ITile*> result;
    int32_t turns = 0;
    const auto start = Clock::now();
    const bool found = search.Search(grid, ends.r0, ends.c0, ends.r1, ends.c1, result, turns);
    const auto end = Clock::now();
    if (found) out << "found=yes tiles=" << result.size() << " turns=" << turns << "\n";
    else out << "found=no\n";
    PrintTime(options, start, end, out);
    return 0;
}

// Each cell draws just its top and left wall, so a wall between two cells appears once, taken from
// the cell below or to the right. The last column's right walls and the last row's bottom walls
// close the picture. A 2 x 2 maze takes 2 * 2 + 1 = 5 lines of 3 * 2 + 1 = 7 characters.
void DrawMaze(const MazeDataGenerator& maze, const std::vector<const MazeDataGenerator::Data*>& route,
              std::ostream& out) {
    Grid<uint8_t> onRoute(maze.Row(), maze.Column(), 0);
    // Marking the route in a grid first makes the test per cell one lookup; an empty route marks
    // nothing.
    for (const auto* cell : route) onRoute(cell->Row, cell->Column) = 1;
    const auto& cells = maze.Cells();
    std::string line;
    for (int32_t r = 0; r < maze.Row(); ++r) {
        line.clear();
        for (int32_t c = 0; c < maze.Column(); ++c) line += cells(r, c).WallTop ? "+--" : "+  ";
        out << line << "+\n";
        line.clear();
        for (int32_t c = 0; c < maze.Column(); ++c) {
            line += cells(r, c).WallLeft ? '|' : ' ';
            line += onRoute(r, c) ? "()" : "  ";
        }
        out << line << (cells(r, maze.Column() - 1).WallRight ? "|" : " ") << "\n";
    }
    line.clear();
    for (int32_t c = 0; c < maze.Column(); ++c) line += cells(maze.Row() - 1, c).WallBottom ? "+--" : "+  ";
    out << line << "+\n";
}

int Maze(const Options& options, std::ostream& out, std::ostream& err) {
    if (options.positional.size() != 3) {
        err << USAGE;
        return 2;
    }
    int32_t width = 0;
    int32_t height = 0;
    int32_t seed = 0;
    if (!ParseInt(options.positional[0], width) || !ParseInt(options.positional[1], height) ||
        !ParseInt(options.positional[2], seed)) {
        err << "chimney-toolbox: maze W H SEED takes three integers\n";
        return 1;
    }
    if (width < 1 || height < 1 || width > GRID_MAP_MAX_SIDE || height > GRID_MAP_MAX_SIDE ||
        static_cast<int64_t>(width) * height > GRID_MAP_MAX_CELLS) {
        err << "chimney-toolbox: a maze is 1.." << GRID_MAP_MAX_SIDE << " cells on a side and at most "
            << GRID_MAP_MAX_CELLS << " cells\n";
        return 1;
    }
    hearth::Random::InitState(seed);
    MazeDataGenerator maze;
    const MazeDataGenerator::EPoint dest[1] = {MazeDataGenerator::EPoint::BottomRight};
    // A perfect maze is the same generation with every cell a destination: it stops only once
    // the source reaches them all. The bottom-right cell comes first, so the draws up to the
    // point where it is reached are those of the plain maze.
    std::vector<int32_t> destRows, destColumns;
    if (options.perfect) {
        destRows.reserve(static_cast<size_t>(width) * static_cast<size_t>(height));
        destColumns.reserve(destRows.capacity());
        destRows.push_back(height - 1);
        destColumns.push_back(width - 1);
        for (int32_t r = 0; r < height; ++r) {
            for (int32_t c = 0; c < width; ++c) {
                destRows.push_back(r);
                destColumns.push_back(c);
            }
        }
    }
    const auto start = Clock::now();
    if (options.perfect) maze.Generate(height, width, 0, 0, destRows, destColumns);
    else maze.Generate(height, width, MazeDataGenerator::EPoint::TopLeft, dest);
    const auto end = Clock::now();
    int64_t open = 0;
    for (size_t i = 0; i < maze.Cells().Size(); ++i) {
        const auto& cell = maze.Cells().At(i);
        open += !cell.WallRight + !cell.WallBottom;
    }
    auto route = maze.Pathfinding(MazeDataGenerator::EPoint::TopLeft, MazeDataGenerator::EPoint::BottomRight);
    const size_t routeLength = route ? route->size() : 0;
    if (options.draw) DrawMaze(maze, route ? *route : std::vector<const MazeDataGenerator::Data*>{}, out);
    out << "cells=" << maze.Cells().Size() << " open_walls=" << open << " route=" << routeLength << "\n";
    PrintTime(options, start, end, out);
    return 0;
}

}  // namespace

int Run(const std::vector<std::string>& args, std::ostream& out, std::ostream& err) {
    // Help that was asked for goes to out with code 0; the same text for an empty command line
    // goes to err with code 2.
    if (args.empty() || args[0] == "--help" || args[0] == "-h" || args[0] == "help") {
        (args.empty() ? err : out) << USAGE;
        return args.empty() ? 2 : 0;
    }
    Options options;
    // Options are parsed before the verb is looked at, so a wrong flag is reported ahead of an
    // unknown verb.
    if (!ParseOptions(args, options, err)) return 2;
    if (args[0] == "astar") return Astar(options, out, err);
    if (args[0] == "tiles") return Tiles(options, out, err);
    if (args[0] == "maze") return Maze(options, out, err);
    err << "chimney-toolbox: unknown verb \"" << args[0] << "\"\n" << USAGE;
    return 2;
}

}  // namespace chimney::toolboxcli
