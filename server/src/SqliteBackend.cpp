#include "SqliteBackend.h"

#include "RankTree.h"
#include "Sqlite.h"
#include "Util.h"

#include <fcntl.h>
#include <openssl/crypto.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>

#include <condition_variable>
#include <deque>
#include <exception>
#include <filesystem>
#include <functional>
#include <future>
#include <map>
#include <mutex>
#include <shared_mutex>
#include <thread>

namespace chimney::services {

using sqlite::Connection;

namespace {

const char* SCHEMA = R"sql(
CREATE TABLE IF NOT EXISTS players (
  id INTEGER PRIMARY KEY,
  created_ms INTEGER NOT NULL
);
CREATE TABLE IF NOT EXISTS devices (
  device_id TEXT PRIMARY KEY,
  secret_hash BLOB NOT NULL,
  player_id INTEGER NOT NULL REFERENCES players(id)
) WITHOUT ROWID;
CREATE TABLE IF NOT EXISTS tokens (
  hash BLOB PRIMARY KEY,
  player_id INTEGER NOT NULL REFERENCES players(id),
  expires_ms INTEGER NOT NULL
) WITHOUT ROWID;
CREATE INDEX IF NOT EXISTS tokens_by_player ON tokens(player_id, expires_ms);
CREATE TABLE IF NOT EXISTS scores (
  board TEXT NOT NULL,
  player_id INTEGER NOT NULL REFERENCES players(id),
  score INTEGER NOT NULL,
  achieved_us INTEGER NOT NULL,
  PRIMARY KEY (board, player_id)
) WITHOUT ROWID;
CREATE TABLE IF NOT EXISTS saved_games (
  player_id INTEGER NOT NULL REFERENCES players(id),
  name TEXT NOT NULL,
  revision INTEGER NOT NULL,
  played_s INTEGER NOT NULL,
  description TEXT NOT NULL,
  modified_ms INTEGER NOT NULL,
  data_size INTEGER NOT NULL,
  cover_size INTEGER NOT NULL,
  data BLOB NOT NULL,
  PRIMARY KEY (player_id, name)
);
CREATE TABLE IF NOT EXISTS saved_game_covers (
  player_id INTEGER NOT NULL,
  name TEXT NOT NULL,
  cover BLOB NOT NULL,
  PRIMARY KEY (player_id, name)
);
CREATE INDEX IF NOT EXISTS devices_by_player ON devices(player_id);
CREATE TABLE IF NOT EXISTS link_codes (
  hash BLOB PRIMARY KEY,
  player_id INTEGER NOT NULL REFERENCES players(id),
  expires_ms INTEGER NOT NULL
) WITHOUT ROWID;
CREATE INDEX IF NOT EXISTS link_codes_by_player ON link_codes(player_id);
CREATE TABLE IF NOT EXISTS link_failures (
  device_id TEXT PRIMARY KEY,
  window_start_ms INTEGER NOT NULL,
  failures INTEGER NOT NULL
) WITHOUT ROWID;
CREATE INDEX IF NOT EXISTS link_failures_by_window ON link_failures(window_start_ms);
)sql";

// Databases made before tokens named their device gain the column (NULL for their tokens).
void migrate(Connection& db) {
    auto column = db.prepare("SELECT 1 FROM pragma_table_info('tokens') WHERE name = 'device_id'");
    if (!column.step()) db.exec("ALTER TABLE tokens ADD COLUMN device_id TEXT;");
}

std::vector<std::string> dropDeviceTokens(Connection& db, std::int64_t player, const std::string& deviceId) {
    std::vector<std::string> dropped;
    auto drop = db.prepare("DELETE FROM tokens WHERE player_id = ? AND device_id = ? RETURNING hash");
    drop.bind(1, player).bindText(2, deviceId);
    while (drop.step()) dropped.push_back(drop.blob(0));
    return dropped;
}

struct BoardEntry {
    std::int64_t score = 0;
    std::int64_t achievedUs = 0;   // 0: no score on this board
};

// One leaderboard in memory: entries gives a player's best by id, the tree gives ranks and the
// top, and the two must change together. find() and set() take no lock themselves: callers hold
// mutex, shared for find() and exclusive for set().
struct Board {
    mutable std::shared_mutex mutex;
    RankTree tree;
    std::vector<BoardEntry> entries;   // by player id

