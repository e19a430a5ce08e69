#include "ScaledBackend.h"

#include "RankTree.h"
#include "Runs.h"
#include "Util.h"

#include <hiredis/hiredis.h>
#include <libpq-fe.h>
#include <openssl/crypto.h>

#include <endian.h>

#include <chrono>
#include <condition_variable>
#include <cstring>
#include <functional>
#include <mutex>
#include <set>
#include <thread>
#include <unordered_map>
#include <utility>

namespace chimney::services {

namespace {

using Clock = std::chrono::steady_clock;

const char* PG_SCHEMA = R"sql(
CREATE TABLE IF NOT EXISTS players (
  id BIGSERIAL PRIMARY KEY,
  created_ms BIGINT NOT NULL
);
CREATE TABLE IF NOT EXISTS devices (
  device_id TEXT PRIMARY KEY,
  secret_hash BYTEA NOT NULL,
  player_id BIGINT NOT NULL REFERENCES players(id)
);
CREATE TABLE IF NOT EXISTS tokens (
  hash BYTEA PRIMARY KEY,
  player_id BIGINT NOT NULL REFERENCES players(id),
  expires_ms BIGINT NOT NULL
);
CREATE INDEX IF NOT EXISTS tokens_by_player ON tokens(player_id, expires_ms);
CREATE TABLE IF NOT EXISTS scores (
  board TEXT NOT NULL,
  player_id BIGINT NOT NULL REFERENCES players(id),
  score BIGINT NOT NULL,
  achieved_us BIGINT NOT NULL,
  PRIMARY KEY (board, player_id)
);
CREATE TABLE IF NOT EXISTS saved_games (
  player_id BIGINT NOT NULL REFERENCES players(id),
  name TEXT NOT NULL,
  revision BIGINT NOT NULL,
  played_s BIGINT NOT NULL,
  description TEXT NOT NULL,
  modified_ms BIGINT NOT NULL,
  data_size BIGINT NOT NULL,
  cover_size BIGINT NOT NULL,
  data BYTEA NOT NULL,
  PRIMARY KEY (player_id, name)
);
CREATE TABLE IF NOT EXISTS saved_game_covers (
  player_id BIGINT NOT NULL,
  name TEXT NOT NULL,
  cover BYTEA NOT NULL,
  PRIMARY KEY (player_id, name)
);
ALTER TABLE tokens ADD COLUMN IF NOT EXISTS device_id TEXT;
CREATE INDEX IF NOT EXISTS devices_by_player ON devices(player_id);
CREATE TABLE IF NOT EXISTS link_codes (
  hash BYTEA PRIMARY KEY,
  player_id BIGINT NOT NULL REFERENCES players(id),
  expires_ms BIGINT NOT NULL
);
CREATE INDEX IF NOT EXISTS link_codes_by_player ON link_codes(player_id);
CREATE TABLE IF NOT EXISTS link_failures (
  device_id TEXT PRIMARY KEY,
  window_start_ms BIGINT NOT NULL,
  failures BIGINT NOT NULL
);
CREATE INDEX IF NOT EXISTS link_failures_by_window ON link_failures(window_start_ms);
)sql";

// One parameter of a PostgreSQL statement: text, or binary for BYTEA.
struct Param {
    std::string value;
    bool binary = false;
    // Numbers travel as decimal text and the server converts them to the type it infers for the
    // placeholder. Hashes and file contents need bytes(), because a text parameter ends at its
    // first zero byte.
    static Param text(std::string v) { return {std::move(v), false}; }
    static Param num(std::int64_t v) { return {std::to_string(v), false}; }
    static Param bytes(std::string v) { return {std::move(v), true}; }
};

// A result in binary format: BIGINT columns are 8 big-endian bytes, TEXT and BYTEA raw.
class Result {
public:
    // Takes ownership of the PGresult. The move constructor leaves null behind, which PQclear
    // accepts, so the result is freed once.
    explicit Result(PGresult* r) : _r(r) {}
    ~Result() { PQclear(_r); }
    Result(Result&& o) noexcept : _r(o._r) { o._r = nullptr; }
    Result(const Result&) = delete;
    int rows() const { return PQntuples(_r); }
    // Copies eight bytes whatever the column's real length, so the column must be a non-null
    // BIGINT; an INTEGER has four. The copy through memcpy avoids assuming that libpq aligned the
    // value. The bytes 00 00 00 00 00 00 01 02 give 258.
    std::int64_t integer(int row, int col) const {
        std::uint64_t be = 0;
        std::memcpy(&be, PQgetvalue(_r, row, col), sizeof be);
        return static_cast<std::int64_t>(be64toh(be));
    }
    // The length comes from libpq rather than from a terminator, so zero bytes inside a BYTEA
    // value survive.
    std::string bytes(int row, int col) const {
        return std::string(PQgetvalue(_r, row, col), static_cast<std::size_t>(PQgetlength(_r, row, col)));
    }
    std::int64_t affected() const { return std::atoll(PQcmdTuples(_r)); }

private:
    PGresult* _r;
};

class PgConnection {
public:
    // PQconnectdb hands out a connection object even when connecting fails. It is finished here
    // because the destructor does not run for a constructor that throws, and the message is copied
    // first because it lives inside that object.
    explicit PgConnection(const std::string& url) : _conn(PQconnectdb(url.c_str())) {
        if (PQstatus(_conn) != CONNECTION_OK) {
            std::string message = PQerrorMessage(_conn);
            PQfinish(_conn);
            _conn = nullptr;
            throw BackendError("cannot connect to PostgreSQL: " + message);
        }
        // Notices ("already exists, skipping") are not failures: they stay out of the log.
        PQsetNoticeProcessor(_conn, [](void*, const char*) {}, nullptr);
    }
    ~PgConnection() {
        if (_conn) PQfinish(_conn);
    }
    // Reads the state libpq has recorded locally, without a round trip. A dropped link therefore
    // shows up after a statement has failed on it, which is when the pool asks.
    bool ok() const { return PQstatus(_conn) == CONNECTION_OK; }

    // Runs a statement prepared on this connection at its first use; `sql` must be a string
    // literal (its address names the statement).
    Result exec(const char* sql, const std::vector<Param>& params = {}) {
        // These arrays borrow from params, which outlives the call. libpq uses the lengths for
        // binary parameters; text ones are read up to the terminator that data() provides.
        std::vector<const char*> values;
        std::vector<int> lengths, formats;
        for (auto& p : params) {
            values.push_back(p.value.data());
            lengths.push_back(static_cast<int>(p.value.size()));
            formats.push_back(p.binary ? 1 : 0);
        }
        // The key is the pointer, not the text, so a string built at run time could reuse an old
        // address and run the wrong statement. Entries are never removed, which keeps the
        // size-based names unique on this connection: s0, s1, s2.
        auto it = _prepared.find(sql);
        if (it == _prepared.end()) {
            std::string name = "s" + std::to_string(_prepared.size());
            // No parameter types are given, so the server infers them from the statement. A failed
            // prepare adds no map entry, and the next call tries again.
            PGresult* prepared = PQprepare(_conn, name.c_str(), sql, static_cast<int>(params.size()), nullptr);
            bool ok = PQresultStatus(prepared) == PGRES_COMMAND_OK;
            std::string message = PQresultErrorMessage(prepared);
            PQclear(prepared);
            if (!ok) throw BackendError("PostgreSQL: " + message);
            it = _prepared.emplace(sql, std::move(name)).first;
        }
        // The final 1 asks for binary results, which Result::integer depends on.
        PGresult* r = PQexecPrepared(_conn, it->second.c_str(), static_cast<int>(params.size()), values.data(),
                                     lengths.data(), formats.data(), 1);
        // A null result counts as a fatal error in PQresultStatus, so running out of memory or
        // losing the connection ends in the same exception.
        ExecStatusType status = PQresultStatus(r);
        if (status != PGRES_TUPLES_OK && status != PGRES_COMMAND_OK) {
            std::string message = PQresultErrorMessage(r);
            PQclear(r);
            throw BackendError("PostgreSQL: " + message);
        }
        return Result(r);
    }
    // Uses the simple query protocol, which accepts several statements in one string, as the
    // schema needs, but takes no parameters. Results are discarded. COPY_IN counts as success
    // because seedBoard starts its COPY through here and then streams the rows itself.
    void run(const char* sql) {
        PGresult* r = PQexec(_conn, sql);
        ExecStatusType status = PQresultStatus(r);
        std::string message = PQresultErrorMessage(r);
        PQclear(r);
        if (status != PGRES_TUPLES_OK && status != PGRES_COMMAND_OK && status != PGRES_COPY_IN)
            throw BackendError("PostgreSQL: " + message);
    }
    PGconn* raw() { return _conn; }

private:
    PGconn* _conn;
    std::unordered_map<const char*, std::string> _prepared;
};

// Frees the reply at the end of its scope. Assigning r does not free an earlier reply, so each
// object takes one reply, and it must not be copied, since both copies would free the same memory.
struct RedisReply {
    redisReply* r = nullptr;
    ~RedisReply() {
        if (r) freeReplyObject(r);
    }
};

class RedisConnection {
public:
    RedisConnection(const std::string& host, int port, int db, const std::string& password) {
        // Five seconds limit the connect and, through redisSetTimeout, every later read and write
        // on this connection.
        timeval timeout{5, 0};
        _ctx = redisConnectWithTimeout(host.c_str(), port, timeout);
        if (!_ctx || _ctx->err) {
            std::string message = _ctx ? _ctx->errstr : "out of memory";
            if (_ctx) redisFree(_ctx);
            _ctx = nullptr;
            throw BackendError("cannot connect to Redis: " + message);
        }
        redisSetTimeout(_ctx, timeout);
        // AUTH goes before SELECT, because a server that requires a password refuses other
        // commands until then. An empty password sends no AUTH, and database 0 is where a new
        // connection already is.
        if (!password.empty()) {
            RedisReply r;
            r.r = command({"AUTH", password});
        }
        if (db != 0) {
            RedisReply r;
            r.r = command({"SELECT", std::to_string(db)});
        }
    }
    ~RedisConnection() {
        if (_ctx) redisFree(_ctx);
    }
    // hiredis sets err for transport and protocol failures, not for an error reply. A script that
    // answers CHIMNEY_NOT_READY thus leaves the connection fit for the pool.
    bool ok() const { return _ctx && _ctx->err == 0; }

