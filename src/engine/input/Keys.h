#pragma once
// Key codes of the input module, independent of any platform's numbering (they are what a
// recording stores), and their names: lower case, as the game asks for them ("space",
// "escape", "return", "tab", "up", "a", "f11", "left shift", "[1]" for the keypad).
#include <cstdint>
#include <string_view>

namespace hearth {

enum class KeyCode : uint16_t {
    None = 0,
    // printable keys use their ASCII code
    Backspace = 8, Tab = 9, Return = 13, Escape = 27, Space = 32,
    Quote = 39, Comma = 44, Minus = 45, Period = 46, Slash = 47,
    Alpha0 = 48, Alpha1, Alpha2, Alpha3, Alpha4, Alpha5, Alpha6, Alpha7, Alpha8, Alpha9,
    Semicolon = 59, Equals = 61,
    LeftBracket = 91, Backslash = 92, RightBracket = 93, BackQuote = 96,
    A = 97, B, C, D, E, F, G, H, I, J, K, L, M, N, O, P, Q, R, S, T, U, V, W, X, Y, Z,
    Delete = 127,
    Keypad0 = 256, Keypad1, Keypad2, Keypad3, Keypad4, Keypad5, Keypad6, Keypad7, Keypad8, Keypad9,
    KeypadPeriod, KeypadDivide, KeypadMultiply, KeypadMinus, KeypadPlus, KeypadEnter, KeypadEquals,
    Up = 273, Down, Right, Left, Insert, Home, End, PageUp, PageDown,
    F1 = 282, F2, F3, F4, F5, F6, F7, F8, F9, F10, F11, F12, F13, F14, F15,
    Numlock = 300, CapsLock, ScrollLock, RightShift, LeftShift, RightControl, LeftControl, RightAlt, LeftAlt,
    LeftMeta = 310, RightMeta, Menu = 319, Pause = 320, Print = 316,
    Count = 330
};

// The code of a key name (case does not matter); KeyCode::None for an unknown name.
KeyCode KeyFromName(std::string_view name);
// The name of a key code; the empty text for a code without a name.
std::string_view KeyName(KeyCode key);

}  // namespace hearth
