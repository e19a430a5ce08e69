// The load generator: simulated players signing in, reporting scores and syncing saved games
// against a server on loopback. Always bounded: by a number of requests and by a duration.
// The measured phase is event-driven (Boost.Beast on Asio): many connections on a few
// threads, so it measures the server rather than its own threads.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

namespace chimney::services::load {

enum class Scenario {
    Report,        // every request reports a better score of one player
    Rank,          // every request loads the player's own entry (top=0)
    Commit,        // every request commits a saved game of `dataBytes` (opened once per player)
    Sync,          // the game's sync: open, read, commit, for one player at a time
};

struct Options {
    std::string host = "127.0.0.1";
    int port = 8080;
    Scenario scenario = Scenario::Report;
    std::string board = "chimney_drop_best_score";
    int players = 1000;
    int connections = 32;
    std::int64_t maxRequests = 100000;   // at most this many measured requests
    double maxSeconds = 10;              // and at most this long
    std::size_t dataBytes = 64 * 1024;
    std::string runId;                   // distinguishes the devices of one run; random when empty
};

struct Result {
    std::int64_t requests = 0;
    std::int64_t errors = 0;
    double seconds = 0;
    double rps = 0;
    double p50Ms = 0;
    double p99Ms = 0;
    double meanMs = 0;
    double maxMs = 0;
    std::string firstError;
};

// Host names other than loopback are refused: the generator never leaves the machine.
bool isLoopback(const std::string& host);

// Signs the players in (not measured), then runs the scenario. Throws std::runtime_error when
// the host is not loopback or the players cannot sign in.
Result run(const Options& options);

std::string toJson(const Result& result);

}  // namespace chimney::services::load