    // Every argument is passed with its length: nothing is interpreted as a format.
    redisReply* command(const std::vector<std::string>& args) {
        std::vector<const char*> argv;
        std::vector<std::size_t> lens;
        for (auto& a : args) {
            argv.push_back(a.data());
            lens.push_back(a.size());
        }
        auto* reply = static_cast<redisReply*>(
            redisCommandArgv(_ctx, static_cast<int>(args.size()), argv.data(), lens.data()));
        // A null reply means that the connection itself failed; err stays set, and the pool will
        // drop the connection.
        if (!reply) throw BackendError(std::string("Redis: ") + (_ctx->err ? _ctx->errstr : "no reply"));
        // Error replies become exceptions that keep the server's text, because script() looks for
        // NOSCRIPT in it and notReady() for CHIMNEY_NOT_READY. Any other reply belongs to the
        // caller, who wraps it in a RedisReply.
        if (reply->type == REDIS_REPLY_ERROR) {
            std::string message(reply->str, reply->len);
            freeReplyObject(reply);
            throw BackendError("Redis: " + message);
        }
        return reply;
    }
    // Puts the command into the output buffer without waiting for an answer. Its reply must be
    // read by drain before command() is used on this connection, or that call would receive the
    // wrong reply.
    void append(const std::vector<std::string>& args) {
        std::vector<const char*> argv;
        std::vector<std::size_t> lens;
        for (auto& a : args) {
            argv.push_back(a.data());
            lens.push_back(a.size());
        }
        if (redisAppendCommandArgv(_ctx, static_cast<int>(args.size()), argv.data(), lens.data()) != REDIS_OK)
            throw BackendError("Redis: cannot queue a command");
    }
    // The first read also sends what append has buffered. The count has to equal the number of
    // commands appended since the last drain, because replies arrive in the order of the commands
    // and carry no label.
    void drain(std::size_t count) {
        for (std::size_t i = 0; i < count; ++i) {
            void* reply = nullptr;
            if (redisGetReply(_ctx, &reply) != REDIS_OK || !reply)
                throw BackendError(std::string("Redis: ") + _ctx->errstr);
            bool error = static_cast<redisReply*>(reply)->type == REDIS_REPLY_ERROR;
            freeReplyObject(reply);
            if (error) throw BackendError("Redis: a pipelined command failed");
        }
    }

private:
    redisContext* _ctx = nullptr;
};

// A pool of connections of one kind; a broken connection is dropped and made anew.
template <typename Conn>
class Pool {
public:
    // Opens nothing yet: connections are made by take() as demand grows, up to size.
    Pool(std::size_t size, std::function<std::unique_ptr<Conn>()> make) : _size(size), _make(std::move(make)) {}

    // Returns its connection to the pool on destruction, including when an exception unwinds the
    // scope. It keeps a reference to the pool and must not outlive it.
    class Lease {
    public:
        Lease(Pool& pool, std::unique_ptr<Conn> c) : _pool(pool), _conn(std::move(c)) {}
        ~Lease() { _pool.give(std::move(_conn)); }
        Conn* operator->() { return _conn.get(); }
        Conn& operator*() { return *_conn; }

    private:
        Pool& _pool;
        std::unique_ptr<Conn> _conn;
    };

    // Prefers an idle connection, makes a new one while fewer than _size are open, and otherwise
    // waits up to ten seconds before throwing. A thread that holds a lease and asks the same pool
    // for another can end up waiting for itself, so callers give one back before calling code that
    // takes one.
    Lease take() {
        std::unique_lock lock(_mutex);
        if (!_ready.wait_for(lock, std::chrono::seconds(10), [&] { return !_free.empty() || _open < _size; }))
            throw BackendError("no storage connection became free");
        if (!_free.empty()) {
            auto c = std::move(_free.back());
            _free.pop_back();
            return Lease(*this, std::move(c));
        }
        // The slot is claimed under the lock, but the connection is made without it, so a slow
        // connect does not hold up other threads. With a size of 4 and 3 open, the first of two
        // arrivals claims the fourth slot and the second waits.
        ++_open;
        lock.unlock();
        try {
            return Lease(*this, _make());
        } catch (...) {
            // A failed connect gives its slot back and wakes a waiter, which may then try to
            // connect itself. Without this the pool would shrink with every failure.
            lock.lock();
            --_open;
            _ready.notify_one();
            throw;
        }
    }

private:
    // A healthy connection becomes idle and still counts in _open; a broken one is dropped and
    // frees its slot. Either way one waiting thread can proceed, hence the notification in both
    // cases.
    void give(std::unique_ptr<Conn> c) {
        std::lock_guard lock(_mutex);
        if (c && c->ok()) _free.push_back(std::move(c));
        else --_open;
        _ready.notify_one();
    }
    std::size_t _size;
    std::function<std::unique_ptr<Conn>()> _make;
    std::mutex _mutex;
    std::condition_variable _ready;
    std::vector<std::unique_ptr<Conn>> _free;
    // Connections that are idle, leased or being made; guarded by _mutex and never above _size.
    std::size_t _open = 0;
};

// KEYS: board set, board hash, board ready flag. ARGV: player, member, 'check' (or 'rebuild'
// while the board is being filled). Keeps the better member of the player (equal scores keep
// the earlier one) and answers {best member, members strictly above}. A board whose ready flag
// is gone (Redis lost its data) answers CHIMNEY_NOT_READY, so it is rebuilt before it is used.
const char* REPORT_SCRIPT = R"lua(
if ARGV[3] == 'check' and redis.call('EXISTS', KEYS[3]) == 0 then
  return redis.error_reply('CHIMNEY_NOT_READY')
end
local old = redis.call('HGET', KEYS[2], ARGV[1])
local best = ARGV[2]
if old and string.sub(old, 1, 16) >= string.sub(best, 1, 16) then
  best = old
else
  if old then redis.call('ZREM', KEYS[1], old) end
  redis.call('ZADD', KEYS[1], 0, best)
  redis.call('HSET', KEYS[2], ARGV[1], best)
end
return {best, redis.call('ZLEXCOUNT', KEYS[1], '(' .. string.sub(best, 1, 16) .. 'g', '+')}
)lua";

// KEYS: board set, board hash, board ready flag. ARGV: player, top count. Answers {card, own
// member or '', members strictly above own, top members...}; CHIMNEY_NOT_READY as above.
const char* LOAD_SCRIPT = R"lua(
if redis.call('EXISTS', KEYS[3]) == 0 then
  return redis.error_reply('CHIMNEY_NOT_READY')
end
local own = redis.call('HGET', KEYS[2], ARGV[1])
local above = 0
if own then
  above = redis.call('ZLEXCOUNT', KEYS[1], '(' .. string.sub(own, 1, 16) .. 'g', '+')
else
  own = ''
end
local out = {redis.call('ZCARD', KEYS[1]), own, above}
local n = tonumber(ARGV[2])
if n > 0 then
  local top = redis.call('ZREVRANGEBYLEX', KEYS[1], '+', '-', 'LIMIT', 0, n)
  for i = 1, #top do out[#out + 1] = top[i] end
