#pragma once
// The desktop's default vibration: a short rumble on every connected game controller, through
// SDL's game controller subsystem. With no controller connected it does nothing.
#include <cstdint>

namespace hearth {

class GamepadRumble {
public:
    static constexpr std::uint32_t DEFAULT_DURATION_MS = 250;

    // Makes Application::Vibrate rumble the connected controllers.
    static void Install();
    // Rumbles every connected controller; false when none could rumble.
    static bool Rumble(float lowFrequency, float highFrequency, std::uint32_t milliseconds);
    // The default vibration: both motors at full strength for DEFAULT_DURATION_MS.
    static void Vibrate();
    static int ConnectedControllers();
};

}  // namespace hearth
