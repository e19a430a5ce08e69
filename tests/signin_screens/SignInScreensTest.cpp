// The leaderboard and sync buttons on the home screen and the drawn leaderboard screen. With
// CHIMNEY_SCREENSHOT_DIR set (and a GL context) it also writes their pictures there.
#include <gtest/gtest.h>

#include <cstdlib>
#include <fstream>
#include <iterator>
#include <memory>
#include <string>

#include "app/GameScreens.h"
#include "app/ServicesScreens.h"
#include "app/SignInScreens.h"
#include "engine/Window.h"
#include "engine/World.h"
#include "engine/ui/Selectable.h"
#include "engine/render/RenderSystem.h"
#include "level/LevelManager.h"
#include "persistence/SocialUserData.h"
#include "persistence/UserData.h"
#include "persistence/UserDataManager.h"
#include "persistence/cloud/CloudSyncManager.h"
#include "platform/gameservices/FakeGameServices.h"
#include "services/LocalizeManager.h"
#include "services/Popups.h"
#include "services/ServicesPanels.h"
#include "services/social/SocialManager.h"
#include "support/EngineFixture.h"
#include "support/GeneratedAssets.h"

using namespace chimney;

namespace {

class SignInScreensTest : public EngineTest {
protected:
    void SetUp() override {
        EngineTest::SetUp();
        const char* dir = std::getenv("CHIMNEY_SCREENSHOT_DIR");
        if (dir) {
            shotDir = dir;
            auto window = std::make_shared<hearth::Window>();
            hearth::WindowOptions o;
            o.width = 1280;
            o.height = 720;
            // CHIMNEY_SCREENSHOT_SIZE=WxH takes the pictures at another size (1080x1920: portrait).
            if (const char* size = std::getenv("CHIMNEY_SCREENSHOT_SIZE")) std::sscanf(size, "%dx%d", &o.width, &o.height);
            o.offscreen = true;
            o.vsync = false;
            if (window->Open(o)) {
                hearth::Engine::AddSubsystem(window);
                hearth::RenderSystem::Get();
            } else {
                shotDir.clear();
            }
        }
        services = FakeGameServices::Install();
        services->SetPlayerId("17");
        services->SetSignInResult(false);  // the silent sign-in of a device never registered
        services->SetBoard({{"5", 1990, 1}, {"8", 1840, 2}, {"17", 1200, 3}, {"2", 640, 4}});
        UserDataManager::Instance();
        levels = LevelManager::Instance();
        social = SocialManager::Instance();
        sync = CloudSyncManager::Instance();
        app::InstallSignInPopups();
        screens = app::BuildGameScreens(hearth::testing::GeneratedAssets());
        app::ServicesScreens services = app::AttachPlayerServices(screens);
        signIn = app::AttachSignIn(screens);
        screens.homePanel->SetActive(true);
        Step();
        if (services.dailyReward) services.dailyReward->Close();  // opens by itself on a new day
    }

    void Shot(const std::string& name) {
        if (shotDir.empty()) return;
        // Lets 30 frames pass before the capture is asked for; the step after the request is the
        // one in which the callback must run, while done is still alive.
        StepFrames(30);
        bool done = false;
        hearth::RenderSystem::Get().CaptureScreenshot(shotDir + "/" + name + ".png", [&](bool) { done = true; });
        Step();
        EXPECT_TRUE(done) << name;
    }

