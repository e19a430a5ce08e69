/*
 * Turns seconds into a whole number of physics steps and waits for that many.
 */
#include "game/WaitForSecondsFixedUpdate.h"

#include <cmath>

#include "engine/Time.h"

namespace chimney {

std::int64_t WaitForSecondsFixedUpdate::Steps(double seconds, double fixedStep) {
    if (!(fixedStep > 0) || !std::isfinite(seconds)) return 0;
    // For example, 0.625 s at 0.25 s a step is 2.5, which becomes 2.
    double steps = std::nearbyint(seconds / fixedStep);  // the default rounding mode: halves to even
    if (!(steps > 0)) return 0;
    // The cap keeps the cast within the integer's range.
    return steps > 1e12 ? static_cast<std::int64_t>(1e12) : static_cast<std::int64_t>(steps);
}

hearth::detail::WaitAwaiter WaitForSecondsFixedUpdate::Wait(double seconds) {
    return hearth::WaitFixedSteps(Steps(seconds, hearth::Time::FixedDeltaTime()));
}

}  // namespace chimney
