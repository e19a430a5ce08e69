#include <gtest/gtest.h>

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
    EXPECT_NEAR(out[0], 0.0f, 1e-6);  // the paused voice carries on from its first frame
    EXPECT_NEAR(out[1], 0.01f, 1e-6);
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
