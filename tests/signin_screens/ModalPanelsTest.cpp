// Every panel the game can open over its screens owns the keyboard and the pointer while it is
// open: Enter does not start a level under it, Tab stays on its controls, a click where a
// button of the screen below is drawn reaches nothing, and Escape closes the topmost panel
// (as its Close or No button would) instead of pausing.
#include <gtest/gtest.h>

#include <functional>
#include <memory>
#include <optional>
#include <string>

#include "../screens/ScreensFixture.h"
#include "app/GameScreens.h"
#include "app/ServicesScreens.h"
#include "app/SignInScreens.h"
#include "engine/Application.h"
#include "engine/input/ScriptedInput.h"
#include "engine/ui/Dropdown.h"
#include "engine/ui/EventSystem.h"
#include "engine/ui/ModalLayer.h"
#include "level/LevelManager.h"
#include "persistence/ItemUserData.h"
#include "persistence/UserData.h"
#include "persistence/UserDataManager.h"
#include "platform/gameservices/FakeGameServices.h"
#include "platform/share/DesktopShareSheet.h"
#include "platform/ui/AdsOverlay.h"
#include "services/Items.h"
#include "services/Popups.h"
#include "services/ServicesPanels.h"
#include "services/social/SocialManager.h"
#include "support/EngineFixture.h"
#include "support/GeneratedAssets.h"

using namespace chimney;
using hearth::ModalLayer;
using hearth::Ref;
using hearth::SceneObject;

namespace {

class ModalPanelsTest : public chimney::testing::ScriptedScreensTest {
protected:
    void SetUp() override {
        ScriptedScreensTest::SetUp();
        hearth::Screen::SetSize(1280, 720);
        FakeGameServices::Install()->SetSignInResult(false);
        UserDataManager::Instance();
        levels = LevelManager::Instance();
        SocialManager::Instance();
        ItemManager::Instance()->_itemDatas = DefaultItemCatalogue();
        script = &hearth::ScriptedInput::Install();
        screens = app::BuildGameScreens(hearth::testing::GeneratedAssets());
        services = app::AttachPlayerServices(screens);
        signIn = app::AttachSignIn(screens);
        auto* director = SceneObject::Create("Director")->AddComponent<chimney::testing::PanelSwitcher>();
        director->screens = screens;
        director->Show(levels->State());
        UserDataManager::Instance()->GetData<UserData>()->SetFirstTimePlay(false);
        Step();
        if (services.dailyReward) services.dailyReward->Close();  // opens by itself on a new day
        StepFrames(2);
        ASSERT_EQ(levels->State(), ELevelState::Home);
    }