end
return out
)lua";

// A member: 16 hex digits of the ordered score, 16 of the inverted achievement time (earlier
// first among equal scores when read from the top), ':' and the player id.
std::string member(std::int64_t score, std::int64_t achievedUs, std::int64_t player) {
    // All members have the sorted-set score 0, so Redis orders them by their bytes, and the fixed
    // width makes that order follow the numbers. Inverting the time turns 1 into fffffffffffffffe
    // and 2 into fffffffffffffffd, so the earlier one sorts higher. The buffer holds 16 digits and
    // the terminator.
    char time[17];
    std::snprintf(time, sizeof time, "%016llx",
                  static_cast<unsigned long long>(~static_cast<std::uint64_t>(achievedUs)));
    return orderedHex(score) + std::string(time, 16) + ":" + std::to_string(player);
}

// The shortest valid member has 34 characters: two fields of 16, the colon at index 32 and one
// digit of the player id. The achievement time is not read back. The id is copied into a string
// because atoll needs a terminator, which a view does not promise.
ScoreEntry parseMember(std::string_view m) {
    ScoreEntry e;
    if (m.size() < 34 || m[32] != ':') throw BackendError("Redis: a leaderboard member is malformed");
    e.score = fromOrderedHex(m.substr(0, 16));
    e.player = std::atoll(std::string(m.substr(33)).c_str());
    return e;
}

// Turns the number of strictly better members into a rank. The scripts count from the 16 score
// digits followed by 'g', which sorts after every hex digit, so equal scores are left out: three
// better players give rank 4, however many share the score. The cap keeps the value within 32
// bits.
std::int32_t clampRank(long long above) {
    return static_cast<std::int32_t>(std::min<long long>(above + 1, INT32_MAX));
}

}  // namespace

struct ScaledBackend::Impl {
    std::set<std::string, std::less<>> boards;
    Pool<PgConnection> pg;
    Pool<RedisConnection> redis;
    std::string reportSha, loadSha;
    // The health check has connections of its own, so a busy pool never fails it.
    std::mutex healthMutex;
    // Guarded by healthMutex. Both are null before the first check and again after a failed one.
    std::unique_ptr<PgConnection> healthPg;
    std::unique_ptr<RedisConnection> healthRedis;
    std::function<std::unique_ptr<PgConnection>()> makePg;
    std::function<std::unique_ptr<RedisConnection>()> makeRedis;

    // Connects to nothing. The factories capture the settings by value because they are called
    // long after the arguments are gone, whenever a pool grows or replaces a broken connection.
    Impl(const std::string& pgUrl, std::string redisHost, int redisPort, int redisDb, std::string redisPassword,
         std::size_t connections)
        : pg(connections, [pgUrl] { return std::make_unique<PgConnection>(pgUrl); }),
          redis(connections, [redisHost, redisPort, redisDb, redisPassword] {
              return std::make_unique<RedisConnection>(redisHost, redisPort, redisDb, redisPassword);
          }),
          makePg([pgUrl] { return std::make_unique<PgConnection>(pgUrl); }),
          makeRedis([redisHost, redisPort, redisDb, redisPassword] {
              return std::make_unique<RedisConnection>(redisHost, redisPort, redisDb, redisPassword);
          }) {}

    // The sorted set behind zkey holds the members in rank order, and the hash behind hkey maps a
    // player id to that player's current member. The two must change together: the report script
    // finds the old member in the hash in order to remove it from the set.
    static std::string zkey(std::string_view board) { return "chimney:board:" + std::string(board) + ":z"; }
    static std::string hkey(std::string_view board) { return "chimney:board:" + std::string(board) + ":h"; }
    static std::string readyKey(std::string_view board) { return "chimney:board:" + std::string(board) + ":ready"; }

    // Searches for the code anywhere in the text, because command() puts its own prefix before the
    // server's message.
    static bool notReady(const BackendError& e) { return std::string(e.what()).find("CHIMNEY_NOT_READY") != std::string::npos; }

    // Loads both scripts once, before any request runs; their digests are read-only afterwards.
    void loadScripts() {
        // SCRIPT LOAD answers the digest by which EVALSHA calls the script. This has to happen
        // before prepareBoard, whose rebuild sends reportSha.
        auto r = redis.take();
        for (auto [source, sha] : {std::pair{REPORT_SCRIPT, &reportSha}, {LOAD_SCRIPT, &loadSha}}) {
            RedisReply loaded;
            loaded.r = r->command({"SCRIPT", "LOAD", source});
            sha->assign(loaded.r->str, loaded.r->len);
        }
    }

    // Runs a script by its digest, sending its text when Redis has forgotten it (a restart).
    redisReply* script(RedisConnection& r, const char* source, const std::string& sha, std::vector<std::string> args) {
        // The caller passes the key count, the keys and the script arguments. EVALSHA and EVAL
        // share that layout, so the retry below replaces just the first two entries.
        args.insert(args.begin(), {"EVALSHA", sha});
        try {
            return r.command(args);
        } catch (const BackendError& e) {
            // NOSCRIPT means that nothing was executed, so sending the call again cannot apply it
            // twice. EVAL also stores the script in Redis, and later calls by digest find it
            // again.
            if (std::string(e.what()).find("NOSCRIPT") == std::string::npos) throw;
            args[0] = "EVAL";
            args[1] = source;
            return r.command(args);
        }
    }

    // Runs fn; when Redis has lost the board, rebuilds it from PostgreSQL and runs fn once more.
    template <typename Fn>
    auto withBoard(const std::string& board, Fn fn) {
        // fn must be repeatable and must take its Redis lease inside itself: unwinding then
        // returns the connection before prepareBoard asks for one. The scripts check the ready
        // flag before they write, so a refused first run has changed nothing. A second failure
        // goes to the caller.
        try {
            return fn();
        } catch (const BackendError& e) {
            if (!notReady(e)) throw;
            log(LogLevel::Warning, "leaderboard " + board + " is missing in Redis: rebuilding it from PostgreSQL");
            prepareBoard(board);
            return fn();
        }
    }

    ReportResult pushScore(const std::string& board, std::int64_t player, std::int64_t score, std::int64_t achievedUs,
                           bool improved) {
        auto r = redis.take();
        RedisReply reply;
        // The leading "3" tells Redis how many of the following arguments are keys. The argument
        // "check" makes the script refuse a board whose ready flag is missing.
        reply.r = script(*r, REPORT_SCRIPT, reportSha,
                         {"3", zkey(board), hkey(board), readyKey(board), std::to_string(player),
                          member(score, achievedUs, player), "check"});
        if (reply.r->type != REDIS_REPLY_ARRAY || reply.r->elements != 2)
            throw BackendError("Redis: unexpected answer to a score report");
        // The score answered is the one the script kept, which may be higher than the one passed
        // in when a concurrent report reached Redis first. The improved flag is PostgreSQL's
        // verdict, passed through unchanged.
        ScoreEntry best = parseMember(std::string_view(reply.r->element[0]->str, reply.r->element[0]->len));
        return {improved, best.score, clampRank(reply.r->element[1]->integer)};
    }

    // Fills the Redis sets of a board from PostgreSQL, when no instance did so before.
    void prepareBoard(const std::string& board) {
        std::string ready = readyKey(board);
        std::string lock = "chimney:board:" + board + ":lock";
        for (int attempt = 0; attempt < 600; ++attempt) {
            {
                auto r = redis.take();
                RedisReply exists;
                exists.r = r->command({"EXISTS", ready});
                if (exists.r->integer == 1) return;
                RedisReply locked;
                locked.r = r->command({"SET", lock, "1", "NX", "EX", "600"});
                if (locked.r->type == REDIS_REPLY_STATUS) {
                    std::string run = runId(*r);
                    rebuild(*r, board);
                    RedisReply done, mark;
                    done.r = r->command({"SET", ready, "1"});
                    mark.r = r->command({"SET", builtForKey(board), run});
                    RedisReply unlock;
                    unlock.r = r->command({"DEL", lock});
                    return;
                }
            }
            // Another instance is rebuilding the board.
            std::this_thread::sleep_for(std::chrono::milliseconds(200));
        }
        throw BackendError("the leaderboard " + board + " was not rebuilt in Redis in time");
    }

