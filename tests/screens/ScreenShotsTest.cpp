// Pictures of every screen at the game's target sizes, over the street, for looking at:
// CHIMNEY_SCREENSHOT_DIR=<folder> tests_screens --gtest_filter='ScreenShots*'. Without the
// variable (or without a GL context) the test is skipped.
#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <string>

#include "ScreensFixture.h"
#include "app/StreetScene.h"
#include "engine/Window.h"
#include "engine/render/RenderSystem.h"
#include "platform/ads/AdsPresenter.h"
#include "platform/ads/DesktopAdsSdk.h"
#include "platform/ui/AdsOverlay.h"

// The street builder belongs to the game program; the pictures use it as it is.

using namespace chimney;

namespace {

// One instance stands for one picture size, a width and height pair. It builds on EngineTest and
// not on ScreensTest, whose SetUp fixes the screen at 1280 by 720 and builds the panels before a
// window of another size could be opened.
class ScreenShots : public hearth::testing::EngineTest, public ::testing::WithParamInterface<std::pair<int, int>> {};

TEST_P(ScreenShots, EveryScreen) {
    const char* dir = std::getenv("CHIMNEY_SCREENSHOT_DIR");
    if (!dir) GTEST_SKIP() << "set CHIMNEY_SCREENSHOT_DIR to write the pictures";
    auto [w, h] = GetParam();
    auto window = std::make_shared<hearth::Window>();
    hearth::WindowOptions o;
    o.width = w;
    o.height = h;
    o.offscreen = true;
    o.vsync = false;
    if (!window->Open(o)) GTEST_SKIP() << "no GL context here";
    // The engine gets the window only once it is open, so a failed Open skips the test with no
    // half-made subsystem left in the engine.
    hearth::Engine::AddSubsystem(window);
    hearth::RenderSystem::Get();
    const auto assets = hearth::testing::GeneratedAssets();
    app::BuildStreetView(assets);
    auto fake = FakeAdsSdk::Install();
    UserDataManager::Instance();
    AdvertiseManager::Instance();
    LevelManager* levels = LevelManager::Instance();
    app::GameScreens screens = app::BuildGameScreens(assets);
    auto* director = hearth::SceneObject::Create("Director")->AddComponent<chimney::testing::PanelSwitcher>();
    director->screens = screens;
    // The switcher hears only states entered after it was enabled, so the current one is shown by
    // hand. The screens must be assigned first, because Show goes through their panels.
    director->Show(levels->State());
    UserDataManager::Instance()->GetData<UserData>()->SetFirstTimePlay(false);

    // The size ends each file name, as in home_1280x720.png, which keeps the three instances from
    // overwriting each other in one folder.
    const std::string size = std::to_string(w) + "x" + std::to_string(h);
    // Steps 30 frames before asking for the capture, then one more in which the callback has to
    // run. The callback writes to a local by reference, so it must come before the lambda returns.
    auto shot = [&](const std::string& name) {
        StepFrames(30);
        bool done = false;
        hearth::RenderSystem::Get().CaptureScreenshot(std::string(dir) + "/" + name + "_" + size + ".png", [&](bool) { done = true; });
        Step();
        EXPECT_TRUE(done) << name;
    };
    UserDataManager::Instance()->GetData<UserData>()->SetBestScore(1840);
    shot("home");
    screens.settingsPanel->SetActive(true);
    shot("settings");
    screens.settingsPanel->SetActive(false);
    levels->Begin(false);
    levels->SetProgressScore(420);
    levels->SetProgressRatio(0.4f);
    shot("play");
    levels->Pause(true);
    shot("pause");
    levels->Pause(false);
    levels->Complete(false, 0);
    // With the 30 frames that shot steps itself, this picture is taken 90 frames after the run
    // ends.
    StepFrames(60);
    shot("gameover0");
    levels->CancelToWatchAds();
    shot("gameover1");
    levels->Home();
    levels->Begin(false);
    levels->SetProgressScore(960);
    levels->Complete(true, 0);
    shot("complete");
    levels->Home();
    levels->Begin(true);
    // In the tutorial state the switcher only turns the description on. Its words and the hand are
    // set here, or the picture would lack them.
    screens.descriptionText->SetText("Release the touch to throw the gift");
    screens.tutorialHand->SetActive(true);
    shot("tutorial");
    // The test network's own screens, drawn by the overlay.
    auto* overlay = AdsPresenter::Get();
    ASSERT_TRUE(overlay);
    overlay->PresentVideo(5, [] {}, [] {});
    StepFrames(60);
    shot("video");
    overlay->PresentConsentForm([](ConsentChoice) {});
    shot("consent");
}

// Two landscape sizes and one portrait. The generator makes the size the instance name, so one
// size can be picked with a filter such as *2400x1080.
INSTANTIATE_TEST_SUITE_P(Sizes, ScreenShots,
                         ::testing::Values(std::make_pair(1280, 720), std::make_pair(2400, 1080), std::make_pair(1080, 1920)),
                         [](const auto& info) { return std::to_string(info.param.first) + "x" + std::to_string(info.param.second); });

}  // namespace
