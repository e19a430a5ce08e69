// The game's audio end to end: the audio manager set up as the start scene sets it up, with
// the generated music, playing through SDL's real output path with the disk driver, whose
// captured file must hold exactly the music as the mixer renders it.
#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <cmath>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <thread>

#include "audio/AudioManager.h"
#include "audio/GameSounds.h"
#include "engine/SceneObject.h"
#include "engine/audio/Audio.h"
#include "support/EngineFixture.h"
#include "support/GeneratedAssets.h"
#include "support/ScopedEnv.h"

using namespace chimney;

namespace {

using hearth::testing::GeneratedSounds;
using hearth::testing::ScopedEnv;

class GameAudioCaptureTest : public EngineTest {};

TEST_F(GameAudioCaptureTest, TheStartUpMusicIsWhatTheDiskDriverCaptures) {
    auto folder = GeneratedSounds();
    if (folder.empty() || !std::filesystem::exists(folder / "MusicJingleBells.wav")) {
        GTEST_SKIP() << "the sounds have not been generated in " << folder;
    }
    auto file = DataDir() / "game.raw";
    ScopedEnv driver("SDL_AUDIODRIVER", "disk");
    ScopedEnv path("SDL_DISKAUDIOFILE", file.string());
    ASSERT_TRUE(hearth::Audio::Open(hearth::AudioOutput::Device));
    const int rate = hearth::Audio::Mixer()->OutputRate();
    const int channels = hearth::Audio::Mixer()->OutputChannels();

    GameSounds sounds = LoadGameSounds(folder);
    hearth::SceneObject* object = hearth::SceneObject::Create("AudioManager");
    object->SetActive(false);
    auto* manager = object->AddComponent<AudioManager>();
    manager->SetMusicClips(sounds.music);
    manager->SetSoundClips(sounds.sounds);
    object->SetActive(true);  // initialises: the playlist starts with the first music loop
    ASSERT_EQ(manager->CurrentMusic(), sounds.music[0]);

    auto until = std::chrono::steady_clock::now() + std::chrono::milliseconds(400);
    while (std::chrono::steady_clock::now() < until) {
        Step(1.0f / 60.0f);
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
    }
    hearth::Audio::Open(hearth::AudioOutput::Null);

    std::vector<float> captured;
    {
        std::ifstream in(file, std::ios::binary);
        float value;
        while (in.read(reinterpret_cast<char*>(&value), sizeof value)) captured.push_back(value);
    }
    // The same music rendered offline by a mixer of the device's format.
    const std::size_t frames = static_cast<std::size_t>(rate) / 5;  // 0.2 s
    hearth::AudioMixer offline(rate, channels);
    auto voice = offline.CreateVoice();
    offline.SetClip(voice, sounds.music[0]);
    offline.Play(voice);
    std::vector<float> expected(frames * static_cast<std::size_t>(channels));
    offline.Mix(expected.data(), frames);

    auto firstSound = [](const std::vector<float>& s) {
        return static_cast<std::size_t>(std::find_if(s.begin(), s.end(), [](float v) { return v != 0.0f; }) - s.begin());
    };
    std::size_t start = firstSound(captured), offset = firstSound(expected);
    ASSERT_LT(offset, expected.size() / 2);
    ASSERT_GE(captured.size(), start + expected.size() - offset);
    double error = 0.0, energy = 0.0;
    for (std::size_t i = offset; i < expected.size(); ++i) {
        double d = captured[start + i - offset] - expected[i];
        error += d * d;
        energy += static_cast<double>(expected[i]) * expected[i];
    }
    EXPECT_GT(energy, 1.0);  // real music, not silence
    EXPECT_LT(error, energy * 1e-9);
}

}  // namespace
