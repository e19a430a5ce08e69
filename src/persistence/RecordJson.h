#pragma once
// Reading and writing the members of a record's element in the export text. Each Read* leaves
// the value alone when the member is absent, assigns it when present and of the right JSON
// type, and otherwise returns false with a message naming the member.

#include "persistence/DateTime.h"

#include <nlohmann/json.hpp>

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace chimney::recordjson {

using Json = nlohmann::ordered_json;

// The member of `element` named `name`, or null when absent.
const Json* Find(const Json& element, std::string_view name);

std::optional<bool> ReadBool(const Json& value, std::string_view name, std::string& error);
std::optional<std::int32_t> ReadInt32(const Json& value, std::string_view name, std::string& error);
std::optional<std::int64_t> ReadInt64(const Json& value, std::string_view name, std::string& error);
std::optional<std::string> ReadString(const Json& value, std::string_view name, std::string& error);
// The export's date-time text (1 to 7 fraction digits or none; Z, an offset or nothing).
std::optional<DateTime> ReadDateTime(const Json& value, std::string_view name, std::string& error);

// Applies `setter` to the member `name` of `element` when it is present; false when it is of
// the wrong type. `read` is one of the Read* functions above.
template <typename Read, typename Setter>
bool Member(const Json& element, std::string_view name, Read read, Setter setter, std::string& error) {
    const Json* value = Find(element, name);
    if (value == nullptr) {
        return true;
    }
    auto parsed = read(*value, name, error);
    if (!parsed) {
        return false;
    }
    setter(std::move(*parsed));
    return true;
}

// Writes a date-time the way the export text carries it.
inline Json WriteDateTime(const DateTime& value) { return Json(value.ToIsoString()); }

} // namespace chimney::recordjson
