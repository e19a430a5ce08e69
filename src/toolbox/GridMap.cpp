/*
 * Parses a text map into a grid of ones and zeros in a single pass, stopping at the first
 * departure from the format. ReadGridMapFile opens the file and leaves the parsing to ReadGridMap,
 * which works on any stream. A failure gives nullopt and a text in error; on success error keeps
 * whatever it held before.
 */
#include "toolbox/GridMap.h"

#include <charconv>
#include <fstream>
#include <sstream>
#include <vector>

namespace chimney {
namespace {

// Counts only lines actually read, so at the end of the text number still names the last one. The
// '\r' is dropped here so that neither the row width nor the comparison with "map" sees it.
bool ReadLine(std::istream& in, std::string& line, int& number) {
    if (!std::getline(in, line)) return false;
    ++number;
    if (!line.empty() && line.back() == '\r') line.pop_back();
    return true;
}

// "<key> <value>" with a single space; value returned in `value`.
bool SplitHeader(const std::string& line, const std::string& key, std::string& value) {
    // The length test comes first: it keeps line[key.size()] in range and demands at least one
    // character after the space. "height 4" has 8 characters, more than 6 + 1, and yields "4".
    if (line.size() <= key.size() + 1 || line.compare(0, key.size(), key) != 0 || line[key.size()] != ' ') return false;
    value = line.substr(key.size() + 1);
    return !value.empty();
}

bool ParseSide(const std::string& text, int32_t& out) {
    const char* end = text.data() + text.size();
    auto [ptr, ec] = std::from_chars(text.data(), end, out);
    // from_chars stops at the first character that is no digit, so ptr == end is what refuses
    // "12x" or a trailing space.
    return ec == std::errc() && ptr == end && out > 0 && out <= GRID_MAP_MAX_SIDE;
}

std::string At(int line) { return "line " + std::to_string(line) + ": "; }

}  // namespace

std::optional<GridMap> ReadGridMap(std::istream& in, std::string& error) {
    GridMap map;
    std::string line;
    std::string value;
    int number = 0;
    if (!ReadLine(in, line, number) || !SplitHeader(line, "type", value)) {
        error = At(number + (number == 0)) + "expected \"type <name>\"";
        return std::nullopt;
    }
    map.type = value;
    int32_t height = 0;
    int32_t width = 0;
    if (!ReadLine(in, line, number) || !SplitHeader(line, "height", value) || !ParseSide(value, height)) {
        error = At(number) + "expected \"height <1.." + std::to_string(GRID_MAP_MAX_SIDE) + ">\"";
        return std::nullopt;
    }
    if (!ReadLine(in, line, number) || !SplitHeader(line, "width", value) || !ParseSide(value, width)) {
        error = At(number) + "expected \"width <1.." + std::to_string(GRID_MAP_MAX_SIDE) + ">\"";
        return std::nullopt;
    }
    // Each side may be within its limit and the product still too large: 32768 × 2048 is exactly
    // the limit and passes, 32768 × 2049 does not.
    if (static_cast<int64_t>(height) * width > GRID_MAP_MAX_CELLS) {
        error = "the map has more than " + std::to_string(GRID_MAP_MAX_CELLS) + " cells";
        return std::nullopt;
    }
    if (!ReadLine(in, line, number) || line != "map") {
        error = At(number) + "expected \"map\"";
        return std::nullopt;
    }
    // The cells are kept as the rows arrive, so a header that promises more than the text
    // holds costs no more memory than the text itself.
    std::vector<uint8_t> cells;
    for (int32_t r = 0; r < height; ++r) {
        if (!ReadLine(in, line, number)) {
            error = "the map ends after " + std::to_string(r) + " of " + std::to_string(height) + " rows";
            return std::nullopt;
        }
        if (static_cast<int64_t>(line.size()) != width) {
            error = At(number) + "row of " + std::to_string(line.size()) + " characters, expected " +
                    std::to_string(width);
            return std::nullopt;
        }
        for (int32_t c = 0; c < width; ++c) {
            switch (line[static_cast<size_t>(c)]) {
                case '.': case 'G': case 'S': cells.push_back(1); break;
                case '@': case 'O': case 'T': case 'W': cells.push_back(0); break;
                default:
                    // The column counts from 0, while line numbers count from 1.
                    error = At(number) + "unknown terrain character at column " + std::to_string(c);
                    return std::nullopt;
            }
        }
    }
    while (ReadLine(in, line, number)) {
        if (!line.empty()) {
            error = At(number) + "text after the last row";
            return std::nullopt;
        }
    }
    map.passable.Resize(height, width, 0);
    // Each row passed the width test, so cells holds exactly height × width values in the grid's
    // row-by-row order.
    for (size_t i = 0; i < cells.size(); ++i) map.passable.At(i) = cells[i];
    return map;
}

std::optional<GridMap> ReadGridMapFile(const std::string& path, std::string& error) {
    // Binary mode leaves line ends as stored; ReadLine deals with "\r\n" on every platform.
    std::ifstream file(path, std::ios::binary);
    if (!file) {
        error = "cannot open " + path;
        return std::nullopt;
    }
    auto map = ReadGridMap(file, error);
    if (!map) error = path + ": " + error;
    return map;
}

}  // namespace chimney
