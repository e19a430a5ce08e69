/*
 * Translates between key codes and their lower-case names in both directions. KeyName does the
 * mapping from constant tables: contiguous runs of codes are indexed by offset, the remaining keys
 * are searched one by one. KeyFromName builds its sorted lookup table by asking KeyName about the
 * codes below KeyCode::Count, so a name added to the tables works both ways. Unknown input gives
 * an empty name or KeyCode::None.
 */
#include "engine/input/Keys.h"

#include <algorithm>
#include <cctype>
#include <utility>
#include <vector>

namespace hearth {
namespace {

struct Named {
    KeyCode key;
    std::string_view name;
};

// Keys outside the contiguous runs below. The order is free, since KeyName scans from the top.
constexpr Named NAMED[] = {
    {KeyCode::Backspace, "backspace"}, {KeyCode::Tab, "tab"}, {KeyCode::Return, "return"},
    {KeyCode::Escape, "escape"}, {KeyCode::Space, "space"}, {KeyCode::Quote, "'"},
    {KeyCode::Comma, ","}, {KeyCode::Minus, "-"}, {KeyCode::Period, "."}, {KeyCode::Slash, "/"},
    {KeyCode::Semicolon, ";"}, {KeyCode::Equals, "="}, {KeyCode::LeftBracket, "["},
    {KeyCode::Backslash, "\\"}, {KeyCode::RightBracket, "]"}, {KeyCode::BackQuote, "`"},
    {KeyCode::Delete, "delete"},
    {KeyCode::KeypadPeriod, "[.]"}, {KeyCode::KeypadDivide, "[/]"}, {KeyCode::KeypadMultiply, "[*]"},
    {KeyCode::KeypadMinus, "[-]"}, {KeyCode::KeypadPlus, "[+]"}, {KeyCode::KeypadEnter, "enter"},
    {KeyCode::KeypadEquals, "equals"},
    {KeyCode::Up, "up"}, {KeyCode::Down, "down"}, {KeyCode::Right, "right"}, {KeyCode::Left, "left"},
    {KeyCode::Insert, "insert"}, {KeyCode::Home, "home"}, {KeyCode::End, "end"},
    {KeyCode::PageUp, "page up"}, {KeyCode::PageDown, "page down"},
    {KeyCode::Numlock, "numlock"}, {KeyCode::CapsLock, "caps lock"}, {KeyCode::ScrollLock, "scroll lock"},
    {KeyCode::RightShift, "right shift"}, {KeyCode::LeftShift, "left shift"},
    {KeyCode::RightControl, "right ctrl"}, {KeyCode::LeftControl, "left ctrl"},
    {KeyCode::RightAlt, "right alt"}, {KeyCode::LeftAlt, "left alt"},
    {KeyCode::LeftMeta, "left cmd"}, {KeyCode::RightMeta, "right cmd"}, {KeyCode::Menu, "menu"},
    {KeyCode::Pause, "pause"}, {KeyCode::Print, "print screen"},
};

// This table and the next three are indexed by the distance from the first code of their run, so
// order and length must follow the enum.
constexpr std::string_view DIGITS[] = {"0", "1", "2", "3", "4", "5", "6", "7", "8", "9"};
constexpr std::string_view KEYPAD[] = {"[0]", "[1]", "[2]", "[3]", "[4]", "[5]", "[6]", "[7]", "[8]", "[9]"};
constexpr std::string_view LETTERS[] = {"a", "b", "c", "d", "e", "f", "g", "h", "i", "j", "k", "l", "m",
                                        "n", "o", "p", "q", "r", "s", "t", "u", "v", "w", "x", "y", "z"};
constexpr std::string_view FKEYS[] = {"f1", "f2", "f3", "f4", "f5", "f6", "f7", "f8",
                                      "f9", "f10", "f11", "f12", "f13", "f14", "f15"};

}  // namespace

// The returned views point at string literals and stay valid for the whole program. Keypad3 is
// 259, and 259 - 256 = 3 selects "[3]".
std::string_view KeyName(KeyCode key) {
    auto k = static_cast<int>(key);
    if (k >= static_cast<int>(KeyCode::Alpha0) && k <= static_cast<int>(KeyCode::Alpha9))
        return DIGITS[k - static_cast<int>(KeyCode::Alpha0)];
    if (k >= static_cast<int>(KeyCode::Keypad0) && k <= static_cast<int>(KeyCode::Keypad9))
        return KEYPAD[k - static_cast<int>(KeyCode::Keypad0)];
    if (k >= static_cast<int>(KeyCode::A) && k <= static_cast<int>(KeyCode::Z)) return LETTERS[k - static_cast<int>(KeyCode::A)];
    if (k >= static_cast<int>(KeyCode::F1) && k <= static_cast<int>(KeyCode::F15)) return FKEYS[k - static_cast<int>(KeyCode::F1)];
    for (const Named& n : NAMED)
        if (n.key == key) return n.name;
    return {};
}

KeyCode KeyFromName(std::string_view name) {
    // Every name once, sorted, built at first use (immutable, shared by every world).
    static const std::vector<std::pair<std::string_view, KeyCode>> table = [] {
        std::vector<std::pair<std::string_view, KeyCode>> t;
        // Starts past None and stops before Count, so a new key needs a code below Count to be
        // found by name.
        for (int k = 1; k < static_cast<int>(KeyCode::Count); ++k) {
            std::string_view n = KeyName(static_cast<KeyCode>(k));
            // Codes in the gaps of the enum have no name and are left out.
            if (!n.empty()) t.emplace_back(n, static_cast<KeyCode>(k));
        }
        // Pairs compare by name first, which is the order the binary search below relies on.
        std::sort(t.begin(), t.end());
        return t;
    }();
    char lower[24];
    // The length is checked before the copy so that the buffer cannot overflow. The longest name,
    // "print screen", has 12 characters.
    if (name.empty() || name.size() > sizeof lower) return KeyCode::None;
    // The cast matters because tolower is undefined for negative char values.
    for (size_t i = 0; i < name.size(); ++i) lower[i] = static_cast<char>(std::tolower(static_cast<unsigned char>(name[i])));
    std::string_view key(lower, name.size());
    auto it = std::lower_bound(table.begin(), table.end(), key, [](const auto& e, std::string_view k) { return e.first < k; });
    // lower_bound gives the first name not less than the key, so equality must be tested: "entr"
    // lands on "equals" and yields None.
    return it != table.end() && it->first == key ? it->second : KeyCode::None;
}

}  // namespace hearth
