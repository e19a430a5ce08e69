/*
 * Drives the audio manager frame by frame and checks what its players do: the music playlist, the
 * pools of sound and ambient players, fades, stops, and the music and sound switches. Make builds
 * a configured manager, and Step advances the game and the audio clock together, so clip ends and
 * fades fall on predictable frames. Commands go to the manager; results are read from the manager
 * and from the audio source inside each fader. Some effects are immediate and others need a
 * following Step, and the tests depend on which is which.
 */
#include <gtest/gtest.h>

#include <cmath>
#include <functional>
#include <string>
#include <vector>

#include "audio/AudioManager.h"
#include "audio/AudioSourceFader.h"
#include "engine/SceneObject.h"
#include "engine/audio/AudioSource.h"
#include "persistence/AudioUserData.h"
#include "persistence/UserDataManager.h"
#include "support/EngineFixture.h"

using namespace chimney;
using hearth::AudioClip;
using hearth::AudioClipPtr;

namespace {

// At 48 kHz one frame is 800 samples, so a 0.5 s clip lasts 30 frames.
constexpr float DT = 1.0f / 60.0f;

// A mono clip of constant level; 0.5 s becomes 24000 samples. The content is never examined, only
// the name, length and play position.
AudioClipPtr Clip(const std::string& name, double seconds) {
    return AudioClip::Create(name, std::vector<float>(static_cast<std::size_t>(seconds * 48000), 0.1f), 1, 48000);
}

class AudioManagerTest : public EngineTest {
protected:
    AudioClipPtr a = Clip("a", 0.5), b = Clip("b", 0.5), c = Clip("c", 0.5);
    // Long enough to outlast every fade in these tests, so a player that stops was stopped by the
    // manager and did not simply run out.
    AudioClipPtr longMusic = Clip("long", 20.0);
    AudioClipPtr hit = Clip("hit", 0.3), wind = Clip("wind", 1.0), bell = Clip("bell", 0.3);

    // The manager as the start scene makes it: settings first, then its creation hook.
    AudioManager* Make(std::vector<AudioClipPtr> music, bool autoPlay = true) {
        hearth::SceneObject* object = hearth::SceneObject::Create("AudioManager");
        // Kept inactive while it is configured. Activation initialises the manager and may start
        // the playlist at once, so the clips and the auto-play choice must be in place by then.
        object->SetActive(false);
        auto* manager = object->AddComponent<AudioManager>();
        manager->SetMusicClips(std::move(music));
        manager->SetSoundClips({hit, wind, bell});
        manager->SetAutoPlayMusic(autoPlay);
        object->SetActive(true);
        EXPECT_TRUE(manager->IsInitialized());
        return manager;
    }

    hearth::AudioSource* MusicPlayer(AudioManager* m) { return m->MusicSource()->AudioSource(); }

    // Steps frames until `done` holds; false when it never did within `limit` frames.
    bool StepUntil(const std::function<bool()>& done, int limit = 2000) {
        // The condition is tested before each step, so one that already holds costs no frame, and
        // once more after the last step.
        for (int i = 0; i < limit; ++i) {
            if (done()) return true;
            Step(DT);
        }
        return done();
    }

