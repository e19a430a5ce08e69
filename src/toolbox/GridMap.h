#pragma once
// The text grid form of the public pathfinding benchmark sets (".map"):
//
//   type octile
//   height 4
//   width 6
//   map
//   ..@...
//   ..@.T.
//   ......
//   @@....
//
// Four header lines (type, height, width, map), then `height` rows of exactly `width`
// characters. Passable: '.', 'G', 'S'. Blocked: '@', 'O', 'T', 'W'. Rows may end in "\r\n";
// blank lines after the last row are ignored; anything else is refused with a message that
// names the line.
#include <cstdint>
#include <istream>
#include <optional>
#include <string>

#include "toolbox/Grid.h"

namespace chimney {

struct GridMap {
    std::string type;
    Grid<uint8_t> passable;  // 1 passable, 0 blocked
};

// The largest side and cell count a map may declare.
inline constexpr int32_t GRID_MAP_MAX_SIDE = 1 << 15;
inline constexpr int64_t GRID_MAP_MAX_CELLS = int64_t{1} << 26;

std::optional<GridMap> ReadGridMap(std::istream& in, std::string& error);
std::optional<GridMap> ReadGridMapFile(const std::string& path, std::string& error);

}  // namespace chimney
