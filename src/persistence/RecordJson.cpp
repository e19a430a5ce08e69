/*
 * Converts single JSON members of an export element into typed values, checking the type and range
 * first. Each reader returns an empty optional on failure and puts a message naming the member
 * into `error`. The Member template in the header joins Find with one of these readers, so an
 * absent member never reaches a reader.
 */
#include "persistence/RecordJson.h"

#include <limits>

namespace chimney::recordjson {
namespace {

// Signed and unsigned integers share one wording, because the difference is only how the library
// stores the number.
const char* KindOf(const Json& value) {
    switch (value.type()) {
    case Json::value_t::null: return "null";
    case Json::value_t::boolean: return "a bool";
    case Json::value_t::number_integer:
    case Json::value_t::number_unsigned: return "an integer";
    case Json::value_t::number_float: return "a fraction";
    case Json::value_t::string: return "a string";
    case Json::value_t::array: return "an array";
    case Json::value_t::object: return "an object";
    default: return "another value";
    }
}

bool WrongType(const Json& value, std::string_view name, const char* expected, std::string& error) {
    error = "member \"" + std::string(name) + "\": expected " + expected + ", got " + KindOf(value);
    return false;
}

// The library also reports unsigned values as integers, so signed ones are singled out first and
// each kind is compared in its own 64-bit type. For a 32-bit target, 2147483648 is held unsigned,
// exceeds 2147483647 and falls through to the range message. A number written as 5.0 is a float
// and gets the wrong-type message instead.
template <typename T>
std::optional<T> ReadInteger(const Json& value, std::string_view name, const char* expected,
                             std::string& error) {
    if (value.is_number_integer() && !value.is_number_unsigned()) {
        const auto number = value.get<std::int64_t>();
        if (number >= std::numeric_limits<T>::min() && number <= std::numeric_limits<T>::max()) {
            return static_cast<T>(number);
        }
    } else if (value.is_number_unsigned()) {
        const auto number = value.get<std::uint64_t>();
        if (number <= static_cast<std::uint64_t>(std::numeric_limits<T>::max())) {
            return static_cast<T>(number);
        }
    } else {
        WrongType(value, name, expected, error);
        return std::nullopt;
    }
    error = "member \"" + std::string(name) + "\": " + value.dump() + " is out of range for " + expected;
    return std::nullopt;
}

} // namespace

// The pointer refers into `element`, so it is valid only while that element lives and is not
// modified. An element that is not an object gives null as well.
const Json* Find(const Json& element, std::string_view name) {
    const auto it = element.find(name);
    return it == element.end() ? nullptr : &*it;
}

std::optional<bool> ReadBool(const Json& value, std::string_view name, std::string& error) {
    if (!value.is_boolean()) {
        WrongType(value, name, "true or false", error);
        return std::nullopt;
    }
    return value.get<bool>();
}

std::optional<std::int32_t> ReadInt32(const Json& value, std::string_view name, std::string& error) {
    return ReadInteger<std::int32_t>(value, name, "a 32-bit integer", error);
}

std::optional<std::int64_t> ReadInt64(const Json& value, std::string_view name, std::string& error) {
    return ReadInteger<std::int64_t>(value, name, "a 64-bit integer", error);
}

std::optional<std::string> ReadString(const Json& value, std::string_view name, std::string& error) {
    if (!value.is_string()) {
        WrongType(value, name, "a string", error);
        return std::nullopt;
    }
    return value.get<std::string>();
}

std::optional<DateTime> ReadDateTime(const Json& value, std::string_view name, std::string& error) {
    if (!value.is_string()) {
        WrongType(value, name, "a date-time string", error);
        return std::nullopt;
    }
    const auto parsed = DateTime::ParseIso(value.get_ref<const std::string&>());
    // A string that is no date-time gets its own message, since its JSON type was right; the empty
    // `parsed` is then returned as the failure.
    if (!parsed) {
        error = "member \"" + std::string(name) + "\": not a date-time text";
    }
    return parsed;
}

} // namespace chimney::recordjson
