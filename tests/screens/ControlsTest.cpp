// The level screen controls, the switches and the advert buttons on their own elements, with
// the edge cases of their rules.
#include <gtest/gtest.h>

#include <cmath>
#include <limits>

#include "ScreensFixture.h"
#include "ads/ui/AdvertiseControls.h"
#include "audio/ui/AudioControls.h"
#include "engine/PlayerPrefs.h"
#include "level/ui/LevelScreenControls.h"
#include "persistence/AudioUserData.h"
#include "persistence/VibrateUserData.h"
#include "platform/ui/Widgets.h"

using namespace chimney;
using namespace chimney::testing;
using hearth::SceneObject;

namespace {

// Exercises the small screen controls one at a time, without the built game screens, against the
// level manager, the saved records and the fake advert network. A test builds an inactive element,
// adds the control and fills in its references, then activates it, because controls read their
// starting state when they are enabled. From there it changes a record, moves the level on or
// submits the button, and reads the label, icon or button back. Many checks follow the change with
// no frame in between, which proves that the control reacts to an event; where a frame is stepped
// first, the control works by polling or by animation.
class ControlsTest : public ScreensTest {
protected:
    // An element on its own canvas, created inactive so its components are all in place
    // before they are created.
    SceneObject* Element(const char* name) {
        // The canvas is made on first use and shared by the elements of one test. GoogleTest
        // builds a new fixture object for each test, so the pointer starts null every time.
        if (!_canvas) _canvas = hearth::CreateCanvas("Controls", {1280, 720}, 0.5f, 50);
        SceneObject* o = hearth::CreateUiObject(name, _canvas);
        o->SetActive(false);
        return o;
    }
    // Returns the control while its object is still inactive, so the caller can set fields such as
    // _delay or _icon before SetActive(true). T is added last, when the Image and Button are
    // already on the object.
    template <typename T>
    T* ButtonWith(const char* name = "Control") {
        SceneObject* o = Element(name);
        o->AddComponent<hearth::Image>();
        o->AddComponent<hearth::Button>();
        T* control = o->AddComponent<T>();
        return control;
    }
    // Submits to the Button and not to the control, so the button's own interactable check still
    // applies; the tests that press an unusable button depend on that. No pointer position is
    // involved, so layout does not matter. The object must carry a Button, since the lookup is
    // dereferenced directly.
    static void Press(hearth::Component* c) {
        hearth::BaseEventData data;
        c->GetSceneObject()->GetComponent<hearth::Button>()->OnSubmit(data);
    }
    static bool Usable(hearth::Component* c) { return c->GetSceneObject()->GetComponent<hearth::Button>()->Interactable(); }
    AudioUserData& Audio() { return *UserDataManager::Instance()->GetData<AudioUserData>(); }
    VibrateUserData& Vibration() { return *UserDataManager::Instance()->GetData<VibrateUserData>(); }

