#include "persistence/UserDataManager.h"

#include "engine/Application.h"
#include "engine/PlayerPrefs.h"
#include "level/ELevelState.h"
#include "level/LevelUserData.h"
#include "persistence/AudioUserData.h"
#include "persistence/DailyRewardUserData.h"
#include "persistence/EncryptedPlayerPrefs.h"
#include "persistence/ItemUserData.h"
#include "persistence/LocalizeUserData.h"
#include "persistence/SocialUserData.h"
#include "persistence/UserData.h"
#include "persistence/VibrateUserData.h"
#include "support/EngineFixture.h"
#include "support/ScopedTimeZone.h"

#include <gtest/gtest.h>
#include <sqlite3.h>

#include <cstdlib>
#include <limits>
#include <optional>
#include <string>
#include <vector>

namespace chimney {
namespace {

// The adjoining literals join into one line without spaces. It is compared character by character,
// so a change in record order, member order or a default has to be repeated here.
constexpr const char* FRESH_EXPORT =
    R"([{"$type":"AudioUserData, ChimneyDrop","IsMusicOn":true,"IsSoundOn":true},)"
    R"({"$type":"DailyRewardUserData, ChimneyDrop","LastRewardTime":"0001-01-01T00:00:00","RewardDay":0},)"
    R"({"$type":"ItemUserData, ChimneyDrop","_purchasedItemsID":[],"Coin":0},)"
    R"({"$type":"LevelUserData, ChimneyDrop","_datas":[]},)"
    R"({"$type":"LocalizeUserData, ChimneyDrop","Language":"English"},)"
    R"({"$type":"SocialUserData, ChimneyDrop","Score":0,"Rank":0},)"
    R"({"$type":"UserData, ChimneyDrop","FirstTimePlay":true,"LastScore":0,"BestScore":0,"PlayTime":0},)"
    R"({"$type":"VibrateUserData, ChimneyDrop","IsOn":true}])";

// Counts every change event of every live record.
struct EventCounter {
    int count = 0;
    // Names in the order the events were raised, so a test can check the sequence as well as the
    // number.
    std::vector<std::string> seen;
    void Note(const char* what) {
        ++count;
        seen.emplace_back(what);
    }
};

class UserDataManagerTest : public EngineTest {
protected:
    void SetUp() override {
        // The base class goes first, and the manager is fetched only after it.
        EngineTest::SetUp();
        // Date text in exports and imports is read in the local zone; fixing it to UTC keeps the
        // expected strings the same on every machine.
        _zone = std::make_unique<hearth::testing::ScopedTimeZone>(hearth::testing::ScopedTimeZone::UTC);
        _manager = UserDataManager::Instance();
        ASSERT_NE(_manager, nullptr);
    }
    void TearDown() override {
        // Reverse order of SetUp: the base class shuts down while the zone is still in force.
        EngineTest::TearDown();
        _zone.reset();
    }
    UserDataManager& Manager() { return *_manager; }
    UserData& Data() { return *Manager().GetData<UserData>(); }
    // Changes already written to the store but not yet committed.
    std::size_t Pending() { return hearth::PlayerPrefs::Store().PendingChanges(); }
    int Errors() { return Logs().Count(hearth::LogLevel::Error); }

