#pragma once
// The members of an enumeration, found at compile time. The compiler names a value given as a
// template argument by its member's name when it is a member ("Fruit::Pear") and as a cast
// of a number otherwise ("(Fruit)1"), so probing every value of a range tells the members
// apart. Members are looked for in EnumRange<E> (-16 up to 127, within the underlying type,
// unless specialised for E) and listed in ascending order, aliases once.
//
// Only enum classes: a plain enum without a fixed underlying type has no values outside its
// members' bits, and probing one is not a constant expression.
#include <array>
#include <cstddef>
#include <limits>
#include <span>
#include <string_view>
#include <type_traits>
#include <utility>

namespace chimney {

template <typename E>
struct EnumRange {
    static constexpr int MIN = -16;
    static constexpr int MAX = 127;  // inclusive
};

namespace detail {

template <typename E>
inline constexpr bool IS_SCOPED_ENUM = std::is_enum_v<E> && !std::is_convertible_v<E, std::underlying_type_t<E>>;

template <typename E, E V>
constexpr bool IsEnumMember() {
    // GCC: "... [with E = Fruit; E V = Fruit::Pear; ...]"; Clang: "... [E = Fruit, V = Fruit::Pear]".
    constexpr std::string_view name = __PRETTY_FUNCTION__;
    constexpr std::size_t at = name.rfind(" V = ");
    if constexpr (at == std::string_view::npos || at + 5 >= name.size()) {
        return false;
    } else {
        constexpr char first = name[at + 5];
        return first != '(' && first != '-' && (first < '0' || first > '9');
    }
}

template <typename E>
constexpr int ProbeMin() {
    using U = std::underlying_type_t<E>;
    constexpr long long lowest = static_cast<long long>(std::numeric_limits<U>::min());
    return static_cast<int>(lowest > EnumRange<E>::MIN ? lowest : EnumRange<E>::MIN);
}
template <typename E>
constexpr int ProbeMax() {
    using U = std::underlying_type_t<E>;
    constexpr unsigned long long highest = static_cast<unsigned long long>(std::numeric_limits<U>::max());
    return static_cast<int>(highest < static_cast<unsigned long long>(EnumRange<E>::MAX) ? highest : EnumRange<E>::MAX);
}

template <typename E, int Min, int... I>
constexpr auto EnumMembersOf(std::integer_sequence<int, I...>) {
    constexpr bool member[] = {IsEnumMember<E, static_cast<E>(Min + I)>()...};
    constexpr std::size_t count = (std::size_t{0} + ... + (member[I] ? 1u : 0u));
    std::array<E, count> out{};
    std::size_t n = 0;
    ((member[I] ? (out[n++] = static_cast<E>(Min + I), 0) : 0), ...);
    return out;
}

}  // namespace detail

// Every member of E in ascending order (see above for the range looked in).
template <typename E>
inline constexpr auto ENUM_MEMBERS = [] {
    static_assert(detail::IS_SCOPED_ENUM<E>, "ENUM_MEMBERS reads enum classes only");
    constexpr int min = detail::ProbeMin<E>(), max = detail::ProbeMax<E>();
    static_assert(min <= max, "EnumRange<E> is empty");
    return detail::EnumMembersOf<E, min>(std::make_integer_sequence<int, max - min + 1>{});
}();

template <typename E>
constexpr std::span<const E> EnumMembers() {
    return ENUM_MEMBERS<E>;
}

}  // namespace chimney
