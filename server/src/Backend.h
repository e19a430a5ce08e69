// The storage contract of the game-services server. Two implementations: the embedded one on
// SQLite (SqliteBackend) and the scaled one on PostgreSQL and Redis (ScaledBackend). The HTTP
// layer (Service) validates every request before it reaches a backend, so backends receive
// well-formed names, sizes and values only.
#pragma once

#include <cstdint>
#include <optional>
#include <stdexcept>
#include <string>
#include <vector>

namespace chimney::services {

// A failure that the HTTP layer turns into a status and an error code.
struct ServiceError : std::runtime_error {
    ServiceError(int status, std::string code, const std::string& message)
        : std::runtime_error(message), status(status), code(std::move(code)) {}
    int status;
    std::string code;
};

// A storage failure (database or cache unreachable, disk full): answered 503.
struct BackendError : std::runtime_error {
    using std::runtime_error::runtime_error;
};

enum class SignInMode { Standard, Manual };

struct SignInResult {
    enum class Outcome { SignedIn, Created, UnknownDevice, SecretMismatch } outcome;
    std::int64_t player = 0;
};

struct ScoreEntry {
    std::int64_t player = 0;
    std::int64_t score = 0;
    std::int32_t rank = 0;
};

struct ReportResult {
    bool improved = false;
    std::int64_t best = 0;
    std::int32_t rank = 0;
};

struct ScoresPage {
    std::vector<ScoreEntry> top;          // best first
    std::optional<ScoreEntry> own;        // the caller's entry, when it has a score
    std::int64_t count = 0;               // players on the board
};

struct SavedGameMeta {
    std::string name;
    std::int64_t revision = 0;            // 0: created by the open, nothing committed yet
    std::int64_t playedTimeSeconds = 0;
    std::string description;
    std::int64_t modifiedAtMs = 0;        // Unix milliseconds of the last commit (or creation)
    std::int64_t dataSize = 0;
    std::int64_t coverSize = 0;
};

struct CommitRequest {
    std::string name;
    std::int64_t baseRevision = 0;        // the revision the client opened
    std::int64_t playedTimeSeconds = 0;
    std::string description;
    std::optional<std::string> cover;     // PNG bytes
    std::string data;
};

struct CommitResult {
    SavedGameMeta meta;                   // the saved game as it stands after the commit
    bool conflict = false;                // another device committed since the open
    bool kept = true;                     // this commit is the version now stored
};

struct SavedGameData {
    SavedGameMeta meta;
    std::string data;
};

class Backend {
public:
    virtual ~Backend() = default;

    // The device secret arrives already hashed; the token is a hash as well.
    virtual SignInResult signIn(const std::string& deviceId, const std::string& secretHash,
                                SignInMode mode) = 0;
    virtual void storeToken(std::int64_t player, const std::string& tokenHash,
                            std::int64_t expiresAtMs) = 0;
    // The player a token hash belongs to, when it exists and has not expired.
    struct TokenOwner {
        std::int64_t player;
        std::int64_t expiresAtMs;
    };
    virtual std::optional<TokenOwner> playerForToken(const std::string& tokenHash, std::int64_t nowMs) = 0;

    virtual bool hasBoard(const std::string& board) const = 0;
    virtual ReportResult reportScore(const std::string& board, std::int64_t player,
                                     std::int64_t score) = 0;
    virtual ScoresPage loadScores(const std::string& board, std::int64_t player, int top) = 0;

    virtual SavedGameMeta openSavedGame(std::int64_t player, const std::string& name) = 0;
    // Throws ServiceError 404 when the saved game was never opened, 400 for a revision it
    // never had.
    virtual CommitResult commitSavedGame(std::int64_t player, const CommitRequest& request) = 0;
    virtual std::optional<SavedGameData> readSavedGame(std::int64_t player,
                                                       const std::string& name) = 0;
    virtual std::optional<std::string> readCover(std::int64_t player, const std::string& name) = 0;

    virtual bool healthy() = 0;
};

// Clock helpers shared by the backends.
std::int64_t nowMs();
std::int64_t nowUs();

}  // namespace chimney::services
