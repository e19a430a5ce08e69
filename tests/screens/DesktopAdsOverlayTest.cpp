// The desktop test network's video and consent form drawn by the overlay, clicked as a player
// would, and what the advert service and the level flow hear.
#include <gtest/gtest.h>

#include "ScreensFixture.h"
#include "engine/PlayerPrefs.h"
#include "platform/ads/AdsPresenter.h"
#include "platform/ads/DesktopAdsSdk.h"
#include "platform/ui/AdsOverlay.h"

using namespace chimney;
using namespace chimney::testing;

namespace {

// The screens over the desktop network instead of the fake.
class DesktopAdsOverlayTest : public ScreensTest {
protected:
    // Calls the engine fixture's set-up directly and skips the one in ScreensTest, so that the
    // desktop consent and advert objects are the ones in place. They are registered before the
    // managers are first asked for, and the screens are built before the overlay is fetched,
    // because building them installs it.
    void SetUp() override {
        hearth::testing::EngineTest::SetUp();
        hearth::Screen::SetSize(1280, 720);
        consent = std::make_shared<DesktopConsentSdk>();
        network = std::make_shared<DesktopMobileAds>();
        network->SetLoadDelay(0);
        // Two seconds are 120 frames at 60 per second. The tests count on this: 150 frames outlast
        // the video and 30 frames stop in the middle of it.
        network->SetVideoLength(2);
        AdsSdk::Set(consent, network);
        script = &hearth::ScriptedInput::Install();
        screens = app::BuildGameScreens(hearth::testing::GeneratedAssets());  // installs the overlay
        // The cast gives null if the installed presenter is of another type; the tests use the
        // pointer directly.
        overlay = dynamic_cast<DesktopAdsOverlay*>(AdsPresenter::Get());
        UserDataManager::Instance();
        AdvertiseManager::Instance();
        audio = AudioManager::Instance();
        levels = LevelManager::Instance();
        auto* switcher = hearth::SceneObject::Create("Director")->AddComponent<PanelSwitcher>();
        switcher->screens = screens;
        // Shows the panel of the current state by hand, as no state change has happened yet that
        // would bring it up.
        switcher->Show(levels->State());
        StepFrames(5);
    }
    // Brings the level to a playing video the way a player would get there. The video has to be
    // loaded before the loss, because the offer depends on it, and the frame before the click
    // gives the offer's panel time to appear.
    void LoseWithOffer() {
        StartPlaying();
        ASSERT_TRUE(AdvertiseManager::Instance()->IsVideoLoaded());
        levels->Complete(false, 0);
        ASSERT_EQ(levels->State(), ELevelState::GameOver0);
        Step();
        ASSERT_TRUE(Click("WatchVideoButton"));
        ASSERT_TRUE(overlay->IsShowingVideo());
    }

