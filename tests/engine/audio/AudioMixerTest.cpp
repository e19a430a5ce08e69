/*
 * Drives an AudioMixer directly, without a sound device, and compares the samples it writes with
 * values worked out by hand or with a second mixer's output. Playing sets up a voice and starts
 * it, Mix renders a buffer, and the checks read the buffer along with the voice's state and time.
 * The tests move time on through Mix and Advance alone, so a check can name an exact frame. A
 * stop, pause or volume change is made between two Mix calls and shows in the buffers after it.
 */
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <functional>
#include <memory>
#include <numbers>
#include <utility>
#include <vector>

#include "engine/audio/AudioMixer.h"

using namespace hearth;

namespace {

AudioClipPtr Mono(std::vector<float> samples, int rate = 48000) {
    return AudioClip::Create("mono", std::move(samples), 1, rate);
}

// Renders interleaved samples, frames times channels of them. The buffer starts at 99, far outside
// full scale, so a sample the mixer adds to or leaves unwritten cannot pass for silence.
std::vector<float> Mix(AudioMixer& mixer, std::size_t frames) {
    std::vector<float> out(frames * static_cast<std::size_t>(mixer.OutputChannels()), 99.0f);
    mixer.Mix(out.data(), frames);
    return out;
}

// Sets clip, volume and loop before Play, so the first mixed buffer already has them: 0.1 at
// volume 0.5 comes out as 0.05 from the first frame, with no ramp.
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
    // Five frames outlast both clips: the stereo one has 3 frames and the mono one 4. Frame 0 is
    // 0.1 x 0.5 = 0.05 plus 0.5 on the left and minus 0.5 on the right, so 0.55 and -0.45.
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
    // Both voices reached their ends inside that one call, so they no longer count as playing.
    EXPECT_EQ(mixer.PlayingCount(), 0u);
}

TEST(AudioMixerTest, LoudSumsAreLimitedToFullScale) {
    AudioMixer mixer(48000, 1);
    Playing(mixer, Mono({0.8f, -0.8f, 0.3f}));
    Playing(mixer, Mono({0.8f, -0.8f, 0.3f}));
    std::vector<float> out = Mix(mixer, 3);
    // The sum 0.8 + 0.8 = 1.6 is held at 1, while 0.3 + 0.3 = 0.6 below passes unchanged. The
    // limit therefore works on single samples and does not turn the whole buffer down.
    EXPECT_FLOAT_EQ(out[0], 1.0f);
    EXPECT_FLOAT_EQ(out[1], -1.0f);
    EXPECT_FLOAT_EQ(out[2], 0.6f);
}

TEST(AudioMixerTest, WhatIsNotANumberLeavesTheMixAsSilence) {
    AudioMixer mixer(48000, 1);
    // Made around Create's limits, as a damaged decoder might.
    auto broken = std::make_shared<const AudioClip>("broken", std::vector<float>{NAN, INFINITY, -INFINITY, 0.5f}, 1, 48000);
    Playing(mixer, broken);
    // 0.25 x 3e38 is 7.5e37, still a finite float, so frame 3 tests the clamp on a huge sum and
    // not the handling of infinity.
    Playing(mixer, Mono({0.25f, 0.25f, 0.25f, 0.25f}), 3e38f);  // the loudest volume there is
    std::vector<float> out = Mix(mixer, 4);
    // The two infinite samples in the middle are only required to come out finite and within full
    // scale; their exact values are left open.
    for (float s : out) {
        EXPECT_TRUE(std::isfinite(s));
        EXPECT_LE(std::abs(s), 1.0f);
    }
    EXPECT_EQ(out[0], 0.0f) << "not a number: silence";
    EXPECT_EQ(out[3], 1.0f) << "a huge finite sum: full scale";
}

