/*
 * Checks the record of levels and stars in its three forms: the sorted list in memory, the JSON
 * text in the encrypted store, and the change events. Text goes in through Store and Load and is
 * judged by Datas; updates and copies go the other way and are judged by Stored. MakeLive starts
 * most tests, since it subscribes to the events and loads the record; it can be called again for a
 * new record over the same store. A record that is not main works in memory alone.
 */
#include "level/LevelUserData.h"

#include "engine/PlayerPrefs.h"
#include "persistence/EncryptedPlayerPrefs.h"
#include "support/EngineFixture.h"

#include <gtest/gtest.h>

#include <limits>
#include <string>
#include <vector>

namespace chimney {
namespace {

using Data = LevelUserData::Data;

class LevelUserDataTest : public EngineTest {
protected:
    // A live record as the record manager makes it, with its events recorded.
    void MakeLive(bool isMain = true) {
        // The callbacks are added before Load so that events raised by loading are recorded too.
        // The two lists aren't cleared here: a test that calls this again, or wants later events
        // alone, clears them itself.
        _record = std::make_unique<LevelUserData>();
        _record->SetMain(isMain);
        _record->OnHighestLevelChanged.AddCallable([this](std::int32_t v) { highest.push_back(v); });
        _record->OnTotalStarChanged.AddCallable([this](std::int32_t v) { total.push_back(v); });
        _record->Load();
    }
    LevelUserData& Record() { return *_record; }
    static std::string Stored() { return EncryptedPlayerPrefs::GetString(LevelUserData::DATAS_KEY, "<none>"); }
    static void Store(const std::string& text) { EncryptedPlayerPrefs::SetString(LevelUserData::DATAS_KEY, text); }