    // Fills the board's sets from PostgreSQL through the report script. `clear` empties them
    // first (a board Redis lost); without it every row is merged into what Redis holds, so a
    // board stays readable while it is repaired and only missing or lower entries change.
    void rebuild(RedisConnection& r, const std::string& board, bool clear = true) {
        if (clear) {
            RedisReply cleared;
            cleared.r = r.command({"DEL", zkey(board), hkey(board)});
        }
        RedisReply loaded;   // a restarted Redis has no scripts: the pipeline below needs this one
        loaded.r = r.command({"SCRIPT", "LOAD", REPORT_SCRIPT});
        auto conn = pg.take();
        std::int64_t after = 0;
        std::size_t total = 0;
        for (;;) {
            Result rows = conn->exec(
                "SELECT player_id, score, achieved_us FROM scores WHERE board = $1 AND player_id > $2 "
                "ORDER BY player_id LIMIT 20000",
                {Param::text(board), Param::num(after)});
            if (rows.rows() == 0) break;
            // Through the report script, which keeps a player's better member: a report that
            // reaches Redis during the rebuild is never replaced by an older row.
            for (int i = 0; i < rows.rows(); ++i) {
                std::int64_t player = rows.integer(i, 0);
                r.append({"EVALSHA", reportSha, "3", zkey(board), hkey(board), readyKey(board), std::to_string(player),
                          member(rows.integer(i, 1), rows.integer(i, 2), player), "rebuild"});
                after = player;
            }
            r.drain(static_cast<std::size_t>(rows.rows()));
            total += static_cast<std::size_t>(rows.rows());
        }
        log(LogLevel::Info, "leaderboard " + board + (clear ? " rebuilt" : " repaired") + " in Redis from " +
                                std::to_string(total) + " scores");
    }

    // --- keeping Redis in step with PostgreSQL ---
    //
    // A report is committed in PostgreSQL before it reaches Redis. When Redis does not take it,
    // the report still succeeds (its rank counted in PostgreSQL) and is remembered; a monitor
    // thread replays what was missed once Redis answers, and merges every board anew from
    // PostgreSQL whenever Redis is another run than the one the board was built for (a restart,
    // whatever its append-only file or snapshot brought back). Each board records the run it
    // was built for, so of several instances one does the work.
    struct Missed {
        std::string board;
        std::int64_t player, score, achievedUs;
    };
    static constexpr std::size_t MAX_MISSED = 100000;
    std::mutex missedMutex;
    std::vector<Missed> missed;
    bool missedOverflow = false;   // more were missed than kept: merge every board
    std::mutex stopMutex;
    std::condition_variable stopSignal;
    bool stopping = false;
    std::thread monitor;
    Clock::time_point lastMonitorWarning{};

    static std::string builtForKey(std::string_view board) { return "chimney:board:" + std::string(board) + ":run"; }

    void remember(const std::string& board, std::int64_t player, std::int64_t score, std::int64_t achievedUs) {
        std::lock_guard lock(missedMutex);
        if (missed.size() >= MAX_MISSED) missedOverflow = true;
        else missed.push_back({board, player, score, achievedUs});
    }

    std::string runId(RedisConnection& r) {
        RedisReply info;
        info.r = r.command({"INFO", "server"});
        std::string_view text(info.r->str ? info.r->str : "", info.r->len);
        auto at = text.find("run_id:");
        if (at == std::string_view::npos) throw BackendError("Redis: INFO names no run");
        auto end = text.find_first_of("\r\n", at);
        return std::string(text.substr(at + 7, end == std::string_view::npos ? std::string_view::npos : end - at - 7));
    }

    // Merges the board from PostgreSQL unless it was built for this run; false when another
    // instance holds the board's lock (it is doing the same; look again later).
    bool repairForRun(RedisConnection& r, const std::string& board, const std::string& run) {
        RedisReply built;
        built.r = r.command({"GET", builtForKey(board)});
        if (built.r->type == REDIS_REPLY_STRING && std::string(built.r->str, built.r->len) == run) return true;
        return merge(r, board, run, "Redis is not the run the board was built for");
    }

    // Merges the board from PostgreSQL under the board's lock; false when another instance
    // holds the lock.
    bool merge(RedisConnection& r, const std::string& board, const std::string& run, const std::string& why) {
        std::string lock = "chimney:board:" + board + ":lock";
        RedisReply locked;
        locked.r = r.command({"SET", lock, "1", "NX", "EX", "600"});
        if (locked.r->type != REDIS_REPLY_STATUS) return false;
        try {
            log(LogLevel::Warning, "leaderboard " + board + ": " + why + ": merging it from PostgreSQL");
            rebuild(r, board, false);
            RedisReply ready, mark;
            ready.r = r.command({"SET", readyKey(board), "1"});
            mark.r = r.command({"SET", builtForKey(board), run});
        } catch (...) {
            RedisReply unlock;
            unlock.r = r.command({"DEL", lock});
            throw;
        }
        RedisReply unlock;
        unlock.r = r.command({"DEL", lock});
        return true;
    }

    // A Redis of the same run can still lose entries (an eviction, a key removed by hand):
    // every COUNT_CHECK_TICKS checks, each board's entries in Redis are counted against what
    // PostgreSQL held at the check before. A report committed in PostgreSQL then has long
    // reached Redis (or waits among the missed ones), so fewer entries mean lost ones.
    static constexpr int COUNT_CHECK_TICKS = 10;   // 5 s
    int countTicks = 0;
    std::unordered_map<std::string, std::int64_t> heldInPostgres;   // by board, at the last count

    void checkCounts(RedisConnection& r, const std::string& run) {
        auto conn = pg.take();
        for (const auto& b : boards) {
            RedisReply card;
            card.r = r.command({"ZCARD", zkey(b)});
            const std::int64_t inRedis = card.r->type == REDIS_REPLY_INTEGER ? card.r->integer : 0;
            auto before = heldInPostgres.find(b);
            RedisReply ready;
            ready.r = r.command({"EXISTS", readyKey(b)});
            // A board without its ready flag is rebuilt whole at its next use.
            const bool isReady = ready.r->type == REDIS_REPLY_INTEGER && ready.r->integer == 1;
            if (isReady && before != heldInPostgres.end() && inRedis < before->second)
                merge(r, b, run,
                      "Redis holds " + std::to_string(inRedis) + " entries of the " + std::to_string(before->second) +
                          " PostgreSQL held");
            Result count = conn->exec("SELECT count(*) FROM scores WHERE board = $1", {Param::text(b)});
            heldInPostgres[b] = count.integer(0, 0);
        }
    }

    void checkRedis() {
        auto r = redis.take();
        // One INFO and a GET per board when all is in step.
        std::string run = runId(*r);
        for (const auto& b : boards) repairForRun(*r, b, run);
        std::vector<Missed> replay;
        bool overflow = false;
        {
            std::lock_guard lock(missedMutex);
            replay.swap(missed);
            overflow = std::exchange(missedOverflow, false);
        }
        if (overflow) {
            for (const auto& b : boards) rebuild(*r, b, false);
            replay.clear();
        }
        for (std::size_t i = 0; i < replay.size(); ++i) {
            try {
                RedisReply reply;
                reply.r = script(*r, REPORT_SCRIPT, reportSha,
                                 {"3", zkey(replay[i].board), hkey(replay[i].board), readyKey(replay[i].board),
                                  std::to_string(replay[i].player),
                                  member(replay[i].score, replay[i].achievedUs, replay[i].player), "check"});
            } catch (const BackendError& e) {
                // A board Redis lost is rebuilt from PostgreSQL on its next use, with this entry.
                if (notReady(e)) continue;
                std::lock_guard lock(missedMutex);
                missed.insert(missed.end(), replay.begin() + static_cast<std::ptrdiff_t>(i), replay.end());
                throw;
            }
        }
        if (!replay.empty())
            log(LogLevel::Info, "Redis took " + std::to_string(replay.size()) + " reports it had missed");
        // After the missed reports went in: what is still missing then was lost.
        if (++countTicks >= COUNT_CHECK_TICKS) {
            countTicks = 0;
            checkCounts(*r, run);
        }
    }

    void monitorLoop() {
        std::unique_lock lock(stopMutex);
        while (!stopping) {
            lock.unlock();
            try {
                checkRedis();
            } catch (const std::exception& e) {
                auto now = Clock::now();
                if (now - lastMonitorWarning > std::chrono::seconds(30)) {
                    lastMonitorWarning = now;
                    log(LogLevel::Warning, std::string("Redis check failed (retrying): ") + e.what());
                }
            }
            lock.lock();
            stopSignal.wait_for(lock, std::chrono::milliseconds(500), [&] { return stopping; });
        }
    }
};