// A looping 1 kHz sine at 0.5: 48 frames a wave, at most 0.066 between two samples.
AudioClipPtr Sine() {
    // One whole wave, so the loop's wrap is an ordinary step: sample 47 is about -0.065 and sample
    // 0 is 0.
    std::vector<float> wave(48);
    for (std::size_t i = 0; i < wave.size(); ++i) {
        wave[i] = 0.5f * static_cast<float>(std::sin(2.0 * std::numbers::pi * static_cast<double>(i) / 48.0));
    }
    return Mono(wave);
}

// Compares neighbouring samples, so it needs mono output; in interleaved stereo it would measure
// left against right. Fewer than two samples give 0.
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
        // The upper bound, not itself allowed, on the step between any two neighbouring samples.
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
        // 60 frames are one wave of 48 and a quarter of the next. The last sample is near 0.5, so
        // a hard cut here would make a step of about 0.5, far over either bound.
        std::vector<float> out = Mix(mixer, 60);  // the next sample is the wave's peak
        c.change(mixer, voice);
        // Small buffers, so the fade spans several of them.
        for (int i = 0; i < 6; ++i) {
            std::vector<float> more = Mix(mixer, 64);
            out.insert(out.end(), more.begin(), more.end());
        }
        // The output from before the change is part of the vector, so the join between samples 59
        // and 60 is measured as well.
        EXPECT_LT(LargestStep(out), c.largestStep);
        // The names are compared as std::string because == on two const char pointers would
        // compare addresses.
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
    // 512 frames outlast the fade: the cases above already found silence after 384.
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
    // Stopped before any Mix, the voice has put nothing out, so there is no wave to fade and the
    // next buffer must be exactly silent.
    quiet.Stop(once);
    EXPECT_EQ(Mix(quiet, 4), std::vector<float>(4, 0.0f));
    auto heard = Playing(quiet, Sine(), 1.0f, true);
    // After 30 frames the wave stands near -0.35, so this stop does leave a fade. Advance has to
    // use it up, or its rest would sound in the next Mix.
    Mix(quiet, 30);
    quiet.Stop(heard);
    quiet.Advance(10000);
    EXPECT_EQ(Mix(quiet, 4), std::vector<float>(4, 0.0f));
}