    // Returns nullptr for an id outside the array and for a gap left by resize. Use the pointer
    // only under the lock, since set() may move the array.
    const BoardEntry* find(std::int64_t player) const {
        if (player < 0 || static_cast<std::size_t>(player) >= entries.size()) return nullptr;
        const BoardEntry& e = entries[static_cast<std::size_t>(player)];
        return e.achievedUs == 0 ? nullptr : &e;
    }
    // Needs an id of 0 or more. Growing by half spares a copy for each new id: with 1000 entries,
    // player 1000 gives max(1001, 1500) = 1500 entries and player 5000 gives 5001.
    void set(std::int64_t player, std::int64_t score, std::int64_t achievedUs) {
        if (static_cast<std::size_t>(player) >= entries.size())
            entries.resize(std::max<std::size_t>(static_cast<std::size_t>(player) + 1, entries.size() * 3 / 2));
        BoardEntry& e = entries[static_cast<std::size_t>(player)];
        // The old key is built from the old score and time, so it must leave the tree before e is
        // overwritten.
        if (e.achievedUs != 0) tree.erase({e.score, e.achievedUs, player});
        e = {score, achievedUs};
        tree.insert({score, achievedUs, player});
    }
};

// The column order is shared with META_COLUMNS_SQL and the query in readSavedGame(), so change all
// three together. The statement must be standing on a row.
SavedGameMeta readMeta(sqlite::Statement& s, const std::string& name) {
    SavedGameMeta m;
    m.name = name;
    m.revision = s.integer(0);
    m.playedTimeSeconds = s.integer(1);
    m.description = s.text(2);
    m.modifiedAtMs = s.integer(3);
    m.dataSize = s.integer(4);
    m.coverSize = s.integer(5);
    return m;
}

}  // namespace

struct SqliteBackend::Impl {
    std::string path;
    int lockFd = -1;   // held for the backend's life: one server per data folder
    ~Impl() {
        if (lockFd >= 0) close(lockFd);
    }
    const char* syncPragma = "PRAGMA synchronous=FULL;";
    // Filled by the constructor and not changed afterwards, so the map is searched without a lock;
    // each Board guards its own contents.
    std::map<std::string, std::unique_ptr<Board>, std::less<>> boards;

    // Read connections, handed out one per request.
    std::mutex poolMutex;
    std::vector<std::unique_ptr<Connection>> pool;

    // The writer: every write is a job run inside one transaction with the jobs queued with it.
    struct Job {
        std::function<void(Connection&)> run;
        std::promise<void> done;
    };
    std::unique_ptr<Connection> writer;
    std::mutex queueMutex;
    std::condition_variable queueReady;
    std::deque<Job*> queue;
    bool stopping = false;
    std::thread writerThread;

    std::unique_ptr<Connection> open() {
        auto c = std::make_unique<Connection>(path);
        // Foreign keys and the sync level are settings of a connection, not of the database file,
        // so each new connection needs both.
        c->exec("PRAGMA foreign_keys=ON;");
        c->exec(syncPragma);
        return c;
    }

    // Returns its connection to the pool at the end of its scope. Declare it before the statements
    // prepared on it, so that they are reset before another thread can borrow the connection.
    struct Lease {
        Impl& impl;
        std::unique_ptr<Connection> conn;
        ~Lease() {
            std::lock_guard lock(impl.poolMutex);
            impl.pool.push_back(std::move(conn));
        }
        Connection* operator->() { return conn.get(); }
    };
    Lease read() {
        {
            std::lock_guard lock(poolMutex);
            if (!pool.empty()) {
                auto c = std::move(pool.back());
                pool.pop_back();
                return Lease{*this, std::move(c)};
            }
        }
        return Lease{*this, open()};
    }

