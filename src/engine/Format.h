#pragma once
// Composite formats in the "{0}" style: "{index[,alignment][:format]}", with "{{" and "}}"
// for literal braces. Numeric formats: D<n>, F<n>, N<n> (thousands separators), X<n>, P<n>,
// E<n>, and "0.00"-style pictures. A malformed format (an unclosed brace, an index that is
// not a number or has no argument) logs an error and yields the format text unchanged;
// alignments are clamped to ±1000 and precisions to 99;
// it never throws.
#include <array>
#include <cstdint>
#include <span>
#include <string>
#include <string_view>
#include <type_traits>
#include <variant>
#include <vector>

namespace hearth {

using FormatArg = std::variant<int64_t, uint64_t, double, bool, std::string>;

template <typename T>
FormatArg MakeFormatArg(const T& value) {
    if constexpr (std::is_same_v<T, bool>) {
        return FormatArg(value);
    } else if constexpr (std::is_enum_v<T>) {
        return FormatArg(static_cast<int64_t>(value));
    } else if constexpr (std::is_integral_v<T> && std::is_signed_v<T>) {
        return FormatArg(static_cast<int64_t>(value));
    } else if constexpr (std::is_integral_v<T>) {
        return FormatArg(static_cast<uint64_t>(value));
    } else if constexpr (std::is_floating_point_v<T>) {
        return FormatArg(static_cast<double>(value));
    } else {
        return FormatArg(std::string(std::string_view(value)));
    }
}

std::string FormatComposite(std::string_view format, std::span<const FormatArg> args);

template <typename... Args>
std::string Format(std::string_view format, const Args&... args) {
    // The arguments live on the stack: formatting numbers into a short text allocates nothing.
    const std::array<FormatArg, sizeof...(Args)> packed{MakeFormatArg(args)...};
    return FormatComposite(format, packed);
}

// How a value prints with no format: integers in decimal, floats in the shortest form that
// reads back the same (1.5, 0.1, 3), booleans as True / False.
std::string ToDisplayString(const FormatArg& arg);

}  // namespace hearth
