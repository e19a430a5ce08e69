// Mixer figures: the cost of mixing one second of 48 kHz stereo with 32 playing voices, and
// heap allocations made while mixing (what the device callback runs), for clips of float and
// of 16-bit samples. Memory: what the game's two music loops take. Sound quality figures:
// the distortion of a 44.1 kHz clip played at 48 kHz, converted once or interpolated by the
// mixer, and the largest step in the output where a sounding voice is stopped, paused or
// given another clip.
#include <benchmark/benchmark.h>

#include <chrono>
#include <cmath>
#include <filesystem>
#include <functional>
#include <numbers>
#include <string>
#include <system_error>
#include <vector>

#include "AllocCounter.h"
#include "engine/audio/AudioMixer.h"
#include "support/ThdPlusNoise.h"

using namespace hearth;

namespace {

constexpr std::size_t RATE = 48000;
constexpr std::size_t BUFFER = 512;  // frames per device callback
constexpr int VOICES = 32;

// Half mono, half stereo, all at 44.1 kHz so every voice resamples; a few loop and wrap
// inside the measured second. The clips keep float samples, or 16-bit ones (as the game's
// sounds, read from 16-bit files, do).
struct Scene {
    AudioMixer mixer{static_cast<int>(RATE), 2};
    std::vector<AudioClipPtr> clips;
    std::vector<AudioMixer::VoiceId> voices;

