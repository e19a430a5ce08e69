/*
 * Runs ExportRecords and ImportRecords the way a command line would and checks three things for
 * each run: the exit code, the text on stderr and the state left behind. The commands work on
 * files in the fixture's data directory and on the live records of UserDataManager, so a test
 * changes a record, runs a command and reads the same records back. Success is 0; a refusal is 1,
 * and the refused imports must also leave records and store as they were.
 */
#include "persistence/RecordsCommands.h"

#include "engine/PlayerPrefs.h"
#include "persistence/LocalizeUserData.h"
#include "persistence/SimpleEncryption.h"
#include "persistence/UserData.h"
#include "persistence/UserDataManager.h"
#include "support/EngineFixture.h"

#include <gtest/gtest.h>

#include <fstream>
#include <sstream>
#include <string>

namespace chimney {
namespace {

class RecordsCommandsTest : public EngineTest {
protected:
    std::filesystem::path File(const char* name) const { return DataDir() / name; }
    // Binary mode on both sides keeps the bytes exact, so a file can be compared with
    // SaveToString() without line-ending translation.
    static std::string Read(const std::filesystem::path& path) {
        std::ifstream in(path, std::ios::binary);
        std::stringstream text;
        text << in.rdbuf();
        return text.str();
    }
    static void Write(const std::filesystem::path& path, const std::string& text) {
        // The stream is a temporary, so it is flushed and closed at the end of this statement,
        // before a command opens the file.
        std::ofstream(path, std::ios::binary) << text;
    }
    UserData& Data() { return *UserDataManager::Instance()->GetData<UserData>(); }

    // Runs a command, keeping what it wrote to stderr.
    template <typename F>
    int Run(F command, std::string& stderrText) {
        ::testing::internal::CaptureStderr();
        const int code = command();
        // Ends the capture begun above, so it has to follow the command and come before the next
        // Run.
        stderrText = ::testing::internal::GetCapturedStderr();
        return code;
    }
};

TEST_F(RecordsCommandsTest, ExportThenEditedImportChangesTheRecordsAndCommits) {
    Data().SetBestScore(5);
    const auto file = File("records.json");
    std::string err;
    ASSERT_EQ(Run([&] { return ExportRecords(file, false); }, err), 0) << err;
    std::string text = Read(file);
    EXPECT_EQ(text, UserDataManager::Instance()->SaveToString());

    // 13 is the length of the text being replaced, "BestScore":5 with its quotes and colon. The
    // test relies on the value 5 set above; with another value find() would return npos and
    // replace() would throw.
    text.replace(text.find(R"("BestScore":5)"), 13, R"("BestScore":77)");
    Write(file, text);
    ASSERT_EQ(Run([&] { return ImportRecords(file, false); }, err), 0) << err;
    EXPECT_EQ(Data().BestScore(), 77);
    // Nothing pending shows that the import committed by itself, without a separate Save().
    EXPECT_EQ(hearth::PlayerPrefs::Store().PendingChanges(), 0u);
}

TEST_F(RecordsCommandsTest, EncipheredExportImportsBackEvenWithAFinalLineBreak) {
    UserDataManager::Instance()->GetData<LocalizeUserData>()->SetLanguage("Español");
    const auto file = File("records.txt");
    std::string err;
    ASSERT_EQ(Run([&] { return ExportRecords(file, true); }, err), 0) << err;
    const std::string cipher = Read(file);
    std::string plain;
    ASSERT_TRUE(SimpleEncryption::DecryptString(cipher, plain));
    EXPECT_EQ(plain, UserDataManager::Instance()->SaveToString());

    // Moves the live value away from the exported one, so that only a working import can bring
    // "Español" back.
    UserDataManager::Instance()->GetData<LocalizeUserData>()->SetLanguage("English");
    // Strict Base64 decoding refuses a trailing line break, yet a file that an editor ended with
    // one still has to import.
    Write(file, cipher + "\n");
    ASSERT_EQ(Run([&] { return ImportRecords(file, true); }, err), 0) << err;
    EXPECT_EQ(UserDataManager::Instance()->GetData<LocalizeUserData>()->Language(), "Español");
}

TEST_F(RecordsCommandsTest, RefusedImportsExitNonZeroWithTheErrorAndChangeNothing) {
    Data().SetBestScore(3);
    // Commits the score now, so that the pending count is 0 before the first case and any later
    // pending change must come from an import.
    UserDataManager::Instance()->Save();
    const std::string before = UserDataManager::Instance()->SaveToString();
    struct Case {
        const char* name;
        std::string content; // empty name: no file at all
        bool encrypted;
        const char* expect;
        int loggedErrors; // 0 for a file refused before it is parsed
    };
    // plain.txt holds a valid export but is imported as enciphered, so it fails at deciphering.
    // huge.json is a well-formed empty list, two bytes over MAX_IMPORT_BYTES, so its size is the
    // one ground for refusing it.
    const Case cases[] = {
        {"broken.json", R"([{"$type":"UserData, ChimneyDrop","BestScore":)", false, "parse error", 1},
        {"typed.json", R"([{"$type":"UserData, ChimneyDrop","BestScore":"9"}])", false, "BestScore", 1},
        {"plain.txt", before, true, "does not decipher", 1},
        {"huge.json", "[" + std::string(MAX_IMPORT_BYTES, ' ') + "]", false, "larger than 1 MiB", 0},
        {"missing.json", "", false, "cannot be opened", 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const auto file = File(c.name);
        // Empty content means that no file is created, which is the missing.json case.
        if (!c.content.empty()) {
            Write(file, c.content);
        }
        Logs().Clear();
        std::string err;
        EXPECT_EQ(Run([&] { return ImportRecords(file, c.encrypted); }, err), 1);
        EXPECT_NE(err.find(c.expect), std::string::npos) << err;
        EXPECT_NE(err.find(file.string()), std::string::npos) << err;
        EXPECT_EQ(UserDataManager::Instance()->SaveToString(), before);
        EXPECT_EQ(hearth::PlayerPrefs::Store().PendingChanges(), 0u);
        EXPECT_EQ(Logs().Count(hearth::LogLevel::Error), c.loggedErrors);
    }
}

TEST_F(RecordsCommandsTest, ExportToAPlaceThatCannotBeWrittenFails) {
    std::string err;
    // The target is a directory, which cannot be opened as an output file.
    EXPECT_EQ(Run([&] { return ExportRecords(DataDir(), false); }, err), 1);
    EXPECT_NE(err.find("cannot be opened for writing"), std::string::npos) << err;
}

} // namespace
} // namespace chimney
