// The screens' buttons clicked where they are drawn, through the event system, driving the
// real level flow.
#include <gtest/gtest.h>

#include <algorithm>

#include "ScreensFixture.h"
#include "engine/render/Camera.h"
#include "engine/ui/EventSystem.h"
#include "audio/ui/AudioControls.h"
#include "level/ui/LevelScreenControls.h"
#include "persistence/AudioUserData.h"
#include "persistence/VibrateUserData.h"
#include "platform/ui/Widgets.h"

using namespace chimney;
using namespace chimney::testing;
using hearth::KeyCode;

// Plays through the assembled screens by clicking named buttons, and checks that the level state,
// the time scale, the visible panel and the saved records agree. Wins and losses are set by
// calling the level manager directly, since no real run is played here; a frame or more is then
// stepped so that the new panel can be clicked. With a video available a loss goes to GameOver0,
// which leads either through WatchAds to a paused, revived run or on to GameOver1. Labels and
// icons are also checked after a record changes elsewhere, because they must follow it while
// shown.
TEST_F(ScreensTest, HomePlayPauseResumeHome) {
    EXPECT_TRUE(screens.homePanel->IsActiveInHierarchy());
    EXPECT_FALSE(Click("PauseButton"));  // not on screen at home
    StartPlaying();
    EXPECT_TRUE(screens.playPanel->IsActiveInHierarchy());
    ASSERT_TRUE(Click("PauseButton"));
    EXPECT_EQ(levels->State(), ELevelState::Pause);
    EXPECT_EQ(hearth::Time::TimeScale(), 0.0f);
    ASSERT_TRUE(Click("ResumeButton"));
    EXPECT_EQ(levels->State(), ELevelState::Play);
    EXPECT_EQ(hearth::Time::TimeScale(), 1.0f);
    ASSERT_TRUE(Click("PauseButton"));
    ASSERT_TRUE(Click("HomeButton"));
    EXPECT_EQ(levels->State(), ELevelState::Home);
    EXPECT_EQ(hearth::Time::TimeScale(), 1.0f);
    EXPECT_TRUE(screens.homePanel->IsActiveInHierarchy());
    EXPECT_FALSE(screens.pausePanel->IsActiveInHierarchy());
}

TEST_F(ScreensTest, TheTutorialButtonStartsTheTutorial) {
    // With the first-play flag cleared, the tutorial is entered at the player's request, and
    // IsManualTutorial must say so.
    User().SetFirstTimePlay(false);
    ASSERT_TRUE(Click("TutorialButton"));
    EXPECT_EQ(levels->State(), ELevelState::Tutorial);
    EXPECT_TRUE(levels->IsManualTutorial());
}

TEST_F(ScreensTest, ALossWithAVideoOffersTheReviveAndAWatchedVideoRevives) {
    StartPlaying();
    int revived = 0;
    LevelManager::OnRevived.AddCallable([&] { ++revived; });
    levels->Complete(false, 0);
    ASSERT_EQ(levels->State(), ELevelState::GameOver0);
    // The state changes at once, but the offer's panel needs a frame before its button can be
    // clicked.
    Step();
    ASSERT_TRUE(Click("WatchVideoButton"));
    EXPECT_EQ(levels->State(), ELevelState::WatchAds);
    auto ad = fake->LastAd();
    ASSERT_TRUE(ad);
    EXPECT_EQ(ad->ShowCount(), 1);
    // Earning the reward and closing are separate events, and the order matters: a close without a
    // reward before it would end the run instead of reviving it.
    ad->EarnReward(1);
    ad->Close();
    StepFrames(2);
    EXPECT_EQ(revived, 1);
    EXPECT_EQ(levels->State(), ELevelState::Pause);  // the revived run waits under the pause screen
    ASSERT_TRUE(Click("ResumeButton"));
    EXPECT_EQ(levels->State(), ELevelState::Play);
}

