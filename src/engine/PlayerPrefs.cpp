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

const std::string EMPTY;

// Runs a statement without results; returns the SQLite error text, empty on success.
std::string Exec(sqlite3* db, const char* sql) {
    char* error = nullptr;
    if (sqlite3_exec(db, sql, nullptr, nullptr, &error) == SQLITE_OK) return {};
    std::string text = error ? error : sqlite3_errmsg(db);
    sqlite3_free(error);
    return text.empty() ? "unknown error" : text;
}

class Statement {
public:
    Statement(sqlite3* db, const char* sql) { sqlite3_prepare_v2(db, sql, -1, &_stmt, nullptr); }
    ~Statement() { sqlite3_finalize(_stmt); }
    Statement(const Statement&) = delete;
    Statement& operator=(const Statement&) = delete;
    bool Ok() const { return _stmt != nullptr; }
    sqlite3_stmt* Get() const { return _stmt; }

private:
    sqlite3_stmt* _stmt = nullptr;
};

}  // namespace

PreferenceStore::PreferenceStore(std::string path) : _path(std::move(path)) {
    if (!Open()) {
        MoveAside(_movedAside);
        if (!Open()) Log::Error("Preference store cannot be created at " + _path + "; changes will not be kept");
    }
}

PreferenceStore::~PreferenceStore() { Close(); }

void PreferenceStore::Close() {
    if (_db) sqlite3_close(_db);
    _db = nullptr;
}

bool PreferenceStore::Open() {
    std::error_code ec;
    fs::create_directories(fs::path(_path).parent_path(), ec);
    if (sqlite3_open_v2(_path.c_str(), &_db, SQLITE_OPEN_READWRITE | SQLITE_OPEN_CREATE, nullptr) != SQLITE_OK) {
        _movedAside = _db ? sqlite3_errmsg(_db) : "cannot open";
        Close();
        return false;
    }
    sqlite3_busy_timeout(_db, 2000);
    std::string error = Exec(_db, "CREATE TABLE IF NOT EXISTS prefs(key TEXT PRIMARY KEY, value TEXT NOT NULL)");
    if (error.empty()) {
        Statement check(_db, "PRAGMA quick_check");
        if (!check.Ok() || sqlite3_step(check.Get()) != SQLITE_ROW ||
            std::string(reinterpret_cast<const char*>(sqlite3_column_text(check.Get(), 0))) != "ok")
            error = "integrity check failed";
    }
    if (error.empty()) {
        Statement select(_db, "SELECT key, value FROM prefs");
        if (!select.Ok()) {
            error = sqlite3_errmsg(_db);
        } else {
            int rc;
            while ((rc = sqlite3_step(select.Get())) == SQLITE_ROW) {
                auto key = reinterpret_cast<const char*>(sqlite3_column_text(select.Get(), 0));
                auto value = reinterpret_cast<const char*>(sqlite3_column_text(select.Get(), 1));
                if (key) _entries[key].value = value ? value : "";
            }
            if (rc != SQLITE_DONE) error = sqlite3_errmsg(_db);
        }
    }
    if (!error.empty()) {
        _movedAside = error;
        _entries.clear();
        Close();
        return false;
    }
    return true;
}

void PreferenceStore::MoveAside(const std::string& reason) {
    auto now = std::chrono::system_clock::to_time_t(std::chrono::system_clock::now());
    std::tm utc{};
    gmtime_r(&now, &utc);
    std::string base = fmt::format("{}.damaged-{:04}{:02}{:02}-{:02}{:02}{:02}", _path, utc.tm_year + 1900, utc.tm_mon + 1,
                                   utc.tm_mday, utc.tm_hour, utc.tm_min, utc.tm_sec);
    std::string target = base;
    std::error_code ec;
    for (int n = 1; fs::exists(target, ec); ++n) target = fmt::format("{}-{}", base, n);
    fs::rename(_path, target, ec);
    if (ec) {
        Log::Error("Preference store " + _path + " is unreadable (" + reason + ") and cannot be moved aside: " + ec.message());
        _movedAside.clear();
        return;
    }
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
        if (auto deleted = _deleted.find(key); deleted != _deleted.end()) _deleted.erase(deleted);
    } else if (it->second.value == value) {
        return;
    }
    it->second.value.assign(value);
    if (!it->second.dirty) {
        it->second.dirty = true;
        ++_dirtyCount;
    }
}

void PreferenceStore::DeleteKey(std::string_view key) {
    auto it = _entries.find(key);
    if (it == _entries.end()) return;
    if (it->second.dirty) --_dirtyCount;
    _deleted.emplace(it->first);
    _entries.erase(it);
}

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
    std::string error = Exec(_db, "BEGIN IMMEDIATE");
    if (error.empty() && _clearAll) error = Exec(_db, "DELETE FROM prefs");
    if (error.empty() && !_deleted.empty()) {
        Statement del(_db, "DELETE FROM prefs WHERE key = ?1");
        for (const std::string& key : _deleted) {
            if (!del.Ok()) break;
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
        OnWorldReset([] { AppStore().reset(); });
    }
    return *store;
}

void PlayerPrefs::Close() { AppStore().reset(); }
const std::string& PlayerPrefs::GetString(std::string_view key) { return Store().GetString(key); }
bool PlayerPrefs::HasKey(std::string_view key) { return Store().HasKey(key); }
void PlayerPrefs::SetString(std::string_view key, std::string_view value) { Store().SetString(key, value); }
void PlayerPrefs::DeleteKey(std::string_view key) { Store().DeleteKey(key); }
void PlayerPrefs::DeleteAll() { Store().DeleteAll(); }
bool PlayerPrefs::Save() { return Store().Save(); }

}  // namespace hearth
