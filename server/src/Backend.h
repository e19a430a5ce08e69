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

// A device joining another player with a one-time link code.
struct LinkResult {
    enum class Outcome { Linked, BadCode, TooManyAttempts, SecretMismatch } outcome = Outcome::BadCode;
    std::int64_t player = 0;
    std::vector<std::string> droppedTokens;   // hashes of the device's tokens for its former player
};

// A device leaving its player: it becomes a new player of its own.
struct UnlinkResult {
    enum class Outcome { Unlinked, OnlyDevice, UnknownDevice } outcome = Outcome::UnknownDevice;
    std::int64_t player = 0;                  // the device's new player
    std::vector<std::string> droppedTokens;   // hashes of the device's tokens for the player it left
};

// Link codes: single use, valid 10 minutes; a device may fail 5 times in 10 minutes.
inline constexpr std::int64_t LINK_CODE_LIFETIME_MS = 10 * 60 * 1000;
inline constexpr int LINK_MAX_FAILURES = 5;
inline constexpr std::int64_t LINK_FAILURE_WINDOW_MS = 10 * 60 * 1000;
// Saved games one player may hold (each up to MAX_DATA_BYTES).
inline constexpr std::int64_t MAX_SAVED_GAMES_PER_PLAYER = 16;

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
    // Stores a new token of the device's player. A player keeps the ten newest: the hashes of
    // the tokens this drops are returned, so that no cache keeps them alive.
    virtual std::vector<std::string> storeToken(std::int64_t player, const std::string& deviceId,
                                                const std::string& tokenHash, std::int64_t expiresAtMs) = 0;
    // The player (and device) a token hash belongs to, when it exists and has not expired.
    struct TokenOwner {
        std::int64_t player;
        std::int64_t expiresAtMs;
        std::string deviceId;             // empty for tokens issued before devices were recorded
    };
    virtual std::optional<TokenOwner> playerForToken(const std::string& tokenHash, std::int64_t nowMs) = 0;
    // Whether a token dropped here is dropped for every server of this backend at once, so the
    // HTTP layer may keep checked tokens in memory (one process); false when several
    // instances share the storage and each must ask it.
    virtual bool tokenCacheAllowed() const { return true; }

    // A one-time code for `player` (its hash); replaces the player's earlier code.
    virtual void storeLinkCode(std::int64_t player, const std::string& codeHash, std::int64_t expiresAtMs) = 0;
    // Moves (or registers) the device to the player of the code, using the code up. A wrong or
    // expired code counts as a failure of the device; past LINK_MAX_FAILURES in the window
    // every attempt is refused without looking at the code.
    virtual LinkResult linkDevice(const std::string& deviceId, const std::string& secretHash,
                                  const std::string& codeHash, std::int64_t nowMs) = 0;
    virtual UnlinkResult unlinkDevice(std::int64_t player, const std::string& deviceId) = 0;

    virtual bool hasBoard(const std::string& board) const = 0;
    virtual ReportResult reportScore(const std::string& board, std::int64_t player,
                                     std::int64_t score) = 0;
    virtual ScoresPage loadScores(const std::string& board, std::int64_t player, int top) = 0;

    // Throws ServiceError 409 when creating it would pass MAX_SAVED_GAMES_PER_PLAYER.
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