    std::vector<std::int32_t> highest;
    std::vector<std::int32_t> total;

private:
    // Declared after the event lists, so it is destroyed before them and its callbacks can't reach
    // lists that are already gone.
    std::unique_ptr<LevelUserData> _record;
};

TEST_F(LevelUserDataTest, EmptyStoreStartsAtLevelOne) {
    MakeLive();
    EXPECT_EQ(Record().HighestLevel(), 1);
    EXPECT_EQ(Record().TotalStar(), 0);
    EXPECT_EQ(Record().GetStar(1), 0);
    EXPECT_EQ(highest, std::vector<std::int32_t>{1}) << "the load moves the highest level from 0 to 1";
    // The total is 0 before and after the load, so there is no change to report.
    EXPECT_TRUE(total.empty());
    EXPECT_EQ(Stored(), "<none>") << "loading writes nothing";
}

// Adding 1 to the largest int would overflow, so the highest level stays put. The size of 1 also
// shows that level 1 is open without having an entry of its own.
TEST_F(LevelUserDataTest, TheNextLevelAfterTheLargestIntStaysThere) {
    MakeLive();
    constexpr std::int32_t top = std::numeric_limits<std::int32_t>::max();
    Record().UpdateLevel(top, 2);
    Record().IncreaseHighestLevel();
    EXPECT_EQ(Record().HighestLevel(), top);
    EXPECT_EQ(Record().Datas().back(), Data(top, 2)) << "the existing entry keeps its stars";
    EXPECT_EQ(Record().Datas().size(), 1u);
}

// Each step builds on the list left by the steps before it, so their order is part of the test.
TEST_F(LevelUserDataTest, UpdatesKeepTheBestStarsAndRaiseEventsOnlyOnChange) {
    MakeLive();
    highest.clear();
    struct Step {
        std::int32_t level, star;
        std::int32_t expectStar, expectTotal, expectHighest;
        std::vector<std::int32_t> highestEvents, totalEvents;
    };
    // Stars replace a level's old value just when they are higher, and the total follows by the
    // difference: 2 to 3 stars on level 1 moves it from 2 to 3. Level 4 is new, so its -2 is taken
    // as it is, giving 3 - 2 = 1, while the highest level stays 5. Levels 2 and 5 bring no stars
    // and so raise no total event.
    const Step steps[] = {
        {1, 2, 2, 2, 1, {}, {2}},
        {1, 1, 2, 2, 1, {}, {}},  // lower: unchanged, no event
        {1, 2, 2, 2, 1, {}, {}},  // equal: unchanged, no event
        {1, 3, 3, 3, 1, {}, {3}},
        {2, 0, 0, 3, 2, {2}, {}},
        {5, 0, 0, 3, 5, {5}, {}}, // levels 3 and 4 need no entries
        {4, -2, -2, 1, 5, {}, {1}}, // appended whatever the stars
    };
    for (const Step& s : steps) {
        SCOPED_TRACE(::testing::Message() << "UpdateLevel(" << s.level << ", " << s.star << ")");
        highest.clear();
        total.clear();
        Record().UpdateLevel(s.level, s.star);
        EXPECT_EQ(Record().GetStar(s.level), s.expectStar);
        EXPECT_EQ(Record().TotalStar(), s.expectTotal);
        EXPECT_EQ(Record().HighestLevel(), s.expectHighest);
        EXPECT_EQ(highest, s.highestEvents);
        EXPECT_EQ(total, s.totalEvents);
    }
    // The highest level goes from 5 to 6, and the new level has no stars.
    Record().IncreaseHighestLevel();
    EXPECT_EQ(Record().HighestLevel(), 6);
    EXPECT_EQ(Record().GetStar(6), 0);
}

TEST_F(LevelUserDataTest, StoredListIsWrittenBeforeSortingAndLoadedSorted) {
    Store(R"([{"Level":3,"Star":1},{"Level":1,"Star":2}])");
    MakeLive();
    EXPECT_EQ(Record().Datas(), (std::vector<Data>{{1, 2}, {3, 1}}));
    EXPECT_EQ(Record().HighestLevel(), 3);
    EXPECT_EQ(Record().TotalStar(), 3);
    // Loading sorted the list in memory to 1, 3. The new level 2 is appended and the text written
    // as 1, 3, 2; the sort to 1, 2, 3 comes after that. Stored order is therefore no guide to
    // level order, and loading has to sort.
    Record().UpdateLevel(2, 0);
    EXPECT_EQ(Stored(), R"([{"Level":1,"Star":2},{"Level":3,"Star":1},{"Level":2,"Star":0}])");
    EXPECT_EQ(Record().Datas(), (std::vector<Data>{{1, 2}, {2, 0}, {3, 1}}));
    EXPECT_TRUE(Logs().Lines().empty());
}

// Update, Save and CopyFrom are all tried before the store is counted. `other` was never made
// main, so its update is covered by the same count.
TEST_F(LevelUserDataTest, DetachedRecordNeverWritesTheStore) {
    MakeLive(false);
    Record().UpdateLevel(1, 3);
    Record().Save();
    LevelUserData other;
    other.UpdateLevel(7, 1);
    Record().CopyFrom(&other);
    EXPECT_EQ(Record().HighestLevel(), 7);
    EXPECT_EQ(hearth::PlayerPrefs::Store().Count(), 0u);
}

// The copy replaces the list and doesn't merge it: level 1 disappears. The total goes from 1 to 3
// + 2 = 5 in one event, not one for each entry, and a main record saves the result.
TEST_F(LevelUserDataTest, CopyFromTakesTheOtherListAndIgnoresOtherRecords) {
    MakeLive();
    Record().UpdateLevel(1, 1);
    LevelUserData other;
    other.UpdateLevel(4, 2);
    other.UpdateLevel(2, 3);
    total.clear();
    Record().CopyFrom(&other);
    EXPECT_EQ(Record().Datas(), (std::vector<Data>{{2, 3}, {4, 2}}));
    EXPECT_EQ(Stored(), R"([{"Level":2,"Star":3},{"Level":4,"Star":2}])");
    EXPECT_EQ(total, std::vector<std::int32_t>{5});

    // A valid record of another type, to show that CopyFrom checks what it is given before using
    // it.
    struct NotALevelRecord final : IUserData {
        void SetMain(bool) override {}
        void Save() override {}
        void Load() override {}
        void CopyFrom(const IUserData*) override {}
        std::string_view TypeName() const override { return "Other"; }
        void WriteExport(nlohmann::ordered_json&) const override {}
        bool ReadExport(const nlohmann::ordered_json&, std::string&) override { return true; }
    } notALevelRecord;
    Record().CopyFrom(&notALevelRecord);
    Record().CopyFrom(nullptr);
    EXPECT_EQ(Record().HighestLevel(), 4);
}

// Text that can't be read as a list costs one error line and gives an empty list. One entry with a
// wrongly typed field loses the whole list, whereas a null entry is just skipped and a missing
// Star reads as 0.
TEST_F(LevelUserDataTest, DamagedStoredListsGiveAnEmptyListAndStayStored) {
    struct Case {
        const char* stored;
        int errors;
        std::vector<Data> loaded;
    };
    const Case cases[] = {
        {"", 0, {}},
        {"null", 0, {}},
        {"not json", 1, {}},
        {R"({"Level":1})", 1, {}},
        {R"([{"Level":"one","Star":1}])", 1, {}},
        {R"([{"Level":2,"Star":1},null])", 0, {{2, 1}}}, // an absent entry is skipped, the rest kept
        {R"([{"Level":2}])", 0, {{2, 0}}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.stored);
        // Cleared for each case, so the count belongs to this load alone.
        Logs().Clear();
        Store(c.stored);
        MakeLive();
        EXPECT_EQ(Record().Datas(), c.loaded);
        EXPECT_EQ(Logs().Count(hearth::LogLevel::Error), c.errors);
        EXPECT_EQ(Stored(), c.stored) << "loading never rewrites the stored text";
    }
}

} // namespace
} // namespace chimney
