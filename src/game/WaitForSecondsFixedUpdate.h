#pragma once
// A wait of physics steps for timed routines: `co_await WaitForSecondsFixedUpdate::Wait(0.5)`
// lasts the whole number of physics steps nearest to seconds / fixed step (halves to even),
// so it does not advance while the game is paused.
#include <cstdint>

#include "engine/Routine.h"

namespace chimney {

struct WaitForSecondsFixedUpdate {
    // The number of physics steps that `seconds` lasts with a fixed step of `fixedStep`.
    static std::int64_t Steps(double seconds, double fixedStep);
    static hearth::detail::WaitAwaiter Wait(double seconds);
};

}  // namespace chimney