TEST_F(ScreensTest, TheReviveOffersContinueGlowsWhileItWaits) {
    StartPlaying();
    levels->Complete(false, 0);
    ASSERT_EQ(levels->State(), ELevelState::GameOver0);
    Step();
    hearth::Button* watch = ActiveButton("WatchVideoButton");
    ASSERT_TRUE(watch);
    hearth::Label* caption = ui::CaptionOf(watch);
    ASSERT_TRUE(caption);
    // From snow white to the warm light and back, over and over.
    float least = 1, most = 0;
    for (int frame = 0; frame < 90; ++frame) {
        Step(1.0f / 60);
        least = std::min(least, caption->GetColor().b);
        most = std::max(most, caption->GetColor().b);
    }
    EXPECT_GT(most, 0.95f);
    EXPECT_LT(least, 0.5f);
}

TEST_F(ScreensTest, DeclineWaitsItsDelayThenEndsTheLevel) {
    StartPlaying();
    levels->Complete(false, 0);
    ASSERT_EQ(levels->State(), ELevelState::GameOver0);
    Step();
    hearth::Button* decline = ActiveButton("DeclineButton");
    ASSERT_TRUE(decline);
    EXPECT_FALSE(decline->Interactable());
    // The result of the click is ignored on purpose; what counts is that the state has not moved.
    Click("DeclineButton");  // too early: nothing happens
    EXPECT_EQ(levels->State(), ELevelState::GameOver0);
    // Sixty frames are about one second, on top of those already stepped, so the button's delay
    // has run out.
    StepFrames(60);
    EXPECT_TRUE(decline->Interactable());
    ASSERT_TRUE(Click("DeclineButton"));
    EXPECT_EQ(levels->State(), ELevelState::GameOver1);
    EXPECT_TRUE(screens.gameOver1Panel->IsActiveInHierarchy());
}

TEST_F(ScreensTest, TheCountdownShowsWholeSecondsAndRunsOutIntoGameOver1) {
    StartPlaying();
    levels->Complete(false, 0);
    ASSERT_EQ(levels->State(), ELevelState::GameOver0);
    // Looks for the label by name among the active ones only, so a label of the same name on a
    // hidden panel is not picked up.
    auto* seconds = [&]() -> hearth::Label* {
        for (auto* l : hearth::World::Get().FindObjectsOfType<hearth::Label>())
            if (l->GetSceneObject()->GetName() == "Seconds" && l->IsActiveAndEnabled()) return l;
        return nullptr;
    }();
    ASSERT_TRUE(seconds);
    // 0.25 s steps: 5 while more than 4.5 s remain, 4 from 4.5 s down to 3.5 s inclusive.
    std::vector<std::pair<float, std::string>> expected = {{4.75f, "5"}, {4.5f, "4"}, {3.5f, "4"}, {3.25f, "3"}, {2.5f, "2"}};
    // The expected texts follow rounding with halves going to the even number: 4.75 shows 5, 4.5
    // and 3.5 both show 4, and 2.5 shows 2. Rounding up would give 5 at 4.5 s and 3 at 2.5 s.
    for (auto& [left, text] : expected) {
        while (levels->WaitTime() > left + 1e-4f) Step(0.25f);
        EXPECT_FLOAT_EQ(levels->WaitTime(), left);
        Step(0);  // the display follows in the same kind of frame, without time passing
        EXPECT_EQ(seconds->Text(), text) << "with " << left << " s left";
    }
    // Two hundred frames are about 3.3 s, more than the 2.5 s left.
    StepFrames(200);
    EXPECT_EQ(levels->State(), ELevelState::GameOver1);
}

