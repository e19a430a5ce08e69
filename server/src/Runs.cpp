#include "Runs.h"

#include "Sqlite.h"
#include "Util.h"

#include <fcntl.h>
#include <signal.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>
#include <zlib.h>

#include <nlohmann/json.hpp>

#include <cerrno>
#include <chrono>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <sstream>

namespace chimney::services {

namespace {

// How much wall time a replay may take per second of its processor-time budget.
constexpr double kWallPerProcessorSecond = 4;

std::uint64_t le(const unsigned char* p, int n) {
    std::uint64_t v = 0;
    for (int i = 0; i < n; ++i) v |= static_cast<std::uint64_t>(p[i]) << (8 * i);
    return v;
}

bool printable(std::string_view s, bool blanks) {
    for (unsigned char c : s)
        if (c < (blanks ? 0x20 : 0x21) || c > 0x7e) return false;
    return true;
}

}  // namespace

std::optional<RecordingHeader> readRecordingHeader(std::string_view bytes, std::string& why) {
    const auto* p = reinterpret_cast<const unsigned char*>(bytes.data());
    const std::size_t n = bytes.size();
    auto fail = [&why](const char* text) {
        why = text;
        return std::nullopt;
    };
    if (n < 8 || std::memcmp(p, "HEARTHIR", 8) != 0) return fail("not an input recording");
    if (n > MAX_RECORDING_BYTES) return fail("the recording is larger than 4 MiB");
    if (n < 8 + 4 + 8 + 4 + 8 + 1 + 4) return fail("the recording is cut short");
    const std::uint32_t crc = static_cast<std::uint32_t>(le(p + n - 4, 4));
    if (static_cast<std::uint32_t>(::crc32(0L, p, static_cast<uInt>(n - 4))) != crc)
        return fail("the recording is damaged (its checksum does not match)");
    RecordingHeader h;
    h.format = static_cast<std::uint16_t>(le(p + 8, 2));
    if (h.format != 1 && h.format != 2) return fail("the recording's format is not one this server reads");
    std::size_t at = 12 + 8;  // mark, format, reserved, seed
    std::uint32_t step = static_cast<std::uint32_t>(le(p + at, 4));
    std::memcpy(&h.frameStep, &step, 4);
    at += 4 + 8;  // frame step, screen
    auto text = [&](std::string& out, bool empty) {
        if (at + 1 > n - 4) return false;
        std::size_t length = p[at++];
        if ((length == 0 && !empty) || length > 64 || at + length > n - 4) return false;
        out.assign(reinterpret_cast<const char*>(p + at), length);
        at += length;
        return true;
    };
    if (!text(h.build, false) || !printable(h.build, true)) return fail("the recording names no valid build");
    if (h.format == 2) {
        if (!text(h.player, true) || !printable(h.player, false)) return fail("the recording names no valid player");
        // The player's records at the start: the replay's business, skipped here.
        if (at + 4 > n - 4) return fail("the recording is cut short");
        const std::uint64_t records = le(p + at, 4);
        if (records > (1u << 20) || at + 4 + records > n - 4) return fail("the recording is cut short");
        at += 4 + static_cast<std::size_t>(records);
    }
    if (at + 12 > n - 4) return fail("the recording is cut short");
    h.finalState = le(p + at, 8);
    h.frames = static_cast<std::uint32_t>(le(p + at + 8, 4));
    if (!(h.frameStep >= 0.001f && h.frameStep <= 1.0f)) return fail("the recording's frame step is impossible");
    // Every frame takes two bytes at least.
    if (h.frames > (n - 4 - at - 12) / 2) return fail("the recording is cut short");
    return h;
}

std::string_view toString(RunStatus status) {
    switch (status) {
        case RunStatus::Queued: return "queued";
        case RunStatus::Verifying: return "verifying";
        case RunStatus::Verified: return "verified";
        case RunStatus::Rejected: return "rejected";
        case RunStatus::UnknownBuild: return "unknown_build";
    }
    return "unknown";
}

// ----- the embedded store -----

namespace {

const char* RUNS_SCHEMA = R"sql(
CREATE TABLE IF NOT EXISTS runs (
  id INTEGER PRIMARY KEY,
  board TEXT NOT NULL,
  player_id INTEGER NOT NULL,
  score INTEGER NOT NULL,
  build TEXT NOT NULL,
  recording_hash BLOB NOT NULL,
  recording BLOB,
  status INTEGER NOT NULL,
  reason TEXT NOT NULL DEFAULT '',
  submitted_ms INTEGER NOT NULL,
  UNIQUE (board, player_id, recording_hash, score)
);
CREATE INDEX IF NOT EXISTS runs_by_status ON runs(status, id);
CREATE INDEX IF NOT EXISTS runs_by_player ON runs(player_id, board, status);
)sql";

class SqliteRunStore final : public RunStore {
public:
    explicit SqliteRunStore(const std::string& dataDir) {
        std::string path = (std::filesystem::path(dataDir) / "runs.sqlite3").string();
        int fd = ::open(path.c_str(), O_RDWR | O_CREAT | O_CLOEXEC, 0600);
        if (fd < 0) throw BackendError("cannot create " + path + ": " + std::strerror(errno));
        ::close(fd);
        _db = std::make_unique<sqlite::Connection>(path);
        _db->exec("PRAGMA journal_mode=WAL; PRAGMA synchronous=NORMAL;");
        _db->exec(RUNS_SCHEMA);
    }