    explicit Scene(bool pcm16) {
        for (int i = 0; i < VOICES; ++i) {
            int channels = i % 2 == 0 ? 1 : 2;
            std::size_t frames = 44100 / (1 + i % 4) + 17 * static_cast<std::size_t>(i);
            std::vector<float> samples(frames * static_cast<std::size_t>(channels));
            for (std::size_t k = 0; k < samples.size(); ++k) samples[k] = 0.2f * std::sin(0.01f * static_cast<float>(k * (i + 1)));
            if (pcm16) {
                std::vector<std::int16_t> steps(samples.size());
                for (std::size_t k = 0; k < samples.size(); ++k) steps[k] = static_cast<std::int16_t>(std::lrint(samples[k] * 32767.0f));
                clips.push_back(AudioClip::CreatePcm16("clip", std::move(steps), channels, 44100));
            } else {
                clips.push_back(AudioClip::Create("clip", std::move(samples), channels, 44100));
            }
            auto voice = mixer.CreateVoice();
            mixer.SetClip(voice, clips.back());
            mixer.SetLoop(voice, true);
            mixer.SetVolume(voice, 0.5f);
            mixer.Play(voice);
            voices.push_back(voice);
        }
    }
};

// Argument: 0 for float clips, 1 for 16-bit clips.
void BM_MixOneSecond(benchmark::State& state) {
    Scene scene(state.range(0) != 0);
    state.SetLabel(state.range(0) != 0 ? "16-bit clips" : "float clips");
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
BENCHMARK(BM_MixOneSecond)->Arg(0)->Arg(1)->Unit(benchmark::kMillisecond);

// Between callbacks the main thread changes voices as a game does (fades, restarts, stops);
// only what happens inside Mix is counted.
void BM_AllocationsWhileMixing(benchmark::State& state) {
    Scene scene(state.range(0) != 0);
    state.SetLabel(state.range(0) != 0 ? "16-bit clips" : "float clips");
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
BENCHMARK(BM_AllocationsWhileMixing)->Arg(0)->Arg(1);

// The game's two music loops (30 s of 48 kHz stereo each, written as 16-bit WAV files by
// tools/sfxgen into the build's assets/sounds) as loaded: the megabytes (10^6 bytes) their
// samples take, and what the same samples took as floats. Needs the generated sounds.
void BM_MusicClipMemory(benchmark::State& state) {
    std::error_code error;
    const auto self = std::filesystem::read_symlink("/proc/self/exe", error);
    const auto folder = self.parent_path().parent_path() / "assets" / "sounds";
    std::vector<AudioClipPtr> music;
    for (auto _ : state) {
        music.clear();
        for (const char* name : {"MusicJingleBells", "MusicDeckTheHalls"}) {
            if (AudioClipPtr clip = AudioClip::LoadWav(folder / (std::string(name) + ".wav"))) music.push_back(clip);
        }
        benchmark::DoNotOptimize(music.data());
    }
    if (music.size() != 2) {
        state.SkipWithError(("the music loops are not in " + folder.string() + ": build the target chimney_sounds").c_str());
        return;
    }
    double bytes = 0.0, asFloats = 0.0, seconds = 0.0;
    for (const AudioClipPtr& clip : music) {
        bytes += static_cast<double>(clip->SampleBytes());
        asFloats += static_cast<double>(clip->SampleCount() * sizeof(float));
        seconds += clip->Length();
    }
    state.counters["mb_music_clips"] = bytes / 1e6;
    state.counters["mb_music_clips_as_floats"] = asFloats / 1e6;
    state.counters["music_seconds"] = seconds;
}
BENCHMARK(BM_MusicClipMemory)->Unit(benchmark::kMillisecond)->Iterations(3);

using hearth::testing::ThdPlusNoiseDb;

AudioClipPtr Tone(double frequency, int rate, double seconds) {
    std::vector<float> samples(static_cast<std::size_t>(seconds * rate));
    for (std::size_t i = 0; i < samples.size(); ++i) {
        samples[i] = 0.5f * static_cast<float>(std::sin(2.0 * std::numbers::pi * frequency * static_cast<double>(i) / rate));
    }
    return AudioClip::Create("tone", std::move(samples), 1, rate);
}

// A 10 kHz tone at 44.1 kHz heard at 48 kHz: converted once when loaded (the game's way) and,
// for comparison, interpolated by the mixer as it plays.
void BM_ConvertRate(benchmark::State& state) {
    AudioClipPtr tone = Tone(10000.0, 44100, 1.0);
    AudioClipPtr converted;
    for (auto _ : state) {
        converted = AudioClip::Resampled(tone, 48000);
        benchmark::DoNotOptimize(converted.get());
    }
    AudioMixer mixer(48000, 1);
    auto voice = mixer.CreateVoice();
    mixer.SetClip(voice, tone);
    mixer.Play(voice);
    std::vector<float> interpolated(48000);
    mixer.Mix(interpolated.data(), interpolated.size());
    state.counters["thd_n_db_converted"] = ThdPlusNoiseDb(converted->ToFloats(), 10000.0, 48000);
    // The same tone from 16-bit samples converts to 16-bit samples: the rounding's noise floor.
    std::vector<std::int16_t> steps(tone->SampleCount());
    for (std::size_t i = 0; i < steps.size(); ++i) steps[i] = static_cast<std::int16_t>(std::lrint(tone->Sample(i) * 32768.0f));
    AudioClipPtr converted16 = AudioClip::Resampled(AudioClip::CreatePcm16("tone", std::move(steps), 1, 44100), 48000);
    state.counters["thd_n_db_converted_16bit"] = ThdPlusNoiseDb(converted16->ToFloats(), 10000.0, 48000);
    state.counters["thd_n_db_interpolated"] = ThdPlusNoiseDb(interpolated, 10000.0, 48000);
}
BENCHMARK(BM_ConvertRate)->Unit(benchmark::kMillisecond);

// The largest change between two output samples of a looping 1 kHz sine at 0.5 (0.065 within
// the wave) when the voice is stopped, paused, restarted or given another clip at its peak.
void BM_StepAtAStop(benchmark::State& state) {
    AudioClipPtr tone = Tone(1000.0, 48000, 0.048);
    AudioClipPtr other = Tone(1000.0, 48000, 0.048);
    const std::pair<const char*, std::function<void(AudioMixer&, AudioMixer::VoiceId)>> changes[] = {
        {"step_at_stop", [](AudioMixer& m, AudioMixer::VoiceId v) { m.Stop(v); }},
        {"step_at_pause", [](AudioMixer& m, AudioMixer::VoiceId v) { m.Pause(v); }},
        {"step_at_restart", [](AudioMixer& m, AudioMixer::VoiceId v) { m.Play(v); }},
        {"step_at_clip_change", [&](AudioMixer& m, AudioMixer::VoiceId v) { m.SetClip(v, other); m.Play(v); }},
    };
    std::vector<double> steps(std::size(changes), 0.0);
    for (auto _ : state) {
        for (std::size_t c = 0; c < std::size(changes); ++c) {
            AudioMixer mixer(48000, 1);
            auto voice = mixer.CreateVoice();
            mixer.SetClip(voice, tone);
            mixer.SetLoop(voice, true);
            mixer.Play(voice);
            std::vector<float> out(60 + 512);
            mixer.Mix(out.data(), 60);  // the next sample is the wave's peak
            changes[c].second(mixer, voice);
            mixer.Mix(out.data() + 60, 512);
            double step = 0.0;
            for (std::size_t i = 1; i < out.size(); ++i) step = std::max(step, std::abs(static_cast<double>(out[i] - out[i - 1])));
            steps[c] = step;
        }
    }
    for (std::size_t c = 0; c < std::size(changes); ++c) state.counters[changes[c].first] = steps[c];
}
BENCHMARK(BM_StepAtAStop);

}  // namespace

BENCHMARK_MAIN();