namespace {
// redis://[:PASSWORD@]HOST[:PORT][/DB]
void parseRedisUrl(const std::string& url, std::string& host, int& port, int& db, std::string& password) {
    static const std::string scheme = "redis://";
    if (url.rfind(scheme, 0) != 0) throw BackendError("the Redis URL must start with redis://");
    std::string rest = url.substr(scheme.size());
    // Splits at the last '@', so the password may contain one. After the scheme,
    // ":p@w@cache:6380/2" gives the password "p@w", host "cache", port 6380 and database 2.
    // Nothing is percent-decoded, and without an '@' the password stays as the caller passed it.
    if (auto at = rest.rfind('@'); at != std::string::npos) {
        password = rest.substr(0, at);
        if (!password.empty() && password[0] == ':') password.erase(0, 1);
        rest.erase(0, at + 1);
    }
    db = 0;
    // The database part is cut off before the port is looked for, so that the text after the last
    // colon is the port alone.
    if (auto slash = rest.find('/'); slash != std::string::npos) {
        db = std::atoi(rest.c_str() + slash + 1);
        rest.resize(slash);
    }
    port = 6379;
    if (auto colon = rest.rfind(':'); colon != std::string::npos) {
        // atoi answers 0 for text that is not a number, and the range check at the end rejects
        // that.
        port = std::atoi(rest.c_str() + colon + 1);
        rest.resize(colon);
    }
    host = rest.empty() ? "127.0.0.1" : rest;
    if (port <= 0 || port > 65535) throw BackendError("the Redis URL has a bad port");
}
}  // namespace

ScaledBackend::ScaledBackend(const std::string& postgresUrl, const std::string& redisUrl,
                             std::vector<std::string> boards, std::size_t connections) {
    std::string host, password;
    int port = 0, db = 0;
    parseRedisUrl(redisUrl, host, port, db, password);
    _impl = std::make_unique<Impl>(postgresUrl, host, port, db, password, connections);
    for (auto& b : boards) _impl->boards.insert(b);
    {
        auto conn = _impl->pg.take();
        // Instances starting together set the schema up one at a time.
        conn->run("SELECT pg_advisory_lock(7310331)");
        try {
            conn->run(PG_SCHEMA);
        } catch (...) {
            conn->run("SELECT pg_advisory_unlock(7310331)");
            throw;
        }
        conn->run("SELECT pg_advisory_unlock(7310331)");
    }
    _impl->loadScripts();
    for (auto& b : _impl->boards) _impl->prepareBoard(b);
    _impl->monitor = std::thread([this] { _impl->monitorLoop(); });
}

ScaledBackend::~ScaledBackend() {
    {
        std::lock_guard lock(_impl->stopMutex);
        _impl->stopping = true;
    }
    _impl->stopSignal.notify_all();
    if (_impl->monitor.joinable()) _impl->monitor.join();
}

SignInResult ScaledBackend::signIn(const std::string& deviceId, const std::string& secretHash, SignInMode mode) {
    auto conn = _impl->pg.take();
    // CRYPTO_memcmp takes the same time wherever the hashes differ, but it needs equal lengths, so
    // the sizes are compared first. A mismatch answers player 0 rather than the id of the device's
    // owner.
    auto check = [&](const Result& r) -> SignInResult {
        std::string stored = r.bytes(0, 0);
        bool same = stored.size() == secretHash.size() &&
                    CRYPTO_memcmp(stored.data(), secretHash.data(), stored.size()) == 0;
        return {same ? SignInResult::Outcome::SignedIn : SignInResult::Outcome::SecretMismatch,
                same ? r.integer(0, 1) : 0};
    };
    const char* find = "SELECT secret_hash, player_id FROM devices WHERE device_id = $1";
    {
        Result r = conn->exec(find, {Param::text(deviceId)});
        if (r.rows() == 1) return check(r);
    }
    // Standard mode signs in known devices and creates nothing; the code below runs for Manual
    // alone.
    if (mode == SignInMode::Standard) return {SignInResult::Outcome::UnknownDevice, 0};
    // A new player and its device in one statement; a device registered meanwhile by another
    // request wins, and this sign-in is checked against it.
    Result created = conn->exec(
        "WITH p AS (INSERT INTO players (created_ms) VALUES ($3) RETURNING id) "
        "INSERT INTO devices (device_id, secret_hash, player_id) SELECT $1, $2, id FROM p "
        "ON CONFLICT (device_id) DO NOTHING RETURNING player_id",
        {Param::text(deviceId), Param::bytes(secretHash), Param::num(nowMs())});
    // RETURNING yields a row only when the device was inserted. No row means that another request
    // registered it first, and the lookup below, being a new statement, sees that committed row.
    if (created.rows() == 1) return {SignInResult::Outcome::Created, created.integer(0, 0)};
    Result r = conn->exec(find, {Param::text(deviceId)});
    if (r.rows() != 1) throw BackendError("a device vanished during its sign-in");
    return check(r);
}

namespace {
// Runs fn inside one transaction on the connection; a throw rolls it back.
template <typename Fn>
auto transaction(PgConnection& conn, Fn fn) {
    conn.run("BEGIN");
    try {
        auto result = fn();
        conn.run("COMMIT");
        return result;
    } catch (...) {
        PGresult* rollback = PQexec(conn.raw(), "ROLLBACK");
        PQclear(rollback);
        throw;
    }
}

struct Rollback {};   // thrown inside a transaction to undo it and answer what was set

std::vector<std::string> hashes(const Result& r) {
    std::vector<std::string> out;
    for (int i = 0; i < r.rows(); ++i) out.push_back(r.bytes(i, 0));
    return out;
}
}  // namespace

std::vector<std::string> ScaledBackend::storeToken(std::int64_t player, const std::string& deviceId,
                                                   const std::string& tokenHash, std::int64_t expiresAtMs) {
    auto conn = _impl->pg.take();
    Result dropped = conn->exec(
        "DELETE FROM tokens WHERE player_id = $1 AND (expires_ms < $2 OR hash NOT IN "
        "(SELECT hash FROM tokens WHERE player_id = $1 ORDER BY expires_ms DESC LIMIT 9)) RETURNING hash",
        {Param::num(player), Param::num(nowMs())});
    conn->exec("INSERT INTO tokens (hash, player_id, expires_ms, device_id) VALUES ($1, $2, $3, $4)",
               {Param::bytes(tokenHash), Param::num(player), Param::num(expiresAtMs), Param::text(deviceId)});
    return hashes(dropped);
}

std::optional<Backend::TokenOwner> ScaledBackend::playerForToken(const std::string& tokenHash, std::int64_t now) {
    auto conn = _impl->pg.take();
    Result r = conn->exec("SELECT player_id, expires_ms, coalesce(device_id, '') FROM tokens WHERE hash = $1",
                          {Param::bytes(tokenHash)});
    if (r.rows() != 1 || r.integer(0, 1) <= now) return std::nullopt;
    return TokenOwner{r.integer(0, 0), r.integer(0, 1), r.bytes(0, 2)};
}

void ScaledBackend::storeLinkCode(std::int64_t player, const std::string& codeHash, std::int64_t expiresAtMs) {
    auto conn = _impl->pg.take();
    transaction(*conn, [&] {
        conn->exec("DELETE FROM link_codes WHERE player_id = $1 OR expires_ms < $2", {Param::num(player), Param::num(nowMs())});
        conn->exec("INSERT INTO link_codes (hash, player_id, expires_ms) VALUES ($1, $2, $3)",
                   {Param::bytes(codeHash), Param::num(player), Param::num(expiresAtMs)});
        return 0;
    });
}

LinkResult ScaledBackend::linkDevice(const std::string& deviceId, const std::string& secretHash,
                                     const std::string& codeHash, std::int64_t now) {
    auto conn = _impl->pg.take();
    LinkResult result;
    try {
        transaction(*conn, [&] {
            conn->exec("DELETE FROM link_failures WHERE window_start_ms <= $1", {Param::num(now - LINK_FAILURE_WINDOW_MS)});
            Result f = conn->exec("SELECT failures FROM link_failures WHERE device_id = $1 FOR UPDATE", {Param::text(deviceId)});
            if (f.rows() == 1 && f.integer(0, 0) >= LINK_MAX_FAILURES) {
                result.outcome = LinkResult::Outcome::TooManyAttempts;
                return 0;
            }
            // Taking the code is what makes it single use: of two devices with one code, one wins.
            Result code = conn->exec("DELETE FROM link_codes WHERE hash = $1 AND expires_ms > $2 RETURNING player_id",
                                     {Param::bytes(codeHash), Param::num(now)});
            if (code.rows() != 1) {
                conn->exec(
                    "INSERT INTO link_failures (device_id, window_start_ms, failures) VALUES ($1, $2, 1) "
                    "ON CONFLICT (device_id) DO UPDATE SET failures = link_failures.failures + 1",
                    {Param::text(deviceId), Param::num(now)});
                result.outcome = LinkResult::Outcome::BadCode;
                return 0;
            }
            std::int64_t player = code.integer(0, 0);
            Result d = conn->exec("SELECT secret_hash, player_id FROM devices WHERE device_id = $1 FOR UPDATE",
                                  {Param::text(deviceId)});
            if (d.rows() == 1) {
                std::string stored = d.bytes(0, 0);
                if (stored.size() != secretHash.size() ||
                    CRYPTO_memcmp(stored.data(), secretHash.data(), stored.size()) != 0) {
                    result.outcome = LinkResult::Outcome::SecretMismatch;
                    throw Rollback{};   // the code stays usable
                }
                std::int64_t former = d.integer(0, 1);
                if (former != player) {
                    result.droppedTokens = hashes(conn->exec(
                        "DELETE FROM tokens WHERE player_id = $1 AND device_id = $2 RETURNING hash",
                        {Param::num(former), Param::text(deviceId)}));
                    conn->exec("UPDATE devices SET player_id = $1 WHERE device_id = $2",
                               {Param::num(player), Param::text(deviceId)});
                }
            } else {
                conn->exec("INSERT INTO devices (device_id, secret_hash, player_id) VALUES ($1, $2, $3)",
                           {Param::text(deviceId), Param::bytes(secretHash), Param::num(player)});
            }
            conn->exec("DELETE FROM link_failures WHERE device_id = $1", {Param::text(deviceId)});
            result.outcome = LinkResult::Outcome::Linked;
            result.player = player;
            return 0;
        });
    } catch (const Rollback&) {
    }
    return result;
}