    // Subscribes a counter to every change event of every live record.
    void CountEvents(EventCounter& counter) {
        auto& m = Manager();
        // Generic in both the event and its arguments, so one helper serves events of differing
        // value types. The handler holds counter by reference, so the counter must outlive any
        // change made after subscribing.
        auto add = [&counter](auto& event, const char* name) {
            event.AddCallable([&counter, name](auto...) { counter.Note(name); });
        };
        add(m.GetData<AudioUserData>()->OnMusicChanged, "music");
        add(m.GetData<AudioUserData>()->OnSoundChanged, "sound");
        add(m.GetData<DailyRewardUserData>()->OnLastRewardTimeChanged, "rewardTime");
        add(m.GetData<DailyRewardUserData>()->OnRewardDayChanged, "rewardDay");
        add(m.GetData<ItemUserData>()->OnCoinChanged, "coin");
        add(m.GetData<LevelUserData>()->OnHighestLevelChanged, "highest");
        add(m.GetData<LevelUserData>()->OnTotalStarChanged, "total");
        add(m.GetData<LocalizeUserData>()->OnLanguageChanged, "language");
        add(m.GetData<SocialUserData>()->OnScoreChanged, "score");
        add(m.GetData<SocialUserData>()->OnRankChanged, "rank");
        add(m.GetData<UserData>()->OnFirstTimePlayChanged, "first");
        add(m.GetData<UserData>()->OnLastScoreChanged, "last");
        add(m.GetData<UserData>()->OnBestScoreChanged, "best");
        add(m.GetData<UserData>()->OnPlayTimeChanged, "playTime");
        add(m.GetData<VibrateUserData>()->OnChanged, "vibrate");
    }

private:
    // Fetched once in SetUp. After Restart() the tests ask Instance() again instead of using this
    // pointer.
    UserDataManager* _manager = nullptr;
    std::unique_ptr<hearth::testing::ScopedTimeZone> _zone;
};

TEST_F(UserDataManagerTest, FreshInstallExportsEightDefaultRecordsInRegistrationOrder) {
    EXPECT_EQ(Manager().UserDatas().size(), 8u);
    EXPECT_TRUE(Data().FirstTimePlay());
    EXPECT_EQ(Data().BestScore(), 0);
    EXPECT_EQ(Manager().SaveToString(), FRESH_EXPORT);
    EXPECT_EQ(hearth::PlayerPrefs::Store().Count(), 0u) << "nothing is written until a value changes";
    EXPECT_TRUE(Logs().Lines().empty());
    // Repeated lookups must give the same object, since tests and event subscribers rely on
    // changing and watching one live record.
    EXPECT_EQ(Manager().GetData<UserData>(), Manager().GetData<UserData>());
}

TEST_F(UserDataManagerTest, LiveRecordWritesAChangeAtOnceAndRaisesItsEventOnce) {
    int raised = 0;
    std::int64_t last = -1;
    Data().OnBestScoreChanged.AddCallable([&](std::int64_t v) {
        ++raised;
        last = v;
    });
    // Setting the value a record already has is no change: it raises no event and writes nothing.
    Data().SetBestScore(0);
    EXPECT_EQ(raised, 0);
    EXPECT_EQ(hearth::PlayerPrefs::Store().Count(), 0u);
    Data().SetBestScore(120);
    EXPECT_EQ(raised, 1);
    EXPECT_EQ(last, 120);
    EXPECT_EQ(EncryptedPlayerPrefs::GetLong(UserData::BEST_SCORE_KEY, 0), 120);
    // Only the changed member is stored, not its whole record.
    EXPECT_EQ(hearth::PlayerPrefs::Store().Count(), 1u);
    EXPECT_EQ(Pending(), 1u) << "written, not committed";

    // Once committed, a restart loads it back.
    Manager().Save();
    EXPECT_EQ(Pending(), 0u);
    Restart();
    EXPECT_EQ(UserDataManager::Instance()->GetData<UserData>()->BestScore(), 120);
}

TEST_F(UserDataManagerTest, ImportOfItsOwnExportChangesNothingButCommits) {
    Data().SetPlayTime(42);
    Manager().GetData<LocalizeUserData>()->SetLanguage("Français");
    Manager().GetData<LevelUserData>()->UpdateLevel(1, 3);
    const std::string text = Manager().SaveToString();
    // Makes sure there is something to commit; otherwise the final check for 0 would prove
    // nothing.
    ASSERT_GT(Pending(), 0u);
    EventCounter counter;
    CountEvents(counter);
    EXPECT_TRUE(Manager().LoadFromString(text));
    // Every imported value equals the live one, so no setter may report a change.
    EXPECT_EQ(counter.count, 0) << ::testing::PrintToString(counter.seen);
    EXPECT_EQ(Manager().SaveToString(), text);
    // The import commits even though it changed nothing, and that takes along the changes made
    // before it.
    EXPECT_EQ(Pending(), 0u);
}

TEST_F(UserDataManagerTest, ImportOfAnEditedExportChangesExactlyWhatWasEditedAndPersists) {
    std::string text = Manager().SaveToString();
    // An ASSERT in a lambda leaves the lambda only, not the test, and needs it to return void. The
    // text then stays unedited and the checks below fail.
    auto replace = [&text](const std::string& from, const std::string& to) {
        const auto at = text.find(from);
        ASSERT_NE(at, std::string::npos) << from;
        text.replace(at, from.size(), to);
    };
    replace(R"("BestScore":0)", R"("BestScore":9000)");
    replace(R"("Language":"English")", R"("Language":"Deutsch")");
    replace(R"("_datas":[])", R"("_datas":[{"Level":2,"Star":1},{"Level":1,"Star":3}])");
    // An offset makes the value Local after parsing: 18:30 at +02:00 is 16:30 UTC, which the last
    // part of the test checks.
    replace(R"("LastRewardTime":"0001-01-01T00:00:00")", R"("LastRewardTime":"2024-12-24T18:30:00+02:00")");
    EventCounter counter;
    CountEvents(counter);
    ASSERT_TRUE(Manager().LoadFromString(text));
    // One event for each edited value, even though two levels arrive. The levels come out of order
    // on purpose: the highest is 2 and the stars add up to 1 + 3 = 4.
    EXPECT_EQ(counter.seen, (std::vector<std::string>{"rewardTime", "highest", "total", "language", "best"}));
    EXPECT_EQ(Pending(), 0u);

    Restart();
    UserDataManager& m = *UserDataManager::Instance();
    EXPECT_EQ(m.GetData<UserData>()->BestScore(), 9000);
    EXPECT_EQ(m.GetData<LocalizeUserData>()->Language(), "Deutsch");
    EXPECT_EQ(m.GetData<LevelUserData>()->HighestLevel(), 2);
    EXPECT_EQ(m.GetData<LevelUserData>()->TotalStar(), 4);
    const DateTime reward = m.GetData<DailyRewardUserData>()->LastRewardTime();
    EXPECT_EQ(reward.Kind(), EDateTimeKind::Local);
    EXPECT_EQ(reward.ToUniversalTime().ToRoundTripString(), "2024-12-24T16:30:00.0000000Z");
    // A value that was not edited comes through import and restart unchanged.
    EXPECT_TRUE(m.GetData<UserData>()->FirstTimePlay());
}

TEST_F(UserDataManagerTest, ElementsSetEveryValueOfTheirRecordAndOnlyTheirRecord) {
    Data().SetBestScore(77);
    Data().SetLastScore(5);
    Manager().GetData<ItemUserData>()->SetCoin(3);
    Manager().GetData<ItemUserData>()->AddPurchasedItem(1);
    // A missing member takes the detached copy's default; other records keep their values.
    ASSERT_TRUE(Manager().LoadFromString(R"([{"$type":"UserData, ChimneyDrop","LastScore":6}])"));
    // An element stands for its whole record, so naming LastScore alone takes BestScore from 77
    // back to 0. A partial text is therefore not a way to change a single member.
    EXPECT_EQ(Data().BestScore(), 0);
    EXPECT_EQ(Data().LastScore(), 6);
    EXPECT_EQ(Manager().GetData<ItemUserData>()->Coin(), 3);

    ASSERT_TRUE(Manager().LoadFromString(
        R"([{"$type":"ItemUserData, ChimneyDrop","_purchasedItemsID":[5],"Coin":10}])"));
    // The list is replaced, not merged: item 1, bought above, is gone.
    EXPECT_EQ(Manager().GetData<ItemUserData>()->PurchasedItemsID(), std::vector<std::int32_t>{5});
    EXPECT_EQ(Manager().GetData<ItemUserData>()->Coin(), 10);

    // An export without Language sets the empty language.
    ASSERT_TRUE(Manager().LoadFromString(R"([{"$type":"LocalizeUserData, ChimneyDrop"}])"));
    // This differs from a fresh install, where the live record starts with "English".
    EXPECT_EQ(Manager().GetData<LocalizeUserData>()->Language(), "");

    // Null elements are skipped, unknown members ignored, and of two elements of one class the
    // later wins.
    ASSERT_TRUE(Manager().LoadFromString(
        R"([null,{"$type":"UserData, ChimneyDrop","BestScore":1,"Extra":[1,2]},{"$type":"UserData, ChimneyDrop","BestScore":2}])"));
    EXPECT_EQ(Data().BestScore(), 2);
    // A null list keeps the live list; so does a null element inside the level list.
    Manager().GetData<LevelUserData>()->UpdateLevel(4, 2);
    ASSERT_TRUE(Manager().LoadFromString(
        R"([{"$type":"LevelUserData, ChimneyDrop","_datas":null},{"$type":"ItemUserData, ChimneyDrop","_purchasedItemsID":null}])"));
    EXPECT_EQ(Manager().GetData<LevelUserData>()->HighestLevel(), 4);
    EXPECT_EQ(Manager().GetData<ItemUserData>()->PurchasedItemsID(), std::vector<std::int32_t>{5});
    ASSERT_TRUE(Manager().LoadFromString(
        R"([{"$type":"LevelUserData, ChimneyDrop","_datas":[null,{"Level":7}]}])"));
    // The null entry is passed over without an error, and the other one replaces the list. Level 4
    // and its two stars are gone, and level 7 has no Star member, so the total is 0.
    EXPECT_EQ(Manager().GetData<LevelUserData>()->HighestLevel(), 7);
    EXPECT_EQ(Manager().GetData<LevelUserData>()->TotalStar(), 0);
    // All the leniencies above are silent; none of them counts as an error.
    EXPECT_EQ(Errors(), 0);
}

TEST_F(UserDataManagerTest, TextThatDoesNotParseLogsOneErrorAndChangesNothing) {
    Data().SetBestScore(50);
    const std::string before = Manager().SaveToString();
    // The score set above leaves a pending change on purpose: if a refused import committed
    // anyway, this number would fall.
    const std::size_t pending = Pending();
    // Types are strict: a quoted number, 0 for a boolean or 1.5 for an integer is refused.
    // 9223372036854775808 is one above the 64-bit maximum, and 2147483648 is one above the 32-bit
    // maximum that Rank allows. In the text with two UserData elements the first is valid, so it
    // shows that the whole text must be read before any value is applied.
    const char* bad[] = {
        "not json",
        "",
        R"([{"$type":"UserData, ChimneyDrop","BestScore":1})",  // unterminated
        R"({"$type":"UserData, ChimneyDrop"})",                 // not a list
        R"(42)",
        R"([{"BestScore":1}])",                                 // no type tag
        R"([{"$type":7}])",
        R"([{"$type":"HighScoreData, ChimneyDrop"}])",          // names no record class
        R"([{"$type":"UserData, OtherGame"}])",                 // another module
        R"([3])",
        R"([{"$type":"UserData, ChimneyDrop","BestScore":1},{"$type":"UserData, ChimneyDrop","BestScore":"2"}])",
        R"([{"$type":"UserData, ChimneyDrop","FirstTimePlay":"false"}])",
        R"([{"$type":"UserData, ChimneyDrop","FirstTimePlay":0}])",
        R"([{"$type":"UserData, ChimneyDrop","BestScore":1.5}])",
        R"([{"$type":"UserData, ChimneyDrop","BestScore":9223372036854775808}])",
        R"([{"$type":"SocialUserData, ChimneyDrop","Rank":2147483648}])",
        R"([{"$type":"ItemUserData, ChimneyDrop","Coin":null}])",
        R"([{"$type":"ItemUserData, ChimneyDrop","_purchasedItemsID":[1,null]}])",
        R"([{"$type":"ItemUserData, ChimneyDrop","_purchasedItemsID":{"a":1}}])",
        R"([{"$type":"LevelUserData, ChimneyDrop","_datas":[{"Level":"1"}]}])",
        R"([{"$type":"LevelUserData, ChimneyDrop","_datas":[5]}])",
        R"([{"$type":"LocalizeUserData, ChimneyDrop","Language":null}])",
        R"([{"$type":"DailyRewardUserData, ChimneyDrop","LastRewardTime":"yesterday"}])",
        R"([{"$type":"DailyRewardUserData, ChimneyDrop","LastRewardTime":"2024-02-30T00:00:00"}])",
    };
    EventCounter counter;
    CountEvents(counter);
    for (const char* text : bad) {
        SCOPED_TRACE(text);
        Logs().Clear();
        std::string error;
        EXPECT_FALSE(Manager().LoadFromString(text, &error));
        EXPECT_EQ(Errors(), 1);
        // Exactly one line in all, so no warning or second message may accompany the error.
        EXPECT_EQ(Logs().Lines().size(), 1u);
        EXPECT_FALSE(error.empty());
        EXPECT_EQ(Manager().SaveToString(), before);
        EXPECT_EQ(Pending(), pending) << "no commit";
    }
    // The counter runs across all the texts, so this one check covers the whole loop.
    EXPECT_EQ(counter.count, 0);

    // The literal null parses to no list: nothing changes and nothing is committed.
    Logs().Clear();
    // Counts as success although there is nothing to apply, and unlike an accepted list it does
    // not commit: the pending change from above is still there.
    EXPECT_TRUE(Manager().LoadFromString("null"));
    EXPECT_EQ(Pending(), pending);
    EXPECT_TRUE(Logs().Lines().empty());
}

TEST_F(UserDataManagerTest, ValuesNoPlayerCanReachAreRefusedNamingTheMember) {
    const std::string before = Manager().SaveToString();
    struct Case {
        const char* text;
        const char* member;
    };
    const Case cases[] = {
        {R"([{"$type":"UserData, ChimneyDrop","PlayTime":-1}])", "PlayTime"},
        {R"([{"$type":"UserData, ChimneyDrop","PlayTime":-9223372036854775808}])", "PlayTime"},
        {R"([{"$type":"LevelUserData, ChimneyDrop","_datas":[{"Level":2,"Star":1},{"Level":-3,"Star":0}]}])", "Level"},
        {R"([{"$type":"ItemUserData, ChimneyDrop","_purchasedItemsID":[2],"Coin":-50}])", "Coin"},
        {R"([{"$type":"UserData, ChimneyDrop","BestScore":9},{"$type":"ItemUserData, ChimneyDrop","Coin":-2147483648}])", "Coin"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.text);
        Logs().Clear();
        std::string error;
        EXPECT_FALSE(Manager().LoadFromString(c.text, &error));
        EXPECT_NE(error.find(c.member), std::string::npos) << error;
        EXPECT_EQ(Errors(), 1);
        EXPECT_EQ(Manager().SaveToString(), before);
        EXPECT_EQ(Manager().ParsePlayTime(c.text), 0) << "no play time is read from a refused text";
    }
    // The largest values are reachable and kept.
    EXPECT_TRUE(Manager().LoadFromString(R"([{"$type":"UserData, ChimneyDrop","PlayTime":9223372036854775807}])"));
    EXPECT_EQ(Data().PlayTime(), std::numeric_limits<std::int64_t>::max());
}

TEST_F(UserDataManagerTest, AnImportWhoseCommitFailsReportsTheFailure) {
    // Another process holds the store's file locked for writing.
    sqlite3* other = nullptr;
    ASSERT_EQ(sqlite3_open((DataDir() / hearth::PlayerPrefs::FILE_NAME).c_str(), &other), SQLITE_OK);
    // The exclusive transaction keeps the file locked until the ROLLBACK, so the commit at the end
    // of the import fails.
    ASSERT_EQ(sqlite3_exec(other, "BEGIN EXCLUSIVE", nullptr, nullptr, nullptr), SQLITE_OK);
    std::string error;
    // The result is only stored here and checked after the lock is released. An ASSERT at this
    // point would leave the test with the file still locked.
    const bool imported = Manager().LoadFromString(R"([{"$type":"UserData, ChimneyDrop","BestScore":77}])", &error);
    sqlite3_exec(other, "ROLLBACK", nullptr, nullptr, nullptr);
    sqlite3_close(other);
    // False does not always mean that nothing changed: when the commit is what fails, the values
    // have already been applied, unlike with a refused text.
    EXPECT_FALSE(imported);
    EXPECT_FALSE(error.empty());
    EXPECT_GE(Errors(), 1);
    // The values reached the live records and stay pending: the next commit stores them.
    EXPECT_EQ(Data().BestScore(), 77);
    EXPECT_GT(Pending(), 0u);
    // With the lock gone, the same pending changes can be committed without importing again.
    EXPECT_TRUE(hearth::PlayerPrefs::Save());
}

TEST_F(UserDataManagerTest, EncipheredFormsRoundTripEveryCharacterThePlainBytesCannot) {
    Manager().GetData<LocalizeUserData>()->SetLanguage("Français 🎅");
    Data().SetPlayTime(3600);
    const std::string plain = Manager().SaveToString();
    const std::vector<std::uint8_t> bytes = Manager().SaveToBytes();
    const std::string ascii(bytes.begin(), bytes.end());
    // Each UTF-16 unit outside ASCII turns into one question mark: one for ç, two for the emoji,
    // which needs a surrogate pair.
    EXPECT_NE(ascii.find(R"("Language":"Fran?ais ??")"), std::string::npos) << ascii;

    const std::vector<std::uint8_t> encrypted = Manager().SaveToBytesEncrypted();
    // The enciphered bytes are just the characters of the enciphered string, and Base64 is plain
    // ASCII, so nothing is lost in this form.
    EXPECT_EQ(std::string(encrypted.begin(), encrypted.end()), Manager().SaveToStringEncrypted());
    // Both values are moved away from the exported ones, so that reading 3600 and restoring the
    // full text cannot succeed by chance.
    Manager().GetData<LocalizeUserData>()->SetLanguage("English");
    Data().SetPlayTime(1);
    EXPECT_EQ(Manager().ParsePlayTimeEncrypted(encrypted), 3600);
    EXPECT_EQ(Data().PlayTime(), 1) << "reading the play time changes nothing";
    ASSERT_TRUE(Manager().LoadFromBytesEncrypted(encrypted));
    EXPECT_EQ(Manager().SaveToString(), plain);

    // The plain bytes lose what is outside ASCII.
    ASSERT_TRUE(Manager().LoadFromBytes(bytes));
    // The question marks are imported as ordinary characters, so the original name cannot be
    // recovered from plain bytes.
    EXPECT_EQ(Manager().GetData<LocalizeUserData>()->Language(), "Fran?ais ??");

    // Text that does not decipher: the cipher logs once, nothing changes.
    Logs().Clear();
    const std::string before = Manager().SaveToString();
    // Valid Base64, but only 13 bytes long, which is no whole cipher block, so the failure comes
    // from deciphering and not from decoding.
    EXPECT_FALSE(Manager().LoadFromStringEncrypted("bm90IGVuY3J5cHRlZA=="));
    // The explicit string_view selects the text form of a method that is also called with bytes
    // above.
    EXPECT_EQ(Manager().ParsePlayTimeEncrypted(std::string_view("bm90IGVuY3J5cHRlZA==")), 0);
    // One error from each of the two calls; neither adds a second one for the missing text.
    EXPECT_EQ(Errors(), 2);
    EXPECT_EQ(Manager().SaveToString(), before);
}

TEST_F(UserDataManagerTest, ParsePlayTimeReadsTheFirstUserDataElement) {
    struct Case {
        const char* text;
        std::int64_t playTime;
        int errors;
    };
    // The first UserData element counts, so the second case gives 12, whereas an import would let
    // the later element win. A list without such an element, or the literal null, gives 0 without
    // an error. A result of 0 alone therefore does not tell an absent value from a refused text;
    // the log does.
    const Case cases[] = {
        {FRESH_EXPORT, 0, 0},
        {R"([null,{"$type":"UserData, ChimneyDrop","PlayTime":12},{"$type":"UserData, ChimneyDrop","PlayTime":99}])", 12, 0},
        {R"([{"$type":"AudioUserData, ChimneyDrop"}])", 0, 0},
        {"null", 0, 0},
        {"[{", 0, 1},
        {R"([{"$type":"UserData, ChimneyDrop","PlayTime":"12"}])", 0, 1},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.text);
        Logs().Clear();
        EXPECT_EQ(Manager().ParsePlayTime(std::string_view(c.text)), c.playTime);
        EXPECT_EQ(Errors(), c.errors);
    }
    // Reading the play time neither writes nor commits anything.
    EXPECT_EQ(Pending(), 0u);
}

TEST_F(UserDataManagerTest, CommitsOnEveryStateButNoneAndWhenPaused) {
    Data().SetBestScore(1);
    // Entering None leaves the change pending, while entering Home commits it.
    Manager().HandleStateEntered(ELevelState::None);
    EXPECT_EQ(Pending(), 1u);
    Manager().HandleStateEntered(ELevelState::Home);
    EXPECT_EQ(Pending(), 0u);

    // A new change, since the last commit left nothing pending with which to tell pausing from
    // resuming.
    Data().SetBestScore(2);
    hearth::Application::NotifyPaused(false);
    Step();
    EXPECT_EQ(Pending(), 1u) << "resuming does not commit";
    hearth::Application::NotifyPaused(true);
    Step();
    EXPECT_EQ(Pending(), 0u);
}

TEST_F(UserDataManagerTest, UnreadableStoredValuesLoadAsDefaultsAndStayStored) {
    Data().SetBestScore(10);
    // A second, readable value, to show that one bad entry does not affect the others.
    Manager().GetData<AudioUserData>()->SetIsMusicOn(false);
    Manager().Save();
    // Values are stored under enciphered keys, so the test needs the same enciphered key to
    // overwrite the entry that BestScore is loaded from.
    const std::string storedKey = EncryptedPlayerPrefs::EncryptKey(UserData::BEST_SCORE_KEY);
    // Written directly to PlayerPrefs, past the enciphering layer, so that the stored text cannot
    // be read back as a number.
    hearth::PlayerPrefs::SetString(storedKey, "GHI-AAAA");
    Logs().Clear();
    // Reads the store again into the live records, replacing the 10 still held in memory with the
    // default 0.
    Manager().Load();
    EXPECT_EQ(Data().BestScore(), 0);
    EXPECT_FALSE(Manager().GetData<AudioUserData>()->IsMusicOn());
    EXPECT_EQ(Errors(), 1);
    // Loading must not write the default over the entry it could not read; the stored text stays
    // until the value is next changed.
    EXPECT_EQ(hearth::PlayerPrefs::GetString(storedKey), "GHI-AAAA");
}

} // namespace
} // namespace chimney
