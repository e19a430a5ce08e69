/*
 * Drives the cloud sync against the fake game services and checks which copy of the records
 * survives. The fixture replaces the popups with callbacks that note the question and keep its two
 * answers, so a test starts a manual sync and then calls yes or no itself, while automatic syncs
 * are set off by entering level states. Unless the fake is told to hold its answers, a whole sync
 * runs inside the call that starts it. Results are read from the fake's open and commit records,
 * the local user data and the popup counters. Time is moved by stepping frames of one second,
 * which makes the spacing between syncs countable.
 */
#include <gtest/gtest.h>

#include <functional>
#include <string>
#include <vector>

#include "engine/SceneObject.h"
#include "engine/ui/Graphic.h"
#include "engine/ui/Selectable.h"
#include "level/LevelFlowFixture.h"
#include "persistence/cloud/CloudSaveGameManager.h"
#include "persistence/cloud/CloudSyncManager.h"
#include "platform/gameservices/FakeGameServices.h"

using namespace chimney;
using Status = SavedGameRequestStatus;

namespace {

// Adds a signed-in fake service and recorded popups to the level flow fixture, which supplies the
// level manager, the user records and the event list. The fake and the popups are in place before
// the sync manager is first asked for, so nothing it does can miss them.
class CloudSyncTest : public chimney::testing::LevelFlowTest {
protected:
    void SetUp() override {
        LevelFlowTest::SetUp();
        services = FakeGameServices::Install();
        services->SetAuthenticated(true);
        InstallPopups();
        sync = CloudSyncManager::Instance();
    }

    void InstallPopups() {
        CloudSyncManager::SetPopups({
            [this](const std::string& title, const std::string& info, const std::string& left, const std::string& right,
                   std::function<void()> onLeft, std::function<void()> onRight) {
                // The four texts are joined into one string so that a single comparison covers the
                // wording and which side each button is on. The answers are kept and not called,
                // which leaves the sync waiting on its question for as long as a test needs.
                questions.push_back(title + "|" + info + "|" + left + "|" + right);
                no = std::move(onLeft);
                yes = std::move(onRight);
            },
            [this] { ++waitShown; },
            [this] { ++waitClosed; },
        });
    }

    // Home entered again (entering the state the machine is in does nothing).
    void ReenterHome() {
        // The level flow has to leave Home first, or the next line would enter nothing and no sync
        // would be considered.
        Play();
        levels->Home();
    }

    // The cloud holds an export of this installation's records with the given play time and
    // best score.
    void PutCloudCopy(std::int64_t playTime, std::int64_t bestScore = 999) {
        // The export is made from the live records, so they take the cloud's values for a moment
        // and are then put back. With local values 500 and 10, PutCloudCopy(800) leaves 800 and
        // 999 in the cloud and 500 and 10 here. Without the restore both sides would be equal and
        // no test could tell them apart.
        const std::int64_t localTime = User().PlayTime(), localBest = User().BestScore();
        User().SetPlayTime(playTime);
        User().SetBestScore(bestScore);
        services->SetSavedGame("SaveGame", UserDataManager::Instance()->SaveToBytesEncrypted(), playTime);
        User().SetPlayTime(localTime);
        User().SetBestScore(localBest);
    }

    // Past the minute since start-up, so an automatic sync may run.
    void PassAMinute() { StepFrames(61, 1.0f); }

