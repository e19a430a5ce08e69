// Verified scores: a best score arrives with the input recording of the run that made it; a
// verifier replays the recording in a separate process (the game itself, headless and drawing
// nothing) and the score is ranked only when the replay ends on that score and on the digest
// the recording holds.
//
// Runs wait in a queue kept in storage (nothing is lost across a restart); request threads
// only queue them. A run recorded by a build the server does not know is held, visible to its
// player only, until that build is registered (--allow-build, or a file of known builds that
// is read again when it changes).
#pragma once

#include "Backend.h"

#include <atomic>
#include <condition_variable>
#include <cstdint>
#include <functional>
#include <memory>
#include <mutex>
#include <optional>
#include <set>
#include <string>
#include <string_view>
#include <thread>
#include <vector>

namespace chimney::services {

// The fixed part of an input recording ("HEARTHIR", formats 1 and 2), read without replaying
// it: whose it is, which build made it, how long it runs. The checksum is checked too, so a
// damaged file is refused before it is queued.
struct RecordingHeader {
    std::uint16_t format = 0;
    std::string build;             // the build's label; its identity is the text before the first blank
    std::string player;            // empty in format 1
    std::uint64_t finalState = 0;  // the digest the replay must reach (0: none recorded)
    std::uint32_t frames = 0;
    float frameStep = 0;
    double GameSeconds() const { return static_cast<double>(frames) * static_cast<double>(frameStep); }
    std::string Identity() const { return build.substr(0, build.find(' ')); }
};
std::optional<RecordingHeader> readRecordingHeader(std::string_view bytes, std::string& why);

// Recordings are limited to 4 MiB (an hour of recorded play is well below 1 MiB).
inline constexpr std::size_t MAX_RECORDING_BYTES = 4u * 1024u * 1024u;

enum class RunStatus { Queued, Verifying, Verified, Rejected, UnknownBuild };
std::string_view toString(RunStatus status);

struct Run {
    std::int64_t id = 0;
    std::string board;
    std::int64_t player = 0;
    std::int64_t score = 0;
    std::string build;             // the recording's build identity
    RunStatus status = RunStatus::Queued;
    std::string reason;            // why it was rejected
    std::int64_t submittedMs = 0;
    std::string recording;         // only filled by claim()
    bool created = false;          // submit(): stored now, not found stored before
};

struct RunCounts {
    std::int64_t queued = 0, verifying = 0, verified = 0, rejected = 0, unknownBuild = 0;
};

// Where runs wait. One store serves every server of a backend.
class RunStore {
public:
    virtual ~RunStore() = default;
    // Stores a run, or finds the run the same player already sent with the same recording and
    // score on the same board (a recording counts once). `status` is Queued, UnknownBuild, or Rejected with a reason.
    virtual Run submit(const std::string& board, std::int64_t player, std::int64_t score, const std::string& build,
                       const std::string& recordingHash, const std::string& recording, RunStatus status,
                       const std::string& reason) = 0;
    // The oldest queued run, now marked Verifying, with its recording; none when none waits.
    virtual std::optional<Run> claim() = 0;
    // A verifier's verdict: Verified or Rejected (with the reason); its recording is dropped.
    virtual void finish(std::int64_t id, RunStatus status, const std::string& reason) = 0;
    virtual std::optional<Run> find(std::int64_t id) = 0;
    // The player's runs on a board that are not yet decided (queued, verifying, unknown build).
    virtual std::vector<Run> waiting(std::int64_t player, const std::string& board) = 0;
    // Runs held for a build that is now known go to the queue. Returns how many.
    virtual std::int64_t release(const std::string& build) = 0;
    // Runs left Verifying by a server that stopped go back to the queue.
    virtual void requeueAbandoned() = 0;
    virtual RunCounts counts() = 0;
};

// The embedded store: DIR/runs.sqlite3 (0600), beside the embedded backend's database.
std::unique_ptr<RunStore> makeSqliteRunStore(const std::string& dataDir);
// The scaled store: a table of the PostgreSQL database every instance shares; verifiers of any
// instance (or of a verifier-only process) claim runs with SKIP LOCKED, so each is replayed once.
std::unique_ptr<RunStore> makePostgresRunStore(const std::string& postgresUrl);

// The known build identities: those given at start and those of a file (one a line, # starts a
// comment), read again whenever the file changes.
class KnownBuilds {
public:
    KnownBuilds(std::vector<std::string> given, std::string file);
    bool knows(const std::string& identity);
    // Reads the file again when it changed; returns the identities that are new.
    std::vector<std::string> refresh();
    std::vector<std::string> all();

private:
    std::mutex _mutex;
    std::set<std::string> _given, _fromFile;
    std::string _file;
    std::int64_t _fileStamp = -1;
};

struct VerifierConfig {
    std::string program;                 // the game: run as PROGRAM --headless --no-draw --replay FILE ...
    int workers = 1;                     // replays at once
    double secondsPerGameSecond = 0.05;  // processor time allowed per second of recorded play (20× real time)
    double baseSeconds = 10;             // plus this for the game's start
    double capSeconds = 60;              // and never more than this
    std::size_t memoryBytes = 2048ull << 20;  // address space of the verifier process
    std::string scratchDir;              // where recordings are written for the verifier (0700)
};

// What one replay gave.
struct ReplayOutcome {
    bool ran = false;          // the verifier ended by itself and wrote its result
    bool timedOut = false;
    bool reachedState = false; // it played every frame and ended on the recorded digest
    std::int64_t score = 0;
    std::string detail;        // why it failed, for the log and the run's reason
};
ReplayOutcome replayRecording(const VerifierConfig& config, const std::string& recording, double gameSeconds,
                              const std::string& tag);

// The verifiers: a pool of threads, each running one replay process at a time, fed from the
// store. A verified run is reported to the backend's board.
class RunVerification {
public:
    RunVerification(Backend& backend, RunStore& store, KnownBuilds& builds, VerifierConfig config);
    ~RunVerification();
    void start();
    void stop();
    // Wakes a verifier: a run was queued.
    void poke();

    RunStore& store() { return _store; }
    KnownBuilds& builds() { return _builds; }
    // Queues a submitted run, or stores it as rejected or held; never waits for a replay.
    Run submit(const std::string& board, std::int64_t player, std::int64_t score, const std::string& recording);
    // Counts since start (the store keeps every run's status as well).
    std::int64_t rejectedCount() const { return _rejected.load(); }
    std::int64_t verifiedCount() const { return _verified.load(); }

private:
    void work();
    void verify(Run run);

    Backend& _backend;
    RunStore& _store;
    KnownBuilds& _builds;
    VerifierConfig _config;
    std::mutex _mutex;
    std::condition_variable _wake;
    bool _stopping = false;
    std::uint64_t _pokes = 0;
    std::vector<std::thread> _threads;
    std::thread _watcher;
    std::atomic<std::int64_t> _rejected{0}, _verified{0};
};

}  // namespace chimney::services
