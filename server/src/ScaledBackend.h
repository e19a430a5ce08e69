// The scaled backend: a stateless server instance over PostgreSQL (players, devices, tokens,
// saved games and the durable rows of every leaderboard) and Redis (leaderboards as sorted
// sets). Any number of instances serve the same data. Redis members order by their text, so
// 64-bit scores stay exact (a Redis score is a double); ranks come from ZLEXCOUNT, which is
// logarithmic. PostgreSQL is the source of truth: a board missing in Redis is rebuilt from it
// when an instance starts.
#pragma once

#include "Backend.h"

#include <memory>
#include <string>
#include <vector>

namespace chimney::services {

class ScaledBackend final : public Backend {
public:
    ScaledBackend(const std::string& postgresUrl, const std::string& redisUrl, std::vector<std::string> boards,
                  std::size_t connections = 32);
    ~ScaledBackend() override;

    SignInResult signIn(const std::string& deviceId, const std::string& secretHash, SignInMode mode) override;
    std::vector<std::string> storeToken(std::int64_t player, const std::string& deviceId, const std::string& tokenHash,
                                        std::int64_t expiresAtMs) override;
    std::optional<TokenOwner> playerForToken(const std::string& tokenHash, std::int64_t nowMs) override;
    void storeLinkCode(std::int64_t player, const std::string& codeHash, std::int64_t expiresAtMs) override;
    LinkResult linkDevice(const std::string& deviceId, const std::string& secretHash, const std::string& codeHash,
                          std::int64_t nowMs) override;
    UnlinkResult unlinkDevice(std::int64_t player, const std::string& deviceId) override;

    bool tokenCacheAllowed() const override { return false; }   // several instances
    bool hasBoard(const std::string& board) const override;
    ReportResult reportScore(const std::string& board, std::int64_t player, std::int64_t score) override;
    ScoresPage loadScores(const std::string& board, std::int64_t player, int top) override;

    SavedGameMeta openSavedGame(std::int64_t player, const std::string& name) override;
    CommitResult commitSavedGame(std::int64_t player, const CommitRequest& request) override;
    std::optional<SavedGameData> readSavedGame(std::int64_t player, const std::string& name) override;
    std::optional<std::string> readCover(std::int64_t player, const std::string& name) override;

    bool healthy() override;

    // Benchmarks and tools: `count` new players with scores, in PostgreSQL (COPY) and Redis
    // (pipelined). Returns the first new player id.
    std::int64_t seedBoard(const std::string& board, std::int64_t count, std::int64_t (*scoreOf)(std::int64_t index));

private:
    struct Impl;
    std::unique_ptr<Impl> _impl;
};

}  // namespace chimney::services
