#include <gtest/gtest.h>

#include <cmath>
#include <functional>
#include <memory>
#include <numbers>
#include <vector>

#include "engine/audio/AudioMixer.h"

using namespace hearth;

namespace {

AudioClipPtr Mono(std::vector<float> samples, int rate = 48000) {
    return AudioClip::Create("mono", std::move(samples), 1, rate);
}

std::vector<float> Mix(AudioMixer& mixer, std::size_t frames) {
    std::vector<float> out(frames * static_cast<std::size_t>(mixer.OutputChannels()), 99.0f);
    mixer.Mix(out.data(), frames);
    return out;
}

AudioMixer::VoiceId Playing(AudioMixer& mixer, AudioClipPtr clip, float volume = 1.0f, bool loop = false) {
    auto voice = mixer.CreateVoice();
    mixer.SetClip(voice, std::move(clip));
    mixer.SetVolume(voice, volume);
    mixer.SetLoop(voice, loop);
    mixer.Play(voice);
    return voice;
}

TEST(AudioMixerTest, TwoVoicesSumPerSampleAtTheirVolumes) {
    AudioMixer mixer(48000, 2);
    Playing(mixer, Mono({0.1f, 0.2f, 0.3f, 0.4f}), 0.5f);
    auto stereo = AudioClip::Create("stereo", {0.5f, -0.5f, 0.25f, -0.25f, 0.0f, 0.0f}, 2, 48000);
    Playing(mixer, stereo, 1.0f);
    std::vector<float> out = Mix(mixer, 5);
    const std::vector<float> expected = {
        0.05f + 0.5f, 0.05f - 0.5f,    // mono feeds both sides
        0.10f + 0.25f, 0.10f - 0.25f,  //
        0.15f, 0.15f,                  //
        0.20f, 0.20f,                  // the stereo clip has ended
        0.0f, 0.0f,                    // both have ended: silence, not stale data
    };
    ASSERT_EQ(out.size(), expected.size());
    for (std::size_t i = 0; i < out.size(); ++i) EXPECT_NEAR(out[i], expected[i], 1e-6) << i;
    EXPECT_EQ(mixer.PlayingCount(), 0u);
}

TEST(AudioMixerTest, LoudSumsAreLimitedToFullScale) {
    AudioMixer mixer(48000, 1);
    Playing(mixer, Mono({0.8f, -0.8f, 0.3f}));
    Playing(mixer, Mono({0.8f, -0.8f, 0.3f}));
    std::vector<float> out = Mix(mixer, 3);
    EXPECT_FLOAT_EQ(out[0], 1.0f);
    EXPECT_FLOAT_EQ(out[1], -1.0f);
    EXPECT_FLOAT_EQ(out[2], 0.6f);
}

TEST(AudioMixerTest, WhatIsNotANumberLeavesTheMixAsSilence) {
    AudioMixer mixer(48000, 1);
    // Made around Create's limits, as a damaged decoder might.
    auto broken = std::make_shared<const AudioClip>("broken", std::vector<float>{NAN, INFINITY, -INFINITY, 0.5f}, 1, 48000);
    Playing(mixer, broken);
    Playing(mixer, Mono({0.25f, 0.25f, 0.25f, 0.25f}), 3e38f);  // the loudest volume there is
    std::vector<float> out = Mix(mixer, 4);
    for (float s : out) {
        EXPECT_TRUE(std::isfinite(s));
        EXPECT_LE(std::abs(s), 1.0f);
    }
    EXPECT_EQ(out[0], 0.0f) << "not a number: silence";
    EXPECT_EQ(out[3], 1.0f) << "a huge finite sum: full scale";
}

// A looping 1 kHz sine at 0.5: 48 frames a wave, at most 0.066 between two samples.
AudioClipPtr Sine() {
    std::vector<float> wave(48);
    for (std::size_t i = 0; i < wave.size(); ++i) {
        wave[i] = 0.5f * static_cast<float>(std::sin(2.0 * std::numbers::pi * static_cast<double>(i) / 48.0));
    }
    return Mono(wave);
}

double LargestStep(const std::vector<float>& out) {
    double step = 0;
    for (std::size_t i = 1; i < out.size(); ++i) step = std::max(step, static_cast<double>(std::abs(out[i] - out[i - 1])));
    return step;
}

TEST(AudioMixerTest, StopsPausesAndClipChangesFadeInsteadOfCuttingTheWave) {
    const AudioClipPtr other = Sine();
    // Where the old sound fades under a new one, two waves sound for a moment: their steps add.
    constexpr double ONE_WAVE = 0.07, TWO_WAVES = 0.14;
    struct Case {
        const char* name;
        std::function<void(AudioMixer&, AudioMixer::VoiceId)> change;
        double largestStep;
    };
    const Case cases[] = {
        {"stop", [](AudioMixer& m, AudioMixer::VoiceId v) { m.Stop(v); }, ONE_WAVE},
        {"pause", [](AudioMixer& m, AudioMixer::VoiceId v) { m.Pause(v); }, ONE_WAVE},
        {"pause and resume in the same buffer", [](AudioMixer& m, AudioMixer::VoiceId v) { m.Pause(v); m.Resume(v); }, TWO_WAVES},
        {"restart", [](AudioMixer& m, AudioMixer::VoiceId v) { m.Play(v); }, TWO_WAVES},
        {"another clip", [&](AudioMixer& m, AudioMixer::VoiceId v) { m.SetClip(v, other); m.Play(v); }, TWO_WAVES},
        {"another clip, stopped", [&](AudioMixer& m, AudioMixer::VoiceId v) { m.SetClip(v, other); }, ONE_WAVE},
        {"voice destroyed", [](AudioMixer& m, AudioMixer::VoiceId v) { m.DestroyVoice(v); }, ONE_WAVE},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        AudioMixer mixer(48000, 1);
        auto voice = Playing(mixer, Sine(), 1.0f, true);
        std::vector<float> out = Mix(mixer, 60);  // the next sample is the wave's peak
        c.change(mixer, voice);
        // Small buffers, so the fade spans several of them.
        for (int i = 0; i < 6; ++i) {
            std::vector<float> more = Mix(mixer, 64);
            out.insert(out.end(), more.begin(), more.end());
        }
        EXPECT_LT(LargestStep(out), c.largestStep);
        if (std::string(c.name) == "stop" || std::string(c.name) == "voice destroyed") {
            EXPECT_FALSE(mixer.IsPlaying(voice)) << "the voice itself stops at once";
            EXPECT_EQ(out.back(), 0.0f) << "silent once the fade is over";
            EXPECT_NE(out[61], 0.0f) << "the fade goes on where the wave was";
        }
    }

    // A resume after the fade is over comes back in without a step too.
    AudioMixer mixer(48000, 1);
    auto voice = Playing(mixer, Sine(), 1.0f, true);
    std::vector<float> out = Mix(mixer, 60);
    mixer.Pause(voice);
    std::vector<float> more = Mix(mixer, 512);
    out.insert(out.end(), more.begin(), more.end());
    mixer.Resume(voice);
    more = Mix(mixer, 512);
    out.insert(out.end(), more.begin(), more.end());
    EXPECT_LT(LargestStep(out), 0.07);
    EXPECT_TRUE(mixer.IsPlaying(voice));

    // The null device's advance lets fades end too; a voice that was never heard leaves none.
    AudioMixer quiet(48000, 1);
    auto once = Playing(quiet, Sine(), 1.0f, true);
    quiet.Stop(once);
    EXPECT_EQ(Mix(quiet, 4), std::vector<float>(4, 0.0f));
    auto heard = Playing(quiet, Sine(), 1.0f, true);
    Mix(quiet, 30);
    quiet.Stop(heard);
    quiet.Advance(10000);
    EXPECT_EQ(Mix(quiet, 4), std::vector<float>(4, 0.0f));
}

TEST(AudioMixerTest, ResamplesToTheOutputRateByInterpolating) {
    AudioMixer mixer(48000, 1);
    // A 24 kHz clip plays every source frame twice as long: the in-between frames interpolate.
    auto voice = Playing(mixer, Mono({0.0f, 0.4f, 0.8f}, 24000));
    std::vector<float> out = Mix(mixer, 7);
    const std::vector<float> expected = {0.0f, 0.2f, 0.4f, 0.6f, 0.8f, 0.4f, 0.0f};
    for (std::size_t i = 0; i < expected.size(); ++i) EXPECT_NEAR(out[i], expected[i], 1e-6) << i;
    EXPECT_FALSE(mixer.IsPlaying(voice));
}

TEST(AudioMixerTest, LoopingVoicesWrapWithoutAGap) {
    AudioMixer mixer(48000, 1);
    auto voice = Playing(mixer, Mono({0.1f, 0.2f, 0.3f}), 1.0f, true);
    std::vector<float> out = Mix(mixer, 8);
    const std::vector<float> expected = {0.1f, 0.2f, 0.3f, 0.1f, 0.2f, 0.3f, 0.1f, 0.2f};
    for (std::size_t i = 0; i < expected.size(); ++i) EXPECT_NEAR(out[i], expected[i], 1e-6) << i;
    EXPECT_TRUE(mixer.IsPlaying(voice));
    EXPECT_NEAR(mixer.Time(voice), 2.0 / 48000.0, 1e-9);
}

TEST(AudioMixerTest, MutedVoicesKeepTheirPlaceAndPausedOnesHoldIt) {
    AudioMixer mixer(48000, 1);
    std::vector<float> ramp(100);
    for (std::size_t i = 0; i < ramp.size(); ++i) ramp[i] = static_cast<float>(i) / 100.0f;
    auto muted = Playing(mixer, Mono(ramp));
    auto paused = Playing(mixer, Mono(ramp));
    mixer.SetMute(muted, true);
    mixer.Pause(paused);
    std::vector<float> out = Mix(mixer, 10);
    for (float s : out) EXPECT_EQ(s, 0.0f);
    EXPECT_TRUE(mixer.IsPlaying(muted));
    EXPECT_NEAR(mixer.Time(muted), 10.0 / 48000.0, 1e-9);
    EXPECT_TRUE(mixer.IsPaused(paused));
    EXPECT_FALSE(mixer.IsPlaying(paused));
    EXPECT_EQ(mixer.Time(paused), 0.0);

    mixer.SetMute(muted, false);
    mixer.Stop(muted);
    mixer.Resume(paused);
    out = Mix(mixer, 2);
    EXPECT_NEAR(out[0], 0.0f, 1e-6);  // the paused voice carries on from its first frame,
    EXPECT_NEAR(out[1], 0.005f, 1e-6);  // fading in over the first buffer
    out = Mix(mixer, 1);
    EXPECT_NEAR(out[0], 0.02f, 1e-6);
}

TEST(AudioMixerTest, AdvanceMovesVoicesLikeMixingWould) {
    AudioMixer mixer(48000, 2);
    auto once = Playing(mixer, Mono(std::vector<float>(4800, 0.1f)));
    auto looped = Playing(mixer, Mono(std::vector<float>(4800, 0.1f)), 1.0f, true);
    mixer.Advance(2400);
    EXPECT_NEAR(mixer.Time(once), 0.05, 1e-9);
    mixer.Advance(2400);
    EXPECT_FALSE(mixer.IsPlaying(once));
    EXPECT_EQ(mixer.Time(once), 0.0);
    mixer.Advance(1200);
    EXPECT_TRUE(mixer.IsPlaying(looped));
    EXPECT_NEAR(mixer.Time(looped), 0.025, 1e-9);
}

TEST(AudioMixerTest, VoicesAreReusedAndStaleIdsAreHarmless) {
    AudioMixer mixer;
    std::vector<AudioMixer::VoiceId> voices;
    for (int i = 0; i < 40; ++i) voices.push_back(Playing(mixer, Mono({0.1f, 0.1f})));  // grows past its first block
    EXPECT_EQ(mixer.VoiceCount(), 40u);
    EXPECT_EQ(mixer.PlayingCount(), 40u);
    mixer.DestroyVoice(voices[3]);
    mixer.DestroyVoice(voices[3]);
    EXPECT_EQ(mixer.VoiceCount(), 39u);
    EXPECT_FALSE(mixer.IsPlaying(voices[3]));
    mixer.Play(voices[3]);  // a destroyed voice stays silent
    EXPECT_EQ(mixer.PlayingCount(), 39u);
    EXPECT_EQ(mixer.CreateVoice(), voices[3]);
    mixer.Play(AudioMixer::NO_VOICE);
    mixer.SetVolume(12345, 1.0f);
    EXPECT_EQ(mixer.VoiceCount(), 40u);
}

}  // namespace
