/*
 * Checks signing in to the game services, the regular exchange with the leaderboard and the two
 * components that show it, all over the fake services. Creating the social manager starts the
 * sign-in by itself, so tests prepare the network state, the board and the sign-in result first
 * and ask for the manager afterwards. A loaded board flows into the social records as the player's
 * score and rank, and a better local best score flows back as a report. The rank text listens to
 * those records, while the rank button goes through the manager.
 */
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "engine/Application.h"
#include "engine/SceneObject.h"
#include "engine/Time.h"
#include "engine/ui/Label.h"
#include "engine/ui/Selectable.h"
#include "persistence/SocialUserData.h"
#include "persistence/UserData.h"
#include "persistence/UserDataManager.h"
#include "platform/gameservices/FakeGameServices.h"
#include "services/social/SocialManager.h"
#include "support/EngineFixture.h"

using namespace chimney;
using hearth::NetworkReachability;

namespace {

// Leaves the social manager uncreated, since each test has its own conditions to set before the
// sign-in starts. The player is "17", which is the id that marks the own entry in the boards
// below.
class SocialManagerTest : public EngineTest {
protected:
    void SetUp() override {
        EngineTest::SetUp();
        services = FakeGameServices::Install();
        services->SetPlayerId("17");
        records = UserDataManager::Instance();
    }
    void TearDown() override {
        // Reachability is set through a static call and would carry over into the next test, so it
        // is put back here.
        hearth::Application::SetInternetReachability(NetworkReachability::ViaLocalAreaNetwork);
        EngineTest::TearDown();
    }
    // Both accessors go through records, so that pointer has to be fetched again after a Restart.
    SocialUserData& Social() { return *records->GetData<SocialUserData>(); }
    UserData& User() { return *records->GetData<UserData>(); }

