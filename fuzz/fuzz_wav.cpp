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
    if (clip->SampleBytes() != clip->SampleCount() * (clip->SampleFormat() == hearth::AudioSampleFormat::Int16 ? 2 : 4))
        std::abort();
    // Read back in whole frames, a chunk at a time.
    float chunk[256];
    const std::size_t channels = static_cast<std::size_t>(clip->Channels());
    for (std::size_t frame = 0; frame < clip->Samples();) {
        const std::size_t n = clip->GetData(std::span<float>(chunk).first(std::size(chunk) / channels * channels), frame);
        if (n == 0) std::abort();
        for (std::size_t i = 0; i < n; ++i)
            if (!std::isfinite(chunk[i]) || chunk[i] < -1.0f || chunk[i] > 1.0f) std::abort();
        frame += n / channels;
    }
    return 0;
}
