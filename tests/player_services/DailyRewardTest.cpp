#include <gtest/gtest.h>

#include <optional>
#include <vector>

#include "ServicesFixture.h"
#include "engine/ui/Graphic.h"
#include "engine/ui/Selectable.h"
#include "persistence/DailyRewardUserData.h"
#include "services/DailyReward.h"
#include "support/ScopedTimeZone.h"

using namespace chimney;

namespace {

// Local time, noon unless given. The result of FromParts is dereferenced unchecked, so the parts
// must form a valid date.
DateTime At(int year, int month, int day, int hour = 12, int minute = 0) {
    return *DateTime::FromParts(year, month, day, hour, minute, 0, 0, EDateTimeKind::Local);
}

class DailyRewardTest : public ServicesTest {
protected:
    // Central European rules: the local calendar differs from UTC, with a summer-time change.
    hearth::testing::ScopedTimeZone _zone{"CET-1CEST,M3.5.0,M10.5.0/3"};

    // Looked up again on each call, so no test holds a record pointer across a relaunch.
    DailyRewardUserData& Record() { return *UserDataManager::Instance()->GetData<DailyRewardUserData>(); }
    // Opens the game at `now`: a fresh world on the same data, the manager checking the day.
    DailyRewardManager& Open(DateTime now, int assets = 7) {
        Relaunch();
        hearth::SceneObject* o = hearth::SceneObject::Create("DailyRewardManager");
        // Kept inactive until the clock and the reward list are in place, because activation runs
        // the day check.
        o->SetActive(false);
        auto* manager = o->AddComponent<DailyRewardManager>();
        manager->_now = [now] { return now; };
        // Asset i pays 10 * (i + 1) coins, so the default seven pay 10 to 70 and the amount tells
        // which one was used.
        for (int i = 0; i < assets; ++i) manager->_dailyRewardDatas.push_back(std::make_shared<CoinDailyRewardData>(10 * (i + 1)));
        o->SetActive(true);
        return *manager;
    }
    // With nullopt the last reward time is left as it is, which after a wipe means the game was
    // never opened.
    void Store(std::optional<DateTime> last, int32_t day) {
        if (last) Record().SetLastRewardTime(*last);
        Record().SetRewardDay(day);
    }
};

// One row of the day check: the stored state, the moment of opening and the expected result. The
// indices count from 0 within a cycle of seven, with -1 for none. An unclaimed day 4 gives 2
// before and 3 after; a claimed day 9 gives 9 % 7 - 1 = 1 for both.
struct DayCase {
    const char* name;
    std::optional<DateTime> last;  // nullopt: never opened
    int32_t day;
    DateTime now;
    int32_t dayAfter;
    bool rewarded;
    int32_t before, after;
};

TEST_F(DailyRewardTest, DayCheckCases) {
    const DayCase cases[] = {
        {"first run ever", std::nullopt, 0, At(2026, 12, 24), 1, false, -1, 0},
        {"next day continues", At(2026, 12, 23), 3, At(2026, 12, 24), 4, false, 2, 3},
        {"across midnight", At(2026, 12, 23, 23, 59), 3, At(2026, 12, 24, 0, 1), 4, false, 2, 3},
        {"late next evening", At(2026, 12, 23, 0, 1), 3, At(2026, 12, 24, 23, 59), 4, false, 2, 3},
        {"day 8 starts a cycle", At(2026, 12, 23), 7, At(2026, 12, 24), 8, false, -1, 0},
        {"a skipped day restarts", At(2026, 12, 22, 23, 0), 5, At(2026, 12, 24, 0, 30), 1, false, -1, 0},
        {"same day after day 7", At(2026, 12, 24, 8), 7, At(2026, 12, 24, 20), 7, true, -1, -1},
        {"same day after day 3", At(2026, 12, 24, 8), 3, At(2026, 12, 24, 20), 3, true, 2, 2},
        {"same day, day 0", At(2026, 12, 24, 8), 0, At(2026, 12, 24, 9), 0, true, -1, -1},
        {"over the summer-time change", At(2027, 3, 27, 23, 30), 2, At(2027, 3, 28, 23, 30), 3, false, 1, 2},
        {"clock turned back a day", At(2026, 12, 24), 4, At(2026, 12, 23), 4, true, 3, 3},
        {"stored 22 hours ahead, the day before", At(2026, 12, 25, 10), 4, At(2026, 12, 24, 12), 4, true, 3, 3},
        // More than a day ahead is a clock error: the cycle starts again today.
        {"stored a day and a minute ahead", At(2026, 12, 25, 12, 1), 4, At(2026, 12, 24), 1, false, -1, 0},
        {"clock turned back a year", At(2026, 12, 24), 9, At(2025, 12, 24), 1, false, -1, 0},
        {"a record dated 2099", At(2099, 1, 1), 3, At(2026, 12, 24), 1, false, -1, 0},
        {"streak at the top of the range", At(2026, 12, 23), INT32_MAX, At(2026, 12, 24), 1, false, -1, 0},
    };
    for (const DayCase& c : cases) {
        SCOPED_TRACE(c.name);
        Relaunch();
        hearth::PlayerPrefs::DeleteAll();
        UserDataManager::Instance()->Load();
        Store(c.last, c.day);
        const DateTime lastBefore = Record().LastRewardTime();
        DailyRewardManager& m = Open(c.now);
        EXPECT_EQ(Record().RewardDay(), c.dayAfter);
        EXPECT_EQ(m.IsRewarded(), c.rewarded);
        EXPECT_EQ(m.IndexBeforeGetReward(), c.before);
        EXPECT_EQ(m.IndexAfterGetReward(), c.after);
        // A claimable day is recorded when opened; a claimed one writes nothing.
        EXPECT_EQ(Record().LastRewardTime().Ticks(), c.rewarded ? lastBefore.Ticks() : c.now.Ticks());
    }
}

TEST_F(DailyRewardTest, AFarFutureDateIsAClockErrorAndTheRewardCanBeClaimedToday) {
    Store(At(2099, 6, 1), 5);
    Logs().Clear();
    DailyRewardManager& m = Open(At(2026, 12, 24));
    int clockErrors = 0;
    for (const auto& line : Logs().Lines())
        clockErrors += line.level == hearth::LogLevel::Warning && line.text.find("(a clock error)") != std::string::npos;
    EXPECT_EQ(clockErrors, 1);
    std::vector<int32_t> paid;
    DailyRewardManager::OnGetReward.AddCallable(
        [&](const DailyRewardData& d) { paid.push_back(dynamic_cast<const CoinDailyRewardData&>(d).Coins); });
    m.GetReward();
    EXPECT_EQ(paid, std::vector<int32_t>{10});
    // The next day goes on from there.
    Open(At(2026, 12, 25));
    EXPECT_EQ(Record().RewardDay(), 2);
}

TEST_F(DailyRewardTest, TheClaimPaysOnceAndTheDayStaysClaimedAcrossRestartsAndClockTricks) {
    std::vector<int32_t> paid;
    // Called again after each Open in the loop below, so that an empty list there means nothing
    // was paid and not that nobody was listening.
    auto listen = [&] {
        DailyRewardManager::OnGetReward.AddCallable(
            [&](const DailyRewardData& d) { paid.push_back(dynamic_cast<const CoinDailyRewardData&>(d).Coins); });
    };
    DailyRewardManager& m = Open(At(2026, 12, 24, 9));
    listen();
    hearth::SceneObject* o = hearth::CreateUiObject("Claim", Canvas());
    auto* button = o->AddComponent<hearth::Button>();
    auto* icon = o->AddComponent<hearth::Image>();
    auto* claim = o->AddComponent<DailyRewardButton>();
    claim->_icon = hearth::Ref<hearth::Image>(icon);
    EXPECT_TRUE(claim->IsOn());
    button->OnClick.Raise();
    // The second press must pay nothing: day 1 gives 10 coins once.
    button->OnClick.Raise();
    EXPECT_EQ(paid, std::vector<int32_t>{10});
    EXPECT_FALSE(claim->IsOn());
    EXPECT_EQ(icon->GetColor().a, 0.5f);
    EXPECT_TRUE(m.IsRewarded());

    // Later the same day: claimed. The clock turned back a day, then forward again: nothing.
    for (DateTime now : {At(2026, 12, 24, 22), At(2026, 12, 23, 10), At(2026, 12, 24, 23)}) {
        paid.clear();
        DailyRewardManager& again = Open(now);
        listen();
        again.GetReward();
        EXPECT_TRUE(paid.empty());
        EXPECT_EQ(Record().RewardDay(), 1);
    }
    // The next real day pays the second reward.
    paid.clear();
    // The count reaches 2 because the stored time is still 24 December; the visit dated the 23rd
    // wrote nothing.
    Open(At(2026, 12, 25, 7)).GetReward();
    EXPECT_EQ(Record().RewardDay(), 2);
}

// With an empty reward list there is nothing to hand to listeners, yet the day must still end up
// claimed.
TEST_F(DailyRewardTest, ACycleDayWithoutAnAssetClaimsWithoutAnEvent) {
    int events = 0;
    DailyRewardManager& m = Open(At(2026, 12, 24), 0);
    DailyRewardManager::OnGetReward.AddCallable([&](const DailyRewardData&) { ++events; });
    m.GetReward();
    EXPECT_TRUE(m.IsRewarded());
    EXPECT_EQ(events, 0);
}

TEST(DateTimeExtensionTest, TomorrowAndTheShortTimeSpanForm) {
    const DateTime evening = *DateTime::FromParts(2026, 12, 31, 23, 0, 0, 0, EDateTimeKind::Local);
    EXPECT_EQ(DateTimeExtension::Tomorrow(evening).ToIsoString().substr(0, 19), "2027-01-01T00:00:00");
    EXPECT_EQ(DateTimeExtension::TimeToTomorrow(evening).Ticks(), TimeSpan::TICKS_PER_HOUR);
    struct Case {
        int64_t ticks;
        const char* text;
    };
    // Days appear only when not zero, and the fraction drops its trailing zeros. INT64_MIN has no
    // positive counterpart in 64 bits, so its last digit is 8 where INT64_MAX ends in 7.
    const Case cases[] = {
        {0, "0:00:00"},
        {TimeSpan::TICKS_PER_HOUR * 5 + TimeSpan::TICKS_PER_SECOND * 7, "5:00:07"},
        {TimeSpan::TICKS_PER_DAY + TimeSpan::TICKS_PER_HOUR * 2 + TimeSpan::TICKS_PER_MINUTE * 3 + TimeSpan::TICKS_PER_SECOND * 4,
         "1:2:03:04"},
        {-(TimeSpan::TICKS_PER_SECOND + TimeSpan::TICKS_PER_SECOND / 2), "-0:00:01.5"},
        {1, "0:00:00.0000001"},
        {INT64_MIN, "-10675199:2:48:05.4775808"},
        {INT64_MAX, "10675199:2:48:05.4775807"},
    };
    for (const Case& c : cases) EXPECT_EQ(DateTimeExtension::ToShortString(TimeSpan::FromTicks(c.ticks)), c.text);
}

// The wait to the next gift is shown once today's is claimed; before, the label says the gift
// is ready (or nothing), never a countdown beside a gift still there.
TEST_F(DailyRewardTest, TheTimeToTheNextGiftShowsOnlyOnceTodaysIsClaimed) {
    Store(At(2026, 12, 23), 2);
    DailyRewardManager& manager = Open(At(2026, 12, 24, 20, 30));
    hearth::SceneObject* o = hearth::SceneObject::Create("Remain");
    auto* label = o->AddComponent<hearth::Label>();
    auto* remain = o->AddComponent<DailyRewardRemainTimeText>();
    remain->_format = "Next gift in {0}";
    StepFrames(1);
    EXPECT_EQ(label->Text(), "");
    remain->_readyText = "Today's gift is ready";
    StepFrames(1);
    EXPECT_EQ(label->Text(), "Today's gift is ready");
    manager.GetReward();
    StepFrames(1);
    EXPECT_EQ(label->Text(), "Next gift in 3:30:00");
}

}  // namespace