    std::shared_ptr<FakeGameServices> services;
    CloudSyncManager* sync = nullptr;
    std::vector<std::string> questions;
    // The answers to the latest question only; a new question replaces them. They are empty until
    // one has been asked, so a test checks the question count before it calls them.
    std::function<void()> no, yes;
    int waitShown = 0, waitClosed = 0;
};

// One row of the comparison. cloudWins is the expected outcome and holds only when the cloud time
// is strictly greater, so 500 against 500 is false.
struct PlayTimes {
    std::int64_t local, cloud;
    bool cloudWins;
};

class CloudSyncPlayTimes : public CloudSyncTest, public ::testing::WithParamInterface<PlayTimes> {};

// Cloud ahead, local ahead and a tie; both parameterized tests below run on the same three rows.
// The instance names read like 500_vs_800.
INSTANTIATE_TEST_SUITE_P(LocalVsCloud, CloudSyncPlayTimes,
                         ::testing::Values(PlayTimes{500, 800, true}, PlayTimes{800, 500, false}, PlayTimes{500, 500, false}),
                         [](const auto& info) {
                             return std::to_string(info.param.local) + "_vs_" + std::to_string(info.param.cloud);
                         });

// The best scores differ, 10 here and 999 in the cloud, so the score shows that the whole copy was
// taken over and not just the play time. When the cloud wins, nothing is uploaded and the game
// goes to Home; otherwise the local export is committed and play goes on.
TEST_P(CloudSyncPlayTimes, ManualSyncKeepsTheLongerPlayTimeAndLocalWinsTies) {
    const PlayTimes c = GetParam();
    {
        User().SetPlayTime(c.local);
        User().SetBestScore(10);
        PutCloudCopy(c.cloud, 999);
        // The sync starts from Play, so ending in Home is a visible change, and the events are
        // cleared so that an "enter Home" can only come from the sync.
        Play();
        events.clear();
        Step(1.0f);

        sync->ManualSync();
        ASSERT_EQ(questions.size(), 1u);
        EXPECT_EQ(questions[0], "Sync Data|Do you want to sync local data with cloud data ?\nThe process will automatically "
                                "select the longest playing time data|No|Yes");
        // The sync counts as running from the moment the question is up, before either button is
        // pressed.
        EXPECT_TRUE(sync->IsSyncing());
        yes();

        EXPECT_FALSE(sync->IsSyncing());
        EXPECT_EQ(waitShown, 1);
        EXPECT_EQ(waitClosed, 1);
        EXPECT_GT(sync->LastSuccessSyncTime(), 0.0);
        if (c.cloudWins) {
            EXPECT_EQ(User().PlayTime(), c.cloud);
            EXPECT_EQ(User().BestScore(), 999);
            EXPECT_TRUE(services->Commits().empty());
            EXPECT_EQ(levels->State(), ELevelState::Home);
            EXPECT_NE(std::find(events.begin(), events.end(), "enter Home"), events.end());
        } else {
            EXPECT_EQ(User().PlayTime(), c.local);
            EXPECT_EQ(User().BestScore(), 10);
            ASSERT_EQ(services->Commits().size(), 1u);
            const auto& commit = services->Commits()[0];
            EXPECT_EQ(commit.Update.PlayedTimeSeconds, std::optional<std::int64_t>(c.local));
            ASSERT_TRUE(commit.Update.Description);
            // rfind with position 0 is a starts-with test. The rest of the description is left
            // unchecked.
            EXPECT_EQ(commit.Update.Description->rfind("Saved game at ", 0), 0u);
            EXPECT_FALSE(commit.Update.CoverImagePng);
            // The comparison works because exporting unchanged records gives the same bytes again.
            EXPECT_EQ(commit.Data, UserDataManager::Instance()->SaveToBytesEncrypted());
            EXPECT_EQ(levels->State(), ELevelState::Play);
        }
    }
}

// An automatic sync asks no question, so it must not replace what the player has. With 500 here
// and 800 in the cloud it stops after the load, which is one open; with 800 against 500, or a tie,
// it goes on to upload, which opens the saved game a second time.
TEST_P(CloudSyncPlayTimes, AutomaticSyncNeverReplacesLocalRecordsAndUploadsWhenNotBehind) {
    const PlayTimes c = GetParam();
    {
        User().SetPlayTime(c.local);
        PutCloudCopy(c.cloud);
        PassAMinute();

        ReenterHome();
        EXPECT_FALSE(sync->IsSyncing());
        EXPECT_EQ(services->OpenCount(), c.cloudWins ? 1 : 2);  // load; and the save's own open
        EXPECT_EQ(User().PlayTime(), c.local);
        EXPECT_GT(sync->LastSuccessSyncTime(), 60.0);  // counts as a success either way
        if (c.cloudWins) {
            EXPECT_TRUE(services->Commits().empty());
        } else {
            ASSERT_EQ(services->Commits().size(), 1u);
            EXPECT_EQ(services->Commits()[0].Update.PlayedTimeSeconds, std::optional<std::int64_t>(c.local));
        }
        EXPECT_TRUE(questions.empty());
    }
}

// Walks the clock across the limit from both sides, counting opens on the fake. Counts are
// compared with an earlier reading because one sync may open the saved game once or twice.
TEST_F(CloudSyncTest, TheMinuteRuleAndTheStatesThatSync) {
    // Start-up entered Home at time 0: within the first minute nothing syncs.
    StepFrames(30, 1.0f);
    ReenterHome();
    EXPECT_EQ(services->OpenCount(), 0);

    // With the 30 frames above this makes 61 seconds since start-up, so from here only the kind of
    // state can hold a sync back.
    StepFrames(31, 1.0f);
    Play();
    levels->Pause(true);
    levels->Pause(false);
    EXPECT_EQ(services->OpenCount(), 0) << "Play and Pause never sync";

    levels->Home();
    const int afterFirst = services->OpenCount();
    EXPECT_GT(afterFirst, 0);
    StepFrames(59, 1.0f);
    ReenterHome();
    EXPECT_EQ(services->OpenCount(), afterFirst) << "within 60 s of the last success";
    // The sixtieth second after the success; the 59 before it were not enough.
    StepFrames(1, 1.0f);
    Play();
    levels->Complete(true, 0);
    EXPECT_GT(services->OpenCount(), afterFirst) << "Complete, 60 s later";

    // A failed sync does not count as a success: the minute runs from its start.
    const int beforeFailure = services->OpenCount();
    services->SetOpenStatus(Status::InternalError);
    StepFrames(60, 1.0f);
    levels->Home();
    // One open and not two: the load fails, so the upload and its own open are never reached.
    EXPECT_EQ(services->OpenCount(), beforeFailure + 1);
    EXPECT_FALSE(sync->IsSyncing());
    services->SetOpenStatus(Status::Success);
    StepFrames(30, 1.0f);
    ReenterHome();
    EXPECT_EQ(services->OpenCount(), beforeFailure + 1);
    // Together with the 30 above, 60 seconds since the failed attempt. Had failures been free, the
    // Home entered halfway would already have opened again.
    StepFrames(30, 1.0f);
    ReenterHome();
    EXPECT_GT(services->OpenCount(), beforeFailure + 1);
}

TEST_F(CloudSyncTest, TheLeftButtonLoadsAndSavesNothingAndTheButtonTurnsOnAgain) {
    auto* object = hearth::SceneObject::Create("Sync");
    object->AddComponent<hearth::Button>();
    auto* icon = object->AddComponent<hearth::Image>();
    auto* button = object->AddComponent<CloudSyncButton>();
    button->_icon = hearth::Ref<hearth::Image>(icon);
    // The button takes up its state and the icon's alpha during a frame, so each change below is
    // followed by a step before it is checked.
    Step();
    EXPECT_TRUE(button->IsOn());
    EXPECT_FLOAT_EQ(icon->GetColor().a, 1.0f);

    button->HandleButtonClick();
    ASSERT_EQ(questions.size(), 1u);
    Step();
    EXPECT_FALSE(button->IsOn());
    EXPECT_FLOAT_EQ(icon->GetColor().a, 0.5f);
    button->HandleButtonClick();  // off: nothing
    EXPECT_EQ(questions.size(), 1u);

    no();
    EXPECT_FALSE(sync->IsSyncing());
    Step();
    EXPECT_TRUE(button->IsOn());
    EXPECT_EQ(services->OpenCount(), 0);
    EXPECT_TRUE(services->Commits().empty());
}

TEST_F(CloudSyncTest, NotSignedInNothingStartsAndTheSaveManagerAnswersAtOnce) {
    services->SetAuthenticated(false);
    PassAMinute();
    levels->Home();
    sync->ManualSync();
    EXPECT_TRUE(questions.empty());
    EXPECT_EQ(services->OpenCount(), 0);

    // No frame is stepped between the calls and the check, so both answers must have been given
    // inside Save and Load themselves.
    std::vector<std::string> answers;
    auto* cloud = CloudSaveGameManager::Instance();
    cloud->Save({1, 2, 3}, std::chrono::seconds(5), std::nullopt, [&](bool ok) { answers.push_back(ok ? "save true" : "save false"); });
    cloud->Load([&](bool ok, std::optional<std::vector<std::uint8_t>> data) {
        answers.push_back(std::string(ok ? "load true" : "load false") + (data ? " data" : " none"));
    });
    EXPECT_EQ(answers, (std::vector<std::string>{"save false", "load false none"}));
}

TEST_F(CloudSyncTest, FailuresAndDamagedCloudDataLeaveTheLocalRecordsAndClearSyncing) {
    User().SetPlayTime(500);
    User().SetBestScore(10);
    PutCloudCopy(800);
    // uploads says whether a commit reaches the service, not whether it succeeds: the fake records
    // a refused commit too, so "commit fails" has it true.
    struct Case {
        const char* name;
        std::function<void()> script;
        bool uploads;
    };
    // A garbage or empty cloud copy counts as no copy, and the local records are uploaded over it.
    // The "commit fails" row also empties the saved game, because the 800 copy would otherwise win
    // over the local 500 and no commit would be tried.
    const std::vector<Case> cases = {
        {"open fails", [&] { services->SetOpenStatus(Status::TimeoutError); }, false},
        {"read fails", [&] { services->SetReadStatus(Status::InternalError); }, false},
        {"commit fails", [&] { services->SetCommitStatus(Status::AuthenticationError); services->SetSavedGame("SaveGame", {}, 0); }, true},
        {"cloud copy is garbage", [&] { services->SetSavedGame("SaveGame", {'n', 'o', 'p', 'e'}, 800); }, true},
        {"cloud copy is empty", [&] { services->SetSavedGame("SaveGame", {}, 800); }, true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // The fake keeps its statuses and its saved game from one case to the next, so both are
        // reset before the case's script runs. The script comes last because it may overwrite the
        // copy just put there.
        services->SetOpenStatus(Status::Success);
        services->SetReadStatus(Status::Success);
        services->SetCommitStatus(Status::Success);
        PutCloudCopy(800);
        c.script();
        const size_t commitsBefore = services->Commits().size();
        const double successBefore = sync->LastSuccessSyncTime();
        waitClosed = 0;
        // Moves the clock on, or a success in this case could carry the same time as the previous
        // one and look like none.
        Step(1.0f);
        sync->ManualSync();
        yes();
        EXPECT_FALSE(sync->IsSyncing());
        EXPECT_EQ(waitClosed, 1);
        EXPECT_EQ(User().PlayTime(), 500);
        EXPECT_EQ(User().BestScore(), 10);
        EXPECT_EQ(services->Commits().size() > commitsBefore, c.uploads);
        const bool succeeded = c.uploads && std::string(c.name) != "commit fails";
        EXPECT_EQ(sync->LastSuccessSyncTime() > successBefore, succeeded);
    }
}

TEST_F(CloudSyncTest, AnAnswerThatNeverComesHoldsTheSyncAndAManagerGoneMidSyncAnswersFalse) {
    // From here the fake queues its answers until Flush, which leaves the sync open in the middle
    // of its load.
    services->Hold(true);
    PassAMinute();
    ReenterHome();
    EXPECT_TRUE(sync->IsSyncing());
    sync->ManualSync();  // a sync runs: nothing
    EXPECT_TRUE(questions.empty());

    // The save manager goes away while its open is held: the sync hears a failure.
    hearth::DestroyImmediate(CloudSaveGameManager::Instance());
    EXPECT_FALSE(sync->IsSyncing());
    services->Flush();  // the late answer reaches nobody
    EXPECT_FALSE(sync->IsSyncing());

    // The sync manager destroyed by its own wait popup's close: nothing runs on after it.
    services->Hold(false);
    // The question answers "Yes" at once and the wait popup has no show callback. The close
    // callback destroys the manager while ManualSync is still on the stack, so the manager must
    // not touch its own members after calling it.
    CloudSyncManager::SetPopups({[](auto&&, auto&&, auto&&, auto&&, auto, std::function<void()> onRight) { onRight(); },
                                 nullptr, [] { hearth::DestroyImmediate(CloudSyncManager::Instance()); }});
    sync->ManualSync();
    EXPECT_FALSE(CloudSyncManager::HasInstance(false));
}

}  // namespace
