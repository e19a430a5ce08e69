#include <limits>
#include <gtest/gtest.h>

#include <functional>
#include <string>
#include <vector>

#include "engine/Application.h"
#include "level/LevelFlowFixture.h"

using namespace chimney;
using chimney::testing::LevelFlowTest;

namespace {
// Adds nothing to the fixture; it gives the single tests a suite name apart from the table's.
class LevelManagerTest : public LevelFlowTest {};
}  // namespace
using S = ELevelState;
using Strings = std::vector<std::string>;

namespace {

// At start the level event follows the state events, whereas Home(3) from Play, in the table
// below, raises score and level first and the state change last. The exact list also shows that no
// score event is raised here.
TEST_F(LevelManagerTest, InitialisationEntersHomeThenOffersTheHighestLevel) {
    EXPECT_EQ(levels->State(), S::Home);
    EXPECT_EQ(levels->ProgressLevel(), 1);
    EXPECT_EQ(events, (Strings{"exit None", "enter Home", "level 1"}));
}

// One row per transition: reach the start state, run the trigger, check the state, the events
// raised by the trigger and its side effects.
struct Transition {
    // Printed with a failed state or event comparison, because one loop runs the whole table and
    // the line number alone would not tell the row.
    const char* name;
    // Brings the level to the start state. Events raised on the way are dropped before the trigger
    // runs, so a row doesn't list them.
    std::function<void(LevelFlowTest&, LevelManager&)> reach;
    std::function<void(LevelManager&)> trigger;
    S to;
    Strings events;  // raised by the trigger (score and level events included)
    // May be nullptr where state and events say enough. It runs last and may drive the level
    // further.
    std::function<void(LevelFlowTest&, LevelManager&)> check;
};

class TransitionTable : public LevelFlowTest {
protected:
    // The order matters: clearing between reach and trigger leaves the trigger's own events, and
    // these are compared before the row's check, because a check may call the manager again. The
    // ResetAll row does so with Home(), whose events would otherwise spoil the comparison.
    void Run(const Transition& t) {
        t.reach(*this, *levels);
        events.clear();
        t.trigger(*levels);
        EXPECT_EQ(levels->State(), t.to) << t.name;
        EXPECT_EQ(events, t.events) << t.name;
        if (t.check) t.check(*this, *levels);
    }
    // Expose the fixture's helpers to the table's lambdas.
    friend struct Helpers;
};

// Gives the lambdas, which receive a plain LevelFlowTest, access to fixture members through the
// friendship with TransitionTable. The downcasts hold because Run passes its own object; calling
// these helpers with a fixture of another class would be undefined behaviour.
struct Helpers {
    static void Play(LevelFlowTest& f) { static_cast<TransitionTable&>(f).Play(); }
    static UserData& User(LevelFlowTest& f) { return static_cast<TransitionTable&>(f).User(); }
    static LevelUserData& Levels(LevelFlowTest& f) { return static_cast<TransitionTable&>(f).Levels(); }
    static FakeAdsSdk& Fake(LevelFlowTest& f) { return *static_cast<TransitionTable&>(f).fake; }
    // The score is 40 and not 0 so that a row can tell a score that was kept or recorded (40) from
    // one that was reset or not yet recorded (0).
    static void PlayWithScore(LevelFlowTest& f, LevelManager& m) {
        Play(f);
        m.SetProgressScore(40);
    }
    // Loses with no delay, so the level is already in GameOver0 on return, provided the fake video
    // can be shown.
    static void Offer(LevelFlowTest& f, LevelManager& m) {
        PlayWithScore(f, m);
        m.Complete(false, 0);
    }
};

TEST_F(TransitionTable, EveryTransitionOfTheStateMachine) {
    using H = Helpers;
    // For rows that start in Home, where a fresh install leaves the level.
    auto none = [](LevelFlowTest&, LevelManager&) {};
    auto playing = [](LevelFlowTest& f, LevelManager& m) { H::PlayWithScore(f, m); };
    auto offered = [](LevelFlowTest& f, LevelManager& m) { H::Offer(f, m); };
    // Builds a check for the recorded last score. `expected` is captured by value because the
    // returned lambda outlives this call. With a played score of 40, lastScore(0) proves that the
    // run has not been recorded yet and lastScore(40) that it has.
    auto lastScore = [](int64_t expected) {
        return [expected](LevelFlowTest& f, LevelManager&) { EXPECT_EQ(H::User(f).LastScore(), expected); };
    };
    // The event lists are exact, so an event missing from a row is asserted not to happen. Leaving
    // Play or Pause for Home lists "score 0", while leaving Complete or Tutorial does not, which
    // is how a won score survives. A level event appears just where the offered level changes:
    // Home() after a win lists "level 2" because the win raised the highest level from 1 to 2.
    const Transition table[] = {
        {"Home from Play: score 0", playing, [](LevelManager& m) { m.Home(3); }, S::Home,
         {"score 0", "level 3", "exit Play", "enter Home"}, nullptr},
        {"Home from Complete keeps the score",
         [](LevelFlowTest& f, LevelManager& m) { H::PlayWithScore(f, m); m.Complete(true, 0); },
         [](LevelManager& m) { m.Home(); }, S::Home, {"level 2", "exit Complete", "enter Home"},
         [](LevelFlowTest&, LevelManager& m) { EXPECT_EQ(m.ProgressScore(), 40); EXPECT_EQ(m.ProgressLevel(), 2); }},
        {"Home from Tutorial keeps the score",
         [](LevelFlowTest&, LevelManager& m) { m.Begin(true); m.SetProgressScore(5); },
         [](LevelManager& m) { m.Home(); }, S::Home, {"exit Tutorial", "enter Home"}, nullptr},
        {"Home from Pause restores the time scale",
         [](LevelFlowTest& f, LevelManager& m) { H::PlayWithScore(f, m); m.Pause(true); },
         [](LevelManager& m) { m.Home(); }, S::Home, {"score 0", "exit Pause", "enter Home"},
         [](LevelFlowTest&, LevelManager&) { EXPECT_EQ(hearth::Time::TimeScale(), 1.0f); }},
        {"Home while at home raises no state event", none, [](LevelManager& m) { m.Home(2); }, S::Home, {"level 2"},
         nullptr},
        {"Begin(true) runs the tutorial on request", none, [](LevelManager& m) { m.Begin(true); }, S::Tutorial,
         {"exit Home", "enter Tutorial"},
         [](LevelFlowTest& f, LevelManager& m) { EXPECT_TRUE(m.IsManualTutorial()); EXPECT_FALSE(H::User(f).FirstTimePlay()); }},
        {"Begin(false) on the first play runs the tutorial", none, [](LevelManager& m) { m.Begin(false); },
         S::Tutorial, {"exit Home", "enter Tutorial"},
         [](LevelFlowTest& f, LevelManager& m) { EXPECT_FALSE(m.IsManualTutorial()); EXPECT_FALSE(H::User(f).FirstTimePlay()); }},
        {"Begin(false) from Home plays and keeps the score",
         [](LevelFlowTest& f, LevelManager& m) { H::User(f).SetFirstTimePlay(false); m.SetProgressScore(7); },
         [](LevelManager& m) { m.Begin(false); }, S::Play, {"exit Home", "enter Play"}, nullptr},
        {"Begin(false) after a final loss starts a new score",
         [](LevelFlowTest& f, LevelManager& m) { H::Offer(f, m); m.CancelToWatchAds(); },
         [](LevelManager& m) { m.Begin(false); }, S::Play, {"score 0", "exit GameOver1", "enter Play"}, nullptr},
        {"Pause(true) in Play", playing, [](LevelManager& m) { m.Pause(true); }, S::Pause, {"exit Play", "enter Pause"},
         [](LevelFlowTest&, LevelManager&) { EXPECT_EQ(hearth::Time::TimeScale(), 0.0f); }},
        {"Pause(true) twice keeps the saved time scale",
         [](LevelFlowTest& f, LevelManager& m) { H::PlayWithScore(f, m); m.Pause(true); },
         [](LevelManager& m) { m.Pause(true); m.Pause(false); }, S::Play, {"exit Pause", "enter Play"},
         [](LevelFlowTest&, LevelManager&) { EXPECT_EQ(hearth::Time::TimeScale(), 1.0f); }},
        {"Pause(true) outside Play does nothing", none, [](LevelManager& m) { m.Pause(true); }, S::Home, {},
         [](LevelFlowTest&, LevelManager&) { EXPECT_EQ(hearth::Time::TimeScale(), 1.0f); }},
        {"Pause(false) outside Pause does nothing", playing, [](LevelManager& m) { m.Pause(false); }, S::Play, {}, nullptr},
        {"Complete with a delay waits in BeforeComplete", playing, [](LevelManager& m) { m.Complete(true, 1.5f); },
         S::BeforeComplete, {"exit Play", "enter BeforeComplete"}, nullptr},
        {"Complete(true) records and unlocks the next level", playing, [](LevelManager& m) { m.Complete(true, 0); },
         S::Complete, {"exit Play", "enter Complete"},
         [](LevelFlowTest& f, LevelManager& m) {
             // Progress counts as full after a win, whatever was played before it.
             EXPECT_EQ(m.ProgressRatio(), 1.0f);
             EXPECT_EQ(H::Levels(f).HighestLevel(), 2);
             // The win unlocks level 2 but awards no stars for level 1.
             EXPECT_EQ(H::Levels(f).GetStar(1), 0);
             EXPECT_EQ(H::User(f).LastScore(), 40);
         }},
        {"Complete(false) with a video offers the revive", playing, [](LevelManager& m) { m.Complete(false, 0); },
         S::GameOver0, {"exit Play", "enter GameOver0"}, lastScore(0)},
        {"Complete(false) without a video ends the run",
         [](LevelFlowTest& f, LevelManager& m) { H::Fake(f).LastAd()->SetCanShow(false); H::PlayWithScore(f, m); },
         [](LevelManager& m) { m.Complete(false, 0); }, S::GameOver1, {"exit Play", "enter GameOver1"}, lastScore(40)},
        {"WatchAds shows the video", offered, [](LevelManager& m) { m.WatchAds(); }, S::WatchAds,
         {"exit GameOver0", "enter WatchAds"},
         [](LevelFlowTest& f, LevelManager&) { EXPECT_EQ(H::Fake(f).LastAd()->ShowCount(), 1); }},
        {"a rewarded video revives into a pause",
         [](LevelFlowTest& f, LevelManager& m) { H::Offer(f, m); m.WatchAds(); },
         [](LevelManager&) { AdvertiseManager::Instance()->RewardedAdCallback(true); }, S::Pause,
         {"revived", "exit WatchAds", "enter Play", "exit Play", "enter Pause"},
         [](LevelFlowTest&, LevelManager&) { EXPECT_EQ(hearth::Time::TimeScale(), 0.0f); }},
        {"a video without reward ends the run",
         [](LevelFlowTest& f, LevelManager& m) { H::Offer(f, m); m.WatchAds(); },
         [](LevelManager&) { AdvertiseManager::Instance()->RewardedAdCallback(false); }, S::GameOver1,
         {"exit WatchAds", "enter GameOver1"}, lastScore(40)},
        {"CancelToWatchAds ends the run", offered, [](LevelManager& m) { m.CancelToWatchAds(); }, S::GameOver1,
         {"exit GameOver0", "enter GameOver1"}, lastScore(40)},
        {"WatchAds and CancelToWatchAds outside GameOver0 do nothing", playing,
         [](LevelManager& m) { m.WatchAds(); m.CancelToWatchAds(); }, S::Play, {}, lastScore(0)},
        {"ResetAll raises no state event",
         [](LevelFlowTest& f, LevelManager& m) { H::PlayWithScore(f, m); m.Pause(true); m.Home(4); },
         [](LevelManager& m) { m.ResetAll(); }, S::None, {"level 1"},
         [](LevelFlowTest&, LevelManager& m) {
             // The start went through Pause and then Home(4), so both the time scale and the level
             // had moved away from their first values before the reset.
             EXPECT_EQ(hearth::Time::TimeScale(), 1.0f);
             EXPECT_FALSE(m.IsManualTutorial());
             m.Home();  // a following Home announces the home screen again
         }},
    };
    // Each row needs its own install, because triggers change saved data: a win leaves the highest
    // level at 2, Begin uses up the first play, and one row makes the fake video unavailable.
    // Without the reset the result would depend on the row order.
    for (const Transition& t : table) {
        FreshInstall();
        Run(t);
    }
}

// Four frames of 0.2 s make 0.8 s, short of the 1 s delay; two more make 1.2 s, past it. The fifth
// frame, at about 1.0 s, isn't checked since float rounding could put it on either side.
TEST_F(LevelManagerTest, ADelayedCompletionRunsAfterItsScaledSeconds) {
    Play();
    levels->Complete(true, 1.0f);
    StepFrames(4, 0.2f);
    EXPECT_EQ(levels->State(), S::BeforeComplete);
    StepFrames(2, 0.2f);
    EXPECT_EQ(levels->State(), S::Complete);
    EXPECT_EQ(Levels().HighestLevel(), 2);
}

// Ten frames of 0.2 s run to 2 s, twice the delay, so a completion left pending by Home would have
// fired. The highest level staying at 1 shows that the win was dropped and not just hidden by the
// state.
TEST_F(LevelManagerTest, ADelayedCompletionDoesNotEndALaterLevel) {
    Play();
    levels->Complete(true, 1.0f);
    levels->Home();  // left before the delay ran out
    StepFrames(10, 0.2f);
    EXPECT_EQ(levels->State(), S::Home);
    EXPECT_EQ(Levels().HighestLevel(), 1);
}

// The offer lasts 5 s. Ten frames of 0.25 s leave 2.5 s, a ratio of 0.5; nine more reach 4.75 s,
// still inside the offer.
TEST_F(LevelManagerTest, TheReviveOfferCountsDownToTheFinalGameOver) {
    LoseWithOffer();
    EXPECT_EQ(levels->WaitTime(), 5.0f);
    EXPECT_EQ(levels->WaitTimeRatio(), 1.0f);
    StepFrames(10, 0.25f);
    EXPECT_NEAR(levels->WaitTime(), 2.5f, 1e-4f);
    EXPECT_NEAR(levels->WaitTimeRatio(), 0.5f, 1e-4f);
    StepFrames(9, 0.25f);
    EXPECT_EQ(levels->State(), S::GameOver0);
    // The twentieth frame brings the total to 5 s and ends the offer. A step of 0.25 has an exact
    // float form, so the sum doesn't drift around the limit.
    Step(0.25f);
    EXPECT_EQ(levels->State(), S::GameOver1);
    EXPECT_EQ(levels->WaitTimeRatio(), 0.0f);
    EXPECT_EQ(User().LastScore(), 0);  // the countdown path writes no last score
}

// A wait time of 0 means no countdown, not an offer that ends at once. It is set before the loss;
// then 25 s pass, five times the wait seen in the countdown test, and the offer still stands until
// it is cancelled.
TEST_F(LevelManagerTest, WithoutACountdownTheOfferWaitsForThePlayer) {
    levels->_watchAdsWaitTime = 0;
    LoseWithOffer();
    StepFrames(100, 0.25f);
    EXPECT_EQ(levels->State(), S::GameOver0);
    levels->CancelToWatchAds();
    EXPECT_EQ(levels->State(), S::GameOver1);
}

// Play time is saved in whole seconds, at most one a frame, with the rest carried over, while
// ProgressTimeLapse adds up the full scaled time.
TEST_F(LevelManagerTest, PlayTimeCountsWholeSecondsOnePerFrame) {
    Play();
    // A 2.5-second frame: the scaled step is capped at 1/3 s, times a scale of 7.5.
    hearth::Time::SetTimeScale(7.5f);
    Step(1.0f / 3.0f);
    EXPECT_EQ(User().PlayTime(), 1);  // one second a frame, 1.5 s carried over
    EXPECT_NEAR(levels->ProgressTimeLapse(), 2.5f, 1e-4f);
    hearth::Time::SetTimeScale(1);
    Step(0.1f);
    EXPECT_EQ(User().PlayTime(), 2);  // 1.6 s pending: the next second, 0.6 s carried
    // The carried 0.6 s grows to 0.9 s, which is not yet a second.
    StepFrames(3, 0.1f);
    EXPECT_EQ(User().PlayTime(), 2);
    // The fifth step of 0.1 s completes the third second. The lapse is then 2.5 + 5 × 0.1 = 3.0 s.
    Step(0.1f);
    EXPECT_EQ(User().PlayTime(), 3);
    EXPECT_NEAR(levels->ProgressTimeLapse(), 3.0f, 1e-4f);
    // Outside Play nothing is counted; the fraction is kept for the next play.
    levels->Pause(true);
    // Pausing sets the scale to 0, which would stop the count by itself. With the scale back at 1,
    // 2.5 s of scaled time pass and just the Pause state can keep play time at 3.
    hearth::Time::SetTimeScale(1);
    StepFrames(10, 0.25f);
    EXPECT_EQ(User().PlayTime(), 3);
}

// The play time has room for one more second and the six frames add about two, so an unchecked
// addition would overflow. The level is put at its own maximum, and Home() then offers it, so that
// the win below is a win of the highest level.
TEST_F(LevelManagerTest, PlayTimeAndTheLevelStopAtTheLargestValueOfTheirType) {
    User().SetPlayTime(std::numeric_limits<int64_t>::max() - 1);
    Levels().UpdateLevel(std::numeric_limits<int32_t>::max(), 0);
    levels->Home();
    Play();
    StepFrames(3, 1.0f / 3.0f);
    StepFrames(3, 1.0f / 3.0f);
    EXPECT_EQ(User().PlayTime(), std::numeric_limits<int64_t>::max());
    levels->Complete(true, 0); // winning the highest level unlocks the next one
    EXPECT_EQ(Levels().HighestLevel(), std::numeric_limits<int32_t>::max());
}

// A score of 30 leaves the best of 50 alone; 60 replaces it during play, without waiting for
// Complete. Going home from Play resets the run's score, yet the best score stays.
TEST_F(LevelManagerTest, TheBestScoreFollowsTheScoreAtOnce) {
    User().SetBestScore(50);
    Play();
    levels->SetProgressScore(30);
    EXPECT_EQ(User().BestScore(), 50);
    levels->SetProgressScore(60);
    EXPECT_EQ(User().BestScore(), 60);
    levels->Home();
    EXPECT_EQ(levels->ProgressScore(), 0);
    EXPECT_EQ(User().BestScore(), 60);
}

// The score of a won level survives Home and the next Begin: 10 from level 1 and 10 from level 2
// are recorded as 20.
TEST_F(LevelManagerTest, WonLevelsAddUpIntoOneRunScore) {
    Play();
    levels->SetProgressScore(10);
    levels->Complete(true, 0);
    EXPECT_EQ(Levels().HighestLevel(), 2);
    levels->Home();
    EXPECT_EQ(levels->ProgressLevel(), 2);
    EXPECT_EQ(levels->ProgressScore(), 10);
    levels->Begin(false);
    // SetProgressScore replaces the run score, so the caller adds the earlier 10 itself.
    levels->SetProgressScore(levels->ProgressScore() + 10);
    levels->Complete(true, 0);
    EXPECT_EQ(Levels().HighestLevel(), 3);
    EXPECT_EQ(User().LastScore(), 20);
    // Replaying a lower level unlocks nothing more.
    levels->Home(1);
    // Winning level 1 would unlock level 2, which is below the highest level of 3, so nothing may
    // be lowered either.
    levels->Begin(false);
    levels->Complete(true, 0);
    EXPECT_EQ(Levels().HighestLevel(), 3);
}

// Entering the tutorial uses up the first play, even when the player leaves it for Home, so the
// same call gives Play the second time.
TEST_F(LevelManagerTest, FirstLaunchRunsTheTutorialOnceThenPlays) {
    levels->Begin(false);
    EXPECT_EQ(levels->State(), S::Tutorial);
    levels->Home();
    levels->Begin(false);
    EXPECT_EQ(levels->State(), S::Play);
}

// One way the shown video can end, and what the level must make of it.
struct ReviveCase {
    const char* name;
    // Plays the SDK's part on the shown advert, by reward, close or failure.
    std::function<void(FakeRewardedAd&)> play;
    S after;
    // True expects one "revived" event and no recorded score; false expects no such event and the
    // score of 40 recorded.
    bool revived;
};

// The table calls RewardedAdCallback directly; here the answer starts at the fake SDK's advert and
// passes through the advert service before it reaches the level.
TEST_F(LevelManagerTest, ReviveThroughTheAdvertService) {
    const ReviveCase cases[] = {
        {"reward then close", [](FakeRewardedAd& ad) { ad.EarnReward(1); ad.Close(); }, S::Pause, true},
        {"close without reward", [](FakeRewardedAd& ad) { ad.Close(); }, S::GameOver1, false},
        {"failed show", [](FakeRewardedAd& ad) { ad.FailToShow(); }, S::GameOver1, false},
    };
    for (const ReviveCase& c : cases) {
        FreshInstall();
        LoseWithOffer();
        levels->WatchAds();
        c.play(*fake->LastAd());
        EXPECT_EQ(levels->State(), c.after) << c.name;
        EXPECT_EQ(std::count(events.begin(), events.end(), "revived"), c.revived ? 1 : 0) << c.name;
        // A revived run goes on, so its score of 40 isn't recorded yet; without a reward the run
        // is over.
        EXPECT_EQ(User().LastScore(), c.revived ? 0 : 40) << c.name;
        if (c.revived) {
            // Resumed play: a second loss in the same level has no offer.
            levels->Pause(false);
            EXPECT_EQ(levels->State(), S::Play);
            EXPECT_EQ(hearth::Time::TimeScale(), 1.0f);
            // Six frames give 1.5 s, enough for that load.
            StepFrames(6, 0.25f);  // the next video loads 1 s after the close
            // A ready video proves that the missing second offer comes from the revive already
            // used and not from a lack of adverts.
            ASSERT_TRUE(AdvertiseManager::Instance()->IsVideoLoaded()) << c.name;
            levels->Complete(false, 0);
            EXPECT_EQ(levels->State(), S::GameOver1) << c.name;
        }
    }
}

// Once the level has left WatchAds, the advert's answer must change nothing: no event, no revive,
// no pause, just one warning. Three ways of leaving are crossed with both answers, which makes six
// runs.
TEST_F(LevelManagerTest, AVideoAnswerAfterTheLevelLeftWatchAdsIsIgnored) {
    struct Case {
        const char* name;
        // What happens to the level while the video is still on screen.
        std::function<void(LevelManager&)> meanwhile;
        S after;
    };
    const Case cases[] = {
        {"won meanwhile", [](LevelManager& l) { l.Complete(true, 0); }, S::Complete},
        {"home meanwhile", [](LevelManager& l) { l.Home(); }, S::Home},
        {"reset and home (an imported cloud copy)", [](LevelManager& l) { l.ResetAll(); l.Home(); }, S::Home},
    };
    const std::pair<const char*, bool> answers[] = {{"rewarded", true}, {"not rewarded", false}};
    for (const Case& c : cases) {
        for (const auto& [answerName, rewarded] : answers) {
            SCOPED_TRACE(std::string(c.name) + ", " + answerName);
            FreshInstall();
            LoseWithOffer();
            levels->WatchAds();
            // Taken before the level moves on, so the answer comes from the advert that was shown
            // for this offer.
            std::shared_ptr<FakeRewardedAd> ad = fake->LastAd();
            c.meanwhile(*levels);
            // Leaving WatchAds raises events of its own; clearing them and the log here means that
            // whatever is found below was caused by the answer.
            events.clear();
            Logs().Clear();
            if (rewarded) ad->EarnReward(1);
            ad->Close();
            EXPECT_EQ(levels->State(), c.after);
            EXPECT_TRUE(events.empty()) << "first: " << (events.empty() ? "" : events.front());
            EXPECT_EQ(hearth::Time::TimeScale(), 1.0f);
            // One warning per video, even when a reward and a close both arrive.
            EXPECT_EQ(Logs().Count(hearth::LogLevel::Warning), 1);
        }
    }
}

// The first offer's video is still out when the player leaves it; a later level's offer
// waits for its own video when the first one's answer finally arrives.
TEST_F(LevelManagerTest, AStaleVideoAnswerDoesNotSettleALaterOffer) {
    using chimney::testing::LevelManagerProbe;
    for (const bool staleRewarded : {true, false}) {
        SCOPED_TRACE(staleRewarded ? "a stale reward" : "a stale refusal");
        FreshInstall();
        LoseWithOffer();
        levels->WatchAds();
        const uint64_t first = LevelManagerProbe::LastVideoRequest(*levels);
        levels->Home();
        fake->LastAd()->Close();
        StepFrames(6, 0.25f);  // the next video loads 1 s after the close
        LoseWithOffer();
        levels->WatchAds();
        ASSERT_EQ(levels->State(), S::WatchAds);
        ASSERT_NE(LevelManagerProbe::LastVideoRequest(*levels), first);
        events.clear();
        Logs().Clear();

        LevelManagerProbe::AnswerVideo(*levels, first, staleRewarded);
        EXPECT_EQ(levels->State(), S::WatchAds);
        EXPECT_TRUE(events.empty()) << "first: " << (events.empty() ? "" : events.front());
        EXPECT_EQ(Logs().Count(hearth::LogLevel::Warning), 1);

        // The offer's own answer still settles it.
        fake->LastAd()->EarnReward(1);
        fake->LastAd()->Close();
        EXPECT_EQ(levels->State(), S::Pause);
        EXPECT_EQ(std::count(events.begin(), events.end(), "revived"), 1);
    }
}

// Imported records (a cloud copy) send the flow home from wherever it was; a text that
// changes nothing leaves it where it is.
TEST_F(LevelManagerTest, ImportedRecordsStartTheFlowOverFromHome) {
    UserDataManager* records = UserDataManager::Instance();
    const std::string exported = records->SaveToString();
    Play();
    levels->SetProgressScore(40);
    ASSERT_EQ(levels->State(), S::Play);
    EXPECT_FALSE(records->LoadFromString("{ not json"));
    EXPECT_EQ(levels->State(), S::Play);
    events.clear();
    ASSERT_TRUE(records->LoadFromString(exported));
    EXPECT_EQ(levels->State(), S::Home);
    EXPECT_EQ(levels->ProgressScore(), 0);
    EXPECT_NE(std::find(events.begin(), events.end(), "enter Home"), events.end());
}

TEST_F(LevelManagerTest, AnotherShowVideoDuringTheReviveLeavesTheLevelWaitingUntilHome) {
    LoseWithOffer();
    levels->WatchAds();
    // Starts as true so that the false seen below proves the new callback was answered at once,
    // before any reward or close.
    bool otherAnswer = true;
    AdvertiseManager::Instance()->ShowVideo([&](bool r) { otherAnswer = r; });  // replaces the level's request
    EXPECT_FALSE(otherAnswer);
    // The level's callback is gone, so neither the reward nor the close moves it out of WatchAds,
    // and Home is the way on.
    fake->LastAd()->EarnReward(1);
    fake->LastAd()->Close();
    EXPECT_EQ(levels->State(), S::WatchAds);
    levels->Home();
    EXPECT_EQ(levels->State(), S::Home);
}

// A pause and resume at Home changes nothing. In Play it is the return to the application that
// pauses the level, so the two notifications are stepped apart to show which one acts.
TEST_F(LevelManagerTest, ResumingTheApplicationPausesOnlyAPlayingLevel) {
    hearth::Application::NotifyPaused(true);
    hearth::Application::NotifyPaused(false);
    Step();
    EXPECT_EQ(levels->State(), S::Home);
    Play();
    hearth::Application::NotifyPaused(true);
    Step();
    EXPECT_EQ(levels->State(), S::Play);  // going to the background does nothing here
    hearth::Application::NotifyPaused(false);
    Step();
    EXPECT_EQ(levels->State(), S::Pause);
    // With the option off the level is resumed first, so that Play at the end shows the return was
    // ignored.
    levels->_autoPause = false;
    levels->Pause(false);
    hearth::Application::NotifyPaused(true);
    hearth::Application::NotifyPaused(false);
    Step();
    EXPECT_EQ(levels->State(), S::Play);
}

}  // namespace
