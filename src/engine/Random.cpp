/*
 * Draws come from one process-wide xorshift state of four words, which each NextUInt() call
 * advances by one step. The range and float helpers reduce a single such result.
 */
#include "engine/Random.h"

#include "engine/Reset.h"

namespace hearth {
namespace {

struct State {
    uint32_t x, y, z, w;
};

State Seeded(int32_t seed) {
    // Each word comes from the previous by the multiplier of the classic MT initialisation,
    // so nearby seeds give unrelated sequences.
    State s{};
    s.x = static_cast<uint32_t>(seed);
    // The added 1 matters for seed 0: x is 0 but y becomes 1, whereas an all-zero state would
    // yield only zeros.
    s.y = s.x * 1812433253u + 1u;
    s.z = s.y * 1812433253u + 1u;
    s.w = s.z * 1812433253u + 1u;
    return s;
}

State& Current() {
    static State state = Seeded(0);
    return state;
}

}  // namespace

void detail::ResetRandom() { Current() = Seeded(0); }

void Random::InitState(int32_t seed) { Current() = Seeded(seed); }

uint32_t Random::NextUInt() {
    State& s = Current();
    uint32_t t = s.x ^ (s.x << 11);
    s.x = s.y;
    s.y = s.z;
    s.z = s.w;
    s.w = s.w ^ (s.w >> 19) ^ t ^ (t >> 8);
    return s.w;
}

int32_t Random::Range(int32_t min, int32_t maxExclusive) {
    // An empty range draws nothing, so the sequence does not advance.
    if (maxExclusive <= min) return min;
    // Widened first, since the span from -2147483648 to 2147483647 overflows 32 signed bits.
    uint64_t span = static_cast<uint64_t>(static_cast<int64_t>(maxExclusive) - min);
    return static_cast<int32_t>(min + static_cast<int64_t>(NextUInt() % span));
}

float Random::Value() { return static_cast<float>(NextUInt() & 0x7FFFFFu) / static_cast<float>(0x7FFFFFu); }

float Random::Range(float min, float max) { return min + (max - min) * Value(); }

}  // namespace hearth
