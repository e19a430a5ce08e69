// chimney-services: the game-services server (players, leaderboards, saved games).
//   chimney-services --data DIR --port N                      embedded SQLite backend
//   chimney-services --postgres URL --redis URL --port N      scaled backend, stateless instance
#include "src/Backend.h"
#include "src/Runs.h"
#include "src/ScaledBackend.h"
#include "src/Service.h"
#include "src/SqliteBackend.h"
#include "src/Util.h"

#include <pthread.h>
#include <unistd.h>
#include <sys/resource.h>

#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <string>
#include <thread>
#include <vector>

using namespace chimney::services;

namespace {

const char* USAGE =
    "usage: chimney-services [--data DIR | --postgres URL --redis URL] [--host ADDR] [--port N]\n"
    "                        [--board ID]... [--threads N] [--max-connections N] [--sync full|normal]\n"
    "                        [--quiet]\n"
    "  --data DIR       embedded backend: SQLite database in DIR (default ./services-data)\n"
    "  --postgres URL   scaled backend: PostgreSQL connection URL (players, saved games, scores)\n"
    "  --redis URL      scaled backend: redis://HOST:PORT[/DB] (leaderboards)\n"
    "  --host ADDR      address to listen on (default 127.0.0.1)\n"
    "  --port N         port to listen on (default 8080; 0 picks a free one and prints it)\n"
    "  --board ID       a leaderboard to serve (repeatable; default chimney_drop_best_score)\n"
    "  --threads N      requests handled at once (default 128)\n"
    "  --max-connections N  open connections at most (default 16384); one more is answered 503\n"
    "  --sync MODE      embedded backend: full (default) syncs the disk on every group commit, so\n"
    "                   acknowledged writes survive a power loss; normal only survives a crash of\n"
    "                   the server (after a power loss the database is whole but may miss the\n"
    "                   last commits)\n"
    "  --verifier PATH  rank scores only through verified runs: PATH is the game, which replays\n"
    "                   each submitted recording headless\n"
    "  --verifiers N    replays at once (default 1; 0: this instance only queues runs, as a\n"
    "                   scaled instance beside a pool of --verify-only processes)\n"
    "  --verify-only    scaled: serve no requests, only replay the runs every instance queues\n"
    "  --verify-dir DIR where recordings are written for the replays (default DIR/verify of\n"
    "                   --data, or a new temporary folder)\n"
    "  --verify-cap S   processor seconds one replay may take at most (default 60;\n"
    "                   the wall clock allows four times as much)\n"
    "  --allow-build ID a build identity whose recordings are verified (repeatable)\n"
    "  --known-builds FILE  build identities, one a line, read again when the file changes;\n"
    "                   runs of other builds are held until their build is known\n"
    "  --quiet          log warnings and errors only\n"
    "The URLs may also come from CHIMNEY_SERVICES_POSTGRES and CHIMNEY_SERVICES_REDIS, so no\n"
    "password shows in the process list. A Redis password goes in redis://:PASSWORD@HOST:PORT.\n";

}  // namespace