    SceneObject* _canvas = nullptr;
};

// The product with 100 is rounded to single precision before the halves rule applies. 0.025f is
// slightly above 0.025, so in double precision its product would be about 2.50000004 and round to
// 3; as a float it is exactly 2.5 and goes to 2. Likewise 12.5 gives 12 and 3.5 gives 4. Ratios
// below zero are not clamped: -0.2 gives -20.
TEST(DisplayRounding, HalvesGoToTheEvenNeighbourOfTheSinglePrecisionProduct) {
    struct Case {
        float ratio;
        int32_t percent;
    };
    for (Case c : {Case{0.126f, 13}, {0.125f, 12}, {0.005f, 0}, {0.025f, 2}, {0.035f, 4}, {1.0f, 100}, {0.0f, 0}, {-0.2f, -20}})
        EXPECT_EQ(WholePercent(c.ratio), c.percent) << c.ratio;
    EXPECT_EQ(RoundToEvenInt(2.5f), 2);
    EXPECT_EQ(RoundToEvenInt(3.5f), 4);
    // A plain cast of NaN or an out-of-range float to an integer is undefined in C++, so these
    // results are fixed by rule: NaN becomes 0, and values too large or too small stop at the
    // int32 limits.
    EXPECT_EQ(RoundToEvenInt(std::numeric_limits<float>::quiet_NaN()), 0);
    EXPECT_EQ(RoundToEvenInt(1e30f), std::numeric_limits<int32_t>::max());
    EXPECT_EQ(RoundToEvenInt(-std::numeric_limits<float>::infinity()), std::numeric_limits<int32_t>::min());
}

// The two labels treat zero differently: the percentage spells out "0% CLEARED", while a score of
// zero shows an empty text. Both must be right as soon as they are enabled, before a level has
// reported anything.
TEST_F(ControlsTest, PercentAndScoreTextsShowTheirDefaultsAtZero) {
    SceneObject* percentObject = Element("Percent");
    auto* percent = percentObject->AddComponent<hearth::Label>();
    percentObject->AddComponent<LevelProgressPercentText>();
    SceneObject* scoreObject = Element("Score");
    auto* score = scoreObject->AddComponent<hearth::Label>();
    scoreObject->AddComponent<LevelProgressScoreText>();
    percentObject->SetActive(true);
    scoreObject->SetActive(true);
    EXPECT_EQ(percent->Text(), "0% CLEARED");
    EXPECT_EQ(score->Text(), "");
    User().SetFirstTimePlay(false);
    levels->Begin(false);
    struct Case {
        float ratio;
        const char* text;
    };
    // The label is read straight after the setter, with no frame stepped, so it has to update
    // inside the change event. The ratios repeat the rounding rule: 0.125 is a half and shows 12,
    // 0.035 shows 4.
    for (Case c : {Case{0.126f, "13% CLEARED"}, {0.125f, "12% CLEARED"}, {0.005f, "0% CLEARED"}, {0.035f, "4% CLEARED"}}) {
        levels->SetProgressRatio(c.ratio);
        EXPECT_EQ(percent->Text(), c.text) << c.ratio;
    }
    levels->SetProgressScore(1234);
    EXPECT_EQ(score->Text(), "1234");
    levels->SetProgressScore(0);
    EXPECT_EQ(score->Text(), "");
    // Disabled: follows nothing.
    scoreObject->SetActive(false);
    levels->SetProgressScore(77);
    EXPECT_EQ(score->Text(), "");
}

TEST_F(ControlsTest, TheProgressBarSlidesFromWhereItStands) {
    SceneObject* o = Element("Bar");
    auto* image = o->AddComponent<hearth::Image>();
    image->SetType(hearth::Image::Type::Filled);
    SceneObject* textObject = hearth::CreateUiObject("Percent", o);
    auto* text = textObject->AddComponent<hearth::Label>();
    auto* bar = o->AddComponent<LevelProgressBar>();
    // Both references are set before activation, because enabling the bar already writes the "0%"
    // that is checked below.
    bar->_percentImage = hearth::Ref<hearth::Image>(image);
    bar->_percentText = hearth::Ref<hearth::Label>(text);
    o->SetActive(true);
    EXPECT_EQ(text->Text(), "0%");
    User().SetFirstTimePlay(false);
    levels->Begin(false);
    levels->SetProgressRatio(0.5f);
    StepFrames(6);  // 0.1 s of 0.3 s
    // Only the bounds of the midway value are checked, so the test does not depend on the easing
    // curve of the slide.
    const float midway = bar->DisplayedRatio();
    EXPECT_GT(midway, 0.0f);
    EXPECT_LT(midway, 0.5f);
    EXPECT_FLOAT_EQ(image->FillAmount(), midway);
    // A new ratio starts from the displayed value, not from the last target.
    levels->SetProgressRatio(0.25f);
    Step();
    // One frame may move the bar a little, hence the tolerance. A slide that restarted from the
    // old target of 0.5 or from zero would be likely to show as a jump here.
    EXPECT_LT(std::fabs(bar->DisplayedRatio() - midway), 0.1f);
    // Thirty frames are 0.5 s, longer than the 0.3 s slide, so the value must have landed exactly
    // on its target.
    StepFrames(30);
    EXPECT_FLOAT_EQ(bar->DisplayedRatio(), 0.25f);
    EXPECT_EQ(text->Text(), "25%");
    // A win slides to full; the completion screen then keeps what the bar shows.
    levels->Complete(true, 0);
    StepFrames(30);
    EXPECT_FLOAT_EQ(bar->DisplayedRatio(), 1.0f);
    // Switching the object off and on runs the enabling code again while the level is complete; it
    // must not put the bar back to zero.
    o->SetActive(false);
    o->SetActive(true);
    EXPECT_FLOAT_EQ(bar->DisplayedRatio(), 1.0f);
    // Home shows the new level's ratio at once.
    levels->Home();
    EXPECT_FLOAT_EQ(bar->DisplayedRatio(), 0.0f);
}

// The delay of 0.5 s is 30 frames at 60 per second. After the frozen stretch, 20 frames (0.33 s)
// are too few and 40 (0.67 s) are enough. Had the 120 frozen frames counted, the button would have
// been usable long before.
TEST_F(ControlsTest, ADelayedButtonWaitsInScaledTime) {
    auto* begin = ButtonWith<LevelBeginButton>();
    begin->_delay = 0.5f;
    // Time is stopped before activation, so no scaled time can pass between enabling the button
    // and the first check.
    hearth::Time::SetTimeScale(0);
    begin->GetSceneObject()->SetActive(true);
    EXPECT_FALSE(Usable(begin));
    StepFrames(120);
    EXPECT_FALSE(Usable(begin));  // frozen with the game
    hearth::Time::SetTimeScale(1);
    StepFrames(20);
    EXPECT_FALSE(Usable(begin));
    StepFrames(20);
    EXPECT_TRUE(Usable(begin));
    begin->GetSceneObject()->SetActive(false);
    EXPECT_FALSE(Usable(begin));
}

// The decline button has a one-second wait that runs only in GameOver0. Two seconds at home must
// leave WaitTime at its full 1.0, or the player could decline the moment the offer appears.
TEST_F(ControlsTest, DeclineCountsOnlyDuringTheOffer) {
    auto* decline = ButtonWith<LevelCancelToWatchAdsButton>();
    decline->GetSceneObject()->SetActive(true);
    StepFrames(120);  // at home: no countdown
    EXPECT_FALSE(Usable(decline));
    EXPECT_FLOAT_EQ(decline->WaitTime(), 1.0f);
    User().SetFirstTimePlay(false);
    levels->Begin(false);
    levels->Complete(false, 0);
    ASSERT_EQ(levels->State(), ELevelState::GameOver0);
    // 0.25 is exact in binary, so four steps bring the wait to exactly 0 with no rounding error.
    // The button needs a value below zero, which the extra 0.01 s provides.
    StepFrames(4, 0.25f);  // exactly one second: not yet below zero
    EXPECT_FALSE(Usable(decline));
    Step(0.01f);
    EXPECT_TRUE(Usable(decline));
    Press(decline);
    EXPECT_EQ(levels->State(), ELevelState::GameOver1);
}

TEST_F(ControlsTest, TheWatchButtonFollowsTheVideoAndAsksOnce) {
    User().SetFirstTimePlay(false);
    levels->Begin(false);
    levels->Complete(false, 0);
    ASSERT_EQ(levels->State(), ELevelState::GameOver0);
    auto ad = fake->LastAd();
    ASSERT_TRUE(ad);
    // The video is withdrawn only after the level has entered GameOver0, since the offer itself
    // depends on a video being available at the loss.
    ad->SetCanShow(false);  // the video expired
    auto* watch = ButtonWith<LevelWatchAdsButton>();
    watch->GetSceneObject()->SetActive(true);
    EXPECT_FALSE(Usable(watch));
    Step();
    EXPECT_FALSE(Usable(watch));
    ad->SetCanShow(true);
    // The button picks up the video's availability during a frame, so a step is needed between
    // SetCanShow and the check.
    Step();
    EXPECT_TRUE(Usable(watch));
    Press(watch);
    Press(watch);  // a second tap finds it unusable
    EXPECT_EQ(ad->ShowCount(), 1);
    EXPECT_EQ(levels->State(), ELevelState::WatchAds);
}

// One cycle tilts the icon to 8 degrees at 0.5 s and to -8 at 0.7 s, and has it upright again at
// 1.2 s. The check at 2.3 s is 0.5 s into the second cycle, so it finds 8 again only if the period
// is 1.8 s.
TEST_F(ControlsTest, TheVideoIconWigglesInCyclesOfOnePointEightSeconds) {
    SceneObject* o = Element("Watch");
    o->AddComponent<hearth::Image>();
    o->AddComponent<hearth::Button>();
    SceneObject* iconObject = hearth::CreateUiObject("Icon", o);
    auto* icon = iconObject->AddComponent<hearth::Image>();
    auto* watch = o->AddComponent<LevelWatchAdsButton>();
    watch->_videoImage = hearth::Ref<hearth::Graphic>(icon);
    // A tilt of 30 degrees is set beforehand so that the first check can tell a real reset from an
    // icon that was upright anyway.
    iconObject->GetTransform()->SetLocalEulerAngles({0, 0, 30});
    o->SetActive(true);
    // Folds angles above 180 into negative ones, so a tilt reported as 352 reads as -8.
    auto angle = [&] {
        float z = iconObject->GetTransform()->LocalEulerAngles().z;
        return z > 180 ? z - 360 : z;
    };
    EXPECT_NEAR(angle(), 0, 1e-3);  // reset when enabled
    const float dt = 0.05f;
    auto advanceTo = [&](float seconds, float& clock) {
        // The half-step margin absorbs the float error that builds up in the clock. For 0.5 s it
        // takes ten steps of 0.05: at about 0.45 it steps once more, at about 0.5 it stops, even
        // if the sum came out slightly low.
        while (clock + dt / 2 < seconds) {
            Step(dt);
            clock += dt;
        }
    };
    float clock = 0;
    advanceTo(0.5f, clock);
    EXPECT_NEAR(angle(), 8, 0.5f);
    advanceTo(0.7f, clock);
    EXPECT_NEAR(angle(), -8, 0.5f);
    advanceTo(1.2f, clock);
    EXPECT_NEAR(angle(), 0, 0.5f);
    advanceTo(1.8f + 0.5f, clock);
    EXPECT_NEAR(angle(), 8, 0.5f);
    EXPECT_TRUE(watch->Sequence().IsActive());
    // Destroying the icon ends its animation with it.
    hearth::DestroyImmediate(iconObject);
    Step(dt);
    EXPECT_FALSE(watch->Sequence().IsActive());
}

TEST_F(ControlsTest, AnIconSwitchFollowsItsRecordAndWritesOnEveryPress) {
    auto* music = ButtonWith<AudioMusicButton>();
    SceneObject* iconObject = hearth::CreateUiObject("Icon", music->GetSceneObject());
    auto* icon = iconObject->AddComponent<hearth::Image>();
    music->_icon = hearth::Ref<hearth::Image>(icon);
    // Two different sprites are needed, since the checks compare sprite identity to tell the on
    // look from the off look.
    music->_onSprite = hearth::UiSprite::Create(hearth::UiTexture::MakeWhite());
    music->_offSprite = hearth::UiSprite::Create(hearth::UiTexture::MakeCircle(8));
    music->GetSceneObject()->SetActive(true);
    EXPECT_EQ(icon->GetSprite(), music->_onSprite);
    std::vector<bool> raised;
    Audio().OnMusicChanged.AddCallable([&](bool on) { raised.push_back(on); });
    Press(music);
    EXPECT_FALSE(Audio().IsMusicOn());
    EXPECT_FALSE(audio->IsMusicOn());
    EXPECT_EQ(icon->GetSprite(), music->_offSprite);
    EXPECT_EQ(icon->GetColor(), (hearth::Color{1, 1, 1, 0.5f}));
    Press(music);
    EXPECT_TRUE(Audio().IsMusicOn());
    EXPECT_TRUE(audio->IsMusicOn());
    // Each press raises the change event exactly once, so following its own record does not make
    // the button write a second time.
    EXPECT_EQ(raised, (std::vector<bool>{false, true}));
    Audio().SetIsMusicOn(false);  // from elsewhere
    EXPECT_EQ(icon->GetSprite(), music->_offSprite);
    // Disabled: reacts to nothing and writes nothing.
    music->GetSceneObject()->SetActive(false);
    Audio().SetIsMusicOn(true);
    EXPECT_EQ(icon->GetSprite(), music->_offSprite);
    // The component's own enabled flag is not enough while its object is inactive: the submit
    // below must still leave the music on.
    music->SetEnabled(true);
    hearth::BaseEventData data;
    music->GetSceneObject()->GetComponent<hearth::Button>()->OnSubmit(data);
    EXPECT_TRUE(Audio().IsMusicOn());
}

// Music and sound start out opposite, so a control that ignored the sound switch would fail. With
// music on and sound off, activation alone turns sound on; the press or toggle then turns both
// off. The other case runs the same way in reverse.
TEST_F(ControlsTest, TheCombinedControlsMakeSoundFollowMusic) {
    struct Case {
        bool music, sound;
    };
    for (bool asToggle : {false, true}) {
        for (Case c : {Case{true, false}, Case{false, true}}) {
            Audio().SetIsMusicOn(c.music);
            Audio().SetIsSoundOn(c.sound);
            SceneObject* o = Element("Combined");
            o->AddComponent<hearth::Image>();
            if (asToggle) {
                o->AddComponent<hearth::Toggle>();
                o->AddComponent<AudioMusicSoundToggle>();
            } else {
                o->AddComponent<hearth::Button>();
                o->AddComponent<AudioMusicSoundButton>();
            }
            o->SetActive(true);
            EXPECT_EQ(Audio().IsSoundOn(), c.music) << (asToggle ? "toggle" : "button");
            if (asToggle) {
                EXPECT_EQ(o->GetComponent<hearth::Toggle>()->IsOn(), c.music);
                o->GetComponent<hearth::Toggle>()->SetIsOn(!c.music);
            } else {
                Press(o->GetComponent<AudioMusicSoundButton>());
            }
            EXPECT_EQ(Audio().IsMusicOn(), !c.music);
            EXPECT_EQ(Audio().IsSoundOn(), !c.music);
            // Destroyed at once and not at the end of the frame, so that this control cannot react
            // when the next pass writes its starting values into the records.
            hearth::DestroyImmediate(o);
        }
    }
}

// Unlike the icon buttons, the toggle reads its record only when it is enabled. An outside change
// shows after the object is switched off and on again, while a change made on the toggle is
// written to the record straight away.
TEST_F(ControlsTest, AToggleTakesTheSwitchOnlyWhenEnabled) {
    SceneObject* o = Element("Vibration");
    o->AddComponent<hearth::Image>();
    auto* toggle = o->AddComponent<hearth::Toggle>();
    o->AddComponent<VibrateToggle>();
    int written = 0;
    // Counts writes from before activation, so a toggle that wrote back the value it was just
    // given would be caught.
    Vibration().OnChanged.AddCallable([&](bool) { ++written; });
    o->SetActive(true);
    EXPECT_TRUE(toggle->IsOn());
    EXPECT_EQ(written, 0);  // showing the switch does not write it
    Vibration().SetIsOn(false);
    EXPECT_TRUE(toggle->IsOn());  // does not follow while enabled
    o->SetActive(false);
    o->SetActive(true);
    EXPECT_FALSE(toggle->IsOn());
    toggle->SetIsOn(true);
    EXPECT_TRUE(Vibration().IsOn());
}

// No clip is assigned, so the only thing to observe is that the press, and the two frames after
// it, log no error.
TEST_F(ControlsTest, AClickSoundWithoutAClipPlaysNothing) {
    auto* click = ButtonWith<AudioPlaySoundButton>();
    click->GetSceneObject()->SetActive(true);
    Press(click);
    StepFrames(2);
    EXPECT_EQ(Logs().Count(hearth::LogLevel::Error), 0);
}

TEST_F(ControlsTest, TheVideoButtonTurnsOnWhenAVideoLoadsAndAnswersItsSubscribersOfTheMoment) {
    // With loads held back, no new video can replace the one that gets used up, which is why the
    // button must still be off at the end.
    fake->HoldLoads(true);
    auto ad = fake->LastAd();
    ASSERT_TRUE(ad);
    ad->SetCanShow(false);
    auto* video = ButtonWith<AdvertiseVideoButton>();
    std::vector<std::string> heard;
    // The id is kept so that this subscriber can be removed between the click and the close.
    const uint64_t early = video->OnClosed.Add([&](bool r) { heard.push_back(std::string("early ") + (r ? "1" : "0")); });
    video->GetSceneObject()->SetActive(true);
    EXPECT_FALSE(video->IsOn());
    Press(video);  // off: nothing happens
    EXPECT_EQ(ad->ShowCount(), 0);
    ad->SetCanShow(true);
    Step();
    EXPECT_TRUE(video->IsOn());
    Press(video);
    EXPECT_FALSE(video->IsOn());
    EXPECT_EQ(ad->ShowCount(), 1);
    // Whoever subscribed at the click hears the outcome, even after leaving; later ones do not.
    video->OnClosed.Remove(early);
    video->OnClosed.Add([&](bool) { heard.push_back("late"); });
    // The reward comes before the close, so the outcome passed on is true and the early subscriber
    // records "early 1".
    ad->EarnReward(1);
    ad->Close();
    StepFrames(3);
    EXPECT_EQ(heard, (std::vector<std::string>{"early 1"}));
    EXPECT_FALSE(video->IsOn());  // the next video has not loaded yet
}

TEST_F(ControlsTest, TheConsentResetButtonAsksTheConsentSdk) {
    auto* reset = ButtonWith<AdvertiseResetConsentButton>();
    reset->GetSceneObject()->SetActive(true);
    Press(reset);
    EXPECT_EQ(fake->ResetCount(), 1);
}

}  // namespace