// A clip of 16-bit samples mixes as its float twin (the float clip of the same samples, each
// s / 32768) through interpolation, loops, channel mapping, volume ramps, a pause's fade, a
// resume's fade-in and a stop's fade-out: the same output. Converted to another rate first, it
// stays within one 16-bit step of the twin (the conversion's output is rounded to 16 bits), so
// a loop converted seamless stays seamless.
TEST(AudioMixerTest, SixteenBitClipsMixAsTheirFloatTwins) {
    struct Case {
        const char* label;
        int channels, rate, outChannels;
        // convert resamples both clips to 48 kHz before they are played, so the mixer itself has
        // nothing left to interpolate.
        bool loop, convert;
    };
    const Case cases[] = {
        {"mono to stereo", 1, 48000, 2, false, false},
        {"stereo, interpolated", 2, 44100, 2, false, false},
        {"stereo to mono", 2, 48000, 1, false, false},
        {"stereo to four channels, looping", 2, 32000, 4, true, false},
        {"mono loop, interpolated", 1, 44100, 2, true, false},
        {"stereo loop, converted", 2, 44100, 2, true, true},
        {"mono, converted", 1, 22050, 1, false, true},
    };
    constexpr std::size_t FRAMES = 300;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.label);
        const auto channels = static_cast<std::size_t>(c.channels);
        std::vector<std::int16_t> steps(FRAMES * channels);
        for (std::size_t i = 0; i < steps.size(); ++i) {
            // The integer division gives the frame. The first channel makes a wave every 40 frames
            // and the second every 20, so swapped or merged channels would show.
            const double t = static_cast<double>(i / channels) / 40.0 * (1.0 + static_cast<double>(i % channels));
            steps[i] = static_cast<std::int16_t>(std::lround(20000.0 * std::sin(2.0 * std::numbers::pi * t)));
        }
        steps[20] = 32767;  // full scale both ways
        // In mono the two extremes fall on frames 20 and 22; in stereo on frame 10 of the first
        // channel and frame 11 of the second.
        steps[21 + channels] = -32768;
        std::vector<float> floats(steps.size());
        // Exact: a float holds any 16-bit value, and dividing by a power of two only changes the
        // exponent. The twins thus start with no rounding between them.
        for (std::size_t i = 0; i < steps.size(); ++i) floats[i] = static_cast<float>(steps[i]) / 32768.0f;
        AudioClipPtr pcm16 = AudioClip::CreatePcm16("pcm16", steps, c.channels, c.rate);
        AudioClipPtr twin = AudioClip::Create("float", floats, c.channels, c.rate);
        if (c.convert) {
            pcm16 = AudioClip::Resampled(pcm16, 48000, c.loop);
            twin = AudioClip::Resampled(twin, 48000, c.loop);
            ASSERT_EQ(pcm16->Samples(), twin->Samples());
        }
        // Checked after the conversion, so resampling must keep each clip's format too.
        EXPECT_EQ(pcm16->SampleFormat(), AudioSampleFormat::Int16);
        EXPECT_EQ(twin->SampleFormat(), AudioSampleFormat::Float32);

        // One mixer for each twin, so that their outputs stay apart and can be compared sample by
        // sample.
        AudioMixer a(48000, c.outChannels), b(48000, c.outChannels);
        const auto va = Playing(a, pcm16, 0.9f, c.loop), vb = Playing(b, twin, 0.9f, c.loop);
        std::vector<float> outA, outB;
        auto mix = [&](std::size_t frames) {
            // The pairs hold pointers, so the loop works on the real mixers and vectors and not on
            // copies.
            for (auto [mixer, out] : {std::pair{&a, &outA}, std::pair{&b, &outB}}) {
                std::vector<float> more = Mix(*mixer, frames);
                out->insert(out->end(), more.begin(), more.end());
            }
        };
        // Makes the same change on both mixers at the same frame; a change made on one side alone
        // would make the outputs differ for no fault of the format.
        auto both = [&](auto change) {
            change(a, va);
            change(b, vb);
        };
        mix(100);
        both([](AudioMixer& m, AudioMixer::VoiceId v) { m.SetVolume(v, 0.4f); });
        mix(150);
        both([](AudioMixer& m, AudioMixer::VoiceId v) { m.Pause(v); });
        mix(64);
        both([](AudioMixer& m, AudioMixer::VoiceId v) { m.Resume(v); });
        // The longest clip has 300 frames at 22050 Hz, about 653 output frames. 250 were played
        // before the pause, so the 403 left end within these 600.
        mix(600);  // past the end: a one-off ends, a loop wraps
        EXPECT_EQ(a.IsPlaying(va), c.loop);
        EXPECT_EQ(b.IsPlaying(vb), c.loop);
        both([](AudioMixer& m, AudioMixer::VoiceId v) { m.Stop(v); });
        mix(300);

        ASSERT_EQ(outA.size(), outB.size());
        const double tolerance = c.convert ? 1.0 / 32768 : 1e-7;
        double worst = 0, loudest = 0;
        for (std::size_t i = 0; i < outA.size(); ++i) {
            worst = std::max(worst, std::abs(static_cast<double>(outA[i] - outB[i])));
            loudest = std::max(loudest, std::abs(static_cast<double>(outA[i])));
        }
        EXPECT_LE(worst, tolerance);
        // Two silent outputs would agree perfectly, so the comparison only counts if something was
        // heard.
        EXPECT_GT(loudest, 0.3) << "the clips were heard";
    }
}