    // Returns once fn's transaction is committed; an exception from fn, or a failed commit, is
    // rethrown here. fn must use the connection it is given and not call write() itself, since the
    // writer thread would then wait for its own next batch.
    void write(std::function<void(Connection&)> fn) {
        Job job{std::move(fn), {}};
        auto future = job.done.get_future();
        {
            std::lock_guard lock(queueMutex);
            if (stopping) throw BackendError("the database is closing");
            queue.push_back(&job);
        }
        queueReady.notify_one();
        // The wait also keeps job alive, because the queue holds only its address.
        future.get();
    }

    // Runs up to 512 queued jobs in one transaction, then answers their callers: of 600 waiting
    // jobs, the first round takes 512 and leaves 88 for the next. queueMutex is free while a batch
    // runs, so new jobs can collect meanwhile.
    void writerLoop() {
        std::vector<Job*> batch;
        for (;;) {
            {
                std::unique_lock lock(queueMutex);
                queueReady.wait(lock, [&] { return stopping || !queue.empty(); });
                if (queue.empty()) return;   // stopping and drained
                while (!queue.empty() && batch.size() < 512) {
                    batch.push_back(queue.front());
                    queue.pop_front();
                }
            }
            std::vector<std::exception_ptr> errors(batch.size());
            bool committed = false;
            std::string commitError;
            try {
                writer->exec("BEGIN IMMEDIATE");
                for (std::size_t i = 0; i < batch.size(); ++i) {
                    // A savepoint per job confines a failure: if job 2 of 3 throws, its changes
                    // are undone while 1 and 3 can still commit.
                    writer->exec("SAVEPOINT job");
                    try {
                        batch[i]->run(*writer);
                        writer->exec("RELEASE job");
                    } catch (...) {
                        errors[i] = std::current_exception();
                        // ROLLBACK TO leaves the savepoint on the stack, so it must be released
                        // too. If this throws, the outer catch fails the whole batch.
                        writer->exec("ROLLBACK TO job; RELEASE job");
                    }
                }
                writer->exec("COMMIT");
                committed = true;
            } catch (const std::exception& e) {
                commitError = e.what();
                // Called directly because exec() would throw: SQLite may already have ended the
                // transaction, and ROLLBACK is then an error itself.
                sqlite3_exec(writer->raw(), "ROLLBACK", nullptr, nullptr, nullptr);
            }
            // Score jobs have already changed the boards in memory, while the database has dropped
            // their rows.
            if (!committed) {
                log(LogLevel::Error, "database commit failed, reloading leaderboards: " + commitError);
                try {
                    loadBoards();
                } catch (const std::exception& e) {
                    log(LogLevel::Error, std::string("leaderboard reload failed: ") + e.what());
                }
            }
            // Callers are answered only after the commit, so success means stored. Once its
            // promise is set, a job may vanish with its caller's stack frame and must not be
            // touched again.
            for (std::size_t i = 0; i < batch.size(); ++i) {
                if (!committed)
                    batch[i]->done.set_exception(std::make_exception_ptr(BackendError("commit failed: " + commitError)));
                else if (errors[i])
                    batch[i]->done.set_exception(errors[i]);
                else
                    batch[i]->done.set_value();
            }
            batch.clear();
        }
    }

    Board* board(std::string_view name) {
        auto it = boards.find(name);
        if (it == boards.end()) throw ServiceError(404, "unknown_board", "no leaderboard by this id");
        return it->second.get();
    }

    void loadBoards() {
        for (auto& [_, b] : boards) {
            std::unique_lock lock(b->mutex);
            b->tree.clear();
            b->entries.clear();
        }
        auto conn = read();
        auto s = conn->prepare("SELECT board, player_id, score, achieved_us FROM scores");
        std::size_t rows = 0;
        while (s.step()) {
            auto it = boards.find(s.text(0));
            if (it == boards.end()) continue;   // a board no longer served keeps its rows
            std::unique_lock lock(it->second->mutex);
            it->second->set(s.integer(1), s.integer(2), s.integer(3));
            ++rows;
        }
        log(LogLevel::Info, "leaderboards loaded: " + std::to_string(rows) + " scores");
    }
};

