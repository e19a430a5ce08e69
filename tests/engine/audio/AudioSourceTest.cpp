/*
 * Tests AudioSource components inside a running engine, with the fixture's frames moving time on.
 * Most cases play a constant tone on the null device, step a known number of frames and compare
 * the source's time with frames times frame length. Sources share the mixer behind Audio, which is
 * how voice counts can show who holds a voice. The last two cases open a device through SDL's
 * environment variables: one must fall back to the null device, the other captures the output in a
 * file and checks its samples.
 */
#include <gtest/gtest.h>

#include <chrono>
#include <cmath>
#include <cstdlib>
#include <fstream>
#include <thread>

#include "engine/Application.h"
#include "engine/SceneObject.h"
#include "engine/Time.h"
#include "engine/World.h"
#include "engine/audio/Audio.h"
#include "engine/audio/AudioSource.h"
#include "support/EngineFixture.h"
#include "support/ScopedEnv.h"

using namespace hearth;

namespace {

// A clip of `seconds` at 48 kHz holding one value throughout.
AudioClipPtr Tone(double seconds, float value = 0.5f, const char* name = "tone") {
    // The cast drops any part of a frame; 0.25 seconds gives 12000 samples.
    return AudioClip::Create(name, std::vector<float>(static_cast<std::size_t>(seconds * 48000), value), 1, 48000);
}

class AudioSourceTest : public EngineTest {
protected:
    // Makes a source on a new object called "player", the name the disabled-source warning is
    // expected to quote. The object holds the component, so the pointer is good only until that
    // object is destroyed.
    AudioSource* NewSource(AudioClipPtr clip) {
        auto* source = SceneObject::Create("player")->AddComponent<AudioSource>();
        source->SetClip(std::move(clip));
        return source;
    }
};

TEST_F(AudioSourceTest, TheNullDeviceAdvancesPlayersWithRealFrameTime) {
    AudioSource* source = NewSource(Tone(1.0));
    source->Play();
    EXPECT_TRUE(source->IsPlaying());
    StepFrames(30, 1.0f / 60.0f);
    EXPECT_NEAR(source->Time(), 0.5, 1e-3);
    // A paused game (time scale 0) still hears its sounds, as on a real device.
    Time::SetTimeScale(0.0f);
    StepFrames(15, 1.0f / 60.0f);
    EXPECT_NEAR(source->Time(), 0.75, 1e-3);
    // 15 frames would end exactly at 1 second, where rounding could leave the tone just short of
    // its end; the sixteenth takes it clearly past.
    StepFrames(16, 1.0f / 60.0f);
    EXPECT_FALSE(source->IsPlaying());
    EXPECT_EQ(source->Time(), 0.0);
    EXPECT_TRUE(Audio::IsNullDevice());
}

TEST_F(AudioSourceTest, PauseHoldsThePlaceAndPlayRestarts) {
    AudioSource* source = NewSource(Tone(1.0));
    source->Play();
    StepFrames(12, 0.025f);
    source->Pause();
    EXPECT_FALSE(source->IsPlaying());
    EXPECT_TRUE(source->IsPaused());
    StepFrames(20, 0.025f);
    // 12 frames of 0.025 are 0.3 seconds, and the 20 paused frames add nothing. The 4 frames after
    // UnPause bring it to 0.4.
    EXPECT_NEAR(source->Time(), 0.3, 1e-3);
    source->UnPause();
    StepFrames(4, 0.025f);
    EXPECT_NEAR(source->Time(), 0.4, 1e-3);
    // Play on a source that is already playing starts it over, unlike UnPause, which keeps the
    // place.
    source->Play();
    EXPECT_EQ(source->Time(), 0.0);
    EXPECT_TRUE(source->IsPlaying());
}

TEST_F(AudioSourceTest, LoopingAndMutedPlayersKeepRunning) {
    AudioSource* source = NewSource(Tone(0.25));
    source->SetLoop(true);
    source->SetMute(true);
    source->Play();
    StepFrames(30, 1.0f / 60.0f);
    EXPECT_TRUE(source->IsPlaying());
    EXPECT_NEAR(source->Time(), 0.0, 1e-3);  // two whole turns
    StepFrames(6, 1.0f / 60.0f);
    // 36 frames are 0.6 seconds: two turns of 0.25 and 0.1 into the third.
    EXPECT_NEAR(source->Time(), 0.1, 1e-3);
}

TEST_F(AudioSourceTest, SettingsAreClampedAndAClipChangeStops) {
    AudioSource* source = NewSource(Tone(1.0));
    EXPECT_EQ(source->Volume(), 1.0f);
    source->SetVolume(3.0f);
    EXPECT_EQ(source->Volume(), 1.0f);
    source->SetVolume(-1.0f);
    EXPECT_EQ(source->Volume(), 0.0f);
    source->Play();
    // Swapping the clip during play stops the source; the new clip does not take over by itself.
    source->SetClip(Tone(2.0, 0.1f, "other"));
    EXPECT_FALSE(source->IsPlaying());
    EXPECT_EQ(source->Clip()->Name(), "other");
    source->SetClip(nullptr);
    // Playing without a clip does nothing and logs nothing, as the empty log below confirms.
    source->Play();
    EXPECT_FALSE(source->IsPlaying());
    EXPECT_TRUE(Logs().Lines().empty());
}

TEST_F(AudioSourceTest, ADisabledPlayerStopsAndRefusesToPlay) {
    AudioSource* source = NewSource(Tone(1.0));
    source->Play();
    source->GetSceneObject()->SetActive(false);
    EXPECT_FALSE(source->IsPlaying());
    source->Play();
    EXPECT_FALSE(source->IsPlaying());
    // The whole list is compared, so the refused Play must warn exactly once, and neither the
    // first Play nor the deactivation may warn.
    EXPECT_EQ(Logs().Texts(LogLevel::Warning),
              std::vector<std::string>{"Cannot play the disabled audio source on \"player\""});
    source->GetSceneObject()->SetActive(true);
    source->Play();
    EXPECT_TRUE(source->IsPlaying());
}

TEST_F(AudioSourceTest, DestroyedPlayersGiveTheirVoicesBackAndCopiesGetTheirOwn) {
    AudioSource* source = NewSource(Tone(1.0));
    source->SetVolume(0.3f);
    source->SetLoop(true);
    source->Play();
    AudioSource* copy = Instantiate(*source);
    EXPECT_EQ(copy->Volume(), 0.3f);
    EXPECT_TRUE(copy->Loop());
    EXPECT_EQ(copy->Clip(), source->Clip());
    // The copy takes over volume, loop and clip but not the playing state, although the original
    // was playing when it was copied.
    EXPECT_FALSE(copy->IsPlaying());
    copy->Play();
    // Two playing voices show that the copy did not take over the original's voice.
    EXPECT_EQ(Audio::Mixer()->PlayingCount(), 2u);
    // No frame is stepped before the counts are read, so the voice must be given back during the
    // destruction itself.
    DestroyImmediate(source->GetSceneObject());
    EXPECT_EQ(Audio::Mixer()->VoiceCount(), 1u);
    EXPECT_TRUE(copy->IsPlaying());
}

TEST_F(AudioSourceTest, PlayOnEnabledStartsWhenThePlayerComesAlive) {
    SceneObject* owner = SceneObject::Create("ambient");
    // Inactive while the component is added and set up, so clip and flag are both in place when
    // SetActive(true) enables it.
    owner->SetActive(false);
    auto* source = owner->AddComponent<AudioSource>();
    source->SetClip(Tone(1.0));
    source->SetPlayOnEnabled(true);
    EXPECT_FALSE(source->IsPlaying());
    owner->SetActive(true);
    EXPECT_TRUE(source->IsPlaying());
}

using hearth::testing::ScopedEnv;

TEST_F(AudioSourceTest, ADeviceThatCannotOpenFallsBackToTheNullDeviceWithOneWarning) {
    // Set before Audio::Open because SDL reads the variable when it picks its audio driver.
    ScopedEnv driver("SDL_AUDIODRIVER", "no-such-driver");
    AudioSource* source = NewSource(Tone(1.0));
    // Started before the failed open, so the sound has to keep playing through the fallback.
    source->Play();
    EXPECT_FALSE(Audio::Open(AudioOutput::Device));
    EXPECT_TRUE(Audio::IsNullDevice());
    ASSERT_EQ(Logs().Count(LogLevel::Warning), 1);
    EXPECT_TRUE(Logs().Texts(LogLevel::Warning)[0].starts_with("Audio device cannot open ("));
    StepFrames(6, 0.05f);
    EXPECT_NEAR(source->Time(), 0.3, 1e-3);  // still advancing on the null device
}

TEST_F(AudioSourceTest, TheDiskDriverCapturesTheRealOutput) {
    auto file = DataDir() / "capture.raw";
    // SDL's disk driver writes the mixed buffers to the file named by the second variable and
    // needs no sound hardware.
    ScopedEnv driver("SDL_AUDIODRIVER", "disk");
    ScopedEnv path("SDL_DISKAUDIOFILE", file.string());
    ASSERT_TRUE(Audio::Open(AudioOutput::Device));
    EXPECT_EQ(Audio::DeviceName(), "disk");
    // Read back from the mixer rather than assumed, since the sample counts below depend on the
    // format actually opened.
    const int rate = Audio::Mixer()->OutputRate();
    const int channels = Audio::Mixer()->OutputChannels();
    // Five seconds, so neither tone can end during the quarter second captured.
    AudioSource* low = NewSource(Tone(5.0, 0.25f));
    AudioSource* high = NewSource(Tone(5.0, 0.5f));
    low->Play();
    high->SetVolume(0.5f);
    high->Play();
    // The disk driver writes in real time; a quarter of a second gives a few dozen buffers.
    auto until = std::chrono::steady_clock::now() + std::chrono::milliseconds(250);
    while (std::chrono::steady_clock::now() < until) {
        Step(0.01f);
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
    }
    EXPECT_GT(low->Time(), 0.05);  // the device thread moved the voices on
    Audio::Open(AudioOutput::Null);  // closes the device and flushes the file

    std::ifstream in(file, std::ios::binary);
    std::vector<float> samples;
    float value;
    while (in.read(reinterpret_cast<char*>(&value), sizeof value)) samples.push_back(value);
    // A twentieth of a second over all channels: 4800 samples for 48 kHz stereo. Without this
    // minimum, an empty file would pass the check for foreign values.
    ASSERT_GT(samples.size(), static_cast<std::size_t>(rate * channels / 20));
    // Silence before the voices started, 0.25 for any buffer mixed between the two Play
    // calls, and 0.25 + 0.5 x 0.5 on every channel from then on: nothing else.
    std::size_t mixed = 0, other = 0;
    for (float s : samples) {
        if (std::abs(s - 0.5f) < 1e-6f) ++mixed;
        else if (s != 0.0f && std::abs(s - 0.25f) >= 1e-6f) ++other;
    }
    EXPECT_EQ(other, 0u);
    EXPECT_GT(mixed, static_cast<std::size_t>(rate * channels / 20));
}

}  // namespace