TEST(AudioMixerTest, ResamplesToTheOutputRateByInterpolating) {
    AudioMixer mixer(48000, 1);
    // A 24 kHz clip plays every source frame twice as long: the in-between frames interpolate.
    auto voice = Playing(mixer, Mono({0.0f, 0.4f, 0.8f}, 24000));
    std::vector<float> out = Mix(mixer, 7);
    // Each output frame moves half a source frame. Frame 1 reads position 0.5, halfway from 0 to
    // 0.4, which is 0.2. Frame 5 reads 2.5, past the last sample, and blends 0.8 towards silence
    // to give 0.4; frame 6 is the end.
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
    // Eight frames through a clip of three are two whole turns and 2 frames, and the time counts
    // from the start of the current turn.
    EXPECT_NEAR(mixer.Time(voice), 2.0 / 48000.0, 1e-9);
}

TEST(AudioMixerTest, MutedVoicesKeepTheirPlaceAndPausedOnesHoldIt) {
    AudioMixer mixer(48000, 1);
    std::vector<float> ramp(100);
    // Each sample is its own frame number over 100, so an output value tells which frame was read.
    for (std::size_t i = 0; i < ramp.size(); ++i) ramp[i] = static_cast<float>(i) / 100.0f;
    auto muted = Playing(mixer, Mono(ramp));
    auto paused = Playing(mixer, Mono(ramp));
    mixer.SetMute(muted, true);
    // Paused before it was ever mixed, the voice has no wave to fade out, so the buffer below is
    // exactly zero.
    mixer.Pause(paused);
    std::vector<float> out = Mix(mixer, 10);
    for (float s : out) EXPECT_EQ(s, 0.0f);
    EXPECT_TRUE(mixer.IsPlaying(muted));
    EXPECT_NEAR(mixer.Time(muted), 10.0 / 48000.0, 1e-9);
    EXPECT_TRUE(mixer.IsPaused(paused));
    EXPECT_FALSE(mixer.IsPlaying(paused));
    EXPECT_EQ(mixer.Time(paused), 0.0);

    mixer.SetMute(muted, false);
    // Stopped so that only the resumed voice is heard. Its last buffer was muted, so it leaves no
    // fade in the sums below.
    mixer.Stop(muted);
    mixer.Resume(paused);
    out = Mix(mixer, 2);
    EXPECT_NEAR(out[0], 0.0f, 1e-6);  // the paused voice carries on from its first frame,
    // Frame 1 of the ramp is 0.01, and halfway through a two-frame fade-in it is heard at half:
    // 0.005. The next buffer is at full volume, so frame 2 gives 0.02.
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
    // A voice that runs out goes back to 0 and does not stay at its end.
    EXPECT_EQ(mixer.Time(once), 0.0);
    mixer.Advance(1200);
    EXPECT_TRUE(mixer.IsPlaying(looped));
    // 6000 frames in all, less one turn of 4800, leave 1200, which is 0.025 seconds.
    EXPECT_NEAR(mixer.Time(looped), 0.025, 1e-9);
}

TEST(AudioMixerTest, VoicesAreReusedAndStaleIdsAreHarmless) {
    AudioMixer mixer;
    std::vector<AudioMixer::VoiceId> voices;
    for (int i = 0; i < 40; ++i) voices.push_back(Playing(mixer, Mono({0.1f, 0.1f})));  // grows past its first block
    EXPECT_EQ(mixer.VoiceCount(), 40u);
    EXPECT_EQ(mixer.PlayingCount(), 40u);
    mixer.DestroyVoice(voices[3]);
    // Destroying the same id again must change nothing: the count drops from 40 to 39 once.
    mixer.DestroyVoice(voices[3]);
    EXPECT_EQ(mixer.VoiceCount(), 39u);
    EXPECT_FALSE(mixer.IsPlaying(voices[3]));
    mixer.Play(voices[3]);  // a destroyed voice stays silent
    EXPECT_EQ(mixer.PlayingCount(), 39u);
    // The freed id is the next one handed out, so voices[3] names a new voice from here on. This
    // call also brings the count back to the 40 checked below.
    EXPECT_EQ(mixer.CreateVoice(), voices[3]);
    mixer.Play(AudioMixer::NO_VOICE);
    mixer.SetVolume(12345, 1.0f);
    EXPECT_EQ(mixer.VoiceCount(), 40u);
}

}  // namespace