    Run submit(const std::string& board, std::int64_t player, std::int64_t score, const std::string& build,
               const std::string& recordingHash, const std::string& recording, RunStatus status,
               const std::string& reason) override {
        std::lock_guard lock(_mutex);
        {
            // The same recording sent again by the same player for the same score is the same run.
            auto existing = _db->prepare(
                "SELECT id FROM runs WHERE board = ?1 AND player_id = ?2 AND recording_hash = ?3 AND score = ?4");
            existing.bindText(1, board).bind(2, player).bindBlob(3, recordingHash).bind(4, score);
            if (existing.step()) return *findLocked(existing.integer(0));  // created stays false
        }
        auto insert = _db->prepare(
            "INSERT INTO runs (board, player_id, score, build, recording_hash, recording, status, reason, submitted_ms) "
            "VALUES (?1, ?2, ?3, ?4, ?5, ?6, ?7, ?8, ?9)");
        insert.bindText(1, board).bind(2, player).bind(3, score).bindText(4, build).bindBlob(5, recordingHash);
        // A rejected run keeps no recording.
        if (status == RunStatus::Rejected) insert.bindBlob(6, "");
        else insert.bindBlob(6, recording);
        insert.bind(7, static_cast<std::int64_t>(status)).bindText(8, reason).bind(9, nowMs());
        insert.step();
        Run run = *findLocked(_db->lastInsertId());
        run.created = true;
        return run;
    }

    std::optional<Run> claim() override {
        std::lock_guard lock(_mutex);
        auto next = _db->prepare("SELECT id, recording FROM runs WHERE status = ?1 ORDER BY id LIMIT 1");
        next.bind(1, static_cast<std::int64_t>(RunStatus::Queued));
        if (!next.step()) return std::nullopt;
        std::int64_t id = next.integer(0);
        std::string recording = next.blob(1);
        auto mark = _db->prepare("UPDATE runs SET status = ?2 WHERE id = ?1");
        mark.bind(1, id).bind(2, static_cast<std::int64_t>(RunStatus::Verifying));
        mark.step();
        auto run = findLocked(id);
        run->recording = std::move(recording);
        return run;
    }

    void finish(std::int64_t id, RunStatus status, const std::string& reason) override {
        std::lock_guard lock(_mutex);
        auto done = _db->prepare("UPDATE runs SET status = ?2, reason = ?3, recording = NULL WHERE id = ?1");
        done.bind(1, id).bind(2, static_cast<std::int64_t>(status)).bindText(3, reason);
        done.step();
    }

    std::optional<Run> find(std::int64_t id) override {
        std::lock_guard lock(_mutex);
        return findLocked(id);
    }

