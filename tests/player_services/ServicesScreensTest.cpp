// The player services on the game's real screens: the language choice switches every text at
// once, the share button shares the win, the shop buys a colour; and pictures of each screen
// in English, Russian and Japanese (build/<preset>/tests/pictures) for looking at.
#include <gtest/gtest.h>

#include <filesystem>

#include "ServicesFixture.h"
#include "../screens/ScreensFixture.h"
#include "app/GameScreens.h"
#include "app/ServicesScreens.h"
#include "engine/Format.h"
#include "engine/ui/Dropdown.h"
#include "level/LevelManager.h"
#include "persistence/UserData.h"
#include "platform/share/DesktopShareSheet.h"
#include "platform/share/ShareSheet.h"
#include "services/Items.h"
#include "services/LocalizeComponents.h"
#include "services/LocalizeManager.h"
#include "services/PlayerServicesScene.h"
#include "services/Popups.h"
#include "services/ServicesPanels.h"
#include "services/ShareManager.h"
#include "support/EngineFixture.h"
#include "support/GeneratedAssets.h"
#include "toolbox/helpers/WorkerPool.h"

using namespace chimney;

namespace {

const std::filesystem::path ASSETS = hearth::testing::SourceDir() / "assets";

// Both members are filled by Build, so a test calls it before it reads them.
class ServicesScreensTest : public ServicesTest {
protected:
    // False comes back only when a drawn test gets no window; with drawn false the result is
    // always true, which is why those tests ignore it. The scene data goes in before the screens
    // are built, and the services are attached to screens that already exist.
    bool Build(bool drawn) {
        if (drawn && !OpenWindow(1280, 720)) return false;
        AddPlayerServicesSceneData(ASSETS);
        LevelManager* levels = LevelManager::Instance();
        screens = app::BuildGameScreens(hearth::testing::GeneratedAssets());
        services = app::AttachPlayerServices(screens);
        auto* director = hearth::SceneObject::Create("Director")->AddComponent<chimney::testing::PanelSwitcher>();
        director->screens = screens;
        // Starts on the panel that fits the state the level manager is already in.
        director->Show(levels->State());
        StepFrames(2);
        return true;
    }
    // The 30 frames give panels and popups time to settle before the screen is read. Nothing is
    // checked about the pixels.
    void Shot(const std::string& name) {
        StepFrames(30);
        ReadScreen(name);
    }
    app::GameScreens screens;
    app::ServicesScreens services;
};

// Searches by the text a label shows now, not by object name, and returns the first match or null.
// A label must therefore be looked up while its text is still English; the pointer can be kept
// across a language change.
hearth::Label* LabelNamed(hearth::SceneObject* root, const std::string& text) {
    for (hearth::Label* l : root->GetComponentsInChildren<hearth::Label>(true))
        if (l->Text() == text) return l;
    return nullptr;
}

TEST_F(ServicesScreensTest, TheLanguageChoiceSwitchesEveryVisibleTextAtOnceAndPersists) {
    Build(false);
    ASSERT_NE(services.language, nullptr);
    screens.settingsPanel->SetActive(true);
    auto* choice = services.language->GetComponent<LanguageDropdown>();
    // The options follow the order of the languages, so an index picks a language: 5 is Russian
    // and 6, the last, is Japanese.
    ASSERT_EQ(choice->Languages().size(), 7u);
    EXPECT_EQ(services.language->Options()[5].text, "Русский");
    hearth::Label* play = LabelNamed(screens.homePanel, "Play");
    hearth::Label* done = LabelNamed(screens.settingsPanel, "Done");
    // Both labels were found by their English texts; after the switch below the same pointers must
    // show the Japanese ones.
    ASSERT_TRUE(play && done);
    // A pick in the shown list: the language changes while the list closes and its options
    // are filled again.
    services.language->Show();
    ASSERT_NE(services.language->List(), nullptr);
    auto rows = services.language->List()->GetComponentsInChildren<hearth::DropdownItem>();
    ASSERT_EQ(rows.size(), 7u);
    // Turning the row's toggle on stands in for a click. The list has to close within this call,
    // as the next line checks before any frame has run.
    rows[6]->ItemToggle->SetIsOn(true);
    EXPECT_FALSE(services.language->IsExpanded());
    StepFrames(2);
    EXPECT_EQ(LocalizeManager::Instance()->Language(), "Japanese");
    // Filling the options again must not lose the picked index.
    EXPECT_EQ(services.language->Value(), 6);
    EXPECT_EQ(play->Text(), "プレイ");
    EXPECT_EQ(done->Text(), "完了");
    Relaunch();
    // The manager is fetched anew after the relaunch, and no panel or label pointer from before it
    // is used again.
    EXPECT_EQ(LocalizeManager::Instance()->Language(), "Japanese");
}

// Takes eight pictures in each of three languages and two more at the end, 26 in all. Each round
// has to leave the game as it found it, on the home screen with nothing open, or the next
// language's pictures would show leftovers.
TEST_F(ServicesScreensTest, PicturesOfTheScreensInThreeLanguages) {
    if (!Build(true)) GTEST_SKIP() << "no GL context here";
    auto fake = std::make_shared<FakeShareSheet>();
    UserDataManager::Instance()->GetData<UserData>()->SetBestScore(1840);
    // 140 coins are enough for item 3, which costs 120, so choosing it below asks whether to buy
    // instead of refusing.
    ItemManager::Instance()->SetCoin(140);
    LevelManager* levels = LevelManager::Instance();
    for (const char* language : {"English", "Russian", "Japanese"}) {
        LocalizeManager::Instance()->SetLanguage(language);
        const std::string l = language;
        services.dailyReward->Open();
        Shot("reward_" + l);
        services.dailyReward->Close();
        Shot("home_" + l);
        screens.settingsPanel->SetActive(true);
        Shot("settings_" + l);
        services.language->Show();
        Shot("language_" + l);
        services.language->Hide();
        screens.settingsPanel->SetActive(false);
        services.shop->Open();
        services.shop->Choose(3);
        Shot("shop_" + l);
        // The right button is the one that buys, as the shop test shows; the left one turns the
        // offer down, so the coins last for the next language.
        if (PopupYesNo* p = PopupYesNo::Find()) p->HandleLeftButtonClick();
        services.shop->Close();
        StepFrames(30);
        levels->Begin(false);
        levels->SetProgressScore(420);
        levels->SetProgressRatio(0.4f);
        Shot("play_" + l);
        if (PopupOk* popup = PopupOk::Create())
            popup->Init(LocalizeManager::Translate("Not enough coins"),
                        hearth::Format(LocalizeManager::Translate("You need {0} more coins for this."), 35));
        Shot("popup_" + l);
        if (PopupOk* popup = PopupOk::Find()) popup->HandleButtonClick();
        levels->Home();
        levels->Begin(true);
        // The tutorial's text and hand are set directly, so the picture does not depend on how far
        // the tutorial has run. The hand is hidden again after the shot.
        screens.descriptionText->SetText(LocalizeManager::Translate("Release the touch to throw the gift"));
        screens.tutorialHand->SetActive(true);
        Shot("tutorial_" + l);
        screens.tutorialHand->SetActive(false);
        levels->Home();
        StepFrames(30);
    }
    // The complete screen and its share, through the desktop sheet.
    levels->Begin(false);
    // The loop ended on Japanese and nothing has changed the language since, hence the names of
    // the last two pictures.
    levels->SetProgressScore(960);
    levels->Complete(true, 0);
    Shot("complete_Japanese");
    services.share->OnClick.Raise();
    StepFrames(3);
    Shot("share_Japanese");
}

TEST_F(ServicesScreensTest, TheShareButtonSharesAPictureOfTheWin) {
    if (!Build(true)) GTEST_SKIP() << "no GL context here";
    auto fake = std::make_shared<FakeShareSheet>();
    ShareSheet::Set(fake);
    LevelManager* levels = LevelManager::Instance();
    levels->Begin(false);
    levels->Complete(true, 0);
    StepFrames(5);
    ASSERT_TRUE(services.share->IsActiveAndEnabled());
    services.share->OnClick.Raise();
    // The picture is encoded and written on the worker pool, then shared in a later frame.
    for (int round = 0; round < 8 && fake->Requests.empty(); ++round) {
        WorkerPool::Shared().WaitIdle();
        StepFrames(1);
    }
    ASSERT_EQ(fake->Requests.size(), 1u);
    EXPECT_EQ(fake->Requests[0].mimeType, "image/png");
    EXPECT_EQ(fake->Requests[0].text, "I delivered every gift of level 1 in Chimney Drop!");
    EXPECT_TRUE(std::filesystem::exists(fake->Requests[0].filePath));
}

// Follows 60 coins through a refusal and a purchase: 120 is more than 60, so nothing is taken,
// then 60 - 50 leaves 10.
TEST_F(ServicesScreensTest, TheShopBuysAColourAfterAskingAndRefusesWhenCoinsAreShort) {
    Build(false);
    ItemManager* items = ItemManager::Instance();
    items->SetCoin(60);
    services.shop->Open();
    services.shop->Choose(3);  // 120: too dear
    PopupOk* ok = PopupOk::Find();
    ASSERT_NE(ok, nullptr);
    EXPECT_EQ(ok->_titleText->Text(), "Not enough coins");
    EXPECT_EQ(items->Coin(), 60);
    // The refusal is dismissed before the next choice, so the two popups do not overlap.
    ok->HandleButtonClick();
    services.shop->Choose(2);  // 50
    PopupYesNo* ask = PopupYesNo::Find();
    ASSERT_NE(ask, nullptr);
    EXPECT_EQ(ask->_infoText->Text(), "Buy Pine green for 50 coins?");
    // The right button confirms. The coins are taken and the new colour is selected within this
    // call, with no frame in between.
    ask->HandleRightButtonClick();
    EXPECT_EQ(items->Coin(), 10);
    EXPECT_EQ(items->SelectedItem()->ID, 2);
}

}  // namespace
