#pragma once
// The input facade the game reads: touches, mouse buttons and position, axes and keys, as
// they stood at the Input phase of the current frame. On desktop the left mouse button also
// acts as touch 0, so everything written for fingers plays with a mouse.
//
// Frame rules: a touch is Began in the frame of its press, Moved or Stationary while held,
// Ended (or Canceled) in the frame of its release and gone the frame after. A press and a
// release that arrive within one frame are both seen: the press in that frame, the release
// in the next (keys and mouse buttons alike), so no tap is ever lost.
#include <cstdint>
#include <string_view>

#include "engine/Math.h"
#include "engine/input/Keys.h"

namespace hearth {

enum class TouchPhase : uint8_t { Began, Moved, Stationary, Ended, Canceled };

struct Touch {
    int fingerId = 0;           // the smallest number no other current touch has
    Vector2 position{0, 0};     // pixels, origin bottom-left
    Vector2 deltaPosition{0, 0};  // since the previous frame (zero when it began)
    float deltaTime = 0;        // unscaled seconds since the touch last changed
    int tapCount = 1;           // taps in quick succession at about the same place
    TouchPhase phase = TouchPhase::Began;
};

class Input {
public:
    static int TouchCount();
    // The touch at index 0..TouchCount()-1, in the order they began; a default touch (and an
    // error in the log) for another index.
    static Touch GetTouch(int index);
    // With multi-touch off only the first finger down counts until it lifts. The setting is
    // the application's (Application::MultiTouchEnabled).
    static bool MultiTouchEnabled();
    static void SetMultiTouchEnabled(bool enabled);

    // Buttons 0 (left), 1 (right), 2 (middle), 3, 4; other numbers read as never pressed.
    static bool GetMouseButton(int button);
    static bool GetMouseButtonDown(int button);
    static bool GetMouseButtonUp(int button);
    // Pixels, origin bottom-left.
    static Vector3 MousePosition();

    // "Mouse X", "Mouse Y": the pointer's movement this frame in pixels × 0.1; "Mouse
    // ScrollWheel": notches scrolled this frame × 0.1; "Horizontal", "Vertical": -1, 0 or 1
    // from the arrow keys and WASD. An unknown name reads 0 (one error per name).
    static float GetAxis(std::string_view name);

    // Keys by name ("space", "escape", "return", "tab", "up", "a", "f11", ...; see Keys.h).
    // An unknown name reads false (one error per name).
    static bool GetKey(std::string_view name);
    static bool GetKeyDown(std::string_view name);
    static bool GetKeyUp(std::string_view name);
    static bool GetKey(KeyCode key);
    static bool GetKeyDown(KeyCode key);
    static bool GetKeyUp(KeyCode key);
    // A key or mouse button is held / went down this frame.
    static bool AnyKey();
    static bool AnyKeyDown();
};

}  // namespace hearth
