#pragma once
// The level colour palette as scene data, read from a JSON document:
//
//   { "colors": [ "#E63946", "#F1FAEE80", [0.66, 0.85, 0.86, 1.0], ... ] }
//
// Each colour is "#RRGGBB" or "#RRGGBBAA", or an array of three or four numbers in 0..1
// (alpha 1 when left out). A document that cannot be read or holds a colour of another form
// is damaged: an error is logged and nothing is returned.
#include <filesystem>
#include <optional>
#include <string_view>
#include <vector>

#include "engine/Math.h"

namespace chimney {

std::optional<std::vector<hearth::Color>> ParseLevelPalette(std::string_view json);
std::optional<std::vector<hearth::Color>> LoadLevelPalette(const std::filesystem::path& path);

}  // namespace chimney