SqliteBackend::SqliteBackend(const std::string& dataDir, std::vector<std::string> boards, Sync sync)
    : _impl(std::make_unique<Impl>()) {
    if (sync == Sync::Normal) _impl->syncPragma = "PRAGMA synchronous=NORMAL;";
    // The folder holds players' saved games and credential hashes: a new one is private to the
    // server's user. An existing folder keeps the permissions its operator gave it.
    std::error_code ec;
    if (!std::filesystem::exists(dataDir, ec)) {
        if (::mkdir(dataDir.c_str(), 0700) != 0 && errno == ENOENT) {
            std::filesystem::create_directories(std::filesystem::path(dataDir).parent_path(), ec);
            if (!ec && ::mkdir(dataDir.c_str(), 0700) != 0) ec = std::error_code(errno, std::generic_category());
        }
        // mkdir's mode passes through the umask: say it once more.
        if (!ec) std::filesystem::permissions(dataDir, std::filesystem::perms::owner_all, ec);
    }
    if (ec) throw BackendError("cannot create the data folder " + dataDir + ": " + ec.message());
    _impl->path = (std::filesystem::path(dataDir) / "services.sqlite3").string();
    // The database is made private to the server's user before SQLite opens it (its -wal and
    // -shm files take the same mode). An existing file keeps its mode, with a warning when
    // others may read it.
    {
        int fd = ::open(_impl->path.c_str(), O_RDWR | O_CREAT | O_EXCL | O_CLOEXEC, 0600);
        if (fd >= 0) {
            ::fchmod(fd, 0600);
            ::close(fd);
        } else if (errno != EEXIST) {
            throw BackendError("cannot create " + _impl->path + ": " + std::strerror(errno));
        } else {
            struct stat st{};
            if (::stat(_impl->path.c_str(), &st) == 0 && (st.st_mode & 0077) != 0)
                log(LogLevel::Warning, "the database " + _impl->path + " may be read by other users (chmod 600 it)");
        }
    }
    // The leaderboards live in this process's memory, so a second server on the same folder
    // would rank from stale trees: it is refused.
    std::string lockPath = (std::filesystem::path(dataDir) / "services.lock").string();
    _impl->lockFd = open(lockPath.c_str(), O_RDWR | O_CREAT | O_CLOEXEC, 0600);
    if (_impl->lockFd < 0) throw BackendError("cannot open " + lockPath);
    if (flock(_impl->lockFd, LOCK_EX | LOCK_NB) != 0)
        throw BackendError("another server is using the data folder " + dataDir);
    _impl->writer = _impl->open();
    _impl->writer->exec("PRAGMA journal_mode=WAL;");
    _impl->writer->exec(SCHEMA);
    migrate(*_impl->writer);
    {
        // A damaged database is refused at start rather than served.
        auto check = _impl->writer->prepare("PRAGMA quick_check");
        if (!check.step() || check.text(0) != "ok")
            throw BackendError("the database " + _impl->path + " failed its integrity check");
    }
    for (auto& name : boards) _impl->boards.emplace(name, std::make_unique<Board>());
    _impl->loadBoards();
    _impl->writerThread = std::thread([this] { _impl->writerLoop(); });
}

SqliteBackend::~SqliteBackend() {
    {
        // Set under the mutex so the writer cannot test its condition and then miss the wakeup.
        // Jobs already queued still run; later calls of write() throw.
        std::lock_guard lock(_impl->queueMutex);
        _impl->stopping = true;
    }
    _impl->queueReady.notify_all();
    _impl->writerThread.join();
}