    std::vector<Run> waiting(std::int64_t player, const std::string& board) override {
        std::lock_guard lock(_mutex);
        auto q = _db->prepare(
            "SELECT id FROM runs WHERE player_id = ?1 AND board = ?2 AND status IN (?3, ?4, ?5) ORDER BY score DESC LIMIT 5");
        q.bind(1, player).bindText(2, board).bind(3, static_cast<std::int64_t>(RunStatus::Queued))
            .bind(4, static_cast<std::int64_t>(RunStatus::Verifying)).bind(5, static_cast<std::int64_t>(RunStatus::UnknownBuild));
        std::vector<std::int64_t> ids;
        while (q.step()) ids.push_back(q.integer(0));
        std::vector<Run> out;
        for (auto id : ids) out.push_back(*findLocked(id));
        return out;
    }

    std::int64_t release(const std::string& build) override {
        std::lock_guard lock(_mutex);
        auto q = _db->prepare("UPDATE runs SET status = ?1 WHERE status = ?2 AND build = ?3");
        q.bind(1, static_cast<std::int64_t>(RunStatus::Queued)).bind(2, static_cast<std::int64_t>(RunStatus::UnknownBuild)).bindText(3, build);
        q.step();
        return sqlite3_changes(_db->raw());
    }

    void requeueAbandoned() override {
        std::lock_guard lock(_mutex);
        auto q = _db->prepare("UPDATE runs SET status = ?1 WHERE status = ?2");
        q.bind(1, static_cast<std::int64_t>(RunStatus::Queued)).bind(2, static_cast<std::int64_t>(RunStatus::Verifying));
        q.step();
    }

    RunCounts counts() override {
        std::lock_guard lock(_mutex);
        RunCounts c;
        auto q = _db->prepare("SELECT status, count(*) FROM runs GROUP BY status");
        while (q.step()) {
            switch (static_cast<RunStatus>(q.integer(0))) {
                case RunStatus::Queued: c.queued = q.integer(1); break;
                case RunStatus::Verifying: c.verifying = q.integer(1); break;
                case RunStatus::Verified: c.verified = q.integer(1); break;
                case RunStatus::Rejected: c.rejected = q.integer(1); break;
                case RunStatus::UnknownBuild: c.unknownBuild = q.integer(1); break;
            }
        }
        return c;
    }

private:
    std::optional<Run> findLocked(std::int64_t id) {
        auto q = _db->prepare("SELECT id, board, player_id, score, build, status, reason, submitted_ms FROM runs WHERE id = ?1");
        q.bind(1, id);
        if (!q.step()) return std::nullopt;
        Run r;
        r.id = q.integer(0);
        r.board = q.text(1);
        r.player = q.integer(2);
        r.score = q.integer(3);
        r.build = q.text(4);
        r.status = static_cast<RunStatus>(q.integer(5));
        r.reason = q.text(6);
        r.submittedMs = q.integer(7);
        return r;
    }

    std::mutex _mutex;
    std::unique_ptr<sqlite::Connection> _db;
};

}  // namespace

std::unique_ptr<RunStore> makeSqliteRunStore(const std::string& dataDir) { return std::make_unique<SqliteRunStore>(dataDir); }

// ----- known builds -----

KnownBuilds::KnownBuilds(std::vector<std::string> given, std::string file)
    : _given(given.begin(), given.end()), _file(std::move(file)) {
    refresh();
}

bool KnownBuilds::knows(const std::string& identity) {
    std::lock_guard lock(_mutex);
    return _given.count(identity) || _fromFile.count(identity);
}

std::vector<std::string> KnownBuilds::refresh() {
    if (_file.empty()) return {};
    struct stat st{};
    std::int64_t stamp = ::stat(_file.c_str(), &st) == 0
                             ? static_cast<std::int64_t>(st.st_mtim.tv_sec) * 1000000000 + st.st_mtim.tv_nsec + st.st_size
                             : 0;
    std::lock_guard lock(_mutex);
    if (stamp == _fileStamp) return {};
    _fileStamp = stamp;
    std::set<std::string> read;
    std::ifstream in(_file);
    if (!in && stamp != 0) log(LogLevel::Warning, "the file of known builds " + _file + " cannot be read");
    std::string line;
    while (std::getline(in, line)) {
        line = line.substr(0, line.find('#'));
        std::istringstream words(line);
        std::string id;
        if (words >> id) read.insert(id);
    }
    std::vector<std::string> fresh;
    for (const auto& id : read)
        if (!_fromFile.count(id) && !_given.count(id)) fresh.push_back(id);
    _fromFile = std::move(read);
    return fresh;
}

