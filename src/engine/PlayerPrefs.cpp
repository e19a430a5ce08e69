/*
 * Keeps string preferences in memory and stores them in an SQLite table. The constructor opens and
 * reads the file, moving a damaged one aside and starting afresh. Gets, sets and deletes then
 * touch only memory, where dirty entries, a set of deleted keys and a clear-all flag record what
 * has changed. Save writes those changes in one transaction and resets the records once it has
 * committed. The PlayerPrefs functions forward to a single store for the application, opened on
 * first use.
 */
#include "engine/PlayerPrefs.h"

#include <sqlite3.h>

#include <chrono>
#include <ctime>
#include <filesystem>
#include <fmt/format.h>

#include "engine/Application.h"
#include "engine/Log.h"
#include "engine/Reset.h"

namespace hearth {
namespace fs = std::filesystem;

namespace {

// GetString returns a reference, so a missing key needs a string that outlives the call.
const std::string EMPTY;

// Runs a statement without results; returns SQLite's result code and sets the error text.
int Exec(sqlite3* db, const char* sql, std::string& errorText) {
    char* error = nullptr;
    int rc = sqlite3_exec(db, sql, nullptr, nullptr, &error);
    if (rc != SQLITE_OK) {
        errorText = error ? error : sqlite3_errmsg(db);
        // The overload below reports success as an empty text, so a failure has to carry some
        // text.
        if (errorText.empty()) errorText = "unknown error";
    }
    sqlite3_free(error);
    return rc;
}

// Runs a statement without results; returns the SQLite error text, empty on success.
std::string Exec(sqlite3* db, const char* sql) {
    std::string error;
    Exec(db, sql, error);
    return error;
}

// Owns a prepared statement and finalizes it on leaving scope. sqlite3_close refuses to close a
// connection that still has statements, so each one must be gone before Close runs.
class Statement {
public:
    Statement(sqlite3* db, const char* sql) { _rc = sqlite3_prepare_v2(db, sql, -1, &_stmt, nullptr); }
    ~Statement() { sqlite3_finalize(_stmt); }
    Statement(const Statement&) = delete;
    Statement& operator=(const Statement&) = delete;
    bool Ok() const { return _stmt != nullptr; }
    int PrepareCode() const { return _rc; }
    sqlite3_stmt* Get() const { return _stmt; }

private:
    sqlite3_stmt* _stmt = nullptr;
    int _rc = SQLITE_OK;
};

// How a failure is met: a store another connection holds is waited for and never taken for
// damage; only a file SQLite calls not a database, or corrupt, is moved aside.
PreferenceStore::LoadResult Classify(int rc) {
    // Extended result codes keep the primary code in the low byte: 517, a variant of busy, masks
    // to 5, SQLITE_BUSY.
    switch (rc & 0xff) {
        case SQLITE_OK:
        case SQLITE_DONE:
        case SQLITE_ROW: return PreferenceStore::LoadResult::Ok;
        case SQLITE_BUSY:
        case SQLITE_LOCKED: return PreferenceStore::LoadResult::Busy;
        case SQLITE_NOTADB:
        case SQLITE_CORRUPT: return PreferenceStore::LoadResult::Damaged;
        default: return PreferenceStore::LoadResult::Failed;
    }
}

std::string Text(sqlite3_stmt* stmt, int column) {
    // By byte length: keys and values may hold NUL bytes.
    auto data = reinterpret_cast<const char*>(sqlite3_column_text(stmt, column));
    // Asked for after sqlite3_column_text, so the size is that of the UTF-8 text just fetched.
    int size = sqlite3_column_bytes(stmt, column);
    return data && size > 0 ? std::string(data, static_cast<size_t>(size)) : std::string();
}

}  // namespace

// When no connection is left the object stays usable in memory: reads and changes work, and Save
// returns false while changes are pending.
PreferenceStore::PreferenceStore(std::string path, int busyTimeoutMs) : _path(std::move(path)), _busyTimeoutMs(busyTimeoutMs) {
    LoadResult result = Open();
    if (result == LoadResult::Damaged) {
        std::string reason = _error;
        MoveAside(reason);
        // _movedAside is empty when the rename failed; opening again would then meet the same
        // damaged file.
        if (!_movedAside.empty()) result = Open();
        if (result != LoadResult::Ok) {
            Log::Error("Preference store cannot be created at " + _path + " (" + _error + "); changes will not be kept");
            Close();
        }
    } else if (result == LoadResult::Busy) {
        Log::Error("Preference store " + _path + " is held by another process (" + _error +
                   "); playing on what could be read, and nothing is written until the store can be read");
    } else if (result == LoadResult::Failed) {
        Log::Error("Preference store " + _path + " cannot be read (" + _error + "); changes will not be kept");
        Close();
    }
}

PreferenceStore::~PreferenceStore() { Close(); }

void PreferenceStore::Close() {
    if (_db) sqlite3_close(_db);
    _db = nullptr;
}

PreferenceStore::LoadResult PreferenceStore::Open() {
    _entries.clear();
    _readComplete = false;
    std::error_code ec;
    fs::create_directories(fs::path(_path).parent_path(), ec);
    int rc = sqlite3_open_v2(_path.c_str(), &_db, SQLITE_OPEN_READWRITE | SQLITE_OPEN_CREATE, nullptr);
    if (rc != SQLITE_OK) {
        // SQLite usually hands back a connection even on failure. Its message is copied before
        // Close frees it.
        _error = _db ? sqlite3_errmsg(_db) : "cannot open";
        Close();
        return Classify(rc) == LoadResult::Ok ? LoadResult::Failed : Classify(rc);
    }
    sqlite3_busy_timeout(_db, _busyTimeoutMs);
    LoadResult result = Load();
    // Busy keeps both the connection and the entries read so far, so that Save can try Load again
    // later.
    if (result == LoadResult::Damaged || result == LoadResult::Failed) {
        _entries.clear();
        Close();
    }
    return result;
}

PreferenceStore::LoadResult PreferenceStore::Load() {
    // SQLITE_DONE and SQLITE_ROW classify as Ok, but a call that ends up here has not succeeded,
    // so they are turned into Failed.
    auto fail = [this](int rc) {
        _error = sqlite3_errmsg(_db);
        LoadResult r = Classify(rc);
        return r == LoadResult::Ok ? LoadResult::Failed : r;
    };
    // SQLite opens files lazily, so this first statement is where a file that is not a database
    // shows itself.
    int rc = Exec(_db, "CREATE TABLE IF NOT EXISTS prefs(key TEXT PRIMARY KEY, value TEXT NOT NULL)", _error);
    if (rc != SQLITE_OK) {
        LoadResult r = Classify(rc);
        return r == LoadResult::Ok ? LoadResult::Failed : r;
    }
    {
        Statement check(_db, "PRAGMA quick_check");
        if (!check.Ok()) return fail(check.PrepareCode());
        rc = sqlite3_step(check.Get());
        if (rc != SQLITE_ROW) return fail(rc);
        // quick_check answers with the single row "ok", or else with rows describing the damage.
        if (Text(check.Get(), 0) != "ok") {
            _error = "integrity check failed";
            return LoadResult::Damaged;
        }
    }
    Statement select(_db, "SELECT key, value FROM prefs");
    if (!select.Ok()) return fail(select.PrepareCode());
    while ((rc = sqlite3_step(select.Get())) == SQLITE_ROW) {
        std::string key = Text(select.Get(), 0);
        // What changed here since (or was deleted) wins over what is stored.
        if (_clearAll || _deleted.count(key) > 0) continue;
        // Entries changed here keep their value; clean ones, left by an earlier partial read, are
        // refreshed.
        auto it = _entries.find(key);
        if (it == _entries.end())
            _entries.emplace(std::move(key), Entry{Text(select.Get(), 1), false});
        else if (!it->second.dirty)
            it->second.value = Text(select.Get(), 1);
    }
    if (rc != SQLITE_DONE) return fail(rc);
    // Set only after the last row: a read that stops halfway leaves it false, and Save then reads
    // again before writing.
    _readComplete = true;
    return LoadResult::Ok;
}

void PreferenceStore::MoveAside(const std::string& reason) {
    _movedAside.clear();
    auto now = std::chrono::system_clock::to_time_t(std::chrono::system_clock::now());
    std::tm utc{};
    gmtime_r(&now, &utc);
    std::string base = fmt::format("{}.damaged-{:04}{:02}{:02}-{:02}{:02}{:02}", _path, utc.tm_year + 1900, utc.tm_mon + 1,
                                   utc.tm_mday, utc.tm_hour, utc.tm_min, utc.tm_sec);
    std::string target = base;
    std::error_code ec;
    // A rename would replace an existing file, so a taken name gets -1, -2 and so on.
    for (int n = 1; fs::exists(target, ec); ++n) target = fmt::format("{}-{}", base, n);
    fs::rename(_path, target, ec);
    if (ec) {
        Log::Error("Preference store " + _path + " is unreadable (" + reason + ") and cannot be moved aside: " + ec.message());
        return;
    }
    // These belong to the old database by name. Left behind, they could be applied to the new file
    // made at the same path.
    for (const char* suffix : {"-journal", "-wal", "-shm"}) {
        if (fs::exists(_path + suffix, ec)) fs::rename(_path + suffix, target + suffix, ec);
    }
    _movedAside = target;
    Log::Warning("Preference store " + _path + " is unreadable (" + reason + "); moved aside to " + target +
                 "; starting with defaults");
}

const std::string& PreferenceStore::GetString(std::string_view key) const {
    auto it = _entries.find(key);
    return it == _entries.end() ? EMPTY : it->second.value;
}

bool PreferenceStore::HasKey(std::string_view key) const { return _entries.find(key) != _entries.end(); }

void PreferenceStore::SetString(std::string_view key, std::string_view value) {
    auto it = _entries.find(key);
    if (it == _entries.end()) {
        it = _entries.emplace(std::string(key), Entry{}).first;
        // The key is to be stored again, so the upsert in Save covers it and the deletion is
        // dropped.
        if (auto deleted = _deleted.find(key); deleted != _deleted.end()) _deleted.erase(deleted);
    } else if (it->second.value == value) {
        return;
    }
    it->second.value.assign(value);
    // _dirtyCount counts entries, not calls: setting one key three times before a save adds 1.
    if (!it->second.dirty) {
        it->second.dirty = true;
        ++_dirtyCount;
    }
}

void PreferenceStore::DeleteKey(std::string_view key) {
    auto it = _entries.find(key);
    if (it == _entries.end()) return;
    if (it->second.dirty) --_dirtyCount;
    // Recorded before the erase, which destroys the key it->first refers to.
    _deleted.emplace(it->first);
    _entries.erase(it);
}

// The flag stands for deleting each stored row, so single deletions need not be kept; keys set
// afterwards are written after the clearing.
void PreferenceStore::DeleteAll() {
    _entries.clear();
    _dirtyCount = 0;
    _deleted.clear();
    _clearAll = true;
}

bool PreferenceStore::Save() {
    if (PendingChanges() == 0) return true;
    if (!_db) {
        Log::Error("Preference store " + _path + " is not open; changes not saved");
        return false;
    }
    // A store that could not be read is read before anything is written to it.
    if (!_readComplete && Load() != LoadResult::Ok) {
        Log::Error("Preference store " + _path + " still cannot be read (" + _error + "); changes not saved");
        return false;
    }
    // Takes the write lock at the start, so another writer is met here and not halfway through the
    // changes.
    std::string error = Exec(_db, "BEGIN IMMEDIATE");
    if (error.empty() && _clearAll) error = Exec(_db, "DELETE FROM prefs");
    if (error.empty() && !_deleted.empty()) {
        Statement del(_db, "DELETE FROM prefs WHERE key = ?1");
        for (const std::string& key : _deleted) {
            if (!del.Ok()) break;
            // SQLITE_STATIC means SQLite does not copy the bytes; they stay valid because _deleted
            // is not changed during the loop.
            sqlite3_bind_text(del.Get(), 1, key.data(), static_cast<int>(key.size()), SQLITE_STATIC);
            if (sqlite3_step(del.Get()) != SQLITE_DONE) {
                error = sqlite3_errmsg(_db);
                break;
            }
            sqlite3_reset(del.Get());
        }
        if (!del.Ok()) error = sqlite3_errmsg(_db);
    }
    if (error.empty() && _dirtyCount > 0) {
        Statement put(_db, "INSERT INTO prefs(key, value) VALUES(?1, ?2) ON CONFLICT(key) DO UPDATE SET value = excluded.value");
        if (!put.Ok()) error = sqlite3_errmsg(_db);
        for (const auto& [key, entry] : _entries) {
            if (!error.empty()) break;
            if (!entry.dirty) continue;
            const std::string& value = entry.value;
            sqlite3_bind_text(put.Get(), 1, key.data(), static_cast<int>(key.size()), SQLITE_STATIC);
            sqlite3_bind_text(put.Get(), 2, value.data(), static_cast<int>(value.size()), SQLITE_STATIC);
            if (sqlite3_step(put.Get()) != SQLITE_DONE) error = sqlite3_errmsg(_db);
            sqlite3_reset(put.Get());
        }
    }
    if (error.empty()) error = Exec(_db, "COMMIT");
    if (!error.empty()) {
        // Changes stay marked as pending after a failure, so the next Save tries them again.
        Exec(_db, "ROLLBACK");
        Log::Error("Preference store commit failed: " + error);
        return false;
    }
    for (auto& [key, entry] : _entries) entry.dirty = false;
    _dirtyCount = 0;
    _deleted.clear();
    _clearAll = false;
    return true;
}

// ---- the application's store -----------------------------------------------------------

namespace {
std::unique_ptr<PreferenceStore>& AppStore() {
    static std::unique_ptr<PreferenceStore> store;
    return store;
}
}  // namespace

PreferenceStore& PlayerPrefs::Store() {
    auto& store = AppStore();
    if (!store) {
        store = std::make_unique<PreferenceStore>((fs::path(Application::PersistentDataPath()) / FILE_NAME).string());
    }
    return *store;
}

// Does not save: pending changes are dropped with the store, and references taken from it must not
// be used afterwards. The next access opens it anew.
void PlayerPrefs::Close() { AppStore().reset(); }
void detail::ResetPlayerPrefs() { AppStore().reset(); }
const std::string& PlayerPrefs::GetString(std::string_view key) { return Store().GetString(key); }
bool PlayerPrefs::HasKey(std::string_view key) { return Store().HasKey(key); }
void PlayerPrefs::SetString(std::string_view key, std::string_view value) { Store().SetString(key, value); }
void PlayerPrefs::DeleteKey(std::string_view key) { Store().DeleteKey(key); }
void PlayerPrefs::DeleteAll() { Store().DeleteAll(); }
bool PlayerPrefs::Save() { return Store().Save(); }

}  // namespace hearth