    // Empty means that no pictures are written.
    std::string shotDir;
    std::shared_ptr<FakeGameServices> services;
    LevelManager* levels = nullptr;
    SocialManager* social = nullptr;
    CloudSyncManager* sync = nullptr;
    app::GameScreens screens;
    app::SignInScreens signIn;
};

TEST_F(SignInScreensTest, TheRankButtonSignsInAndOpensTheBoardWithThePlayersRank) {
    ASSERT_TRUE(signIn.rank && signIn.sync && signIn.leaderboard);
    EXPECT_FALSE(social->IsSignedIn());
    hearth::Vector2 centre;
    // Only the result matters: the button must be active on the home screen even while signed out.
    // The sync button, in contrast, is off until there is a sign-in.
    EXPECT_TRUE(app::FindActiveButton("RankButton", centre));
    EXPECT_FALSE(signIn.sync->GetSceneObject()->GetComponent<CloudSyncButton>()->IsOn());
    Shot("signin_home_signed_out");

    services->SetSignInResult(true);  // the player signs in when asked
    signIn.rank->OnClick.Raise();     // signs in first, then opens the screen
    // The fake answers at once, so this one step is enough for the sign-in, the opening of the
    // screen and the loading of its rows.
    Step();
    ASSERT_TRUE(social->IsSignedIn());
    ASSERT_TRUE(signIn.leaderboard->GetSceneObject()->IsActiveInHierarchy());
    EXPECT_FALSE(signIn.leaderboard->IsLoading());
    // Held by reference, so the check after the failed load further down reads the rows as they
    // are then. The player's own entry is named "You", others get "Player" and their id, and a row
    // past the end of the board is blank.
    const auto& rows = signIn.leaderboard->_rows;
    EXPECT_EQ(rows[0].name->Text(), "Player 5");
    EXPECT_EQ(rows[2].name->Text(), "You");
    EXPECT_EQ(rows[2].rank->Text(), "3");
    EXPECT_EQ(rows[2].score->Text(), "1200");
    EXPECT_EQ(rows[4].name->Text(), "");
    EXPECT_EQ(signIn.leaderboard->_ownRank->Text(), "Your rank: 3");
    Shot("signin_leaderboard");

    // The board sync stored the rank: the home screen shows it.
    EXPECT_EQ(UserDataManager::Instance()->GetData<SocialUserData>()->Rank(), 3);
    // The home screen has its own wording, "Rank 3", fed from the stored record and not from the
    // leaderboard screen.
    EXPECT_EQ(screens.homePanel->GetTransform()->Find("RankText")->GetSceneObject()->GetComponent<hearth::Label>()->Text(), "Rank 3");

    // A board that cannot load says so; closing hides the screen.
    services->SetLoadScoresFails(true);
    // Opening again loads afresh. A failure also clears the rows, so old scores do not stay under
    // the message.
    signIn.leaderboard->Open();
    EXPECT_EQ(signIn.leaderboard->_status->Text(), "The leaderboard could not be loaded");
    EXPECT_EQ(rows[0].name->Text(), "");
    signIn.leaderboard->Close();
    EXPECT_FALSE(signIn.leaderboard->GetSceneObject()->IsActiveInHierarchy());
}

TEST_F(SignInScreensTest, TheBoardSaysABestScoreIsVerifyingThenShowsItsRankOrThatItCouldNotBeVerified) {
    services->SetSignInResult(true);
    signIn.rank->OnClick.Raise();
    Step();
    ASSERT_TRUE(signIn.leaderboard->GetSceneObject()->IsActiveInHierarchy());
    app::LeaderboardScreen& board = *signIn.leaderboard;
    services->SetRunProof({RunProofStatus::Verifying, 2400, 0});
    Step();
    EXPECT_EQ(board._ownRank->Text(), "Your best score 2400: verifying…");
    Shot("signin_leaderboard_verifying");

    // Ranked: the board is loaded again, the new score among the others.
    services->SetBoard({{"17", 2400, 1}, {"5", 1990, 2}, {"8", 1840, 3}});
    services->SetRunProof({RunProofStatus::Verified, 2400, 1});
    Step();
    EXPECT_EQ(board._rows[0].name->Text(), "You");
    EXPECT_EQ(board._rows[0].score->Text(), "2400");
    EXPECT_EQ(board._ownRank->Text(), "Your rank: 1");

    services->SetRunProof({RunProofStatus::Rejected, 5000, 0});
    Step();
    EXPECT_EQ(board._ownRank->Text(), "Your score 5000 could not be verified");
    Shot("signin_leaderboard_rejected");

    // A proof that could not be sent leaves the rank line as it is.
    EXPECT_EQ(app::LeaderboardScreen::OwnLine(0, {RunProofStatus::Failed, 10, 0}), "Your rank: none yet");

    // In the player's language.
    if (LocalizeManager* words = LocalizeManager::Instance()) {
        std::ifstream table(hearth::testing::SourceDir() / "assets" / "localization" / "interface.csv");
        words->LoadFromText(std::string(std::istreambuf_iterator<char>(table), {}));
        words->SetLanguage("German");
        services->SetRunProof({RunProofStatus::Verifying, 2400, 0});
        Step();
        EXPECT_EQ(board._ownRank->Text(), "Dein Bestwert 2400: wird geprüft…");
        Shot("signin_leaderboard_verifying_de");
        words->SetLanguage("Japanese");
        services->SetRunProof({RunProofStatus::Rejected, 5000, 0});
        Step();
        EXPECT_EQ(board._ownRank->Text(), "スコア 5000 を確認できませんでした");
        Shot("signin_leaderboard_rejected_ja");
    }
}

TEST_F(SignInScreensTest, TheSyncButtonAsksThroughTheGamesPopup) {
    // Signs in on the fake directly, without the manager's sign-in; the button turns on in the
    // step that follows.
    services->SetAuthenticated(true);
    Step();
    auto* button = signIn.sync->GetSceneObject()->GetComponent<CloudSyncButton>();
    ASSERT_TRUE(button->IsOn());
    Shot("signin_home_signed_in");
    signIn.sync->OnClick.Raise();
    EXPECT_TRUE(sync->IsSyncing());
    PopupYesNo* question = PopupYesNo::Find();
    ASSERT_TRUE(question);
    EXPECT_EQ(question->_titleText->Text(), "Sync Data");
    EXPECT_EQ(question->_leftButtonText->Text(), "No");
    EXPECT_EQ(question->_rightButtonText->Text(), "Yes");
    Shot("signin_sync_question");
    // The left button is "No": the sync ends and the saved game is never opened.
    question->HandleLeftButtonClick();
    StepFrames(2);
    EXPECT_FALSE(sync->IsSyncing());
    EXPECT_TRUE(button->IsOn());
    EXPECT_EQ(services->OpenCount(), 0);

    // A question that goes away unanswered counts as "No"; one answered "Yes" as it goes
    // stays a "Yes".
    signIn.sync->OnClick.Raise();
    ASSERT_TRUE(PopupYesNo::Find());
    hearth::DestroyImmediate(PopupYesNo::Find()->GetSceneObject());
    // Destroying the popup does not answer on the spot. The "No" arrives in the next step, so the
    // sync still counts as running here and is over after it.
    EXPECT_TRUE(sync->IsSyncing());
    Step();
    EXPECT_FALSE(sync->IsSyncing());
    EXPECT_EQ(services->OpenCount(), 0);
    StepFrames(30);
    signIn.sync->OnClick.Raise();
    ASSERT_TRUE(PopupYesNo::Find());
    PopupYesNo::Find()->HandleRightButtonClick();
    StepFrames(30);
    EXPECT_FALSE(sync->IsSyncing());
    // The fake holds no saved game in this test, so there is nothing to win over the local records
    // and they are uploaded.
    EXPECT_EQ(services->OpenCount(), 2);  // the load and the upload's own open
}

// "Link a device" shows the code; "Enter a code" on the other installation joins its player
// and offers the cloud sync; wrong codes and an unlink that cannot happen say so.
TEST_F(SignInScreensTest, TheLeaderboardLinksAnotherDeviceByCode) {
    services->SetAuthenticated(true);
    signIn.leaderboard->Open();
    Step();
    app::DeviceLinkBox* box = signIn.leaderboard->_link.Get();
    ASSERT_TRUE(box);
    hearth::Vector2 centre;
    ASSERT_TRUE(app::FindActiveButton("LinkDeviceButton", centre));
    ASSERT_TRUE(app::FindActiveButton("EnterCodeButton", centre));
    auto click = [](const char* name) {
        hearth::Button* found = nullptr;
        for (hearth::Button* b : hearth::World::Get().FindObjectsOfType<hearth::Button>())
            if (b->IsActiveAndEnabled() && b->GetSceneObject()->GetName() == name) found = b;
        ASSERT_TRUE(found) << name;
        found->OnClick.Raise();
    };

    click("LinkDeviceButton");
    Step();
    ASSERT_TRUE(box->GetSceneObject()->IsActiveInHierarchy());
    EXPECT_EQ(box->_code->Text(), "7KQ2-M9XD");
    EXPECT_EQ(box->Shown(), "7KQ2-M9XD");
    Shot("signin_link_code");
    click("LinkBackButton");
    EXPECT_FALSE(box->GetSceneObject()->IsActiveInHierarchy());

    // The other installation: a wrong code first, then the right one.
    click("EnterCodeButton");
    ASSERT_TRUE(box->_field->GetSceneObject()->IsActiveInHierarchy());
    services->SetLinkResult(DeviceLinkStatus::WrongCode, "");
    box->_field->SetText("2222-2222");
    click("LinkJoinButton");
    EXPECT_EQ(box->_status->Text(), "That code is wrong or has been used or has expired");
    services->SetLinkResult(DeviceLinkStatus::TooManyAttempts, "");
    click("LinkJoinButton");
    EXPECT_EQ(box->_status->Text(), "Too many wrong codes: try again in 10 minutes");
    box->_field->SetText("7kq2m9xd");
    Shot("signin_link_entry");
    services->SetLinkResult(DeviceLinkStatus::Linked, "5");
    click("LinkJoinButton");
    Step();
    EXPECT_EQ(services->LinkCodesTyped().back(), "7kq2m9xd");
    EXPECT_EQ(GameServices::Get().LocalUserId(), "5");
    EXPECT_FALSE(signIn.leaderboard->GetSceneObject()->IsActiveInHierarchy());
    EXPECT_TRUE(sync->IsSyncing()) << "the cloud sync's question follows a link";
    ASSERT_TRUE(PopupYesNo::Find());
    PopupYesNo::Find()->HandleLeftButtonClick();
    StepFrames(2);

    // Unlinking: refused for a player's only device, else the device plays on its own.
    signIn.leaderboard->Open();
    click("EnterCodeButton");
    services->SetUnlinkResult(false, "");
    click("UnlinkButton");
    EXPECT_EQ(box->_status->Text(), "Not unlinked: this is the player's only device");
    services->SetUnlinkResult(true, "9");
    click("UnlinkButton");
    EXPECT_EQ(box->_status->Text(), "This device now plays as a player of its own");
    EXPECT_EQ(GameServices::Get().LocalUserId(), "9");

    // Signed out, there is no code to show.
    services->SetAuthenticated(false);
    click("LinkDeviceButton");
    EXPECT_EQ(box->_code->Text(), "");
    EXPECT_EQ(box->_status->Text(), "Sign in first: this device is not signed in");
}

}  // namespace
