// Mixer figures: the cost of mixing one second of 48 kHz stereo with 32 playing voices, and
// heap allocations made while mixing (what the device callback runs).
#include <benchmark/benchmark.h>

#include <chrono>
#include <cmath>
#include <vector>

#include "AllocCounter.h"
#include "engine/audio/AudioMixer.h"

using namespace hearth;

namespace {

constexpr std::size_t RATE = 48000;
constexpr std::size_t BUFFER = 512;  // frames per device callback
constexpr int VOICES = 32;

// Half mono, half stereo, all at 44.1 kHz so every voice resamples; a few loop and wrap
// inside the measured second.
struct Scene {
    AudioMixer mixer{static_cast<int>(RATE), 2};
    std::vector<AudioClipPtr> clips;
    std::vector<AudioMixer::VoiceId> voices;

    Scene() {
        for (int i = 0; i < VOICES; ++i) {
            int channels = i % 2 == 0 ? 1 : 2;
            std::size_t frames = 44100 / (1 + i % 4) + 17 * static_cast<std::size_t>(i);
            std::vector<float> samples(frames * static_cast<std::size_t>(channels));
            for (std::size_t k = 0; k < samples.size(); ++k) samples[k] = 0.2f * std::sin(0.01f * static_cast<float>(k * (i + 1)));
            clips.push_back(AudioClip::Create("clip", std::move(samples), channels, 44100));
            auto voice = mixer.CreateVoice();
            mixer.SetClip(voice, clips.back());
            mixer.SetLoop(voice, true);
            mixer.SetVolume(voice, 0.5f);
            mixer.Play(voice);
            voices.push_back(voice);
        }
    }
};

void BM_MixOneSecond(benchmark::State& state) {
    Scene scene;
    std::vector<float> out(BUFFER * 2);
    double totalMs = 0.0;
    long long seconds = 0;
    for (auto _ : state) {
        auto start = std::chrono::steady_clock::now();
        for (std::size_t done = 0; done < RATE; done += BUFFER) {
            scene.mixer.Mix(out.data(), std::min(BUFFER, RATE - done));
            benchmark::DoNotOptimize(out.data());
        }
        totalMs += std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - start).count();
        ++seconds;
    }
    state.counters["ms_per_mix_second"] = totalMs / static_cast<double>(seconds);
    state.counters["voices_playing"] = static_cast<double>(scene.mixer.PlayingCount());
}
BENCHMARK(BM_MixOneSecond)->Unit(benchmark::kMillisecond);

// Between callbacks the main thread changes voices as a game does (fades, restarts, stops);
// only what happens inside Mix is counted.
void BM_AllocationsWhileMixing(benchmark::State& state) {
    Scene scene;
    std::vector<float> out(BUFFER * 2);
    long long inCallback = 0, callbacks = 0;
    for (auto _ : state) {
        for (std::size_t i = 0; i < scene.voices.size(); ++i) {
            auto voice = scene.voices[i];
            scene.mixer.SetVolume(voice, 0.25f + 0.5f * static_cast<float>((callbacks + static_cast<long long>(i)) % 3) / 2.0f);
            if ((callbacks + static_cast<long long>(i)) % 50 == 0) scene.mixer.Play(voice);
            if ((callbacks + static_cast<long long>(i)) % 77 == 0) scene.mixer.Pause(voice);
            if ((callbacks + static_cast<long long>(i)) % 77 == 5) scene.mixer.Resume(voice);
        }
        long long before = bench::Allocations();
        scene.mixer.Mix(out.data(), BUFFER);
        inCallback += bench::Allocations() - before;
        ++callbacks;
        benchmark::DoNotOptimize(out.data());
    }
    state.counters["allocs_in_callback"] = static_cast<double>(inCallback);
    state.counters["callbacks"] = static_cast<double>(callbacks);
}
BENCHMARK(BM_AllocationsWhileMixing);

}  // namespace

BENCHMARK_MAIN();