UnlinkResult ScaledBackend::unlinkDevice(std::int64_t player, const std::string& deviceId) {
    auto conn = _impl->pg.take();
    UnlinkResult result;
    if (deviceId.empty()) return result;
    try {
        transaction(*conn, [&] {
            // The player's row is the lock: two of its devices leaving at once cannot leave it none.
            conn->exec("SELECT id FROM players WHERE id = $1 FOR UPDATE", {Param::num(player)});
            Result d = conn->exec("SELECT player_id FROM devices WHERE device_id = $1", {Param::text(deviceId)});
            if (d.rows() != 1 || d.integer(0, 0) != player) throw Rollback{};
            Result n = conn->exec("SELECT count(*) FROM devices WHERE player_id = $1", {Param::num(player)});
            if (n.integer(0, 0) <= 1) {
                result.outcome = UnlinkResult::Outcome::OnlyDevice;
                throw Rollback{};
            }
            Result fresh = conn->exec("INSERT INTO players (created_ms) VALUES ($1) RETURNING id", {Param::num(nowMs())});
            result.player = fresh.integer(0, 0);
            conn->exec("UPDATE devices SET player_id = $1 WHERE device_id = $2", {Param::num(result.player), Param::text(deviceId)});
            result.droppedTokens = hashes(conn->exec("DELETE FROM tokens WHERE player_id = $1 AND device_id = $2 RETURNING hash",
                                                     {Param::num(player), Param::text(deviceId)}));
            result.outcome = UnlinkResult::Outcome::Unlinked;
            return 0;
        });
    } catch (const Rollback&) {
    }
    return result;
}

bool ScaledBackend::hasBoard(const std::string& board) const { return _impl->boards.count(board) != 0; }

ReportResult ScaledBackend::reportScore(const std::string& board, std::int64_t player, std::int64_t score) {
    if (!hasBoard(board)) throw ServiceError(404, "unknown_board", "no leaderboard by this id");
    std::int64_t achieved = nowUs();
    std::int64_t best = score, bestAchieved = achieved;
    bool improved;
    {
        auto conn = _impl->pg.take();
        Result r = conn->exec(
            "INSERT INTO scores (board, player_id, score, achieved_us) VALUES ($1, $2, $3, $4) "
            "ON CONFLICT (board, player_id) DO UPDATE SET score = EXCLUDED.score, achieved_us = EXCLUDED.achieved_us "
            "WHERE scores.score < EXCLUDED.score RETURNING score",
            {Param::text(board), Param::num(player), Param::num(score), Param::num(achieved)});
        improved = r.rows() == 1;
        if (!improved) {
            Result kept = conn->exec("SELECT score, achieved_us FROM scores WHERE board = $1 AND player_id = $2",
                                     {Param::text(board), Param::num(player)});
            if (kept.rows() != 1) throw BackendError("a score row vanished");
            best = kept.integer(0, 0);
            bestAchieved = kept.integer(0, 1);
        }
    }
    // The script keeps the better of what Redis holds and what PostgreSQL answered, so a
    // report also repairs an entry that Redis lost.
    try {
        return _impl->withBoard(board, [&] { return _impl->pushScore(board, player, best, bestAchieved, improved); });
    } catch (const BackendError& e) {
        // PostgreSQL has the report: it succeeded. Redis gets it once it answers again. The rank
        // counts the board's rows (no index on scores: every report would pay for it), which
        // only happens while Redis is away.
        log(LogLevel::Warning, "leaderboard " + board + ": Redis did not take a report (" + e.what() +
                                   "): answered from PostgreSQL, Redis catches up when it answers");
        _impl->remember(board, player, best, bestAchieved);
        auto conn = _impl->pg.take();
        Result above = conn->exec("SELECT count(*) FROM scores WHERE board = $1 AND score > $2",
                                  {Param::text(board), Param::num(best)});
        return {improved, best, clampRank(above.integer(0, 0))};
    }
}

ScoresPage ScaledBackend::loadScores(const std::string& board, std::int64_t player, int top) {
    if (!hasBoard(board)) throw ServiceError(404, "unknown_board", "no leaderboard by this id");
    RedisReply reply;
    // The lambda returns 0 merely because withBoard hands on a value. The reply owns its memory,
    // so it stays valid after the lease inside the lambda has ended.
    _impl->withBoard(board, [&] {
        auto r = _impl->redis.take();
        // A refused first run throws before this assignment happens, so the retry does not
        // overwrite a reply that still needs freeing.
        reply.r = _impl->script(*r, LOAD_SCRIPT, _impl->loadSha,
                                {"3", Impl::zkey(board), Impl::hkey(board), Impl::readyKey(board), std::to_string(player),
                                 std::to_string(top)});
        return 0;
    });
    // The board size, the player's own member and the count above it are present even for an empty
    // board; the top members follow from index 3.
    if (reply.r->type != REDIS_REPLY_ARRAY || reply.r->elements < 3)
        throw BackendError("Redis: unexpected answer to a score load");
    ScoresPage page;
    page.count = reply.r->element[0]->integer;
    std::string_view own(reply.r->element[1]->str, reply.r->element[1]->len);
    // The script answers an empty string for a player without a score, and own then stays unset.
    if (!own.empty()) {
        ScoreEntry e = parseMember(own);
        e.rank = clampRank(reply.r->element[2]->integer);
        page.own = e;
    }
    std::vector<std::int64_t> scores;
    for (std::size_t i = 3; i < reply.r->elements; ++i) {
        page.top.push_back(parseMember(std::string_view(reply.r->element[i]->str, reply.r->element[i]->len)));
        scores.push_back(page.top.back().score);
    }
    // The list starts at the top of the board, so its ranks follow from the scores alone: 900,
    // 700, 700, 500 become 1, 2, 2, 4. That agrees with the caller's own rank, which counts
    // strictly higher scores.
    auto ranks = competitionRanks(scores);
    for (std::size_t i = 0; i < ranks.size(); ++i) page.top[i].rank = ranks[i];
    return page;
}

namespace {
// pgMeta reads these columns by position. The queries in commitSavedGame and readSavedGame repeat
// the same six in the same order, so a change here must be made in all of them.
const char* PG_META_SQL =
    "SELECT revision, played_s, description, modified_ms, data_size, cover_size FROM saved_games "
    "WHERE player_id = $1 AND name = $2";

// Needs a result with at least one row. The name comes from the caller because the queries do not
// select it.
SavedGameMeta pgMeta(const Result& r, const std::string& name) {
    SavedGameMeta m;
    m.name = name;
    m.revision = r.integer(0, 0);
    m.playedTimeSeconds = r.integer(0, 1);
    m.description = r.bytes(0, 2);
    m.modifiedAtMs = r.integer(0, 3);
    m.dataSize = r.integer(0, 4);
    m.coverSize = r.integer(0, 5);
    return m;
}
}  // namespace