// Lookup and insert share one writer job, so two first sign-ins of the same device cannot create
// two players: the later one finds the row of the earlier.
SignInResult SqliteBackend::signIn(const std::string& deviceId, const std::string& secretHash,
                                   SignInMode mode) {
    SignInResult result{SignInResult::Outcome::UnknownDevice, 0};
    _impl->write([&](Connection& db) {
        auto find = db.prepare("SELECT secret_hash, player_id FROM devices WHERE device_id = ?");
        find.bindText(1, deviceId);
        if (find.step()) {
            std::string stored = find.blob(0);
            // CRYPTO_memcmp reads the same number of bytes from both sides, so the sizes are
            // compared first; its running time does not show where they differ.
            bool same = stored.size() == secretHash.size() &&
                        CRYPTO_memcmp(stored.data(), secretHash.data(), stored.size()) == 0;
            result = {same ? SignInResult::Outcome::SignedIn : SignInResult::Outcome::SecretMismatch,
                      same ? find.integer(1) : 0};
            return;
        }
        if (mode == SignInMode::Standard) return;
        auto player = db.prepare("INSERT INTO players (created_ms) VALUES (?)");
        player.bind(1, nowMs()).step();
        // Read before another insert can replace it. The player comes first because the devices
        // row references it.
        std::int64_t id = db.lastInsertId();
        auto device = db.prepare("INSERT INTO devices (device_id, secret_hash, player_id) VALUES (?, ?, ?)");
        device.bindText(1, deviceId).bindBlob(2, secretHash).bind(3, id).step();
        result = {SignInResult::Outcome::Created, id};
    });
    return result;
}

std::vector<std::string> SqliteBackend::storeToken(std::int64_t player, const std::string& deviceId,
                                                  const std::string& tokenHash, std::int64_t expiresAtMs) {
    std::vector<std::string> dropped;
    _impl->write([&](Connection& db) {
        dropped.clear();
        // Expired tokens go, and a player keeps at most the ten newest.
        auto prune = db.prepare(
            "DELETE FROM tokens WHERE player_id = ?1 AND (expires_ms < ?2 OR hash NOT IN "
            "(SELECT hash FROM tokens WHERE player_id = ?1 ORDER BY expires_ms DESC LIMIT 9)) RETURNING hash");
        prune.bind(1, player).bind(2, nowMs());
        while (prune.step()) dropped.push_back(prune.blob(0));
        auto insert = db.prepare("INSERT INTO tokens (hash, player_id, expires_ms, device_id) VALUES (?, ?, ?, ?)");
        insert.bindBlob(1, tokenHash).bind(2, player).bind(3, expiresAtMs).bindText(4, deviceId).step();
    });
    return dropped;
}

std::optional<Backend::TokenOwner> SqliteBackend::playerForToken(const std::string& tokenHash, std::int64_t now) {
    auto conn = _impl->read();
    auto s = conn->prepare("SELECT player_id, expires_ms, device_id FROM tokens WHERE hash = ?");
    s.bindBlob(1, tokenHash);
    if (!s.step() || s.integer(1) <= now) return std::nullopt;
    return TokenOwner{s.integer(0), s.integer(1), s.text(2)};
}

void SqliteBackend::storeLinkCode(std::int64_t player, const std::string& codeHash, std::int64_t expiresAtMs) {
    _impl->write([&](Connection& db) {
        db.prepare("DELETE FROM link_codes WHERE player_id = ? OR expires_ms < ?").bind(1, player).bind(2, nowMs()).step();
        db.prepare("INSERT INTO link_codes (hash, player_id, expires_ms) VALUES (?, ?, ?)")
            .bindBlob(1, codeHash).bind(2, player).bind(3, expiresAtMs).step();
    });
}

