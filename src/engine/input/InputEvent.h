#pragma once
// The raw input the sources hand to the input system, one record per happening. Positions
// are pixels with the origin at the bottom-left corner of the screen. A recording stores
// these records as they are.
#include <cstdint>

namespace hearth {

enum class InputEventType : uint8_t {
    KeyDown = 1,    // code: KeyCode
    KeyUp,          // code: KeyCode
    MouseDown,      // code: button (0 left, 1 right, 2 middle, 3, 4); x, y: position
    MouseUp,        // code: button; x, y: position
    MouseMove,      // x, y: position
    MouseWheel,     // x, y: notches scrolled (y > 0 away from the user)
    TouchDown,      // code: the source's finger number; x, y: position
    TouchMove,      // code: finger; x, y: position
    TouchUp,        // code: finger; x, y: position
    TouchCancel,    // code: finger
    CancelAll,      // focus lost: every touch is cancelled and every mouse button released
    Last = CancelAll
};

// A mouse event that the platform made up from a finger: it moves the mouse and its buttons
// but does not make the mouse's touch (the finger is a touch of its own).
inline constexpr uint8_t INPUT_FROM_TOUCH = 1;

struct InputEvent {
    InputEventType type = InputEventType::KeyDown;
    uint8_t flags = 0;
    uint16_t code = 0;
    float x = 0;
    float y = 0;
    bool operator==(const InputEvent&) const = default;
};

}  // namespace hearth
