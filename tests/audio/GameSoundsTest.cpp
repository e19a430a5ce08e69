#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <filesystem>
#include <fstream>

#include "audio/GameSounds.h"
#include "engine/audio/Audio.h"
#include "support/EngineFixture.h"
#include "support/GeneratedAssets.h"
#include "support/Wav.h"

using namespace chimney;

namespace {

void WriteMonoWav(const std::filesystem::path& path, std::size_t frames) {
    hearth::testing::WriteFile(path, hearth::testing::MakeWav({1, 1, 44100, 16, false},
                                                              hearth::testing::Pcm16(std::vector<std::int16_t>(frames, 1000))));
}

class GameSoundsTest : public EngineTest {};

TEST_F(GameSoundsTest, LoadsEveryClipAndLeavesOutTheUnreadableOnes) {
    for (std::string_view name : GameSounds::MUSIC_NAMES) WriteMonoWav(DataDir() / (std::string(name) + ".wav"), 4410);
    for (std::string_view name : GameSounds::SOUND_NAMES) WriteMonoWav(DataDir() / (std::string(name) + ".wav"), 441);
    std::filesystem::remove(DataDir() / "Click.wav");
    std::ofstream(DataDir() / "Missed.wav") << "not a wave";

    GameSounds sounds = LoadGameSounds(DataDir());
    ASSERT_EQ(sounds.music.size(), 2u);
    EXPECT_EQ(sounds.music[0]->Name(), GameSounds::MUSIC_JINGLE_BELLS);
    EXPECT_EQ(sounds.sounds.size(), std::size(GameSounds::SOUND_NAMES) - 2);
    EXPECT_TRUE(sounds.Find(GameSounds::THROW));
    EXPECT_FALSE(sounds.Find(GameSounds::CLICK));
    EXPECT_FALSE(sounds.Find(GameSounds::MISSED));
    // Written at 44.1 kHz, converted once to the output's rate as they are loaded.
    const int rate = hearth::Audio::Mixer()->OutputRate();
    for (const auto* library : {&sounds.music, &sounds.sounds}) {
        for (const auto& clip : *library) {
            EXPECT_EQ(clip->Frequency(), rate) << clip->Name();
        }
    }
    EXPECT_NEAR(sounds.music[0]->Length(), 0.1, 2.0 / rate);
    auto errors = Logs().Texts(hearth::LogLevel::Error);
    ASSERT_EQ(errors.size(), 2u);
    EXPECT_NE(errors[0].find("Missed.wav"), std::string::npos);
    EXPECT_NE(errors[1].find("Click.wav"), std::string::npos);
}

using hearth::testing::GeneratedSounds;

TEST_F(GameSoundsTest, TheGeneratedSoundsAreInTheBuildAndUsable) {
    auto folder = GeneratedSounds();
    if (folder.empty() || !std::filesystem::exists(folder / "Throw.wav")) {
        GTEST_SKIP() << "the sounds have not been generated in " << folder;
    }
    GameSounds sounds = LoadGameSounds(folder);
    ASSERT_EQ(sounds.music.size(), std::size(GameSounds::MUSIC_NAMES));
    ASSERT_EQ(sounds.sounds.size(), std::size(GameSounds::SOUND_NAMES));
    for (const auto& clip : sounds.sounds) {
        SCOPED_TRACE(clip->Name());
        // Written at the output's usual rate, so the game plays them as they are.
        EXPECT_EQ(hearth::AudioClip::LoadWav(folder / (clip->Name() + ".wav"))->Frequency(), 48000);
        EXPECT_GT(clip->Length(), 0.03);
        EXPECT_LT(clip->Length(), 4.0);  // effects are short
    }
    for (const auto& clip : sounds.music) {
        SCOPED_TRACE(clip->Name());
        EXPECT_EQ(clip->Channels(), 2);
        EXPECT_GT(clip->Length(), 15.0);
        // Written as 16-bit PCM and kept so: half the memory of floats.
        EXPECT_EQ(clip->SampleFormat(), hearth::AudioSampleFormat::Int16);
        // A loop: its last frame runs into its first without a jump.
        const std::vector<float> data = clip->ToFloats();
        for (std::size_t c = 0; c < 2; ++c) EXPECT_LT(std::abs(data[data.size() - 2 + c] - data[c]), 0.02f);
    }
    float musicPeak = 0.0f, effectPeak = 0.0f;
    for (const auto* library : {&sounds.music, &sounds.sounds}) {
        for (const auto& clip : *library) {
            SCOPED_TRACE(clip->Name());
            const std::vector<float> data = clip->ToFloats();
            float peak = 0.0f;
            double energy = 0.0, sum = 0.0;
            for (float s : data) {
                peak = std::max(peak, std::abs(s));
                energy += static_cast<double>(s) * s;
                sum += s;
            }
            EXPECT_GT(peak, 0.3f);  // audible
            EXPECT_GT(std::sqrt(energy / static_cast<double>(data.size())), 0.01);
            // Centred on zero: an offset wastes headroom and thumps where notes begin and end.
            EXPECT_LT(std::abs(sum / static_cast<double>(data.size())), 0.003);
            // No click at the start.
            EXPECT_LT(std::abs(data.front()), 0.05f);
            float& loudest = library == &sounds.music ? musicPeak : effectPeak;
            loudest = std::max(loudest, peak);
        }
    }
    // The mixer sums what plays at once and limits the sum to full scale: the music under the
    // loudest effect must fit below it.
    EXPECT_LT(musicPeak + effectPeak, 0.98f);
    EXPECT_TRUE(Logs().Lines().empty());
}

}  // namespace
