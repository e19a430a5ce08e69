#pragma once
// The preference store: string entries by key (an absent entry reads as the empty text),
// committed to disk by Save(). Backed by SQLite (prefs.sqlite in the persistent data folder,
// one table prefs(key, value)); reads come from memory and a commit writes what changed in
// one transaction, so a crash never leaves half a commit. A file SQLite reports as not a
// database or corrupt is moved aside (never deleted) with a warning and the store starts
// empty. A store another process holds is waited for, then reported as an error: the game
// plays on what could be read, nothing is moved, and a commit first reads the store.
#include <memory>
#include <string>
#include <string_view>
#include <unordered_map>
#include <unordered_set>

struct sqlite3;

namespace hearth {

class PreferenceStore {
public:
    // Opens (or creates) the store file at path; a store another process holds is waited
    // for up to busyTimeoutMs at a time.
    explicit PreferenceStore(std::string path, int busyTimeoutMs = 2000);
    ~PreferenceStore();
    PreferenceStore(const PreferenceStore&) = delete;
    PreferenceStore& operator=(const PreferenceStore&) = delete;

    const std::string& GetString(std::string_view key) const;
    bool HasKey(std::string_view key) const;
    // Overwriting an entry whose text fits its old capacity allocates nothing.
    void SetString(std::string_view key, std::string_view value);
    void DeleteKey(std::string_view key);
    void DeleteAll();
    // Commits every change since the last commit in one transaction. On failure nothing is
    // written, an error is logged, the changes stay pending and false is returned.
    bool Save();
    size_t Count() const { return _entries.size(); }
    size_t PendingChanges() const { return _dirtyCount + _deleted.size() + (_clearAll ? 1 : 0); }
    const std::string& Path() const { return _path; }
    // Where an unreadable file was moved, if that happened on opening.
    const std::string& MovedAsidePath() const { return _movedAside; }

    enum class LoadResult { Ok, Busy, Damaged, Failed };

private:
    LoadResult Open();
    // Makes the table if missing, checks the file and reads every entry (changes made here
    // since win over what is stored).
    LoadResult Load();
    void MoveAside(const std::string& reason);
    void Close();

    std::string _path;
    int _busyTimeoutMs;
    std::string _movedAside;
    std::string _error;         // the last failure's text
    bool _readComplete = false;  // every stored entry has been read
    sqlite3* _db = nullptr;
    struct Hash {
        using is_transparent = void;
        size_t operator()(std::string_view text) const { return std::hash<std::string_view>{}(text); }
    };
    struct Entry {
        std::string value;
        bool dirty = false;  // changed since the last commit
    };
    std::unordered_map<std::string, Entry, Hash, std::equal_to<>> _entries;
    size_t _dirtyCount = 0;
    std::unordered_set<std::string, Hash, std::equal_to<>> _deleted;
    bool _clearAll = false;
};

// The application's store, opened on first use in Application::PersistentDataPath().
class PlayerPrefs {
public:
    static const std::string& GetString(std::string_view key);
    static bool HasKey(std::string_view key);
    static void SetString(std::string_view key, std::string_view value);
    static void DeleteKey(std::string_view key);
    static void DeleteAll();
    static bool Save();
    static PreferenceStore& Store();
    // Closes the store (pending changes are dropped, as after a crash); the next use reopens.
    static void Close();
    static constexpr const char* FILE_NAME = "prefs.sqlite";
};

}  // namespace hearth