SavedGameMeta ScaledBackend::openSavedGame(std::int64_t player, const std::string& name) {
    auto conn = _impl->pg.take();
    {
        Result r = conn->exec(PG_META_SQL, {Param::num(player), Param::text(name)});
        if (r.rows() == 1) return pgMeta(r, name);
    }
    return transaction(*conn, [&] {
        // The player's row serialises the creations of one player, so the cap holds.
        conn->exec("SELECT id FROM players WHERE id = $1 FOR UPDATE", {Param::num(player)});
        Result count = conn->exec("SELECT count(*) FROM saved_games WHERE player_id = $1", {Param::num(player)});
        Result existing = conn->exec(PG_META_SQL, {Param::num(player), Param::text(name)});
        if (existing.rows() == 1) return pgMeta(existing, name);
        if (count.integer(0, 0) >= MAX_SAVED_GAMES_PER_PLAYER)
            throw ServiceError(409, "too_many_saved_games",
                               "a player keeps at most " + std::to_string(MAX_SAVED_GAMES_PER_PLAYER) + " saved games");
        conn->exec(
            "INSERT INTO saved_games (player_id, name, revision, played_s, description, modified_ms, data_size, "
            "cover_size, data) VALUES ($1, $2, 0, 0, '', $3, 0, 0, '') ON CONFLICT (player_id, name) DO NOTHING",
            {Param::num(player), Param::text(name), Param::num(nowMs())});
        Result r = conn->exec(PG_META_SQL, {Param::num(player), Param::text(name)});
        if (r.rows() != 1) throw BackendError("saved game vanished after its creation");
        return pgMeta(r, name);
    });
}

CommitResult ScaledBackend::commitSavedGame(std::int64_t player, const CommitRequest& request) {
    auto conn = _impl->pg.take();
    conn->run("BEGIN");
    try {
        // FOR UPDATE locks the row until the transaction ends. Two devices committing at once are
        // handled one after the other, and the second compares its base with the revision the
        // first has just written.
        Result r = conn->exec(
            "SELECT revision, played_s, description, modified_ms, data_size, cover_size FROM saved_games "
            "WHERE player_id = $1 AND name = $2 FOR UPDATE",
            {Param::num(player), Param::text(request.name)});
        if (r.rows() != 1) throw ServiceError(404, "saved_game_not_found", "open the saved game first");
        SavedGameMeta head = pgMeta(r, request.name);
        CommitResult result;
        // Reported whether or not this commit is kept. A client that opened revision 4 while the
        // head is at 5 gets a conflict; if its commit is kept, the new revision is 6.
        result.conflict = request.baseRevision != head.revision;
        if (decideCommit(head, request) == CommitDecision::KeepOther) {
            // Nothing has been written at this point; ending the transaction releases the row
            // lock. The caller gets the stored version back.
            conn->run("ROLLBACK");
            result.kept = false;
            result.meta = head;
            return result;
        }
        // Starts from the stored head, so a request without a cover keeps the old cover size along
        // with the old cover.
        SavedGameMeta next = head;
        next.revision = head.revision + 1;
        next.playedTimeSeconds = request.playedTimeSeconds;
        next.description = request.description;
        next.modifiedAtMs = nowMs();
        next.dataSize = static_cast<std::int64_t>(request.data.size());
        if (request.cover) {
            next.coverSize = static_cast<std::int64_t>(request.cover->size());
            // Written in the same transaction as the row below, so the cover and its recorded size
            // change together or not at all.
            conn->exec(
                "INSERT INTO saved_game_covers (player_id, name, cover) VALUES ($1, $2, $3) "
                "ON CONFLICT (player_id, name) DO UPDATE SET cover = EXCLUDED.cover",
                {Param::num(player), Param::text(request.name), Param::bytes(*request.cover)});
        }
        conn->exec(
            "UPDATE saved_games SET revision = $1, played_s = $2, description = $3, modified_ms = $4, data_size = $5, "
            "cover_size = $6, data = $7 WHERE player_id = $8 AND name = $9",
            {Param::num(next.revision), Param::num(next.playedTimeSeconds), Param::text(next.description),
             Param::num(next.modifiedAtMs), Param::num(next.dataSize), Param::num(next.coverSize),
             Param::bytes(request.data), Param::num(player), Param::text(request.name)});
        conn->run("COMMIT");
        result.kept = true;
        result.meta = next;
        return result;
    } catch (...) {
        // Without the rollback the connection would return to the pool with its transaction still
        // open. PQexec is called directly because run() throws on failure, which would replace the
        // exception being passed on.
        PGresult* rollback = PQexec(conn->raw(), "ROLLBACK");
        PQclear(rollback);
        throw;
    }
}

std::optional<SavedGameData> ScaledBackend::readSavedGame(std::int64_t player, const std::string& name) {
    auto conn = _impl->pg.take();
    Result r = conn->exec(
        "SELECT revision, played_s, description, modified_ms, data_size, cover_size, data FROM saved_games "
        "WHERE player_id = $1 AND name = $2",
        {Param::num(player), Param::text(name)});
    if (r.rows() != 1) return std::nullopt;
    // The data is column 6, right after the six that pgMeta reads. A game that was opened but
    // never committed yields empty data, not nullopt.
    return SavedGameData{pgMeta(r, name), r.bytes(0, 6)};
}

std::optional<std::string> ScaledBackend::readCover(std::int64_t player, const std::string& name) {
    auto conn = _impl->pg.take();
    Result r = conn->exec("SELECT cover FROM saved_game_covers WHERE player_id = $1 AND name = $2",
                          {Param::num(player), Param::text(name)});
    // No row means that no commit of this saved game has brought a cover yet.
    if (r.rows() != 1) return std::nullopt;
    return r.bytes(0, 0);
}

bool ScaledBackend::healthy() {
    // One check at a time, since a connection cannot serve two threads at once.
    std::lock_guard lock(_impl->healthMutex);
    try {
        // ok() looks at local state alone, so a connection that passes it still has to prove
        // itself with the query and the PING below.
        if (!_impl->healthPg || !_impl->healthPg->ok()) _impl->healthPg = _impl->makePg();
        _impl->healthPg->run("SELECT 1");
        if (!_impl->healthRedis || !_impl->healthRedis->ok()) _impl->healthRedis = _impl->makeRedis();
        RedisReply pong;
        pong.r = _impl->healthRedis->command({"PING"});
        return true;
    } catch (const std::exception& e) {
        // Both connections are dropped whichever store failed, so the next check starts with new
        // ones.
        _impl->healthPg.reset();
        _impl->healthRedis.reset();
        log(LogLevel::Warning, std::string("health check failed: ") + e.what());
        return false;
    }
}

// Fills a board with newly created players, writing PostgreSQL and Redis side by side. The players
// are new and have no older scores, so the members are written directly, without the report
// script's comparison. Returns the first player id; the others follow it without a gap.
std::int64_t ScaledBackend::seedBoard(const std::string& board, std::int64_t count,
                                      std::int64_t (*scoreOf)(std::int64_t)) {
    auto conn = _impl->pg.take();
    // The rows below use first + i as player ids, which requires that the new ids form one
    // consecutive run, with no other player created meanwhile. The count must be at least 1,
    // because min(id) over no rows is NULL.
    Result ids = conn->exec(
        "WITH p AS (INSERT INTO players (created_ms) SELECT $1 FROM generate_series(1, $2) RETURNING id) "
        "SELECT min(id), max(id) FROM p",
        {Param::num(nowMs()), Param::num(count)});
    std::int64_t first = ids.integer(0, 0);
    std::int64_t achieved = nowUs();
    // From here until the COPY has ended and its results are read, this connection accepts copy
    // data and no other statement.
    conn->run("COPY scores (board, player_id, score, achieved_us) FROM STDIN");
    std::string chunk;
    auto r = _impl->redis.take();
    std::size_t queued = 0;
    for (std::int64_t i = 0; i < count; ++i) {
        std::int64_t score = scoreOf(i);
        // One line of COPY's text format: fields separated by tabs and ended by a newline. The
        // board name is not escaped, so it must contain no tab, newline or backslash.
        chunk += board + "\t" + std::to_string(first + i) + "\t" + std::to_string(score) + "\t" +
                 std::to_string(achieved + i) + "\n";
        std::string m = member(score, achieved + i, first + i);
        // The same two writes as in the report script, with the same score of 0, so that later
        // reports find and replace these members.
        r->append({"ZADD", Impl::zkey(board), "0", m});
        r->append({"HSET", Impl::hkey(board), std::to_string(first + i), m});
        queued += 2;
        // Flushes once the chunk exceeds 1 MiB and again at the last row. Draining at the same
        // moment bounds the number of Redis commands and replies waiting in memory.
        if (chunk.size() > (1 << 20) || i + 1 == count) {
            if (PQputCopyData(conn->raw(), chunk.data(), static_cast<int>(chunk.size())) != 1)
                throw BackendError("PostgreSQL: COPY failed");
            chunk.clear();
            r->drain(queued);
            queued = 0;
        }
    }
    if (PQputCopyEnd(conn->raw(), nullptr) != 1) throw BackendError("PostgreSQL: COPY did not end");
    // PQputCopyEnd only sends the end mark; whether the rows were accepted is told by this result.
    // The loop below reads on until null, which libpq requires before the connection can take
    // another command.
    PGresult* end = PQgetResult(conn->raw());
    bool ok = PQresultStatus(end) == PGRES_COMMAND_OK;
    PQclear(end);
    while (PGresult* more = PQgetResult(conn->raw())) PQclear(more);
    if (!ok) throw BackendError("PostgreSQL: COPY was refused");
    return first;
}