    std::string Current(AudioManager* m) { return m->CurrentMusic() ? m->CurrentMusic()->Name() : "none"; }
};

TEST_F(AudioManagerTest, AutoPlayRunsTheLibraryInOrderAndWraps) {
    AudioManager* m = Make({a, b, c});
    EXPECT_TRUE(m->IsPlayingMusic());
    EXPECT_EQ(Current(m), "a");
    EXPECT_TRUE(MusicPlayer(m)->IsPlaying());
    EXPECT_EQ(MusicPlayer(m)->Volume(), 1.0f);
    // With several different clips each must end for the next to begin, so the source itself may
    // not loop.
    EXPECT_FALSE(MusicPlayer(m)->Loop());
    EXPECT_EQ(m->MusicSource()->GetSceneObject()->GetName(), "a");

    std::vector<std::string> heard{"a"};
    // Three half-second clips take about 90 frames, so 130 leaves room for the wrap. The loop ends
    // as soon as the fourth entry is heard.
    for (int frame = 0; frame < 130 && heard.size() < 4; ++frame) {
        Step(DT);
        if (Current(m) != heard.back()) heard.push_back(Current(m));
    }
    EXPECT_EQ(heard, (std::vector<std::string>{"a", "b", "c", "a"}));
    EXPECT_EQ(m->MusicIndex(), 0);
}

TEST_F(AudioManagerTest, WithoutAutoPlayNothingStartsAndAOneClipPlaylistRepeats) {
    AudioManager* m = Make({a, b}, false);
    EXPECT_FALSE(m->IsPlayingMusic());
    EXPECT_FALSE(MusicPlayer(m)->IsPlaying());
    StepFrames(10, DT);
    EXPECT_EQ(Current(m), "none");

    m->PlayMusic("b");
    EXPECT_EQ(Current(m), "b");
    // 40 frames are 0.67 s, so the restarted clip should stand near 0.17 s, under the bound
    // checked below.
    StepFrames(40, DT);  // past the clip's end: it starts again
    EXPECT_EQ(Current(m), "b");
    EXPECT_TRUE(MusicPlayer(m)->IsPlaying());
    EXPECT_LT(MusicPlayer(m)->Time(), 0.25);
}

TEST_F(AudioManagerTest, ARepeatedClipContinuesSampleExactly) {
    // 0.51 s: repeats fall between frames. The null device moves 800 frames a frame.
    AudioClipPtr loop = Clip("loop", 0.51);
    // 24480 samples, or 30.6 frames, so the end never coincides with the first frame boundaries
    // after it.
    const double length = static_cast<double>(loop->Samples());
    struct Case {
        const char* name;
        std::vector<AudioClipPtr> playlist;
    };
    // Both playlists must sound the same: one clip repeating, and two entries that hold the same
    // clip.
    const Case cases[] = {{"one clip", {loop}}, {"the same clip twice", {loop, loop}}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        AudioManager* m = Make(c.playlist);
        for (int frame = 1; frame <= 100; ++frame) {
            Step(DT);
            // The expected position counts samples from the start and wraps at the clip's length.
            // At frame 31, 24800 samples have played, which leaves 320, or 6.7 ms into the repeat.
            // A restart made only at the next frame would lag behind this.
            const double played = std::fmod(frame * 800.0, length) / 48000.0;
            ASSERT_NEAR(MusicPlayer(m)->Time(), played, 1e-6) << "frame " << frame << ": "
                << (played - MusicPlayer(m)->Time()) * 1000.0 << " ms behind";
            ASSERT_TRUE(MusicPlayer(m)->IsPlaying());
        }
        EXPECT_EQ(Current(m), "loop");
        // Removes this case's manager and its player before the next case builds its own.
        hearth::DestroyImmediate(m->GetSceneObject());
    }

    // A different clip queued behind a repeating one plays once the repeat under way ends.
    AudioManager* m = Make({loop});
    StepFrames(10, DT);
    // The repeat under way began with the first play and ends at about frame 31, well within the
    // 60 frames allowed after these 10.
    m->PlayMusic(a, true);
    EXPECT_TRUE(StepUntil([&] { return Current(m) == "a"; }, 60));
    // Looping has to be switched off once the playlist holds two different clips, or it would
    // never advance.
    EXPECT_FALSE(MusicPlayer(m)->Loop());
    EXPECT_EQ(m->MusicIndex(), 1);
    EXPECT_TRUE(StepUntil([&] { return Current(m) == "loop"; }, 60)) << "the playlist wraps";
}

TEST_F(AudioManagerTest, QueueAppendsWhileReplacingStartsAtOnce) {
    AudioManager* m = Make({longMusic, a, b});
    StepFrames(30, DT);
    m->PlayMusic(c, true);
    EXPECT_EQ(Current(m), "long");
    // 30 frames of 800 samples are 24000 samples, exactly half a second.
    EXPECT_NEAR(MusicPlayer(m)->Time(), 0.5, 1e-3);  // not restarted
    EXPECT_EQ(m->Musics().size(), 4u);
    EXPECT_EQ(m->Musics().back(), c);

    m->PlayMusic(b, false);
    EXPECT_EQ(Current(m), "b");
    EXPECT_EQ(m->Musics(), std::vector<AudioClipPtr>{b});
    EXPECT_EQ(m->MusicIndex(), 0);
    EXPECT_EQ(MusicPlayer(m)->Clip(), b);
    // No frame has been stepped since the call, so the new clip is still at its first sample.
    EXPECT_EQ(MusicPlayer(m)->Time(), 0.0);
}

TEST_F(AudioManagerTest, PauseHoldsTheClipAndQueueingWhilePausedMovesOn) {
    AudioManager* m = Make({a, b, c});
    // 0.2 s in, safely inside the half-second clip.
    StepFrames(12, DT);
    m->PauseMusic();
    EXPECT_FALSE(m->IsPlayingMusic());
    const double heldAt = MusicPlayer(m)->Time();
    StepFrames(100, DT);  // far past the clip's length: the playlist does not advance
    EXPECT_EQ(Current(m), "a");
    EXPECT_EQ(MusicPlayer(m)->Time(), heldAt);
    m->UnPauseMusic();
    EXPECT_TRUE(MusicPlayer(m)->IsPlaying());
    EXPECT_EQ(MusicPlayer(m)->Time(), heldAt);

    m->PauseMusic();
    // Queued at the end, after b and c. Queueing also lifts the pause: the manager reports playing
    // straight away, but the change of clip is made during the next frame, hence the Step before
    // the clip is checked.
    m->PlayMusic(longMusic, true);
    EXPECT_TRUE(m->IsPlayingMusic());
    Step(DT);
    EXPECT_EQ(Current(m), "b");  // the paused clip is abandoned for the next entry
    EXPECT_TRUE(MusicPlayer(m)->IsPlaying());
}

TEST_F(AudioManagerTest, StopWithFadeClearsAtOnceAndStopsAfterAboutFourAndAHalfSeconds) {
    AudioManager* m = Make({longMusic});
    // The manager forgets its playlist immediately, while the player goes on sounding until the
    // fade is over.
    m->StopMusic(true);
    EXPECT_EQ(Current(m), "none");
    EXPECT_FALSE(m->IsPlayingMusic());
    EXPECT_TRUE(m->Musics().empty());
    StepFrames(60, DT);
    // Each frame takes the fraction DT off the remaining distance to the target, so the volume
    // after n frames is (59/60)^n, or 0.365 after 60.
    EXPECT_NEAR(MusicPlayer(m)->Volume(), std::pow(1.0 - DT, 60), 1e-4);  // e^-1, about
    // The fade never reaches zero by itself, so a stop threshold ends it. The volume is about
    // 0.0127 after 260 frames and 0.0090 after 280, and the stop must fall between the two.
    StepFrames(200, DT);  // 4.33 s
    EXPECT_TRUE(MusicPlayer(m)->IsPlaying());
    StepFrames(20, DT);  // 4.67 s
    EXPECT_FALSE(MusicPlayer(m)->IsPlaying());
    // The request is cleared once it has been carried out, or it would stop the next clip too.
    EXPECT_FALSE(m->MusicSource()->WantToStop());
    StepFrames(60, DT);
    EXPECT_FALSE(MusicPlayer(m)->IsPlaying());  // nothing restarts it

    // The next play is heard again at the music volume, not at the faded-out target.
    m->PlayMusic("long");
    EXPECT_TRUE(MusicPlayer(m)->IsPlaying());
    EXPECT_EQ(MusicPlayer(m)->Volume(), 1.0f);
    EXPECT_EQ(m->MusicSource()->TargetVolume(), 1.0f);
    // Half a second later the volume is unchanged, so no remnant of the old fade pulls it down.
    StepFrames(30, DT);
    EXPECT_EQ(MusicPlayer(m)->Volume(), 1.0f);
    m->StopMusic(false);
    EXPECT_FALSE(MusicPlayer(m)->IsPlaying());
}

TEST_F(AudioManagerTest, MusicVolumeIsClampedAndFadesWithoutStopping) {
    AudioManager* m = Make({longMusic});
    m->ChangeMusicVolume(2.0f);
    EXPECT_EQ(m->MusicSource()->TargetVolume(), 1.0f);
    m->ChangeMusicVolume(-1.0f);
    EXPECT_EQ(m->MusicSource()->TargetVolume(), 0.0f);
    // Ten seconds of fading leave about 0.00004 of the volume. The 20 s clip has not ended by
    // then, so it must still be playing: a volume change sets the target without asking for a
    // stop.
    StepFrames(600, DT);
    EXPECT_LT(MusicPlayer(m)->Volume(), 0.001f);
    EXPECT_TRUE(MusicPlayer(m)->IsPlaying());
    m->ChangeMusicVolume(0.5f);
    m->PlayMusic(a);
    EXPECT_EQ(MusicPlayer(m)->Volume(), 0.5f);  // a fade-free play starts at the target
}

TEST_F(AudioManagerTest, SoundPlayersArePooledAndReused) {
    AudioManager* m = Make({});
    m->PlaySound("hit");
    // The first player is still busy with the other sound, so this one needs a second player.
    m->PlaySound(bell, 0.7f);
    ASSERT_EQ(m->SoundSources().size(), 2u);
    AudioSourceFader* first = m->SoundSources()[0];
    EXPECT_EQ(first->GetSceneObject()->GetName(), "hit");
    EXPECT_EQ(first->GetSceneObject()->GetTransform()->GetParent(), m->GetTransform());
    EXPECT_EQ(m->SoundSources()[1]->AudioSource()->Volume(), 0.7f);
    ASSERT_TRUE(StepUntil([&] { return !first->AudioSource()->IsPlaying() && !m->SoundSources()[1]->AudioSource()->IsPlaying(); }));

    // Both players are idle now. The first is taken again, with its clip and its object's name
    // replaced, and the pool does not grow.
    m->PlaySound("wind");
    EXPECT_EQ(m->SoundSources().size(), 2u);
    EXPECT_EQ(first->AudioSource()->Clip(), wind);
    EXPECT_EQ(first->GetSceneObject()->GetName(), "wind");
    EXPECT_FALSE(first->AudioSource()->Loop());
}

TEST_F(AudioManagerTest, AFadedSoundRisesFromSilenceTowardsItsVolume) {
    AudioManager* m = Make({});
    m->PlaySound(wind, 0.5f, true);
    hearth::AudioSource* s = m->SoundSources()[0]->AudioSource();
    EXPECT_EQ(s->Volume(), 0.0f);
    EXPECT_EQ(m->SoundSources()[0]->TargetVolume(), 0.5f);
    StepFrames(30, DT);
    // The same easing as in a fade-out, upwards: after 30 frames the volume is 0.5 * (1 - 0.604),
    // about 0.198.
    EXPECT_NEAR(s->Volume(), 0.5 * (1.0 - std::pow(1.0 - DT, 30)), 1e-4);
}

TEST_F(AudioManagerTest, StopByClipTouchesOnlyThePlayersPlayingIt) {
    AudioManager* m = Make({});
    m->PlaySound(bell);  // player 0: will have finished
    m->PlaySound(wind);  // player 1
    // Bell lasts 18 frames. The second one starts 9 frames later, so there is a stretch in which
    // the first has finished and the second still sounds.
    StepFrames(9, DT);
    m->PlaySound(bell);  // player 2: still playing bell
    std::vector<AudioSourceFader*> p = m->SoundSources();
    ASSERT_EQ(p.size(), 3u);
    ASSERT_TRUE(StepUntil([&] { return !p[0]->AudioSource()->IsPlaying(); }));
    ASSERT_TRUE(p[2]->AudioSource()->IsPlaying());

    m->StopSound("bell", true);
    EXPECT_TRUE(p[2]->WantToStop());
    EXPECT_EQ(p[2]->TargetVolume(), 0.0f);
    // Being given a stop request while idle would leave a zero target volume behind on a player
    // waiting for reuse.
    EXPECT_FALSE(p[0]->WantToStop());  // finished playing bell: not touched
    EXPECT_EQ(p[0]->TargetVolume(), 1.0f);
    EXPECT_FALSE(p[1]->WantToStop());

    m->StopSound(wind, false);
    EXPECT_FALSE(p[1]->AudioSource()->IsPlaying());
    EXPECT_TRUE(p[2]->AudioSource()->IsPlaying());  // fading out
    // Without a clip the stop covers the whole pool, including the player that is halfway through
    // its fade.
    m->StopSound();
    for (AudioSourceFader* f : p) EXPECT_FALSE(f->AudioSource()->IsPlaying());
}

TEST_F(AudioManagerTest, AmbientPlayersLoopUntilStopped) {
    AudioManager* m = Make({});
    m->PlayAmbient("bell");
    m->PlayAmbient(wind, 0.4f);
    ASSERT_EQ(m->AmbientSources().size(), 2u);
    EXPECT_TRUE(m->AmbientSources()[0]->AudioSource()->Loop());
    // Two seconds, more than six lengths of bell, so only a looping player is still sounding.
    StepFrames(120, DT);
    EXPECT_TRUE(m->AmbientSources()[0]->AudioSource()->IsPlaying());
    // Ambient players are pooled apart from sound players, so stopping or counting one group
    // leaves the other alone.
    EXPECT_TRUE(m->SoundSources().empty());
    m->StopAmbient("bell");
    EXPECT_FALSE(m->AmbientSources()[0]->AudioSource()->IsPlaying());
    m->PlayAmbient(hit);
    EXPECT_EQ(m->AmbientSources().size(), 2u);  // the stopped player is reused

    m->PlaySound(hit);
    m->ResetAll();
    EXPECT_FALSE(MusicPlayer(m)->IsPlaying());
    for (AudioSourceFader* f : m->AmbientSources()) EXPECT_FALSE(f->AudioSource()->IsPlaying());
    for (AudioSourceFader* f : m->SoundSources()) EXPECT_FALSE(f->AudioSource()->IsPlaying());
}

TEST_F(AudioManagerTest, SwitchesMuteWithoutStopping) {
    AudioManager* m = Make({a, b});
    // The same clip in both pools, to show that the one sound switch governs both.
    m->PlaySound(wind);
    m->PlayAmbient(wind);
    m->SetIsSoundOn(false);
    EXPECT_TRUE(m->SoundSources()[0]->AudioSource()->Mute());
    EXPECT_TRUE(m->AmbientSources()[0]->AudioSource()->Mute());
    EXPECT_FALSE(MusicPlayer(m)->Mute());
    // Wind is still playing, which forces a new player, created while the switch is off.
    m->PlaySound(hit);  // a new player takes the switch
    ASSERT_EQ(m->SoundSources().size(), 2u);
    EXPECT_TRUE(m->SoundSources()[1]->AudioSource()->Mute());
    EXPECT_TRUE(m->SoundSources()[1]->AudioSource()->IsPlaying());

    m->SetIsMusicOn(false);
    EXPECT_TRUE(MusicPlayer(m)->Mute());
    // 40 frames pass the end of the first half-second clip and are well inside the second.
    StepFrames(40, DT);  // the muted playlist keeps advancing
    EXPECT_EQ(Current(m), "b");
    EXPECT_TRUE(MusicPlayer(m)->IsPlaying());

    m->SetIsSoundOn(true);
    for (AudioSourceFader* f : m->SoundSources()) EXPECT_FALSE(f->AudioSource()->Mute());
    for (AudioSourceFader* f : m->AmbientSources()) EXPECT_FALSE(f->AudioSource()->Mute());
    EXPECT_TRUE(MusicPlayer(m)->Mute());
    m->SetIsMusicOn(true);
    EXPECT_FALSE(MusicPlayer(m)->Mute());
}

TEST_F(AudioManagerTest, SwitchesPersistAndNewPlayersStartMuted) {
    {
        AudioManager* m = Make({a});
        m->SetIsMusicOn(false);
        m->SetIsSoundOn(false);
        // Writes the switches out before the restart. The enclosing scope ends the use of this
        // manager's pointer, which must not be used afterwards.
        UserDataManager::Instance()->Save();
    }
    Restart();
    AudioManager* m = Make({a});
    EXPECT_FALSE(m->IsMusicOn());
    EXPECT_FALSE(m->IsSoundOn());
    EXPECT_TRUE(MusicPlayer(m)->Mute());
    // Muted music still runs, so switching it on again takes it up where the playlist has got to.
    EXPECT_TRUE(MusicPlayer(m)->IsPlaying());
    m->PlaySound(hit);
    EXPECT_TRUE(m->SoundSources()[0]->AudioSource()->Mute());
}

TEST_F(AudioManagerTest, UnknownNamesAndAbsentClipsDoNothing) {
    AudioManager* m = Make({a, b}, false);
    m->PlayMusic("missing");
    m->PlayMusic(AudioClipPtr{});
    m->PlayMusics({});
    // A list holding only null clips counts as empty, for queueing as well as for replacing.
    m->PlayMusics({nullptr, nullptr}, true);
    m->PlayMusic(std::vector<std::string>{"missing", "also missing"});
    EXPECT_FALSE(m->IsPlayingMusic());
    EXPECT_TRUE(m->Musics().empty());
    m->PlaySound("missing");
    m->PlaySound(AudioClipPtr{});
    m->PlayAmbient("a");  // music clips are not in the sound library
    EXPECT_TRUE(m->SoundSources().empty());
    EXPECT_TRUE(m->AmbientSources().empty());
    m->StopSound("missing", true);
    m->StopAmbient(AudioClipPtr{});

    // Names that are not found are skipped and the rest keep their order, so playing starts with
    // b.
    m->PlayMusic(std::vector<std::string>{"missing", "b", "a"});
    EXPECT_EQ(Current(m), "b");
    EXPECT_EQ(m->Musics(), (std::vector<AudioClipPtr>{b, a}));
    EXPECT_TRUE(Logs().Texts(hearth::LogLevel::Error).empty());
}

}  // namespace