    std::shared_ptr<DesktopConsentSdk> consent;
    std::shared_ptr<DesktopMobileAds> network;
    DesktopAdsOverlay* overlay = nullptr;
};

TEST_F(DesktopAdsOverlayTest, AWatchedVideoRevivesAndTheGameRunsAgainAfterTheResume) {
    int revived = 0;
    LevelManager::OnRevived.AddCallable([&] { ++revived; });
    LoseWithOffer();
    EXPECT_EQ(hearth::Time::TimeScale(), 0.0f);  // the video freezes the game
    EXPECT_FALSE(Click("DeclineButton"));        // nothing of the game can be clicked
    EXPECT_FALSE(Click("VideoCloseButton"));      // offered once the video has ended
    // The frames pass at a time scale of 0 and the video still ends, so it runs on unscaled time.
    StepFrames(150);                              // 2.5 s: played to its end
    EXPECT_EQ(revived, 0);                        // reported when closed
    EXPECT_FALSE(Click("VideoSkipButton"));
    ASSERT_TRUE(Click("VideoCloseButton"));
    StepFrames(2);
    EXPECT_FALSE(overlay->IsShowingVideo());
    EXPECT_EQ(revived, 1);
    EXPECT_EQ(levels->State(), ELevelState::Pause);
    ASSERT_TRUE(Click("ResumeButton"));
    EXPECT_EQ(levels->State(), ELevelState::Play);
    // Two freezes overlap here: the video's, then the pause screen's. Had the pause remembered the
    // video's 0 as the scale to return to, resuming would leave the game frozen.
    EXPECT_EQ(hearth::Time::TimeScale(), 1.0f);  // not the video's freeze
}

TEST_F(DesktopAdsOverlayTest, SkippingTheVideoForfeitsTheReward) {
    LoseWithOffer();
    StepFrames(30);
    ASSERT_TRUE(Click("VideoSkipButton"));
    StepFrames(2);
    EXPECT_EQ(levels->State(), ELevelState::GameOver1);
    EXPECT_EQ(hearth::Time::TimeScale(), 1.0f);
}

// Presents videos directly, without the level flow, and checks that each reports its close once:
// two Close calls on one view count as one, and destroying a view counts as its close, giving two
// in total. The time scale must come back in the second case too, or the game would stay frozen.
TEST_F(DesktopAdsOverlayTest, AVideoTakenAwayWithoutAClickStillClosesOnce) {
    int closes = 0;
    overlay->PresentVideo(1, [] {}, [&] { ++closes; });
    ASSERT_TRUE(overlay->IsShowingVideo());
    EXPECT_EQ(hearth::Time::TimeScale(), 0.0f);
    for (auto* view : hearth::World::Get().FindObjectsOfType<AdVideoView>()) {
        view->Close();
        view->Close();
    }
    StepFrames(2);
    EXPECT_EQ(closes, 1);
    overlay->PresentVideo(1, [] {}, [&] { ++closes; });
    for (auto* view : hearth::World::Get().FindObjectsOfType<AdVideoView>()) hearth::DestroyImmediate(view->GetSceneObject());
    EXPECT_EQ(closes, 2);
    EXPECT_EQ(hearth::Time::TimeScale(), 1.0f);
}

TEST_F(DesktopAdsOverlayTest, TheConsentFormIsAskedInTheEeaAndAfterAReset) {
    // Removes any stored answer, so the form is required because of the geography alone.
    hearth::PlayerPrefs::DeleteKey(DesktopConsentSdk::STATUS_KEY);
    consent->SetDebugGeography(DesktopConsentSdk::Geography::EEA);
    std::vector<std::string> answers;
    // Does what a game start does: the form is requested only from inside the callback of the
    // consent update, once the status is known.
    auto run = [&] {
        consent->Update({}, [&](const std::optional<FormError>&) {
            consent->LoadAndShowConsentFormIfRequired(
                [&](const std::optional<FormError>& e) { answers.push_back(e ? e->Message : "done"); });
        });
        StepFrames(3);
    };
    run();
    ASSERT_TRUE(overlay->IsShowingConsentForm());
    EXPECT_FALSE(consent->CanRequestAds());
    EXPECT_EQ(hearth::Time::TimeScale(), 0.0f);
    Tap("return");  // the primary choice is selected: Enter consents
    StepFrames(2);
    EXPECT_FALSE(overlay->IsShowingConsentForm());
    EXPECT_EQ(answers, (std::vector<std::string>{"done"}));
    EXPECT_TRUE(consent->CanRequestAds());
    EXPECT_EQ(hearth::PlayerPrefs::GetString(DesktopConsentSdk::STATUS_KEY), "consent");
    EXPECT_EQ(hearth::Time::TimeScale(), 1.0f);
    run();  // answered: not asked again
    EXPECT_FALSE(overlay->IsShowingConsentForm());

    // Outside the EEA a reset asks again at the next start; declining still allows adverts.
    consent->SetDebugGeography(DesktopConsentSdk::Geography::Other);
    consent->Reset();
    // A reset only marks the question to be asked again; the earlier answer stays in force until
    // the next update, which run() performs.
    EXPECT_TRUE(consent->CanRequestAds());  // nothing changes before the next start
    run();
    ASSERT_TRUE(overlay->IsShowingConsentForm());
    ASSERT_TRUE(Click("DoNotConsentButton"));
    EXPECT_EQ(hearth::PlayerPrefs::GetString(DesktopConsentSdk::STATUS_KEY), "declined");
    EXPECT_TRUE(consent->CanRequestAds());
}

TEST_F(DesktopAdsOverlayTest, WithoutAnInterfaceARequiredFormFails) {
    // Removes the overlay that the set-up installed, so there is nothing to draw the form. The
    // failure has to arrive through the callback, or the caller would wait for an answer that
    // never comes.
    AdsPresenter::Set(nullptr);
    // The reset makes the next update require the form, whatever the geography is.
    consent->Reset();
    std::optional<FormError> error;
    consent->Update({}, [&](const std::optional<FormError>&) {
        consent->LoadAndShowConsentFormIfRequired([&](const std::optional<FormError>& e) { error = e; });
    });
    StepFrames(3);
    ASSERT_TRUE(error);
    EXPECT_FALSE(consent->CanRequestAds());
}

}  // namespace