int main(int argc, char** argv) {
    // SIGTERM and SIGINT are taken by one thread that stops the server; every other thread
    // (the database writer, the connection pool) inherits the blocked mask.
    sigset_t stopSignals;
    sigemptyset(&stopSignals);
    sigaddset(&stopSignals, SIGTERM);
    sigaddset(&stopSignals, SIGINT);
    pthread_sigmask(SIG_BLOCK, &stopSignals, nullptr);
    std::signal(SIGPIPE, SIG_IGN);

    std::string data = "services-data", postgres, redis, host = "127.0.0.1";
    int port = 8080;
    std::vector<std::string> boards;
    ServiceConfig config;
    auto sync = SqliteBackend::Sync::Full;
    VerifierConfig verifier;
    std::vector<std::string> allowedBuilds;
    std::string knownBuildsFile;
    bool verifyOnly = false;
    for (int i = 1; i < argc; ++i) {
        std::string a = argv[i];
        auto value = [&]() -> std::string {
            if (i + 1 >= argc) {
                std::fprintf(stderr, "chimney-services: %s needs a value\n%s", a.c_str(), USAGE);
                std::exit(2);
            }
            return argv[++i];
        };
        auto number = [&](long min, long max) {
            std::string v = value();
            char* end = nullptr;
            long n = std::strtol(v.c_str(), &end, 10);
            if (v.empty() || *end != '\0' || n < min || n > max) {
                std::fprintf(stderr, "chimney-services: %s takes a number from %ld to %ld\n", a.c_str(), min, max);
                std::exit(2);
            }
            return n;
        };
        if (a == "--data") data = value();
        else if (a == "--postgres") postgres = value();
        else if (a == "--redis") redis = value();
        else if (a == "--host") host = value();
        else if (a == "--port") port = static_cast<int>(number(0, 65535));
        else if (a == "--board") {
            std::string b = value();
            if (!validName(b)) {
                std::fprintf(stderr, "chimney-services: a board id is 1 to 100 of A-Z a-z 0-9 . _ -\n");
                return 2;
            }
            boards.push_back(b);
        } else if (a == "--threads") config.http.threads = static_cast<std::size_t>(number(1, 4096));
        else if (a == "--max-connections") config.http.maxConnections = static_cast<std::size_t>(number(1, 1000000));
        else if (a == "--quiet") setQuietLog(true);
        else if (a == "--verifier") verifier.program = value();
        else if (a == "--verifiers") verifier.workers = static_cast<int>(number(0, 256));
        else if (a == "--verify-only") verifyOnly = true;
        else if (a == "--verify-dir") verifier.scratchDir = value();
        else if (a == "--verify-cap") verifier.capSeconds = static_cast<double>(number(1, 3600));
        else if (a == "--allow-build") allowedBuilds.push_back(value());
        else if (a == "--known-builds") knownBuildsFile = value();
        else if (a == "--sync") {
            std::string mode = value();
            if (mode == "full") sync = SqliteBackend::Sync::Full;
            else if (mode == "normal") sync = SqliteBackend::Sync::Normal;
            else {
                std::fprintf(stderr, "chimney-services: --sync is full or normal\n");
                return 2;
            }
        }
        else if (a == "--help" || a == "-h") {
            std::fputs(USAGE, stdout);
            return 0;
        } else {
            std::fprintf(stderr, "chimney-services: unknown option %s\n%s", a.c_str(), USAGE);
            return 2;
        }
    }
    if (postgres.empty()) {
        if (const char* env = std::getenv("CHIMNEY_SERVICES_POSTGRES")) postgres = env;
    }
    if (redis.empty()) {
        if (const char* env = std::getenv("CHIMNEY_SERVICES_REDIS")) redis = env;
    }
    if (boards.empty()) boards.push_back("chimney_drop_best_score");
    if (postgres.empty() != redis.empty()) {
        std::fprintf(stderr, "chimney-services: the scaled backend needs both --postgres and --redis\n");
        return 2;
    }

    // Every open connection is a file descriptor: take what the system allows, and keep the
    // connection cap below it (with room for the database, the log and the listener).
    rlimit files{};
    if (getrlimit(RLIMIT_NOFILE, &files) == 0 && files.rlim_cur < files.rlim_max) {
        files.rlim_cur = files.rlim_max;
        setrlimit(RLIMIT_NOFILE, &files);
    }
    if (getrlimit(RLIMIT_NOFILE, &files) == 0 && files.rlim_cur != RLIM_INFINITY &&
        config.http.maxConnections + 256 > files.rlim_cur) {
        std::size_t cap = files.rlim_cur > 512 ? static_cast<std::size_t>(files.rlim_cur) - 256 : 256;
        log(LogLevel::Warning, "the connection cap is lowered to " + std::to_string(cap) +
                                   " to stay within the open-file limit " + std::to_string(files.rlim_cur));
        config.http.maxConnections = cap;
    }

    std::unique_ptr<Backend> backend;
    try {
        if (!postgres.empty()) {
            backend = std::make_unique<ScaledBackend>(postgres, redis, boards);
            log(LogLevel::Info, "backend: PostgreSQL and Redis");
        } else {
            backend = std::make_unique<SqliteBackend>(data, boards, sync);
            log(LogLevel::Info, "backend: SQLite in " + data);
        }
    } catch (const std::exception& e) {
        log(LogLevel::Error, std::string("cannot start the backend: ") + e.what());
        return 1;
    }

    // Verified runs: the queue beside the database, the verifiers as processes of the game.
    std::unique_ptr<RunStore> runStore;
    std::unique_ptr<KnownBuilds> knownBuilds;
    std::unique_ptr<RunVerification> runs;
    if (verifyOnly && (verifier.program.empty() || postgres.empty() || verifier.workers < 1)) {
        std::fprintf(stderr, "chimney-services: --verify-only needs --verifier, --verifiers of 1 or more and the scaled backend\n");
        return 2;
    }
    if (!verifier.program.empty()) {
        if (::access(verifier.program.c_str(), X_OK) != 0) {
            std::fprintf(stderr, "chimney-services: the verifier %s cannot be run\n", verifier.program.c_str());
            return 2;
        }
        try {
            runStore = postgres.empty() ? makeSqliteRunStore(data) : makePostgresRunStore(postgres);
        } catch (const std::exception& e) {
            log(LogLevel::Error, std::string("cannot open the run queue: ") + e.what());
            return 1;
        }
        if (verifier.scratchDir.empty() && postgres.empty()) verifier.scratchDir = data + "/verify";
        if (verifier.scratchDir.empty()) {
            char folder[] = "/tmp/chimney-verify.XXXXXX";
            if (!::mkdtemp(folder)) {
                log(LogLevel::Error, "cannot make a folder for the replays");
                return 1;
            }
            verifier.scratchDir = folder;
        }
        knownBuilds = std::make_unique<KnownBuilds>(allowedBuilds, knownBuildsFile);
        runs = std::make_unique<RunVerification>(*backend, *runStore, *knownBuilds, verifier);
        runs->start();
        config.runs = runs.get();
        log(LogLevel::Info, "scores are ranked through verified runs (" + std::to_string(verifier.workers) + " verifiers)");
    }
    if (verifyOnly) {
        // A verifier of the pool: replays until SIGTERM or SIGINT.
        std::printf("verifying runs\n");
        std::fflush(stdout);
        int signal = 0;
        sigwait(&stopSignals, &signal);
        log(LogLevel::Info, "stopping on signal " + std::to_string(signal));
        runs->stop();
        return 0;
    }

    Service service(*backend, config);
    int bound = service.bind(host, port);
    if (bound < 0) {
        log(LogLevel::Error, "cannot listen on " + host + ":" + std::to_string(port));
        return 1;
    }
    std::thread([&service, stopSignals] {
        int signal = 0;
        sigwait(&stopSignals, &signal);
        log(LogLevel::Info, "stopping on signal " + std::to_string(signal));
        service.stop();
    }).detach();
    std::printf("listening on %s:%d\n", host.c_str(), bound);
    std::fflush(stdout);
    log(LogLevel::Info, "listening on " + host + ":" + std::to_string(bound));
    bool ok = service.run();
    if (runs) runs->stop();
    log(LogLevel::Info, "stopped");
    return ok ? 0 : 1;
}
