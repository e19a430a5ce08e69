/*
 * Exports the player's records to a file and imports them from one, as plain or encrypted text,
 * returning a process exit code. Both commands leave the conversion to UserDataManager and handle
 * the file, the size limit and the messages themselves. An import runs in a fixed order: read,
 * check the size, load into the records, commit the preference store.
 */
#include "persistence/RecordsCommands.h"

#include "engine/PlayerPrefs.h"
#include "persistence/UserDataManager.h"

#include <fstream>
#include <iostream>
#include <iterator>
#include <string>

namespace chimney {
namespace {

// Returns the exit code 1, so callers can report and leave in a single statement.
int Fail(const char* what, const std::filesystem::path& file, const std::string& reason) {
    std::cerr << what << ' ' << file.string() << ": " << reason << '\n';
    return 1;
}

} // namespace

int ExportRecords(const std::filesystem::path& file, bool encrypted) {
    // The manager is fetched and the text built before the file is opened, because opening
    // truncates it; without a manager, an existing file keeps its content.
    UserDataManager* manager = UserDataManager::Instance();
    if (manager == nullptr) {
        return Fail("Cannot export records to", file, "the record manager is not available");
    }
    const std::string text = encrypted ? manager->SaveToStringEncrypted() : manager->SaveToString();
    std::ofstream out(file, std::ios::binary | std::ios::trunc);
    if (!out) {
        return Fail("Cannot export records to", file, "the file cannot be opened for writing");
    }
    out.write(text.data(), static_cast<std::streamsize>(text.size()));
    // Buffered bytes may reach the disk only on close, so the stream is tested after it; a full
    // disk could otherwise go unnoticed.
    out.close();
    if (!out) {
        return Fail("Cannot export records to", file, "writing the file failed");
    }
    std::cout << "Exported " << manager->UserDatas().size() << " records to " << file.string()
              << (encrypted ? " (encrypted)" : "") << '\n';
    return 0;
}

int ImportRecords(const std::filesystem::path& file, bool encrypted) {
    std::ifstream in(file, std::ios::binary);
    if (!in) {
        return Fail("Cannot import records from", file, "the file cannot be opened");
    }
    // Reads at most one byte beyond the limit, so a file that grows or reports no size (a
    // pipe) is refused as well, before anything is parsed.
    std::string text;
    text.resize(static_cast<std::size_t>(MAX_IMPORT_BYTES) + 1);
    in.read(text.data(), static_cast<std::streamsize>(text.size()));
    // Only bad() signals a failure here: a file shorter than the buffer sets the end and fail bits
    // in normal use.
    if (in.bad()) {
        return Fail("Cannot import records from", file, "reading the file failed");
    }
    // Cuts the buffer to the bytes really read. A file of exactly 1048576 bytes passes the next
    // check; one byte more fills the buffer to 1048577 and is refused.
    text.resize(static_cast<std::size_t>(in.gcount()));
    if (text.size() > MAX_IMPORT_BYTES) {
        return Fail("Cannot import records from", file, "the file is larger than 1 MiB");
    }

    UserDataManager* manager = UserDataManager::Instance();
    if (manager == nullptr) {
        return Fail("Cannot import records from", file, "the record manager is not available");
    }
    std::string error;
    bool parsed = false;
    if (encrypted) {
        // Base64 holds no white space; an editor's final line break is dropped.
        while (!text.empty() && (text.back() == '\n' || text.back() == '\r' || text.back() == ' ' ||
                                 text.back() == '\t')) {
            text.pop_back();
        }
        parsed = manager->LoadFromStringEncrypted(text, &error);
    } else {
        parsed = manager->LoadFromString(text, &error);
    }
    if (!parsed) {
        return Fail("Cannot import records from", file, error);
    }
    // Reached only after the text was accepted, so a rejected file never leads to a commit.
    if (!hearth::PlayerPrefs::Save()) {
        return Fail("Cannot import records from", file, "the preference store could not be committed");
    }
    std::cout << "Imported records from " << file.string() << '\n';
    return 0;
}

} // namespace chimney
