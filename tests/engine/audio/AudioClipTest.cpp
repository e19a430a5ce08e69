#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <numbers>

#include "engine/audio/AudioClip.h"
#include "support/ThdPlusNoise.h"
#include "support/Wav.h"
#include "support/EngineFixture.h"

using namespace hearth;
using namespace hearth::testing;

namespace {

// One row of the decoding table. The expected values are interleaved, so a stereo row has four of
// them for its two frames, and kept is the format the clip should hold in memory, which can differ
// from the file's.
struct FormatCase {
    const char* label;
    WavSpec spec;
    std::vector<std::uint8_t> payload;  // two frames
    std::vector<float> expected;
    AudioSampleFormat kept;
};

// Packs raw sample patterns at the given width in bytes, so that negative samples can be written
// as the hex they have in the file.
std::vector<std::uint8_t> Bytes(std::initializer_list<std::uint64_t> values, int width) {
    std::vector<std::uint8_t> out;
    for (std::uint64_t v : values) PutLE(out, v, width);
    return out;
}

// Copies the bits with memcpy because reading a float through an integer pointer is undefined
// behaviour in C++.
std::uint32_t FloatBits(float f) {
    std::uint32_t u;
    std::memcpy(&u, &f, 4);
    return u;
}

std::uint64_t DoubleBits(double d) {
    std::uint64_t u;
    std::memcpy(&u, &d, 8);
    return u;
}

class AudioClipTest : public EngineTest {};

TEST_F(AudioClipTest, DecodesEverySampleFormatToFloatsKeeping16BitSourcesAs16Bit) {
    // The spec lists format tag, channels, rate, bits and the extensible flag; in WAV, tag 1 is
    // integer PCM and 3 is float. Integers are divided by their full scale: 0x4000 is 16384 /
    // 32768 = 0.5. 8-bit samples are unsigned around 128, so 192 gives 64 / 128 = 0.5 and 0 gives
    // -1. The value 1e300 lies outside float's range and must still read as 1.
    const std::vector<FormatCase> cases = {
        {"pcm8", {1, 1, 22050, 8, false}, Bytes({0, 192}, 1), {-1.0f, 0.5f}, AudioSampleFormat::Int16},
        {"pcm16 stereo", {1, 2, 44100, 16, false}, Bytes({0x8000, 0x4000, 0x0000, 0xC000}, 2), {-1.0f, 0.5f, 0.0f, -0.5f}, AudioSampleFormat::Int16},
        {"pcm24", {1, 1, 48000, 24, false}, Bytes({0x400000, 0xC00000}, 3), {0.5f, -0.5f}, AudioSampleFormat::Float32},
        {"pcm32", {1, 1, 48000, 32, false}, Bytes({0x40000000, 0x80000000}, 4), {0.5f, -1.0f}, AudioSampleFormat::Float32},
        {"float32", {3, 1, 48000, 32, false}, Bytes({FloatBits(0.25f), FloatBits(-0.75f)}, 4), {0.25f, -0.75f}, AudioSampleFormat::Float32},
        {"float64", {3, 1, 48000, 64, false}, Bytes({DoubleBits(0.125), DoubleBits(-1.0)}, 8), {0.125f, -1.0f}, AudioSampleFormat::Float32},
        {"extensible pcm16", {1, 1, 32000, 16, true}, Bytes({0x2000, 0xE000}, 2), {0.25f, -0.25f}, AudioSampleFormat::Int16},
        {"float NaN is silence", {3, 1, 48000, 32, false}, Bytes({0x7FC00000u, FloatBits(1.0f)}, 4), {0.0f, 1.0f}, AudioSampleFormat::Float32},
        {"huge float32 is full scale", {3, 1, 48000, 32, false}, Bytes({FloatBits(3e38f), FloatBits(-3e38f)}, 4), {1.0f, -1.0f}, AudioSampleFormat::Float32},
        {"huge float64 is full scale", {3, 1, 48000, 64, false}, Bytes({DoubleBits(1e300), DoubleBits(-1.5)}, 8), {1.0f, -1.0f}, AudioSampleFormat::Float32},
    };
    for (const FormatCase& c : cases) {
        SCOPED_TRACE(c.label);
        AudioClipPtr clip = AudioClip::DecodeWav(c.label, MakeWav(c.spec, c.payload));
        ASSERT_TRUE(clip);
        EXPECT_EQ(clip->Channels(), c.spec.channels);
        EXPECT_EQ(clip->Frequency(), static_cast<int>(c.spec.rate));
        EXPECT_EQ(clip->SampleCount(), c.expected.size());
        EXPECT_EQ(clip->SampleFormat(), c.kept);
        // SampleCount runs over all channels, so the stereo row has 4 samples and takes 8 bytes.
        // The 24-bit row grows from 3 to 4 bytes a sample because it is kept as floats.
        EXPECT_EQ(clip->SampleBytes(), c.expected.size() * (c.kept == AudioSampleFormat::Int16 ? 2u : 4u));
        // The comparison is exact: the expected values are sums of a few powers of two, which
        // floats hold without rounding.
        EXPECT_EQ(clip->ToFloats(), c.expected);
        for (std::size_t i = 0; i < c.expected.size(); ++i) EXPECT_EQ(clip->Sample(i), c.expected[i]) << i;
    }
    EXPECT_TRUE(Logs().Lines().empty());
}

TEST_F(AudioClipTest, LoadsAFileNamedAfterItsStem) {
    auto path = DataDir() / "Throw.wav";
    std::vector<std::int16_t> samples(4800, 1000);
    WriteFile(path, MakeWav({1, 1, 48000, 16, false}, Pcm16(samples)));
    AudioClipPtr clip = AudioClip::LoadWav(path);
    ASSERT_TRUE(clip);
    EXPECT_EQ(clip->Name(), "Throw");
    EXPECT_EQ(clip->Samples(), 4800u);
    // 4800 frames at 48000 a second last a tenth of a second.
    EXPECT_DOUBLE_EQ(clip->Length(), 0.1);
}

TEST_F(AudioClipTest, UnreadableFilesGiveNoClipAndOneErrorNamingTheFile) {
    const WavSpec pcm{1, 1, 48000, 16, false};
    std::vector<std::uint8_t> good = MakeWav(pcm, Pcm16({1, 2, 3, 4}));
    // Changes one byte in a fresh copy, so the damage in one case does not carry over to the next.
    auto withByte = [&](std::size_t at, std::uint8_t value) {
        auto bytes = good;
        bytes[at] = value;
        return bytes;
    };
    // Offsets into MakeWav's layout: RIFF(12) LIST(10) then "fmt " at 22, its fields from 30.
    struct Damage {
        const char* label;
        std::vector<std::uint8_t> bytes;
        const char* reason;
    };
    // The format tag is at 30, the channel count at 32 and the bit depth at 44, each two bytes
    // with the low byte first, so one changed byte is enough for these small values. The fmt chunk
    // ends at 46: a cut at 40 falls inside it, and a cut at 46 leaves it whole with nothing
    // behind.
    const std::vector<Damage> cases = {
        {"empty", {}, "not a RIFF/WAVE file"},
        {"text", {'h', 'e', 'l', 'l', 'o', ' ', 'w', 'o', 'r', 'l', 'd', '!'}, "not a RIFF/WAVE file"},
        {"header only", std::vector<std::uint8_t>(good.begin(), good.begin() + 12), "no fmt chunk before the sample data"},
        {"compressed", withByte(30, 2), "unsupported sample format 2"},
        {"no channels", withByte(32, 0), "unsupported channel count 0"},
        {"12 bits", withByte(44, 12), "unsupported sample size of 12 bits"},
        {"fmt past the end", std::vector<std::uint8_t>(good.begin(), good.begin() + 40), "fmt chunk runs past the end of the file"},
        {"no data", std::vector<std::uint8_t>(good.begin(), good.begin() + 46), "no data chunk"},
    };
    for (const Damage& d : cases) {
        SCOPED_TRACE(d.label);
        // The log is cleared for every case so that the count below is this file's own: one error,
        // not one for each layer that gave up.
        Logs().Clear();
        auto path = DataDir() / (std::string(d.label) + ".wav");
        WriteFile(path, d.bytes);
        EXPECT_FALSE(AudioClip::LoadWav(path));
        ASSERT_EQ(Logs().Lines().size(), 1u);
        EXPECT_EQ(Logs().Lines()[0].level, LogLevel::Error);
        EXPECT_EQ(Logs().Lines()[0].text, "Cannot read WAV file \"" + path.string() + "\": " + d.reason);
    }
    Logs().Clear();
    auto missing = DataDir() / "missing.wav";
    EXPECT_FALSE(AudioClip::LoadWav(missing));
    EXPECT_EQ(Logs().Texts(LogLevel::Error),
              std::vector<std::string>{"Cannot read WAV file \"" + missing.string() + "\": the file cannot be opened"});
}

TEST_F(AudioClipTest, ACutShortFilePlaysTheFramesItHasWithAWarning) {
    std::vector<std::uint8_t> bytes = MakeWav({1, 2, 48000, 16, false}, Pcm16({100, 200, 300, 400, 500, 600}));
    // Three stereo frames of 16 bits take 12 bytes. With 9 left, two whole frames remain and the
    // odd byte is dropped.
    bytes.resize(bytes.size() - 3);  // the last frame loses 3 of its 4 bytes
    AudioClipPtr clip = AudioClip::DecodeWav("cut", bytes);
    ASSERT_TRUE(clip);
    EXPECT_EQ(clip->Samples(), 2u);
    EXPECT_EQ(Logs().Texts(LogLevel::Warning),
              std::vector<std::string>{"WAV file \"cut\" is cut short: playing its first 2 frames"});
}

TEST_F(AudioClipTest, CreateRefusesSamplesThatDoNotFillWholeFrames) {
    // Three samples cannot fill frames of two channels, and the next clip has a rate of 0. Each is
    // refused with an error of its own.
    EXPECT_FALSE(AudioClip::Create("odd", {0.1f, 0.2f, 0.3f}, 2, 48000));
    EXPECT_FALSE(AudioClip::Create("no rate", {0.1f}, 1, 0));
    EXPECT_EQ(Logs().Count(LogLevel::Error), 2);
    EXPECT_TRUE(AudioClip::Create("ok", {0.1f, 0.2f}, 2, 48000));
    // Made clips are limited to full scale too.
    AudioClipPtr loud = AudioClip::Create("loud", {3e38f, -2.0f, NAN, 0.5f}, 1, 48000);
    ASSERT_TRUE(loud);
    // Values beyond full scale are clamped to 1 or -1 and NaN becomes silence, the same rule as
    // for decoded files.
    EXPECT_EQ(loud->ToFloats(), (std::vector<float>{1.0f, -1.0f, 0.0f, 0.5f}));
}

TEST_F(AudioClipTest, SixteenBitClipsKeepTheirSamplesAndReadAsFloats) {
    EXPECT_FALSE(AudioClip::CreatePcm16("odd", {1, 2, 3}, 2, 48000));
    EXPECT_EQ(Logs().Count(LogLevel::Error), 1);
    AudioClipPtr clip = AudioClip::CreatePcm16("steps", {-32768, 32767, 16384, -1, 0, 1}, 2, 48000);
    ASSERT_TRUE(clip);
    EXPECT_EQ(clip->SampleFormat(), AudioSampleFormat::Int16);
    EXPECT_EQ(clip->Samples(), 3u);
    // Six samples of two bytes each; the float view is empty because no second copy is held.
    EXPECT_EQ(clip->SampleBytes(), 12u);
    EXPECT_EQ(clip->Pcm16Samples().size(), 6u);
    EXPECT_TRUE(clip->FloatSamples().empty());
    // GetData reads from a frame on, as much as fits and the clip has.
    std::vector<float> out(8, 9.0f);
    // The offset counts frames but the result counts single samples: starting at frame 1 skips the
    // first two values and leaves four. The rest of the buffer keeps its 9s.
    EXPECT_EQ(clip->GetData(out, 1), 4u);
    EXPECT_EQ(out, (std::vector<float>{0.5f, -1.0f / 32768, 0.0f, 1.0f / 32768, 9.0f, 9.0f, 9.0f, 9.0f}));
    // A buffer may end in the middle of a frame; here it takes the left sample alone.
    EXPECT_EQ(clip->GetData(std::span<float>(out).first(1), 0), 1u);
    EXPECT_EQ(out[0], -1.0f);
    // Frame 3 is just past the last one. Starting there or further on gives 0 and no error.
    EXPECT_EQ(clip->GetData(out, 3), 0u);
    EXPECT_EQ(clip->GetData(out, 1000), 0u);
    // Division is by 32768 on both sides of zero, so the lowest value is exactly -1 and the
    // highest stays just below 1.
    EXPECT_FLOAT_EQ(clip->Sample(1), 32767.0f / 32768);
}

using hearth::testing::ThdPlusNoiseDb;

TEST_F(AudioClipTest, ConversionToAnotherRateIsBandLimited) {
    // A bright 10 kHz tone at 44.1 kHz, as the older sound files are, converted to 48 kHz.
    std::vector<float> tone(44100);
    for (std::size_t i = 0; i < tone.size(); ++i) {
        tone[i] = 0.5f * static_cast<float>(std::sin(2.0 * std::numbers::pi * 10000.0 * static_cast<double>(i) / 44100.0));
    }
    AudioClipPtr clip = AudioClip::Create("bright", tone, 1, 44100);
    AudioClipPtr converted = AudioClip::Resampled(clip, 48000);
    ASSERT_TRUE(converted);
    EXPECT_EQ(converted->Frequency(), 48000);
    EXPECT_EQ(converted->Name(), "bright");
    // The frame count may be rounded, so the length may differ by up to two output frames.
    EXPECT_NEAR(converted->Length(), clip->Length(), 1.0 / 48000 * 2);
    EXPECT_LT(ThdPlusNoiseDb(converted->ToFloats(), 10000.0, 48000), -80.0);

    // A loop (ten waves of 1 kHz, from a peak) converted as a loop runs from its end into its
    // start without a seam; converted as a one-off it rings against silence at its ends.
    std::vector<float> waves(441);
    for (std::size_t i = 0; i < waves.size(); ++i) {
        waves[i] = 0.5f * static_cast<float>(std::cos(2.0 * std::numbers::pi * 1000.0 * static_cast<double>(i) / 44100.0));
    }
    AudioClipPtr loop = AudioClip::Create("loop", waves, 1, 44100);
    for (const bool asLoop : {true, false}) {
        SCOPED_TRACE(asLoop);
        AudioClipPtr seamless = AudioClip::Resampled(loop, 48000, asLoop);
        ASSERT_EQ(seamless->Samples(), 480u);
        const std::vector<float> once = seamless->ToFloats();
        // Two copies end to end put the seam at index 480, and the expected wave runs on across it
        // without a restart.
        std::vector<float> twice = once;
        twice.insert(twice.end(), once.begin(), once.end());
        ASSERT_EQ(twice.size(), 960u);
        double worst = 0;
        for (std::size_t i = 0; i < twice.size(); ++i) {
            const double expected = 0.5 * std::cos(2.0 * std::numbers::pi * 1000.0 * static_cast<double>(i) / 48000.0);
            worst = std::max(worst, std::abs(twice[i] - expected));
        }
        if (asLoop) {
            // The limits are 1 and 10 percent of the wave's height of 0.5, so the two outcomes are
            // well apart.
            EXPECT_LT(worst, 0.005) << "the repeat continues the wave";
        } else {
            EXPECT_GT(worst, 0.05) << "a one-off is filtered against silence at its ends";
        }
    }

    // Stereo keeps its channels apart; the same rate, an empty clip and no clip pass through.
    AudioClipPtr stereo = AudioClip::Create("stereo", {0.5f, -0.5f, 0.5f, -0.5f, 0.5f, -0.5f, 0.5f, -0.5f}, 2, 24000);
    AudioClipPtr up = AudioClip::Resampled(stereo, 48000);
    ASSERT_TRUE(up);
    EXPECT_EQ(up->Channels(), 2);
    // Four stereo frames at 24 kHz double to about eight, with one frame allowed for rounding.
    EXPECT_NEAR(static_cast<double>(up->Samples()), 8.0, 1.0);
    // These compare pointers, so a clip that needs no conversion is handed back itself and not as
    // a copy. A rate of 0 also returns the source clip, and none of these calls logs anything.
    EXPECT_EQ(AudioClip::Resampled(up, 48000), up);
    AudioClipPtr empty = AudioClip::Create("empty", {}, 1, 44100);
    EXPECT_EQ(AudioClip::Resampled(empty, 48000), empty);
    EXPECT_EQ(AudioClip::Resampled(nullptr, 48000), nullptr);
    EXPECT_EQ(AudioClip::Resampled(clip, 0), clip);
    EXPECT_TRUE(Logs().Lines().empty());
}

}  // namespace
