/*
 * Checks that preferences reach a SQLite file and come back from it. A test usually writes through
 * the static PlayerPrefs calls, commits with Save, then calls Restart, so that the values it reads
 * next come from the file and not from memory. Others go to the file directly: one overwrites it
 * with junk, one queries it through its own connection, and one locks it against a separately
 * built PreferenceStore. The log capture is cleared before a step whose messages are counted.
 */
#include <gtest/gtest.h>
#include <sqlite3.h>

#include <filesystem>
#include <fstream>

#include "engine/PlayerPrefs.h"
#include "support/EngineFixture.h"

using namespace hearth;
namespace fs = std::filesystem;

namespace {

class PlayerPrefsTest : public EngineTest {};

TEST_F(PlayerPrefsTest, CommittedEntriesSurviveReopeningAndUncommittedOnesDoNot) {
    EXPECT_EQ(PlayerPrefs::GetString("absent"), "");
    EXPECT_FALSE(PlayerPrefs::HasKey("absent"));
    PlayerPrefs::SetString("kept", "1");
    PlayerPrefs::SetString("empty", "");
    PlayerPrefs::SetString("doomed", "x");
    ASSERT_TRUE(PlayerPrefs::Save());
    PlayerPrefs::DeleteKey("doomed");
    PlayerPrefs::SetString("kept", "2");
    ASSERT_TRUE(PlayerPrefs::Save());
    // No Save follows, so this entry exists in memory alone when Restart closes the store; closing
    // must not commit it.
    PlayerPrefs::SetString("lost", "never committed");
    Restart();
    EXPECT_EQ(PlayerPrefs::GetString("kept"), "2");
    EXPECT_TRUE(PlayerPrefs::HasKey("empty")) << "an empty text is an entry";
    EXPECT_FALSE(PlayerPrefs::HasKey("doomed"));
    EXPECT_FALSE(PlayerPrefs::HasKey("lost"));

    // The wipe and the new entry go out in one Save, so the wipe has to take effect before the
    // insert or "after" would be lost with the rest.
    PlayerPrefs::DeleteAll();
    PlayerPrefs::SetString("after", "y");
    ASSERT_TRUE(PlayerPrefs::Save());
    Restart();
    EXPECT_FALSE(PlayerPrefs::HasKey("kept"));
    EXPECT_EQ(PlayerPrefs::GetString("after"), "y");
}

TEST_F(PlayerPrefsTest, KeysAndValuesAreStoredAsDataNotAsSql) {
    // The quote and parenthesis would end a string literal if the text were pasted into a
    // statement. It serves as both key and value, so both have to be bound.
    const std::string nasty = "x'); DROP TABLE prefs; --";
    PlayerPrefs::SetString(nasty, nasty);
    ASSERT_TRUE(PlayerPrefs::Save());
    Restart();
    EXPECT_EQ(PlayerPrefs::GetString(nasty), nasty);
}

TEST_F(PlayerPrefsTest, DamagedStoreIsMovedAsideAndTheGameStartsEmpty) {
    // The store lets go of its file before the junk is written over it; the GetString further down
    // opens it again.
    PlayerPrefs::Close();
    fs::path file = DataDir() / PlayerPrefs::FILE_NAME;
    {
        std::ofstream out(file, std::ios::binary);
        out << "this is not a database, just sixteen-plus bytes of junk..........";
    }
    Logs().Clear();
    EXPECT_EQ(PlayerPrefs::GetString("any"), "");
    ASSERT_EQ(Logs().Count(LogLevel::Warning), 1);
    const std::string& aside = PlayerPrefs::Store().MovedAsidePath();
    ASSERT_FALSE(aside.empty());
    // The warning names the reason and both paths, each once.
    const std::string warning = Logs().Texts(LogLevel::Warning).at(0);
    EXPECT_NE(warning.find("(file is not a database)"), std::string::npos) << warning;
    // Equal first and last positions rule out a second mention of the path.
    EXPECT_EQ(warning.find(aside), warning.rfind(aside)) << warning;
    EXPECT_TRUE(fs::exists(aside)) << "the damaged file is kept";
    PlayerPrefs::SetString("fresh", "1");
    EXPECT_TRUE(PlayerPrefs::Save());
    Restart();
    EXPECT_EQ(PlayerPrefs::GetString("fresh"), "1");
}

TEST_F(PlayerPrefsTest, StoreFileHoldsOneTableOfKeyValueText) {
    PlayerPrefs::SetString("k", "v");
    ASSERT_TRUE(PlayerPrefs::Save());
    sqlite3* db = nullptr;
    // The file name is spelled out here, so a change of FILE_NAME that would orphan existing
    // stores fails this test.
    ASSERT_EQ(sqlite3_open((DataDir() / "prefs.sqlite").c_str(), &db), SQLITE_OK);
    sqlite3_stmt* stmt = nullptr;
    ASSERT_EQ(sqlite3_prepare_v2(db, "SELECT value FROM prefs WHERE key = 'k'", -1, &stmt, nullptr), SQLITE_OK);
    ASSERT_EQ(sqlite3_step(stmt), SQLITE_ROW);
    // The text pointer belongs to the statement, so it has to be compared before sqlite3_finalize.
    EXPECT_STREQ(reinterpret_cast<const char*>(sqlite3_column_text(stmt, 0)), "v");
    sqlite3_finalize(stmt);
    sqlite3_close(db);
}

// Another process holds the store: a lock is not damage.
TEST_F(PlayerPrefsTest, ALockedStoreIsReportedNotMovedAsideAndReadBeforeItIsWritten) {
    PlayerPrefs::SetString("level", "7");
    ASSERT_TRUE(PlayerPrefs::Save());
    PlayerPrefs::Close();
    fs::path file = DataDir() / PlayerPrefs::FILE_NAME;
    sqlite3* other = nullptr;
    ASSERT_EQ(sqlite3_open(file.c_str(), &other), SQLITE_OK);
    // An exclusive transaction takes its lock at once and keeps other connections from reading
    // until the ROLLBACK below.
    ASSERT_EQ(sqlite3_exec(other, "BEGIN EXCLUSIVE", nullptr, nullptr, nullptr), SQLITE_OK);

    Logs().Clear();
    PreferenceStore store(file.string(), 50);
    EXPECT_TRUE(store.MovedAsidePath().empty());
    EXPECT_EQ(Logs().Count(LogLevel::Warning), 0);
    EXPECT_EQ(Logs().Count(LogLevel::Error), 1);
    size_t files = 0;
    for (const auto& entry : fs::directory_iterator(DataDir())) files += entry.path().filename().string().find("damaged") == std::string::npos ? 0 : 1;
    EXPECT_EQ(files, 0u) << "nothing is moved aside";
    store.SetString("other", "1");
    EXPECT_FALSE(store.Save()) << "not written while the store could not be read";

    sqlite3_exec(other, "ROLLBACK", nullptr, nullptr, nullptr);
    sqlite3_close(other);
    // The same Save that was refused now succeeds: it reads "level" from the file and keeps the
    // pending "other", so neither replaces the other.
    EXPECT_TRUE(store.Save());
    EXPECT_EQ(store.GetString("level"), "7") << "the stored entries were read first";
    EXPECT_EQ(store.GetString("other"), "1");
}

TEST_F(PlayerPrefsTest, KeysAndValuesWithNulBytesSurviveReopening) {
    // The explicit lengths keep the embedded NULs; built from the bare literals, the strings would
    // stop at "a" and "x".
    const std::string key("a\0b", 3), value("x\0y\0", 4);
    PlayerPrefs::SetString(key, value);
    // This key equals the other one cut at its NUL. If lengths were dropped on the way to the
    // file, the two would collide and the count would be 1.
    PlayerPrefs::SetString("a", "plain");
    ASSERT_TRUE(PlayerPrefs::Save());
    Restart();
    EXPECT_EQ(PlayerPrefs::GetString(key), value);
    EXPECT_EQ(PlayerPrefs::GetString("a"), "plain");
    EXPECT_EQ(PlayerPrefs::Store().Count(), 2u);
}

}  // namespace