LinkResult SqliteBackend::linkDevice(const std::string& deviceId, const std::string& secretHash,
                                     const std::string& codeHash, std::int64_t now) {
    LinkResult result;
    _impl->write([&](Connection& db) {
        result = {};
        db.prepare("DELETE FROM link_failures WHERE window_start_ms <= ?").bind(1, now - LINK_FAILURE_WINDOW_MS).step();
        std::int64_t windowStart = now, failures = 0;
        {
            auto f = db.prepare("SELECT window_start_ms, failures FROM link_failures WHERE device_id = ?");
            f.bindText(1, deviceId);
            if (f.step()) {
                windowStart = f.integer(0);
                failures = f.integer(1);
            }
        }
        if (failures >= LINK_MAX_FAILURES) {
            result.outcome = LinkResult::Outcome::TooManyAttempts;
            return;
        }
        std::int64_t player = 0;
        {
            auto c = db.prepare("SELECT player_id, expires_ms FROM link_codes WHERE hash = ?");
            c.bindBlob(1, codeHash);
            if (c.step() && c.integer(1) > now) player = c.integer(0);
        }
        if (player == 0) {
            db.prepare(
                  "INSERT INTO link_failures (device_id, window_start_ms, failures) VALUES (?, ?, ?) "
                  "ON CONFLICT (device_id) DO UPDATE SET failures = excluded.failures")
                .bindText(1, deviceId).bind(2, windowStart).bind(3, failures + 1).step();
            result.outcome = LinkResult::Outcome::BadCode;
            return;
        }
        auto d = db.prepare("SELECT secret_hash, player_id FROM devices WHERE device_id = ?");
        d.bindText(1, deviceId);
        if (d.step()) {
            std::string stored = d.blob(0);
            if (stored.size() != secretHash.size() || CRYPTO_memcmp(stored.data(), secretHash.data(), stored.size()) != 0) {
                result.outcome = LinkResult::Outcome::SecretMismatch;
                return;
            }
            std::int64_t former = d.integer(1);
            if (former != player) {
                result.droppedTokens = dropDeviceTokens(db, former, deviceId);
                db.prepare("UPDATE devices SET player_id = ? WHERE device_id = ?").bind(1, player).bindText(2, deviceId).step();
            }
        } else {
            db.prepare("INSERT INTO devices (device_id, secret_hash, player_id) VALUES (?, ?, ?)")
                .bindText(1, deviceId).bindBlob(2, secretHash).bind(3, player).step();
        }
        db.prepare("DELETE FROM link_codes WHERE hash = ?").bindBlob(1, codeHash).step();
        db.prepare("DELETE FROM link_failures WHERE device_id = ?").bindText(1, deviceId).step();
        result.outcome = LinkResult::Outcome::Linked;
        result.player = player;
    });
    return result;
}

UnlinkResult SqliteBackend::unlinkDevice(std::int64_t player, const std::string& deviceId) {
    UnlinkResult result;
    _impl->write([&](Connection& db) {
        result = {};
        {
            auto d = db.prepare("SELECT player_id FROM devices WHERE device_id = ?");
            d.bindText(1, deviceId);
            if (deviceId.empty() || !d.step() || d.integer(0) != player) return;
        }
        {
            auto n = db.prepare("SELECT count(*) FROM devices WHERE player_id = ?");
            n.bind(1, player).step();
            if (n.integer(0) <= 1) {
                result.outcome = UnlinkResult::Outcome::OnlyDevice;
                return;
            }
        }
        db.prepare("INSERT INTO players (created_ms) VALUES (?)").bind(1, nowMs()).step();
        std::int64_t fresh = db.lastInsertId();
        db.prepare("UPDATE devices SET player_id = ? WHERE device_id = ?").bind(1, fresh).bindText(2, deviceId).step();
        result.droppedTokens = dropDeviceTokens(db, player, deviceId);
        result.outcome = UnlinkResult::Outcome::Unlinked;
        result.player = fresh;
    });
    return result;
}

bool SqliteBackend::hasBoard(const std::string& board) const { return _impl->boards.count(board) != 0; }

ReportResult SqliteBackend::reportScore(const std::string& boardName, std::int64_t player, std::int64_t score) {
    Board* board = _impl->board(boardName);
    {
        // Most reports do not beat the best: answer those without the writer.
        std::shared_lock lock(board->mutex);
        const BoardEntry* e = board->find(player);
        if (e && score <= e->score)
            return {false, e->score, static_cast<std::int32_t>(board->tree.rankOf(e->score))};
    }
    // The shared lock had to end with the block above: the job takes the same mutex on the writer
    // thread while this thread waits for it, so keeping the lock would deadlock.
    ReportResult result;
    _impl->write([&](Connection& db) {
        std::unique_lock lock(board->mutex);
        // Checked again because another report may have been stored since the first look. With a
        // best of 500, reporting 500 changes nothing and keeps the earlier time.
        const BoardEntry* e = board->find(player);
        if (e && score <= e->score) {
            result = {false, e->score, static_cast<std::int32_t>(board->tree.rankOf(e->score))};
            return;
        }
        std::int64_t achieved = nowUs();
        auto upsert = db.prepare(
            "INSERT INTO scores (board, player_id, score, achieved_us) VALUES (?, ?, ?, ?) "
            "ON CONFLICT (board, player_id) DO UPDATE SET score = excluded.score, achieved_us = excluded.achieved_us");
        upsert.bindText(1, boardName).bind(2, player).bind(3, score).bind(4, achieved).step();
        // Memory follows the statement: if that throws, the board is still as it was.
        board->set(player, score, achieved);
        result = {true, score, static_cast<std::int32_t>(board->tree.rankOf(score))};
    });
    return result;
}

