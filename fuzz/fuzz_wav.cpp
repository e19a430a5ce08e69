// WAV clips: any bytes decode to a playable clip or to nothing, and a clip's samples are
// finite and within [-1, 1] so the mixer cannot be fed noise or NaN.
#include <cmath>
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <span>

#include "engine/Log.h"
#include "engine/audio/AudioClip.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    static bool quiet = [] {
        if (!std::getenv("CHIMNEY_FUZZ_LOG")) hearth::Log::SetConsoleEnabled(false);
        return true;
    }();
    (void)quiet;
    auto clip = hearth::AudioClip::DecodeWav("fuzz", std::span<const std::uint8_t>(data, size));
    if (!clip) return 0;
    if (clip->Channels() <= 0 || clip->Frequency() <= 0) std::abort();
    for (float s : clip->Data())
        if (!std::isfinite(s) || s < -1.0f || s > 1.0f) std::abort();
    return 0;
}
