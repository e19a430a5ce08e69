#pragma once
#include <cstdint>

namespace chimney {

// The haptic patterns callers ask VibrateManager::Do for.
enum class EVibrationType : std::int32_t {
    Peek = 0,
    Pop = 1,
    Cancelled = 2,
    TryAgain = 3,
    Failed = 4,
};

}  // namespace chimney