ScoresPage SqliteBackend::loadScores(const std::string& boardName, std::int64_t player, int top) {
    Board* board = _impl->board(boardName);
    ScoresPage page;
    // One lock covers the whole page, so the top, the player's own rank and the count describe the
    // same moment.
    std::shared_lock lock(board->mutex);
    std::vector<std::int64_t> scores;
    board->tree.forTop(static_cast<std::size_t>(top), [&](const RankKey& k) {
        page.top.push_back({k.player, k.score, 0});
        scores.push_back(k.score);
    });
    auto ranks = competitionRanks(scores);
    for (std::size_t i = 0; i < ranks.size(); ++i) page.top[i].rank = ranks[i];
    if (const BoardEntry* e = board->find(player))
        page.own = ScoreEntry{player, e->score, static_cast<std::int32_t>(board->tree.rankOf(e->score))};
    page.count = static_cast<std::int64_t>(board->tree.size());
    return page;
}

namespace {
const char* META_COLUMNS_SQL =
    "SELECT revision, played_s, description, modified_ms, data_size, cover_size FROM saved_games "
    "WHERE player_id = ? AND name = ?";
}

SavedGameMeta SqliteBackend::openSavedGame(std::int64_t player, const std::string& name) {
    {
        auto conn = _impl->read();
        auto s = conn->prepare(META_COLUMNS_SQL);
        s.bind(1, player).bindText(2, name);
        if (s.step()) return readMeta(s, name);
    }
    SavedGameMeta meta;
    _impl->write([&](Connection& db) {
        bool exists = false;
        {
            auto s = db.prepare(META_COLUMNS_SQL);   // the same cached statement as below: reset first
            s.bind(1, player).bindText(2, name);
            exists = s.step();
        }
        if (!exists) {
            auto count = db.prepare("SELECT count(*) FROM saved_games WHERE player_id = ?");
            count.bind(1, player).step();
            if (count.integer(0) >= MAX_SAVED_GAMES_PER_PLAYER)
                throw ServiceError(409, "too_many_saved_games",
                                   "a player keeps at most " + std::to_string(MAX_SAVED_GAMES_PER_PLAYER) + " saved games");
        }
        auto create = db.prepare(
            "INSERT OR IGNORE INTO saved_games (player_id, name, revision, played_s, description, modified_ms, "
            "data_size, cover_size, data) VALUES (?, ?, 0, 0, '', ?, 0, 0, x'')");
        create.bind(1, player).bindText(2, name).bind(3, nowMs()).step();
        auto s = db.prepare(META_COLUMNS_SQL);
        s.bind(1, player).bindText(2, name);
        if (!s.step()) throw BackendError("saved game vanished after its creation");
        meta = readMeta(s, name);
    });
    return meta;
}