TEST_F(ScreensTest, ContinueAfterAWinStartsTheNextLevelOnAFreshStreet) {
    StartPlaying();
    const int32_t level = levels->ProgressLevel();
    levels->Complete(true, 0);
    ASSERT_EQ(levels->State(), ELevelState::Complete);
    std::vector<ELevelState> entered;
    // Subscribed after the win, so the list holds only the states that the click itself enters.
    // The single click must pass through Home and then Play, in that order.
    LevelManager::OnStateEntered.AddCallable([&](ELevelState s) { entered.push_back(s); });
    StepFrames(40);  // the buttons wait half a second
    // The button's own panel is hidden by going home, inside its click.
    ASSERT_TRUE(Click("ContinueButton"));
    EXPECT_EQ(levels->State(), ELevelState::Play);
    EXPECT_EQ(levels->ProgressLevel(), level + 1);
    EXPECT_EQ(entered, (std::vector<ELevelState>{ELevelState::Home, ELevelState::Play}));
}

TEST_F(ScreensTest, TheSwitchesWriteTheRecordsAndTheAudioManagerFollows) {
    auto* sound = UserDataManager::Instance()->GetData<AudioUserData>();
    auto* vibration = UserDataManager::Instance()->GetData<VibrateUserData>();
    ASSERT_TRUE(Click("SettingsButton"));
    ASSERT_TRUE(screens.settingsPanel->IsActiveInHierarchy());
    ASSERT_TRUE(Click("MusicToggle"));
    EXPECT_FALSE(sound->IsMusicOn());
    EXPECT_FALSE(audio->IsMusicOn());
    ASSERT_TRUE(Click("SoundToggle"));
    EXPECT_FALSE(sound->IsSoundOn());
    ASSERT_TRUE(Click("VibrationToggle"));
    EXPECT_FALSE(vibration->IsOn());
    ASSERT_TRUE(Click("MusicToggle"));
    EXPECT_TRUE(sound->IsMusicOn());
    EXPECT_TRUE(audio->IsMusicOn());
    ASSERT_TRUE(Click("CloseButton"));
    EXPECT_FALSE(screens.settingsPanel->IsActiveInHierarchy());

    // The pause screen's icon buttons flip the same switches and show them.
    StartPlaying();
    ASSERT_TRUE(Click("PauseButton"));
    hearth::Button* soundButton = ActiveButton("SoundButton");
    ASSERT_TRUE(soundButton);
    // The reference is taken from the control itself, so the alpha read below belongs to the icon
    // that this button changes.
    auto* icon = soundButton->GetSceneObject()->GetComponent<AudioSoundButton>()->_icon.Get();
    EXPECT_FLOAT_EQ(icon->GetColor().a, 0.5f);  // sound is off: the off look
    ASSERT_TRUE(Click("SoundButton"));
    EXPECT_TRUE(sound->IsSoundOn());
    EXPECT_FLOAT_EQ(icon->GetColor().a, 1.0f);
    sound->SetIsSoundOn(false);  // changed elsewhere: the icon follows
    EXPECT_FLOAT_EQ(icon->GetColor().a, 0.5f);
}

TEST_F(ScreensTest, TheBestScoreLabelsFollowANewBest) {
    // Returns the text of the first active label of that name. Hidden panels are skipped, so the
    // same call reads the home screen's label or the game-over screen's, whichever is showing.
    auto bestOnHome = [&] {
        for (auto* l : hearth::World::Get().FindObjectsOfType<hearth::Label>())
            if (l->GetSceneObject()->GetName() == "BestScore" && l->IsActiveAndEnabled()) return l->Text();
        return std::string("<none>");
    };
    EXPECT_EQ(bestOnHome(), "No best score yet");
    StartPlaying();
    levels->SetProgressScore(120);
    // The best score rises during play, as soon as the score passes it, and does not wait for the
    // level to end.
    EXPECT_EQ(User().BestScore(), 120);
    levels->Complete(false, 0);
    // Declining the offer is what leads to GameOver1, the screen that shows the best score.
    levels->CancelToWatchAds();
    ASSERT_EQ(levels->State(), ELevelState::GameOver1);
    EXPECT_EQ(bestOnHome(), "Best 120");  // the game-over screen's label
    levels->Home();
    EXPECT_EQ(bestOnHome(), "Best score 120");
    User().SetBestScore(300);  // while shown
    EXPECT_EQ(bestOnHome(), "Best score 300");
}

