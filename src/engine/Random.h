#pragma once
// The one shared, seedable generator (xorshift128). Same seed, same sequence on every platform.
#include <cstdint>

namespace hearth {

class Random {
public:
    static void InitState(int32_t seed);
    // Integer in [min, maxExclusive); returns min when the range is empty.
    static int32_t Range(int32_t min, int32_t maxExclusive);
    // Float in [min, max], both ends included.
    static float Range(float min, float max);
    // Float in [0, 1], both ends included.
    static float Value();
    static uint32_t NextUInt();
};

}  // namespace hearth
