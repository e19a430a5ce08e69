#pragma once
// The game's screens over a started level flow (records, the advert service on the fake
// network with a video loaded, the level state machine, the audio manager), a stand-in
// director that shows the panels of each state as the game's director does, and a script
// that clicks buttons where they are drawn.
#include <memory>
#include <string>

#include "ads/AdvertiseManager.h"
#include "app/GameScreens.h"
#include "audio/AudioManager.h"
#include "engine/Application.h"
#include "engine/Behaviour.h"
#include "engine/Time.h"
#include "engine/input/Input.h"
#include "engine/input/ScriptedInput.h"
#include "engine/ui/Selectable.h"
#include "engine/ui/UiSystem.h"
#include "level/LevelManager.h"
#include "persistence/UserData.h"
#include "persistence/UserDataManager.h"
#include "platform/ads/FakeAdsSdk.h"
#include "support/EngineFixture.h"
#include "support/GeneratedAssets.h"

namespace chimney::testing {

// Shows the panels by state, as the game's director does.
class PanelSwitcher final : public hearth::Behaviour {
    HEARTH_COMPONENT(PanelSwitcher)

public:
    app::GameScreens screens;
    void Show(ELevelState state) {
        const bool progress = state != ELevelState::Tutorial, home = state == ELevelState::Home;
        const bool play = state == ELevelState::Play || state == ELevelState::Pause;
        screens.levelProgressBar->SetActive(progress);
        screens.scoreText->SetActive(!home && state != ELevelState::Tutorial);
        screens.homePanel->SetActive(home);
        screens.playPanel->SetActive(play);
        screens.pausePanel->SetActive(state == ELevelState::Pause);
        screens.completePanel->SetActive(state == ELevelState::Complete);
        screens.gameOver0Panel->SetActive(state == ELevelState::GameOver0);
        screens.gameOver1Panel->SetActive(state == ELevelState::GameOver1);
        screens.descriptionText->GetSceneObject()->SetActive(state == ELevelState::Tutorial);
    }

protected:
    void OnEnabled() override { LevelManager::OnStateEntered.Add(this, &PanelSwitcher::Show); }
    void OnDisabled() override { LevelManager::OnStateEntered.Remove(this, &PanelSwitcher::Show); }
};

// Keys and clicks through the scripted input, a frame apart, as a player gives them.
class ScriptedScreensTest : public EngineTest {
protected:
    void Tap(const char* key) {
        script->KeyDown(key);
        Step();
        script->KeyUp(key);
        Step();
    }
    void ClickAt(hearth::Vector2 at) {
        script->MoveTo(at);
        Step();
        script->Press(at);
        Step();
        script->Release();
        Step();
    }

    hearth::ScriptedInput* script = nullptr;  // installed by the fixture's SetUp
};

class ScreensTest : public ScriptedScreensTest {
protected:
    void SetUp() override {
        EngineTest::SetUp();
        hearth::Screen::SetSize(1280, 720);
        fake = FakeAdsSdk::Install();
        UserDataManager::Instance();
        AdvertiseManager::Instance();
        audio = AudioManager::Instance();
        levels = LevelManager::Instance();
        script = &hearth::ScriptedInput::Install();
        screens = app::BuildGameScreens(hearth::testing::GeneratedAssets());
        auto* switcher = hearth::SceneObject::Create("Director")->AddComponent<PanelSwitcher>();
        switcher->screens = screens;
        switcher->Show(levels->State());
        StepFrames(2);
    }

    UserData& User() { return *UserDataManager::Instance()->GetData<UserData>(); }

    hearth::Button* ActiveButton(const std::string& name) {
        for (hearth::Button* b : hearth::World::Get().FindObjectsOfType<hearth::Button>())
            if (b->IsActiveAndEnabled() && b->GetSceneObject()->GetName() == name) return b;
        return nullptr;
    }
    // Clicks the centre of the active button of that name as a player would; false when there
    // is none on screen.
    bool Click(const std::string& name) {
        hearth::Vector2 centre;
        if (!app::FindActiveButton(name, centre)) return false;
        ClickAt(centre);
        return true;
    }
    // Plays past the first-play tutorial from home.
    void StartPlaying() {
        User().SetFirstTimePlay(false);
        ASSERT_TRUE(Click("PlayButton"));
        ASSERT_EQ(levels->State(), ELevelState::Play);
    }

    std::shared_ptr<FakeAdsSdk> fake;
    AudioManager* audio = nullptr;
    LevelManager* levels = nullptr;
    app::GameScreens screens;
};

}  // namespace chimney::testing