    std::shared_ptr<FakeGameServices> services;
    UserDataManager* records = nullptr;
};

// Offline, nothing is tried; once a network is there, one sign-in loads the board, stores score
// 100 and rank 4, and reports the local best of 120 because it is higher.
TEST_F(SocialManagerTest, SignInWaitsForTheNetworkThenSyncsTheBoardEveryMinuteOfScaledTime) {
    hearth::Application::SetInternetReachability(NetworkReachability::NotReachable);
    int initialized = 0;
    // Subscribed before the manager exists, so the one announcement cannot be missed.
    SocialManager::OnInitialized.AddCallable([&] { ++initialized; });
    services->SetBoard({{"5", 990, 1}, {"17", 100, 4}});
    User().SetBestScore(120);

    auto* manager = SocialManager::Instance();
    EXPECT_TRUE(services->IsActivated());
    StepFrames(10);
    EXPECT_EQ(services->StandardSignIns(), 0);
    EXPECT_TRUE(manager->IsInitializing());
    manager->ForceInit();  // a sign-in is under way: nothing
    EXPECT_EQ(services->ManualSignIns(), 0);

    hearth::Application::SetInternetReachability(NetworkReachability::ViaCarrierDataNetwork);
    StepFrames(2);
    EXPECT_EQ(services->StandardSignIns(), 1);
    EXPECT_EQ(initialized, 1);
    EXPECT_FALSE(manager->IsInitializing());
    EXPECT_EQ(Social().Score(), 100);
    EXPECT_EQ(Social().Rank(), 4);
    EXPECT_EQ(services->Reports(), std::vector<std::int64_t>{120});  // 120 beats the board's 100

    // The board now has the 120; the next load, a minute later, stores it and reports nothing.
    services->SetBoard({{"5", 990, 1}, {"17", 120, 3}});
    hearth::Time::SetTimeScale(0);
    // 600 frames of 0.2 are 120 seconds of real time but none of scaled time, so the wait must not
    // move.
    StepFrames(600, 0.2f);
    EXPECT_EQ(services->LoadScoresCount(), 1) << "the wait is in scaled time";
    hearth::Time::SetTimeScale(1);
    // 305 frames of 0.2 are 61 scaled seconds, enough for one more load and too few for two.
    StepFrames(305, 0.2f);
    EXPECT_EQ(services->LoadScoresCount(), 2);
    EXPECT_EQ(Social().Rank(), 3);
    EXPECT_EQ(services->Reports().size(), 1u);
}

TEST_F(SocialManagerTest, TheBoardSyncCases) {
    struct Case {
        const char* name;
        std::int64_t best;
        // An empty optional stands for a board that fails to load, which differs from one that
        // loads without the player in it.
        std::optional<std::vector<LeaderboardScore>> board;
        std::vector<std::int64_t> reports;
        std::int64_t score;
        std::int32_t rank;
    };
    // The records start at score 7 and rank 9, values found on none of the boards, so a 7 and 9 at
    // the end prove they were left alone. In the third row the player appears twice, and the entry
    // with 30 and rank 5 is taken because it comes first.
    const std::vector<Case> cases = {
        {"equal scores: nothing reported", 100, std::vector<LeaderboardScore>{{"17", 100, 2}}, {}, 100, 2},
        {"no own entry: keeps the record, reports", 50, std::vector<LeaderboardScore>{{"5", 990, 1}}, {50}, 7, 9},
        {"first own entry counts", 0, std::vector<LeaderboardScore>{{"17", 30, 5}, {"17", 10, 8}}, {}, 30, 5},
        {"load fails: keeps the record", 7, std::nullopt, {}, 7, 9},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // Each case needs a manager that goes through its start again, so the engine is restarted
        // and the fake and the records are fetched anew. Everything is set before
        // SocialManager::Instance() below, as the sync runs in the very next step.
        Restart();
        services = FakeGameServices::Install();
        services->SetPlayerId("17");
        services->SetAuthenticated(false);
        records = UserDataManager::Instance();
        Social().SetScore(7);
        Social().SetRank(9);
        User().SetBestScore(c.best);
        if (c.board) services->SetBoard(*c.board);
        services->SetLoadScoresFails(!c.board);
        SocialManager::Instance();
        Step();
        EXPECT_EQ(services->Reports(), c.reports);
        EXPECT_EQ(Social().Score(), c.score);
        EXPECT_EQ(Social().Rank(), c.rank);
    }
}

TEST_F(SocialManagerTest, NotSignedInEveryOperationAnswersAtOnce) {
    services->SetSignInResult(false);
    auto* manager = SocialManager::Instance();
    Step();
    EXPECT_FALSE(manager->IsSignedIn());
    EXPECT_FALSE(manager->IsInitializing());
    std::vector<std::string> answers;
    // The answers are checked without a step in between, so a caller hears "none" or false before
    // the call returns and is never left waiting.
    manager->LoadScores([&](auto scores) { answers.push_back(scores ? "scores" : "none"); });
    manager->ReportScore(5, [&](bool ok) { answers.push_back(ok ? "true" : "false"); });
    EXPECT_FALSE(manager->ShowLeaderboardUI());
    EXPECT_EQ(answers, (std::vector<std::string>{"none", "false"}));
    EXPECT_EQ(services->ShowCount(), 0);
    EXPECT_TRUE(services->Reports().empty());
}

TEST_F(SocialManagerTest, RankTextShowsThePlaceholderUntilThereIsARank) {
    auto* object = hearth::SceneObject::Create("Rank");
    auto* label = object->AddComponent<hearth::Label>();
    auto* text = object->AddComponent<SocialRankText>();
    EXPECT_EQ(label->Text(), "Loading");
    // Only ranks above zero are shown. Each placeholder case follows a real number, so "Loading"
    // proves the label was changed back and not merely left as it was.
    for (auto [rank, shown] : std::vector<std::pair<std::int32_t, std::string>>{
             {7, "7"}, {-3, "Loading"}, {INT32_MAX, "2147483647"}, {0, "Loading"}}) {
        Social().SetRank(rank);
        EXPECT_EQ(label->Text(), shown) << rank;
    }
    // Changing the fields does not redraw the text, so the label still reads "Loading" and not "-"
    // while the object is off.
    text->_format = "#{0}";
    text->_default = "-";
    object->SetActive(false);
    Social().SetRank(12);
    EXPECT_EQ(label->Text(), "Loading") << "disabled: not listening";
    // The change to 12 was missed while disabled, so the text has to read the stored rank again on
    // being enabled. {0} is replaced by it, giving "#12".
    object->SetActive(true);
    EXPECT_EQ(label->Text(), "#12");
}

TEST_F(SocialManagerTest, ScoreSetToItsValueRaisesNothing) {
    int raised = 0;
    Social().OnScoreChanged.AddCallable([&](std::int64_t) { ++raised; });
    // The score starts at 0, so this first call changes nothing.
    Social().SetScore(0);
    EXPECT_EQ(raised, 0);
    Social().SetScore(5);
    Social().SetScore(5);
    EXPECT_EQ(raised, 1);
}

TEST_F(SocialManagerTest, RankButtonSignsInFirstAndOpensTheScreenOnlyWhileEnabled) {
    services->SetSignInResult(false);
    auto* manager = SocialManager::Instance();
    Step();
    ASSERT_FALSE(manager->IsSignedIn());

    auto* object = hearth::SceneObject::Create("RankButton");
    object->AddComponent<hearth::Button>();
    auto* button = object->AddComponent<SocialRankButton>();

    // A click while not signed in starts the manual sign-in; its success opens the screen.
    services->SetSignInResult(true);
    // Held answers keep the sign-in open, so the pending state can be looked at and a second click
    // tried meanwhile.
    services->Hold(true);
    button->HandleButtonClick();
    EXPECT_TRUE(button->IsPending());
    Step();
    EXPECT_EQ(services->ManualSignIns(), 1);
    button->HandleButtonClick();  // the sign-in is under way: only pending again
    Step();
    EXPECT_EQ(services->ManualSignIns(), 1);
    // Releases just the sign-in's answer. The screen must open on that alone, without waiting for
    // anything queued after it; the Flush below delivers the rest.
    services->FlushOne();
    EXPECT_FALSE(button->IsPending());
    EXPECT_EQ(services->ShowCount(), 1);
    services->Flush();

    // Signed in: the click opens it at once.
    button->HandleButtonClick();
    EXPECT_EQ(services->ShowCount(), 2);

    // Disabled before the sign-in completes: the screen does not open.
    services->SetAuthenticated(false);
    button->HandleButtonClick();
    Step();
    EXPECT_EQ(services->ManualSignIns(), 2);
    // Disabling the button drops its pending wish, so the sign-in that succeeds in the Flush finds
    // nothing to open and the count stays at 2.
    object->SetActive(false);
    EXPECT_FALSE(button->IsPending());
    services->Flush();
    EXPECT_EQ(services->ShowCount(), 2);
}

}  // namespace
