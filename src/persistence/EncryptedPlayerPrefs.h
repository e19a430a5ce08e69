#pragma once

#include "persistence/DateTime.h"
#include "persistence/TimeSpan.h"

#include <array>
#include <charconv>
#include <concepts>
#include <cstdint>
#include <string>
#include <string_view>
#include <type_traits>
#include <utility>
#include <variant>

namespace chimney {

// Member names of an enumeration for SetEnum / GetEnum. Specialise it next to the enumeration:
//
//   template <> struct EnumNames<ELevelState> {
//       static constexpr std::array Members = {std::pair{ELevelState::None, std::string_view("None")}, ...};
//   };
//
// Without a specialisation every value is stored as its number in decimal.
template <typename T>
struct EnumNames;

template <typename T>
concept NamedEnum = std::is_enum_v<T> && requires { EnumNames<T>::Members; };

// A raw value read back by EncryptedPlayerPrefs::GetValue: a float, a 32-bit integer or text.
using PrefsValue = std::variant<float, std::int32_t, std::string>;

// The typed facade over the engine's preference store: every value is a string entry whose
// key and value are both enciphered by SimpleEncryption, so the store file holds neither key
// names nor values in the clear. Stateless: every get reads the store, every set writes it;
// nothing here commits the store to disk. Damaged or foreign values read as the default
// (the cipher logs one error); nothing throws.
class EncryptedPlayerPrefs {
public:
    // All four are exactly four characters long; the reads rely on that length.
    static constexpr std::string_view KEY_PREFIX = "XYZ-";
    static constexpr std::string_view VALUE_FLOAT_PREFIX = "ABC-";
    static constexpr std::string_view VALUE_INT_PREFIX = "DEF-";
    static constexpr std::string_view VALUE_STRING_PREFIX = "GHI-";

    static void SetString(std::string_view key, std::string_view value);
    static void SetInt(std::string_view key, std::int32_t value);
    static void SetFloat(std::string_view key, float value);
    static void SetBool(std::string_view key, bool value);
    static void SetDateTime(std::string_view key, const DateTime& value);
    static void SetTimeSpan(std::string_view key, TimeSpan value);
    static void SetLong(std::string_view key, std::int64_t value);
    template <typename T>
        requires std::is_enum_v<T>
    static void SetEnum(std::string_view key, T value) {
        SetString(key, EnumToString(value));
    }

    static std::string GetString(std::string_view key, std::string_view defaultValue);
    static std::int32_t GetInt(std::string_view key, std::int32_t defaultValue);
    static float GetFloat(std::string_view key, float defaultValue);
    static bool GetBool(std::string_view key, bool defaultValue);
    static DateTime GetDateTime(std::string_view key, const DateTime& defaultValue);
    static TimeSpan GetTimeSpan(std::string_view key, TimeSpan defaultValue);
    static std::int64_t GetLong(std::string_view key, std::int64_t defaultValue);
    template <typename T>
        requires std::is_enum_v<T>
    static T GetEnum(std::string_view key, T defaultValue) {
        const std::string text = GetString(key, "");
        if (text.empty()) {
            return defaultValue;
        }
        T value{};
        return EnumFromString(text, value) ? value : defaultValue;
    }

    // The stored key of a plain key: "XYZ-" and its cipher text.
    static std::string EncryptKey(std::string_view key);
    static bool IsEncryptedKey(std::string_view key);
    // The plain key of a stored key, or the input unchanged when it does not decipher.
    static std::string DecryptKey(std::string_view encryptedKey);

    // The stored value of `key` by its kind: a float for "ABC-", an integer for "DEF-", text
    // for "GHI-", and any other raw value (the empty text of an absent entry too) as it is.
    static PrefsValue GetValue(std::string_view key);
    // The same, with the kind judged by `encryptedValue`: for the three prefixes the store is
    // read again by `key`; any other value is returned unchanged.
    static PrefsValue GetValue(std::string_view key, const PrefsValue& encryptedValue);

    // The text SetEnum stores: the member name, or the number in decimal.
    template <typename T>
        requires std::is_enum_v<T>
    static std::string EnumToString(T value) {
        if constexpr (NamedEnum<T>) {
            for (const auto& [member, name] : EnumNames<T>::Members) {
                if (member == value) {
                    return std::string(name);
                }
            }
        }
        return std::to_string(static_cast<std::underlying_type_t<T>>(value));
    }
    // A member name (exact case) or a decimal number in the range of the underlying type.
    template <typename T>
        requires std::is_enum_v<T>
    static bool EnumFromString(std::string_view text, T& value) {
        if constexpr (NamedEnum<T>) {
            for (const auto& [member, name] : EnumNames<T>::Members) {
                if (name == text) {
                    value = member;
                    return true;
                }
            }
        }
        using Underlying = std::underlying_type_t<T>;
        Underlying number{};
        const char* end = text.data() + text.size();
        const auto [ptr, error] = std::from_chars(text.data(), end, number);
        if (text.empty() || error != std::errc() || ptr != end) {
            return false;
        }
        value = static_cast<T>(number);
        return true;
    }
};

} // namespace chimney