// ----- runs waiting for a verifier, shared by every instance and every verifier -----

namespace {

const char* RUNS_SCHEMA_PG = R"sql(
CREATE TABLE IF NOT EXISTS runs (
  id BIGSERIAL PRIMARY KEY,
  board TEXT NOT NULL,
  player_id BIGINT NOT NULL,
  score BIGINT NOT NULL,
  build TEXT NOT NULL,
  recording_hash BYTEA NOT NULL,
  recording BYTEA,
  status BIGINT NOT NULL,
  reason TEXT NOT NULL DEFAULT '',
  submitted_ms BIGINT NOT NULL,
  claimed_ms BIGINT NOT NULL DEFAULT 0,
  UNIQUE (board, player_id, recording_hash, score)
);
CREATE INDEX IF NOT EXISTS runs_by_status ON runs(status, id);
CREATE INDEX IF NOT EXISTS runs_by_player ON runs(player_id, board, status);
)sql";

// A run left verifying this long was claimed by a verifier that stopped: it is queued again.
constexpr std::int64_t ABANDONED_RUN_MS = 10 * 60 * 1000;

// The columns every run query answers, in this order (claim adds the recording).
#define RUN_COLUMNS "id, board, player_id, score, build, status, reason, submitted_ms"

class PostgresRunStore final : public RunStore {
public:
    explicit PostgresRunStore(const std::string& url) : _url(url) {
        std::lock_guard lock(_mutex);
        connection().run(RUNS_SCHEMA_PG);
    }

    Run submit(const std::string& board, std::int64_t player, std::int64_t score, const std::string& build,
               const std::string& recordingHash, const std::string& recording, RunStatus status,
               const std::string& reason) override {
        std::lock_guard lock(_mutex);
        return retry([&] {
            Result inserted = connection().exec(
                "INSERT INTO runs (board, player_id, score, build, recording_hash, recording, status, reason, submitted_ms) "
                "VALUES ($1, $2, $3, $4, $5, $6, $7, $8, $9) ON CONFLICT DO NOTHING RETURNING " RUN_COLUMNS,
                {Param::text(board), Param::num(player), Param::num(score), Param::text(build), Param::bytes(recordingHash),
                 Param::bytes(status == RunStatus::Rejected ? std::string() : recording),
                 Param::num(static_cast<std::int64_t>(status)), Param::text(reason), Param::num(nowMs())});
            if (inserted.rows() == 1) {
                Run run = read(inserted, 0);
                run.created = true;
                return run;
            }
            // The same player sent the same recording for the same score before: that run.
            Result existing = connection().exec(
                "SELECT " RUN_COLUMNS " FROM runs WHERE board = $1 AND player_id = $2 AND recording_hash = $3 AND score = $4",
                {Param::text(board), Param::num(player), Param::bytes(recordingHash), Param::num(score)});
            if (existing.rows() != 1) throw BackendError("a run was neither stored nor found");
            return read(existing, 0);
        });
    }

    std::optional<Run> claim() override {
        std::lock_guard lock(_mutex);
        return retry([&]() -> std::optional<Run> {
            // SKIP LOCKED: verifiers of every instance take runs at once, each a different one.
            Result r = connection().exec(
                "UPDATE runs SET status = $1, claimed_ms = $3 WHERE id = (SELECT id FROM runs WHERE status = $2 ORDER BY id "
                "FOR UPDATE SKIP LOCKED LIMIT 1) RETURNING " RUN_COLUMNS ", recording",
                {Param::num(static_cast<std::int64_t>(RunStatus::Verifying)), Param::num(static_cast<std::int64_t>(RunStatus::Queued)),
                 Param::num(nowMs())});
            if (r.rows() == 0) return std::nullopt;
            Run run = read(r, 0);
            run.recording = r.bytes(0, 8);
            return run;
        });
    }

    void finish(std::int64_t id, RunStatus status, const std::string& reason) override {
        std::lock_guard lock(_mutex);
        retry([&] {
            connection().exec("UPDATE runs SET status = $2, reason = $3, recording = NULL WHERE id = $1",
                              {Param::num(id), Param::num(static_cast<std::int64_t>(status)), Param::text(reason)});
            return 0;
        });
    }

    std::optional<Run> find(std::int64_t id) override {
        std::lock_guard lock(_mutex);
        return retry([&]() -> std::optional<Run> {
            Result r = connection().exec("SELECT " RUN_COLUMNS " FROM runs WHERE id = $1", {Param::num(id)});
            if (r.rows() == 0) return std::nullopt;
            return read(r, 0);
        });
    }

    std::vector<Run> waiting(std::int64_t player, const std::string& board) override {
        std::lock_guard lock(_mutex);
        return retry([&] {
            Result r = connection().exec("SELECT " RUN_COLUMNS " FROM runs WHERE player_id = $1 AND board = $2 AND status IN ($3, $4, $5) "
                                         "ORDER BY score DESC LIMIT 5",
                                         {Param::num(player), Param::text(board), Param::num(static_cast<std::int64_t>(RunStatus::Queued)),
                                          Param::num(static_cast<std::int64_t>(RunStatus::Verifying)),
                                          Param::num(static_cast<std::int64_t>(RunStatus::UnknownBuild))});
            std::vector<Run> out;
            for (int i = 0; i < r.rows(); ++i) out.push_back(read(r, i));
            return out;
        });
    }

    std::int64_t release(const std::string& build) override {
        std::lock_guard lock(_mutex);
        return retry([&] {
            return connection()
                .exec("UPDATE runs SET status = $1 WHERE status = $2 AND build = $3",
                      {Param::num(static_cast<std::int64_t>(RunStatus::Queued)),
                       Param::num(static_cast<std::int64_t>(RunStatus::UnknownBuild)), Param::text(build)})
                .affected();
        });
    }

    void requeueAbandoned() override {
        std::lock_guard lock(_mutex);
        retry([&] {
            connection().exec("UPDATE runs SET status = $1 WHERE status = $2 AND claimed_ms < $3",
                              {Param::num(static_cast<std::int64_t>(RunStatus::Queued)),
                               Param::num(static_cast<std::int64_t>(RunStatus::Verifying)), Param::num(nowMs() - ABANDONED_RUN_MS)});
            return 0;
        });
    }

    RunCounts counts() override {
        std::lock_guard lock(_mutex);
        return retry([&] {
            RunCounts c;
            Result r = connection().exec("SELECT status, count(*) FROM runs GROUP BY status");
            for (int i = 0; i < r.rows(); ++i) {
                const std::int64_t n = r.integer(i, 1);
                switch (static_cast<RunStatus>(r.integer(i, 0))) {
                    case RunStatus::Queued: c.queued = n; break;
                    case RunStatus::Verifying: c.verifying = n; break;
                    case RunStatus::Verified: c.verified = n; break;
                    case RunStatus::Rejected: c.rejected = n; break;
                    case RunStatus::UnknownBuild: c.unknownBuild = n; break;
                }
            }
            return c;
        });
    }

private:
    static Run read(const Result& r, int row) {
        Run run;
        run.id = r.integer(row, 0);
        run.board = r.bytes(row, 1);
        run.player = r.integer(row, 2);
        run.score = r.integer(row, 3);
        run.build = r.bytes(row, 4);
        run.status = static_cast<RunStatus>(r.integer(row, 5));
        run.reason = r.bytes(row, 6);
        run.submittedMs = r.integer(row, 7);
        return run;
    }
    PgConnection& connection() {
        if (!_conn || !_conn->ok()) _conn = std::make_unique<PgConnection>(_url);
        return *_conn;
    }
    // A connection that broke is made again once.
    template <typename Fn>
    auto retry(Fn fn) -> decltype(fn()) {
        try {
            return fn();
        } catch (const BackendError&) {
            if (_conn && _conn->ok()) throw;
            _conn.reset();
            return fn();
        }
    }

    std::string _url;
    std::mutex _mutex;
    std::unique_ptr<PgConnection> _conn;
};
#undef RUN_COLUMNS

}  // namespace

std::unique_ptr<RunStore> makePostgresRunStore(const std::string& postgresUrl) { return std::make_unique<PostgresRunStore>(postgresUrl); }

}  // namespace chimney::services