// The check and the write share one job, so the head cannot change between them, and a throw
// undoes the cover together with the row.
CommitResult SqliteBackend::commitSavedGame(std::int64_t player, const CommitRequest& request) {
    CommitResult result;
    _impl->write([&](Connection& db) {
        SavedGameMeta head;
        {
            auto s = db.prepare(META_COLUMNS_SQL);
            s.bind(1, player).bindText(2, request.name);
            if (!s.step()) throw ServiceError(404, "saved_game_not_found", "open the saved game first");
            head = readMeta(s, request.name);
        }
        result.conflict = request.baseRevision != head.revision;
        if (decideCommit(head, request) == CommitDecision::KeepOther) {
            result.kept = false;
            result.meta = head;
            return;
        }
        SavedGameMeta next = head;
        // Counts from the stored head, not from the request's base: a base of 3 written over head
        // 5 becomes revision 6, with conflict set. Starting from a copy of head keeps the old
        // coverSize when no cover is sent.
        next.revision = head.revision + 1;
        next.playedTimeSeconds = request.playedTimeSeconds;
        next.description = request.description;
        next.modifiedAtMs = nowMs();
        next.dataSize = static_cast<std::int64_t>(request.data.size());
        if (request.cover) {
            next.coverSize = static_cast<std::int64_t>(request.cover->size());
            auto cover = db.prepare("INSERT OR REPLACE INTO saved_game_covers (player_id, name, cover) VALUES (?, ?, ?)");
            cover.bind(1, player).bindText(2, request.name).bindBlob(3, *request.cover).step();
        }
        auto update = db.prepare(
            "UPDATE saved_games SET revision = ?, played_s = ?, description = ?, modified_ms = ?, data_size = ?, "
            "cover_size = ?, data = ? WHERE player_id = ? AND name = ?");
        update.bind(1, next.revision).bind(2, next.playedTimeSeconds).bindText(3, next.description)
            .bind(4, next.modifiedAtMs).bind(5, next.dataSize).bind(6, next.coverSize).bindBlob(7, request.data)
            .bind(8, player).bindText(9, request.name).step();
        result.kept = true;
        result.meta = next;
    });
    return result;
}

std::optional<SavedGameData> SqliteBackend::readSavedGame(std::int64_t player, const std::string& name) {
    auto conn = _impl->read();
    auto s = conn->prepare(
        "SELECT revision, played_s, description, modified_ms, data_size, cover_size, data FROM saved_games "
        "WHERE player_id = ? AND name = ?");
    s.bind(1, player).bindText(2, name);
    if (!s.step()) return std::nullopt;
    // Column 6 follows the six that readMeta() takes. Both parts come from one row, so they belong
    // to the same revision.
    SavedGameData out{readMeta(s, name), s.blob(6)};
    return out;
}

std::optional<std::string> SqliteBackend::readCover(std::int64_t player, const std::string& name) {
    auto conn = _impl->read();
    auto s = conn->prepare("SELECT cover FROM saved_game_covers WHERE player_id = ? AND name = ?");
    s.bind(1, player).bindText(2, name);
    if (!s.step()) return std::nullopt;
    return s.blob(0);
}

bool SqliteBackend::healthy() {
    try {
        auto conn = _impl->read();
        auto s = conn->prepare("SELECT 1");
        // Failing to open a connection or to run the query counts as unhealthy rather than
        // reaching the caller.
        return s.step();
    } catch (const std::exception&) {
        return false;
    }
}

// Seeds in one job under the board's exclusive lock, so readers of this board wait until it ends.
// Returns 0 when count is 0 or less.
std::int64_t SqliteBackend::seedBoard(const std::string& boardName, std::int64_t count,
                                      std::int64_t (*scoreOf)(std::int64_t)) {
    Board* board = _impl->board(boardName);
    std::int64_t first = 0;
    _impl->write([&](Connection& db) {
        std::int64_t created = nowMs();
        std::int64_t achieved = nowUs();
        std::unique_lock lock(board->mutex);
        for (std::int64_t i = 0; i < count; ++i) {
            // The temporary Statement is reset at the end of this line, so the next round can
            // prepare the same literal again.
            db.prepare("INSERT INTO players (created_ms) VALUES (?)").bind(1, created).step();
            std::int64_t id = db.lastInsertId();
            if (i == 0) first = id;
            std::int64_t score = scoreOf(i);
            // Adding i gives players with equal scores distinct times.
            db.prepare("INSERT INTO scores (board, player_id, score, achieved_us) VALUES (?, ?, ?, ?)")
                .bindText(1, boardName).bind(2, id).bind(3, score).bind(4, achieved + i).step();
            board->set(id, score, achieved + i);
        }
    });
    return first;
}

}  // namespace chimney::services
