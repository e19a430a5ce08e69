/*
 * Reads the difficulty ladder from JSON text and checks each value before it enters the table.
 * LoadDifficultyTable reads the whole document into memory and hands it to ParseDifficultyTable,
 * which stops at the first bad value. The result is all or nothing: one bad row discards the rows
 * already read, so callers get a complete table or nullopt.
 */
#include "level/DifficultyTable.h"

#include <cmath>
#include <fstream>
#include <limits>
#include <nlohmann/json.hpp>
#include <sstream>

#include "engine/Format.h"
#include "engine/Log.h"

namespace chimney {
namespace {

using nlohmann::json;

// Logs the reason and returns the empty result, so each check in the parser can fail in a single
// return statement.
std::optional<DifficultyTable> Damaged(std::string_view why) {
    hearth::Log::Error(hearth::Format("Difficulty table is damaged: {0}", why));
    return std::nullopt;
}

// Accepts only numbers the JSON library stores as integers, so 3 passes but 3.0 and "3" do not.
// The value is read as 64 bits first, so that the range can be tested before narrowing. On failure
// `out` keeps its old value.
bool ReadInt32(const json& value, int32_t& out) {
    if (!value.is_number_integer()) return false;
    auto wide = value.get<int64_t>();
    if (wide < std::numeric_limits<int32_t>::min() || wide > std::numeric_limits<int32_t>::max()) return false;
    out = static_cast<int32_t>(wide);
    return true;
}

}  // namespace

std::optional<DifficultyTable> ParseDifficultyTable(std::string_view text) {
    // The last argument turns exceptions off: a syntax error yields a discarded document, tested
    // on the next line.
    json document = json::parse(text.begin(), text.end(), nullptr, false);
    if (document.is_discarded()) return Damaged("not a JSON document");
    if (!document.is_object()) return Damaged("not a JSON object");
    auto milestones = document.find("milestones");
    auto rows = document.find("rows");
    if (milestones == document.end() || !milestones->is_array()) return Damaged("\"milestones\" is not an array");
    if (rows == document.end() || !rows->is_array()) return Damaged("\"rows\" is not an array");

    DifficultyTable table;
    for (const json& entry : *milestones) {
        int32_t level = 0;
        if (!ReadInt32(entry, level)) return Damaged("a milestone is not a 32-bit integer");
        // Equal neighbours fail too: 3, 6, 6 is refused at the second 6. RowIndex relies on this
        // order when it looks for the interval holding a level.
        if (!table.Milestones.empty() && level <= table.Milestones.back())
            return Damaged("milestones are not strictly ascending");
        table.Milestones.push_back(level);
    }
    for (const json& entry : *rows) {
        if (!entry.is_object()) return Damaged("a row is not an object");
        DifficultData row;
        auto houses = entry.find("HouseCount");
        auto speed = entry.find("ReindeerMaxSpeed");
        auto multiplier = entry.find("ScoreMultiplier");
        if (houses == entry.end() || !ReadInt32(*houses, row.HouseCount) || row.HouseCount < 1)
            return Damaged("a row's HouseCount is not a positive integer");
        if (speed == entry.end() || !speed->is_number()) return Damaged("a row's ReindeerMaxSpeed is not a number");
        double speedValue = speed->get<double>();
        // The upper limit is tested while the value is still a double, because converting a double
        // beyond float's range is undefined.
        if (!std::isfinite(speedValue) || speedValue <= 0 || speedValue > std::numeric_limits<float>::max())
            return Damaged("a row's ReindeerMaxSpeed is not a positive number");
        row.ReindeerMaxSpeed = static_cast<float>(speedValue);
        if (multiplier == entry.end() || !ReadInt32(*multiplier, row.ScoreMultiplier) || row.ScoreMultiplier < 0)
            return Damaged("a row's ScoreMultiplier is not a non-negative integer");
        table.Rows.push_back(row);
    }
    return table;
}

std::optional<DifficultyTable> LoadDifficultyTable(const std::filesystem::path& path) {
    std::ifstream file(path, std::ios::binary);
    // A file that cannot be opened is logged as not found; one that opens but is empty reaches the
    // parser and is reported as not a JSON document.
    if (!file) {
        hearth::Log::Error(hearth::Format("Difficulty table not found: {0}", path.string()));
        return std::nullopt;
    }
    std::ostringstream text;
    text << file.rdbuf();
    return ParseDifficultyTable(text.str());
}

}  // namespace chimney
