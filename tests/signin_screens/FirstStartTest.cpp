// The first start of an installation: the daily reward opens over the home screen while the
// forced tutorial is still due. Keys and clicks meant for the home screen once reached it
// under the panel: the tutorial and the first level then ran hidden behind it, and the first
// loss's revive offer counted down there unseen, so the player found "Game over" on closing
// the panel although a video was loaded (a later loss, with the panel gone, was offered).
#include <gtest/gtest.h>

#include "../screens/ScreensFixture.h"
#include "ads/AdvertiseManager.h"
#include "app/GameScreens.h"
#include "app/ServicesScreens.h"
#include "app/SignInScreens.h"
#include "engine/input/ScriptedInput.h"
#include "engine/ui/ModalLayer.h"
#include "level/LevelManager.h"
#include "persistence/UserData.h"
#include "persistence/UserDataManager.h"
#include "platform/ads/FakeAdsSdk.h"
#include "platform/gameservices/FakeGameServices.h"
#include "services/Items.h"
#include "services/ServicesPanels.h"
#include "services/social/SocialManager.h"
#include "support/EngineFixture.h"
#include "support/GeneratedAssets.h"

using namespace chimney;
using hearth::ModalLayer;
using hearth::SceneObject;

namespace {

class FirstStartTest : public chimney::testing::ScriptedScreensTest {
protected:
    void SetUp() override {
        ScriptedScreensTest::SetUp();
        hearth::Screen::SetSize(1280, 720);
        FakeAdsSdk::Install();  // fills every load at once: a video is loaded from the start
        FakeGameServices::Install()->SetSignInResult(false);
        UserDataManager::Instance();
        AdvertiseManager::Instance();
        levels = LevelManager::Instance();
        SocialManager::Instance();
        ItemManager::Instance()->_itemDatas = DefaultItemCatalogue();
        script = &hearth::ScriptedInput::Install();
        screens = app::BuildGameScreens(hearth::testing::GeneratedAssets());
        services = app::AttachPlayerServices(screens);
        app::AttachSignIn(screens);
        auto* director = SceneObject::Create("Director")->AddComponent<chimney::testing::PanelSwitcher>();
        director->screens = screens;
        director->Show(levels->State());
        Step();
    }

    UserData& User() { return *UserDataManager::Instance()->GetData<UserData>(); }
    hearth::Vector2 Centre(const char* button) {
        hearth::Vector2 at(0);
        EXPECT_TRUE(app::FindActiveButton(button, at)) << button << " is not shown";
        return at;
    }

    LevelManager* levels = nullptr;
    app::GameScreens screens;
    app::ServicesScreens services;
};

TEST_F(FirstStartTest, TheFirstLossAfterTheForcedTutorialIsOfferedWhenTheDailyRewardOpenedFirst) {
    ASSERT_TRUE(User().FirstTimePlay());
    if (!ModalLayer::Topmost()) services.dailyReward->Open();  // today's reward waits
    StepFrames(2);
    ASSERT_NE(ModalLayer::Topmost(), nullptr);

    // Enter and a click where Play is drawn start nothing under the panel, and the forced
    // tutorial stays due.
    const hearth::Vector2 play = Centre("PlayButton");
    Tap("return");
    ClickAt(play);
    EXPECT_EQ(levels->State(), ELevelState::Home);
    EXPECT_TRUE(User().FirstTimePlay()) << "the forced tutorial began under the daily reward";

    services.dailyReward->Close();
    StepFrames(30);  // it fades out
    ASSERT_EQ(ModalLayer::Topmost(), nullptr);
    Tap("return");  // the home screen's main button
    ASSERT_EQ(levels->State(), ELevelState::Tutorial);
    EXPECT_FALSE(User().FirstTimePlay());

    // The director ends a forced tutorial so, and the level's first house is missed.
    levels->Home();
    levels->Begin(false);
    ASSERT_EQ(levels->State(), ELevelState::Play);
    ASSERT_TRUE(AdvertiseManager::Instance()->IsVideoLoaded());
    levels->Complete(false, 0);
    ASSERT_EQ(levels->State(), ELevelState::GameOver0);
    StepFrames(2);

    // The offer is on top, and its Continue takes a click.
    EXPECT_EQ(ModalLayer::Topmost(), nullptr);
    ClickAt(Centre("WatchVideoButton"));
    EXPECT_EQ(levels->State(), ELevelState::WatchAds);
}

}  // namespace