TEST_F(ScreensTest, ThePauseMaskHidesTheWorldWhilePaused) {
    auto* cameraObject = hearth::SceneObject::Create("Camera");
    auto* camera = cameraObject->AddComponent<hearth::Camera>();
    // Set before the mask component is added, because the component remembers the camera's mask as
    // the one to restore. 0b1011 enables layers 0, 1 and 3; while paused only layer 0 remains,
    // which is the value 1.
    camera->SetCullingMask(0b1011);
    auto* mask = cameraObject->AddComponent<LevelCameraPauseMask>();
    EXPECT_EQ(mask->DefaultMask(), 0b1011u);
    StartPlaying();
    ASSERT_TRUE(Click("PauseButton"));
    EXPECT_EQ(camera->CullingMask(), 1u);
    ASSERT_TRUE(Click("ResumeButton"));
    EXPECT_EQ(camera->CullingMask(), 0b1011u);
    // Disabled while paused: the mask stays as it is and follows nothing more.
    ASSERT_TRUE(Click("PauseButton"));
    // Disabling does not restore the camera's mask, and the resume that follows no longer reaches
    // the component, so the paused value of 1 stays.
    mask->SetEnabled(false);
    ASSERT_TRUE(Click("ResumeButton"));
    EXPECT_EQ(camera->CullingMask(), 1u);
}

TEST_F(ScreensTest, TheKeyboardPlaysTheScreens) {
    User().SetFirstTimePlay(false);
    Tap("return");  // Enter starts
    ASSERT_EQ(levels->State(), ELevelState::Play);
    // Space holds the throw touch while it is down.
    script->KeyDown("space");
    StepFrames(3);
    ASSERT_EQ(hearth::Input::TouchCount(), 1);
    // The touch made by Space must not count as lying over the interface, or it could be taken for
    // a press on a control instead of a throw.
    EXPECT_FALSE(hearth::EventSystem::Current()->IsPointerOverGameObject(hearth::Input::GetTouch(0).fingerId));
    script->KeyUp("space");
    StepFrames(3);
    EXPECT_EQ(hearth::Input::TouchCount(), 0);
    Tap("escape");
    EXPECT_EQ(levels->State(), ELevelState::Pause);
    Tap("escape");
    EXPECT_EQ(levels->State(), ELevelState::Play);
    // A touch held by Space lifts when the level leaves play.
    script->KeyDown("space");
    StepFrames(2);
    Tap("escape");
    // The key is still down here, so the touch can only have ended because the level left play.
    StepFrames(2);
    EXPECT_EQ(levels->State(), ELevelState::Pause);
    EXPECT_EQ(hearth::Input::TouchCount(), 0);
    script->KeyUp("space");
    // Tab selects the controls in reading order, Enter presses the selected one.
    hearth::SceneObject* selected = nullptr;
    // The limit of eight presses ends the loop if Tab never reaches the button; the checks after
    // it then report the failure. The selection can be null before the first press, hence the test
    // for it.
    for (int i = 0; i < 8 && (!selected || selected->GetName() != "HomeButton"); ++i) {
        Tap("tab");
        selected = hearth::EventSystem::Current()->CurrentSelected();
    }
    ASSERT_TRUE(selected);
    ASSERT_EQ(selected->GetName(), "HomeButton");
    Tap("return");
    EXPECT_EQ(levels->State(), ELevelState::Home);
    // Esc backs out of settings.
    ASSERT_TRUE(Click("SettingsButton"));
    // The key closes the settings panel only; the level state stays at Home.
    Tap("escape");
    EXPECT_FALSE(screens.settingsPanel->IsActiveInHierarchy());
    EXPECT_EQ(levels->State(), ELevelState::Home);
}
