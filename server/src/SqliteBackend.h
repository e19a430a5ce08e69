// The embedded backend: one SQLite database in the data folder (write-ahead log),
// written by one writer thread that commits queued requests together (group commit), read
// through a pool of connections. Leaderboards live in memory as order-statistic trees, loaded
// from the database at start and kept in step with every committed report.
#pragma once

#include "Backend.h"

#include <memory>
#include <string>
#include <vector>

namespace chimney::services {

class SqliteBackend final : public Backend {
public:
    // How far an acknowledged write is durable. Full: every acknowledged write survives a power
    // loss, at one disk sync per group commit. Normal: acknowledged writes survive a crash of
    // the server (kill -9); after a power loss the database is whole but may miss the last
    // commits, which the games send again on their next sync.
    enum class Sync { Full, Normal };

    // Opens (creating when needed) DIR/services.sqlite3. Throws BackendError when it cannot.
    SqliteBackend(const std::string& dataDir, std::vector<std::string> boards, Sync sync = Sync::Full);
    ~SqliteBackend() override;

    SignInResult signIn(const std::string& deviceId, const std::string& secretHash,
                        SignInMode mode) override;
    std::vector<std::string> storeToken(std::int64_t player, const std::string& deviceId, const std::string& tokenHash,
                                        std::int64_t expiresAtMs) override;
    std::optional<TokenOwner> playerForToken(const std::string& tokenHash, std::int64_t nowMs) override;
    void storeLinkCode(std::int64_t player, const std::string& codeHash, std::int64_t expiresAtMs) override;
    LinkResult linkDevice(const std::string& deviceId, const std::string& secretHash, const std::string& codeHash,
                          std::int64_t nowMs) override;
    UnlinkResult unlinkDevice(std::int64_t player, const std::string& deviceId) override;

    bool hasBoard(const std::string& board) const override;
    ReportResult reportScore(const std::string& board, std::int64_t player, std::int64_t score) override;
    ScoresPage loadScores(const std::string& board, std::int64_t player, int top) override;

    SavedGameMeta openSavedGame(std::int64_t player, const std::string& name) override;
    CommitResult commitSavedGame(std::int64_t player, const CommitRequest& request) override;
    std::optional<SavedGameData> readSavedGame(std::int64_t player, const std::string& name) override;
    std::optional<std::string> readCover(std::int64_t player, const std::string& name) override;

    bool healthy() override;

    // Benchmarks and tools: adds `count` players with scores straight into the database in one
    // transaction (no tokens) and into the board in memory. Returns the first new player id.
    std::int64_t seedBoard(const std::string& board, std::int64_t count,
                           std::int64_t (*scoreOf)(std::int64_t index));

private:
    struct Impl;
    std::unique_ptr<Impl> _impl;
};

}  // namespace chimney::services
