// A thin RAII layer over SQLite: connections with a statement cache, bound parameters only.
#pragma once

#include "Backend.h"

#include <sqlite3.h>

#include <cstdint>
#include <string>
#include <string_view>
#include <unordered_map>

namespace chimney::services::sqlite {

// A borrowed handle on a statement that its Connection caches and finalizes. The destructor leaves
// the statement reset and unbound for the next prepare() of the same literal. Let only one handle
// per literal live at a time on a connection, since two would drive the same sqlite3_stmt.
class Statement {
public:
    explicit Statement(sqlite3_stmt* stmt) : _stmt(stmt) {}
    ~Statement() {
        sqlite3_reset(_stmt);
        sqlite3_clear_bindings(_stmt);
    }
    Statement(const Statement&) = delete;
    Statement& operator=(const Statement&) = delete;

    Statement& bind(int index, std::int64_t value) {
        check(sqlite3_bind_int64(_stmt, index, value));
        return *this;
    }
    // SQLITE_STATIC makes SQLite keep the pointer instead of copying, so the text must stay alive
    // and unchanged until the last step(). Bind indexes count from 1, result columns from 0.
    Statement& bindText(int index, std::string_view text) {
        check(sqlite3_bind_text(_stmt, index, text.data(), static_cast<int>(text.size()), SQLITE_STATIC));
        return *this;
    }
    Statement& bindBlob(int index, std::string_view bytes) {
        // An empty blob is still a blob, never NULL.
        check(sqlite3_bind_blob64(_stmt, index, bytes.empty() ? "" : bytes.data(), bytes.size(), SQLITE_STATIC));
        return *this;
    }
    // true while a row is there.
    bool step() {
        int rc = sqlite3_step(_stmt);
        if (rc == SQLITE_ROW) return true;
        if (rc == SQLITE_DONE) return false;
        throw BackendError(std::string("sqlite: ") + sqlite3_errmsg(sqlite3_db_handle(_stmt)));
    }
    std::int64_t integer(int col) const { return sqlite3_column_int64(_stmt, col); }
    std::string text(int col) const {
        // The pointer is fetched before the byte count because this call may convert the value,
        // and the count must match the converted form. NULL comes back as an empty string;
        // isNull() tells the two apart.
        const unsigned char* p = sqlite3_column_text(_stmt, col);
        return p ? std::string(reinterpret_cast<const char*>(p), static_cast<std::size_t>(sqlite3_column_bytes(_stmt, col)))
                 : std::string();
    }
    std::string blob(int col) const {
        const void* p = sqlite3_column_blob(_stmt, col);
        return p ? std::string(static_cast<const char*>(p), static_cast<std::size_t>(sqlite3_column_bytes(_stmt, col)))
                 : std::string();
    }
    bool isNull(int col) const { return sqlite3_column_type(_stmt, col) == SQLITE_NULL; }

private:
    void check(int rc) {
        if (rc != SQLITE_OK) throw BackendError(std::string("sqlite bind: ") + sqlite3_errstr(rc));
    }
    sqlite3_stmt* _stmt;
};

// Opened with NOMUTEX, so SQLite does no locking for it and only one thread at a time may use it.
// It owns the statements in its cache, so no Statement may outlive it.
class Connection {
public:
    explicit Connection(const std::string& path) {
        int rc = sqlite3_open_v2(path.c_str(), &_db,
                                 SQLITE_OPEN_READWRITE | SQLITE_OPEN_CREATE | SQLITE_OPEN_NOMUTEX, nullptr);
        if (rc != SQLITE_OK) {
            // The message is copied out before the close, which frees the handle it belongs to; a
            // failed open can still leave a handle to close.
            std::string message = _db ? sqlite3_errmsg(_db) : sqlite3_errstr(rc);
            sqlite3_close(_db);
            _db = nullptr;
            throw BackendError("cannot open " + path + ": " + message);
        }
        // Waits up to 10 s for another connection's lock before a call fails as busy.
        sqlite3_busy_timeout(_db, 10000);
    }
    ~Connection() {
        // Finalizing comes first, because sqlite3_close refuses while prepared statements remain.
        for (auto& [_, stmt] : _cache) sqlite3_finalize(stmt);
        sqlite3_close(_db);
    }
    Connection(const Connection&) = delete;
    Connection& operator=(const Connection&) = delete;

    void exec(const char* sql) {
        char* error = nullptr;
        if (sqlite3_exec(_db, sql, nullptr, nullptr, &error) != SQLITE_OK) {
            std::string message = error ? error : "unknown error";
            sqlite3_free(error);
            throw BackendError(std::string("sqlite: ") + message);
        }
    }
    // A cached prepared statement; `sql` must be a string literal (its address is the key).
    Statement prepare(const char* sql) {
        auto it = _cache.find(sql);
        if (it == _cache.end()) {
            sqlite3_stmt* stmt = nullptr;
            if (sqlite3_prepare_v3(_db, sql, -1, SQLITE_PREPARE_PERSISTENT, &stmt, nullptr) != SQLITE_OK)
                throw BackendError(std::string("sqlite prepare: ") + sqlite3_errmsg(_db));
            it = _cache.emplace(sql, stmt).first;
        }
        return Statement(it->second);
    }
    std::int64_t lastInsertId() const { return sqlite3_last_insert_rowid(_db); }
    sqlite3* raw() const { return _db; }

private:
    sqlite3* _db = nullptr;
    std::unordered_map<const char*, sqlite3_stmt*> _cache;
};

}  // namespace chimney::services::sqlite
