#pragma once
// The difficulty ladder as scene data: rows and the level milestones at which each next row
// begins, read from a JSON document:
//
//   { "milestones": [3, 6, 10],
//     "rows": [ { "HouseCount": 5, "ReindeerMaxSpeed": 6.0, "ScoreMultiplier": 10 }, ... ] }
//
// A document that cannot be read, or whose values are out of range (milestones not strictly
// ascending, a row without houses, a speed that is not a positive number, a negative
// multiplier), is damaged: an error is logged and nothing is returned.
#include <filesystem>
#include <optional>
#include <string_view>
#include <vector>

#include "level/DifficultData.h"

namespace chimney {

struct DifficultyTable {
    std::vector<DifficultData> Rows;
    std::vector<int32_t> Milestones;
};

std::optional<DifficultyTable> ParseDifficultyTable(std::string_view json);
std::optional<DifficultyTable> LoadDifficultyTable(const std::filesystem::path& path);

}  // namespace chimney
