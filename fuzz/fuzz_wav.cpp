// WAV clips: any bytes decode to a playable clip or to nothing, and a clip's samples are
// finite and within [-1, 1] so the mixer cannot be fed noise or NaN. A short clip is then
// converted to the mixer's rate as the game's sounds are (once plain, once as a loop): the
// converted clip keeps the channels, takes the new rate, lasts as long (to a frame or so) and
// its samples are finite.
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
    if (clip->Samples() > 4096) return 0;  // the converter's cost grows with the clip
    const int rate = clip->Frequency() == 48000 ? 44100 : 48000;
    for (const bool loops : {false, true}) {
        auto converted = hearth::AudioClip::Resampled(clip, rate, loops);
        if (!converted) std::abort();
        if (converted == clip) continue;  // nothing to convert (an empty clip), or it failed and said so
        if (converted->Channels() != clip->Channels() || converted->Frequency() != rate) std::abort();
        const double expected = static_cast<double>(clip->Samples()) * rate / clip->Frequency();
        if (std::fabs(static_cast<double>(converted->Samples()) - expected) > 2.0) std::abort();
        for (std::size_t i = 0; i < converted->SampleCount(); ++i)
            if (!std::isfinite(converted->Sample(i))) std::abort();
    }
    return 0;
}