    // Open and taking input (a popup that was answered fades out, no longer modal).
    static bool IsUp(const Ref<SceneObject>& o) {
        ModalLayer* modal = o ? o->GetComponent<ModalLayer>() : nullptr;
        return modal && modal->IsActiveAndEnabled();
    }

public:
    LevelManager* levels = nullptr;
    app::GameScreens screens;
    app::ServicesScreens services;
    app::SignInScreens signIn;
};

struct PanelCase {
    const char* name;
    // Opens the panel (and what it stands on); answers the object that should be topmost.
    std::function<SceneObject*(ModalPanelsTest&)> open;
    // The panel expected topmost once Escape closed it (null: none).
    const char* underneath;
    // Enter with nothing selected closes it (a notice, whose OK is its default).
    bool enterCloses = false;
};

TEST_F(ModalPanelsTest, EveryPanelOwnsTheKeysAndThePointerAndEscapeClosesOnlyTheTopmost) {
    auto overlay = std::make_shared<DesktopAdsOverlay>();
    DesktopShareSheet sheet;
    std::optional<ConsentChoice> consent;
    const PanelCase cases[] = {
        {"settings", [](ModalPanelsTest& t) { return t.screens.settingsPanel->SetActive(true), t.screens.settingsPanel; }, nullptr},
        {"the language list over settings",
         [](ModalPanelsTest& t) {
             t.screens.settingsPanel->SetActive(true);
             t.services.language->Show();
             return t.services.language->List();
         },
         "SettingsPanel"},
        {"daily reward", [](ModalPanelsTest& t) { return t.services.dailyReward->Open(), t.services.dailyReward->GetSceneObject(); }, nullptr},
        {"shop", [](ModalPanelsTest& t) { return t.services.shop->Open(), t.services.shop->GetSceneObject(); }, nullptr},
        {"the shop's question",
         [](ModalPanelsTest& t) {
             ItemManager::Instance()->SetCoin(500);
             t.services.shop->Open();
             t.services.shop->Choose(3);
             return PopupYesNo::Find()->GetSceneObject();
         },
         "ShopPanel"},
        {"the shop's notice",
         [](ModalPanelsTest& t) {
             ItemManager::Instance()->SetCoin(0);
             t.services.shop->Open();
             t.services.shop->Choose(4);
             return PopupOk::Find()->GetSceneObject();
         },
         "ShopPanel", true},
        {"the share sheet",
         [&sheet](ModalPanelsTest&) {
             sheet.Share({"Share your win", "Level 3", "Share your win", "/nonexistent/ScreenShot.png", "image/png"});
             return sheet.Panel();
         },
         nullptr},
        {"leaderboard", [](ModalPanelsTest& t) { return t.signIn.leaderboard->Open(), t.signIn.leaderboard->GetSceneObject(); }, nullptr},
        {"advert video",
         [&overlay](ModalPanelsTest& t) {
             overlay->PresentVideo(30, {}, {});
             SceneObject* video = nullptr;
             for (hearth::Canvas* c : hearth::UiSystem::Get().Canvases())
                 if (c->GetSceneObject()->GetName() == "AdVideo") video = c->GetSceneObject();
             (void)t;
             return video;
         },
         nullptr},
        {"consent form",
         [&overlay, &consent](ModalPanelsTest&) {
             overlay->PresentConsentForm([&consent](ConsentChoice c) { consent = c; });
             SceneObject* form = nullptr;
             for (hearth::Canvas* c : hearth::UiSystem::Get().Canvases())
                 if (c->GetSceneObject()->GetName() == "AdConsent") form = c->GetSceneObject();
             return form;
         },
         nullptr},
    };
    hearth::Vector2 play, shop;
    ASSERT_TRUE(app::FindActiveButton("PlayButton", play));
    ASSERT_TRUE(app::FindActiveButton("ShopButton", shop));
    for (const PanelCase& c : cases) {
        SCOPED_TRACE(c.name);
        SceneObject* expected = c.open(*this);
        ASSERT_TRUE(expected);
        Step();
        ModalLayer* top = ModalLayer::Topmost();
        ASSERT_TRUE(top);
        EXPECT_EQ(top->GetSceneObject(), expected);
        Ref<SceneObject> panel(expected);

        // Tab and the arrows walk the panel's controls only.
        for (const char* key : {"tab", "tab", "tab", "down", "right", "tab"}) {
            Tap(key);
            SceneObject* selected = hearth::EventSystem::Current()->CurrentSelected();
            if (selected) {
                EXPECT_TRUE(top->Owns(selected)) << key << " reached " << selected->GetName();
            }
        }
        ASSERT_TRUE(IsUp(panel));
        // Clicks where Play and Shop are drawn reach nothing under the panel (they may land
        // on a control of the panel itself), nor does the pointer count as over the scene.
        for (hearth::Vector2 at : {play, shop}) {
            hearth::EventSystem::Current()->SetSelected(nullptr);
            const bool shopWasUp = IsUp(Ref<SceneObject>(services.shop->GetSceneObject()));
            script->MoveTo(at);
            Step();
            EXPECT_TRUE(hearth::EventSystem::Current()->IsPointerOverGameObject(-1));
            ClickAt(at);
            EXPECT_EQ(levels->State(), ELevelState::Home);
            EXPECT_EQ(IsUp(Ref<SceneObject>(services.shop->GetSceneObject())), shopWasUp);
            if (!IsUp(panel)) {
                StepFrames(30);
                panel = Ref<SceneObject>(c.open(*this));
                Step();
            }
        }
        // Enter with nothing of the panel selected starts nothing under it (it presses the
        // panel's default button, if it has one).
        Tap("return");
        EXPECT_EQ(levels->State(), ELevelState::Home);
        EXPECT_EQ(IsUp(panel), !c.enterCloses);
        if (!IsUp(panel)) {
            StepFrames(30);
            panel = Ref<SceneObject>(c.open(*this));
            Step();
        }

        // Escape closes this panel only, and pauses nothing.
        Tap("escape");
        EXPECT_FALSE(IsUp(panel));
        EXPECT_EQ(levels->State(), ELevelState::Home);
        ModalLayer* below = ModalLayer::Topmost();
        if (c.underneath) {
            ASSERT_TRUE(below);
            EXPECT_EQ(below->GetSceneObject()->GetName(), c.underneath);
            Tap("escape");
        }
        StepFrames(30);  // popups fade out
        EXPECT_EQ(ModalLayer::Topmost(), nullptr);
    }
    EXPECT_EQ(consent, ConsentChoice::DoNotConsent) << "Escape answers the form as its No button";
    EXPECT_EQ(ItemManager::Instance()->Coin(), 0) << "the question was answered No";
}

TEST_F(ModalPanelsTest, ClosingAPanelGivesTheSelectionBackAndEnterThenStartsTheLevel) {
    // Tab to the settings button, open settings with Enter, close them with Escape.
    SceneObject* selected = nullptr;
    for (int i = 0; i < 12 && (!selected || selected->GetName() != "SettingsButton"); ++i) {
        Tap("tab");
        selected = hearth::EventSystem::Current()->CurrentSelected();
    }
    ASSERT_TRUE(selected);
    ASSERT_EQ(selected->GetName(), "SettingsButton");
    Tap("return");
    ASSERT_TRUE(screens.settingsPanel->IsActiveInHierarchy());
    EXPECT_NE(hearth::EventSystem::Current()->CurrentSelected(), selected) << "the selection under the panel is put aside";
    Tap("escape");
    EXPECT_FALSE(screens.settingsPanel->IsActiveInHierarchy());
    EXPECT_EQ(hearth::EventSystem::Current()->CurrentSelected(), selected);
    // With nothing modal open the screens take the keys again.
    hearth::EventSystem::Current()->SetSelected(nullptr);
    Step();
    Tap("return");
    EXPECT_EQ(levels->State(), ELevelState::Play);
}

TEST_F(ModalPanelsTest, InPlayEscapeClosesAPopupFirstAndPausesOnlyWhenNothingIsOpen) {
    Tap("return");
    ASSERT_EQ(levels->State(), ELevelState::Play);
    PopupOk* popup = PopupOk::Create();
    ASSERT_TRUE(popup);
    int answered = 0;
    popup->Init("Notice", "Something happened", [&answered] { ++answered; });
    Step();
    Tap("escape");
    EXPECT_EQ(answered, 1);
    EXPECT_EQ(levels->State(), ELevelState::Play) << "the Escape that closed the popup does not pause";
    StepFrames(30);
    Tap("escape");
    EXPECT_EQ(levels->State(), ELevelState::Pause);
    // The pause panel is modal too: Enter with nothing selected resumes, as Escape does.
    Tap("return");
    EXPECT_EQ(levels->State(), ELevelState::Play);
    Tap("escape");
    Tap("escape");
    EXPECT_EQ(levels->State(), ELevelState::Play);
}

}  // namespace