std::vector<std::string> KnownBuilds::all() {
    std::lock_guard lock(_mutex);
    std::vector<std::string> out(_given.begin(), _given.end());
    out.insert(out.end(), _fromFile.begin(), _fromFile.end());
    return out;
}

// ----- one replay -----

ReplayOutcome replayRecording(const VerifierConfig& config, const std::string& recording, double gameSeconds,
                              const std::string& tag) {
    ReplayOutcome out;
    namespace fs = std::filesystem;
    const fs::path dir = fs::path(config.scratchDir) / ("run-" + tag);
    std::error_code ec;
    fs::remove_all(dir, ec);
    if (::mkdir(dir.c_str(), 0700) != 0) {
        out.detail = "cannot make the verifier's folder " + dir.string();
        return out;
    }
    struct Cleanup {
        fs::path dir;
        ~Cleanup() {
            std::error_code e;
            fs::remove_all(dir, e);
        }
    } cleanup{dir};
    const std::string file = (dir / "run.rec").string(), result = (dir / "result.json").string(),
                      logFile = (dir / "replay.log").string();
    {
        std::ofstream f(file, std::ios::binary);
        f.write(recording.data(), static_cast<std::streamsize>(recording.size()));
        if (!f) {
            out.detail = "cannot write the recording for the verifier";
            return out;
        }
    }
    // The budget is processor time, which a busy machine does not shrink: the kernel stops the
    // verifier when it has used it up. The wall clock only catches a replay that waits instead of
    // playing, so it allows several times more (a loaded machine's replay of 75 s of play took
    // 4.5 s of processor time in 16.6 s of wall time).
    const double allowed = std::min(config.capSeconds, config.baseSeconds + gameSeconds * config.secondsPerGameSecond);
    const double wallAllowed = allowed * kWallPerProcessorSecond;
    // Everything the child needs is made before fork: after it only async-signal-safe calls.
    std::vector<std::string> args = {config.program, "--headless", "--no-draw", "--replay", file, "--replay-result", result};
    std::vector<char*> argv;
    for (auto& a : args) argv.push_back(a.data());
    argv.push_back(nullptr);
    std::vector<std::string> env = {"HOME=" + dir.string(), "TMPDIR=" + dir.string(), "XDG_DATA_HOME=" + dir.string(),
                                    "SDL_AUDIODRIVER=dummy", "SDL_VIDEODRIVER=offscreen", "PATH=/usr/bin:/bin",
                                    // A replay signs in nowhere: port 1 of loopback refuses at once.
                                    "CHIMNEY_SERVICES_URL=http://127.0.0.1:1"};
    if (const char* asan = std::getenv("ASAN_OPTIONS")) env.push_back(std::string("ASAN_OPTIONS=") + asan);
    std::vector<char*> envp;
    for (auto& e : env) envp.push_back(e.data());
    envp.push_back(nullptr);
    const rlim_t cpu = static_cast<rlim_t>(allowed) + 2;
    // A sanitizer build reserves terabytes of address space for its shadow: no cap there.
#if defined(__SANITIZE_ADDRESS__)
    const rlim_t memory = 0;
#else
    const rlim_t memory = static_cast<rlim_t>(config.memoryBytes);
#endif

    const auto started = std::chrono::steady_clock::now();
    pid_t pid = ::fork();
    if (pid < 0) {
        out.detail = std::string("cannot start the verifier: ") + std::strerror(errno);
        return out;
    }
    if (pid == 0) {
        ::setpgid(0, 0);
        rlimit r{cpu, cpu + 2};  // SIGXCPU at the budget, SIGKILL if it is ignored
        ::setrlimit(RLIMIT_CPU, &r);
        if (memory > 0) {
            r = {memory, memory};
            ::setrlimit(RLIMIT_AS, &r);
        }
        r = {64u << 20, 64u << 20};
        ::setrlimit(RLIMIT_FSIZE, &r);
        r = {0, 0};
        ::setrlimit(RLIMIT_CORE, &r);
        int in = ::open("/dev/null", O_RDONLY);
        int log = ::open(logFile.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
        if (in >= 0) ::dup2(in, 0);
        if (log >= 0) {
            ::dup2(log, 1);
            ::dup2(log, 2);
        }
        // Nothing of the server's (sockets, databases) reaches the verifier.
        for (int fd = 3; fd < 1024; ++fd) ::close(fd);
        ::execve(argv[0], argv.data(), envp.data());
        ::_exit(127);
    }
    int status = 0;
    bool exited = false;
    while (true) {
        pid_t done = ::waitpid(pid, &status, WNOHANG);
        if (done == pid) {
            exited = true;
            break;
        }
        if (done < 0 && errno != EINTR) break;
        double elapsed = std::chrono::duration<double>(std::chrono::steady_clock::now() - started).count();
        if (elapsed > wallAllowed) {
            ::kill(-pid, SIGKILL);
            ::kill(pid, SIGKILL);
            ::waitpid(pid, &status, 0);
            out.timedOut = true;
            out.detail = "the replay was stopped after " + std::to_string(static_cast<int>(wallAllowed)) + " s of waiting";
            return out;
        }
        std::this_thread::sleep_for(std::chrono::milliseconds(5));
    }
    if (!exited) {
        out.detail = "the verifier could not be waited for";
        return out;
    }
    if (WIFSIGNALED(status)) {
        out.timedOut = WTERMSIG(status) == SIGXCPU;
        out.detail = out.timedOut ? "the replay was stopped after " + std::to_string(static_cast<int>(allowed)) + " s of processor time"
                                  : "the verifier ended on signal " + std::to_string(WTERMSIG(status));
        return out;
    }
    std::ifstream in(result);
    nlohmann::json r = nlohmann::json::parse(in, nullptr, false);
    if (r.is_discarded() || !r.is_object()) {
        // The game refuses a damaged or foreign recording before it plays (exit code 1).
        std::ifstream log(logFile);
        std::string line, last;
        while (std::getline(log, line))
            if (line.find("cannot be replayed") != std::string::npos || line.find("rror") != std::string::npos) last = line;
        // The reason reaches the player: the game's own words, without the server's paths.
        const auto words = last.find("cannot be replayed: ");
        if (words != std::string::npos) last = "the recording " + last.substr(words);
        else if (!last.empty()) last = "the replay failed";
        out.detail = last.empty() ? "the verifier gave no result (exit code " + std::to_string(WEXITSTATUS(status)) + ")"
                                  : last.substr(0, 300);
        return out;
    }
    out.ran = true;
    out.reachedState = r.value("reached_recorded_state", false);
    out.score = r.value("score", std::int64_t{0});
    if (!out.reachedState) out.detail = "the replay did not reach the recorded final state";
    return out;
}

// ----- the pool -----

RunVerification::RunVerification(Backend& backend, RunStore& store, KnownBuilds& builds, VerifierConfig config)
    : _backend(backend), _store(store), _builds(builds), _config(std::move(config)) {
    if (_config.workers < 0) _config.workers = 0;
    std::error_code ec;
    std::filesystem::create_directories(_config.scratchDir, ec);
    std::filesystem::permissions(_config.scratchDir, std::filesystem::perms::owner_all, ec);
}

RunVerification::~RunVerification() { stop(); }

void RunVerification::start() {
    _store.requeueAbandoned();
    for (const auto& id : _builds.all()) _store.release(id);
    for (int i = 0; i < _config.workers; ++i) _threads.emplace_back([this] { work(); });
    // Builds registered in the file while the server runs release their held runs.
    _watcher = std::thread([this] {
        std::unique_lock lock(_mutex);
        while (!_stopping) {
            _wake.wait_for(lock, std::chrono::seconds(1), [this] { return _stopping; });
            if (_stopping) break;
            lock.unlock();
            std::int64_t released = 0;
            try {
                for (const auto& id : _builds.refresh()) released += _store.release(id);
            } catch (const std::exception& e) {
                log(LogLevel::Error, std::string("releasing held runs failed: ") + e.what());
            }
            lock.lock();
            if (released > 0) {
                log(LogLevel::Info, std::to_string(released) + " held runs of a newly known build are queued");
                ++_pokes;
                _wake.notify_all();
            }
        }
    });
}

void RunVerification::stop() {
    {
        std::lock_guard lock(_mutex);
        if (_stopping) return;
        _stopping = true;
    }
    _wake.notify_all();
    for (auto& t : _threads) t.join();
    _threads.clear();
    if (_watcher.joinable()) _watcher.join();
}

void RunVerification::poke() {
    {
        std::lock_guard lock(_mutex);
        ++_pokes;
    }
    _wake.notify_all();
}

Run RunVerification::submit(const std::string& board, std::int64_t player, std::int64_t score, const std::string& recording) {
    std::string why;
    auto header = readRecordingHeader(recording, why);
    RunStatus status = RunStatus::Queued;
    std::string build = header ? header->Identity() : "";
    if (!header) {
        status = RunStatus::Rejected;
    } else if (header->player != std::to_string(player)) {
        status = RunStatus::Rejected;
        why = header->player.empty() ? "the recording names no player" : "the recording is another player's";
    } else if (header->finalState == 0) {
        status = RunStatus::Rejected;
        why = "the recording holds no final state";
    } else if (!_builds.knows(build)) {
        status = RunStatus::UnknownBuild;
    }
    Run run = _store.submit(board, player, score, build, sha256(recording), recording, status, why);
    if (run.created && run.status == RunStatus::Rejected) {
        ++_rejected;
        log(LogLevel::Warning, "run " + std::to_string(run.id) + " of player " + std::to_string(player) + " rejected: " + why);
    }
    if (run.status == RunStatus::Queued) poke();
    return run;
}

void RunVerification::work() {
    std::uint64_t seen = 0;
    while (true) {
        {
            std::unique_lock lock(_mutex);
            if (_stopping) return;
        }
        std::optional<Run> run;
        try {
            run = _store.claim();
        } catch (const std::exception& e) {
            log(LogLevel::Error, std::string("the run queue cannot be read: ") + e.what());
        }
        if (run) {
            verify(std::move(*run));
            continue;
        }
        std::unique_lock lock(_mutex);
        // Scaled: other instances queue runs too, so the queue is looked at every second.
        _wake.wait_for(lock, std::chrono::seconds(1), [&] { return _stopping || _pokes != seen; });
        seen = _pokes;
    }
}

void RunVerification::verify(Run run) {
    std::string why;
    auto header = readRecordingHeader(run.recording, why);
    RunStatus verdict = RunStatus::Rejected;
    if (header) {
        ReplayOutcome outcome = replayRecording(_config, run.recording, header->GameSeconds(), std::to_string(run.id));
        if (outcome.ran && outcome.reachedState && outcome.score == run.score) {
            verdict = RunStatus::Verified;
        } else if (outcome.ran && outcome.reachedState) {
            why = "the replay ends on a score of " + std::to_string(outcome.score) + ", not " + std::to_string(run.score);
        } else {
            why = outcome.detail;
        }
    }
    try {
        if (verdict == RunStatus::Verified) {
            _backend.reportScore(run.board, run.player, run.score);
            ++_verified;
            log(LogLevel::Info, "run " + std::to_string(run.id) + " verified: " + std::to_string(run.score) + " ranked for player " +
                                    std::to_string(run.player));
        } else {
            ++_rejected;
            log(LogLevel::Warning, "run " + std::to_string(run.id) + " of player " + std::to_string(run.player) + " rejected: " + why);
        }
        _store.finish(run.id, verdict, verdict == RunStatus::Verified ? "" : why);
    } catch (const std::exception& e) {
        // The board or the store failed: the run stays Verifying and is queued again at the
        // next start, so a verified score is never lost.
        log(LogLevel::Error, "run " + std::to_string(run.id) + " could not be settled: " + e.what());
    }
}

}  // namespace chimney::services
