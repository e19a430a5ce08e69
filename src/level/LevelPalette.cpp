/*
 * Reads the level colours from JSON, where each entry is a hex string or an array of numbers.
 * LoadLevelPalette reads the text and ParseLevelPalette sends each entry to ReadHex or ReadArray,
 * which both produce channels from 0 to 1 with an alpha of 1 when none is given. A single
 * unreadable entry rejects the whole palette.
 */
#include "level/LevelPalette.h"

#include <cmath>
#include <fstream>
#include <nlohmann/json.hpp>
#include <sstream>

#include "engine/Format.h"
#include "engine/Log.h"

namespace chimney {
namespace {

using nlohmann::json;

std::optional<std::vector<hearth::Color>> Damaged(std::string_view why) {
    hearth::Log::Error(hearth::Format("Level palette is damaged: {0}", why));
    return std::nullopt;
}

// Returns -1 for anything that is not a hex digit; ReadHex tests for this before combining two
// digits.
int HexDigit(char c) {
    if (c >= '0' && c <= '9') return c - '0';
    if (c >= 'a' && c <= 'f') return c - 'a' + 10;
    if (c >= 'A' && c <= 'F') return c - 'A' + 10;
    return -1;
}

std::optional<hearth::Color> ReadHex(const std::string& text) {
    // The lengths allow "#" plus three or four pairs. This also keeps text[i + 1] inside the
    // string and the channel index below 4.
    if ((text.size() != 7 && text.size() != 9) || text[0] != '#') return std::nullopt;
    float channels[4] = {0, 0, 0, 1};
    for (std::size_t i = 1, c = 0; i < text.size(); i += 2, ++c) {
        int high = HexDigit(text[i]), low = HexDigit(text[i + 1]);
        if (high < 0 || low < 0) return std::nullopt;
        // "#FF8000" gives 255 / 255 = 1 for red, 128 / 255, about 0.502, for green and 0 for blue.
        channels[c] = static_cast<float>(high * 16 + low) / 255.0f;
    }
    return hearth::Color(channels[0], channels[1], channels[2], channels[3]);
}

std::optional<hearth::Color> ReadArray(const json& value) {
    if (value.size() != 3 && value.size() != 4) return std::nullopt;
    float channels[4] = {0, 0, 0, 1};
    for (std::size_t i = 0; i < value.size(); ++i) {
        if (!value[i].is_number()) return std::nullopt;
        double channel = value[i].get<double>();
        // Values outside 0 to 1 are refused, not clamped, so an array written in the 0 to 255
        // style, such as [255, 128, 0], fails.
        if (!std::isfinite(channel) || channel < 0 || channel > 1) return std::nullopt;
        channels[i] = static_cast<float>(channel);
    }
    return hearth::Color(channels[0], channels[1], channels[2], channels[3]);
}

}  // namespace

std::optional<std::vector<hearth::Color>> ParseLevelPalette(std::string_view text) {
    // Parses without exceptions; a syntax error gives a discarded document.
    json document = json::parse(text.begin(), text.end(), nullptr, false);
    if (document.is_discarded()) return Damaged("not a JSON document");
    if (!document.is_object()) return Damaged("not a JSON object");
    auto colors = document.find("colors");
    if (colors == document.end() || !colors->is_array()) return Damaged("\"colors\" is not an array");
    std::vector<hearth::Color> palette;
    for (const json& entry : *colors) {
        std::optional<hearth::Color> color;
        if (entry.is_string()) color = ReadHex(entry.get<std::string>());
        else if (entry.is_array()) color = ReadArray(entry);
        // An entry that is neither string nor array leaves the colour unset and fails here too.
        // Only good entries are added, so the palette's size is the zero-based position of the bad
        // one.
        if (!color) return Damaged(hearth::Format("colour {0} is not \"#RRGGBB[AA]\" or [r, g, b(, a)] in 0..1", palette.size()));
        palette.push_back(*color);
    }
    // An empty "colors" array is accepted and gives an empty palette, not nullopt.
    return palette;
}

std::optional<std::vector<hearth::Color>> LoadLevelPalette(const std::filesystem::path& path) {
    std::ifstream file(path, std::ios::binary);
    if (!file) {
        hearth::Log::Error(hearth::Format("Level palette not found: {0}", path.string()));
        return std::nullopt;
    }
    std::ostringstream text;
    text << file.rdbuf();
    return ParseLevelPalette(text.str());
}

}  // namespace chimney
