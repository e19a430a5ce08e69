// The game-services server under load, on loopback. Each benchmark starts the real
// chimney-services binary on a fresh SQLite folder (or, for the scaled ones, talks to the
// cluster that `scripts/services --scale 3 --run build/release/bench/bench_services` starts)
// and drives it with the load generator. Counters:
//   rps_report_score_sqlite, p99_ms_report_score_sqlite      score reports, embedded backend
//   rps_report_score_scaled, p99_ms_report_score_scaled      score reports, 3 instances + haproxy
//   ms_rank_lookup_1m                                       one player's rank among 1,000,000
//   mb_rss_1m_players                                       server memory, 1,000,000 on the board, under reports
//   rps_saved_game_commit_64k                               64 KiB saved-game commits, embedded backend
//   p99_ms_health_under_slowloris                           /health while 1,000 slow-loris and 10,000 idle connections are open
#include "load/Load.h"
#include "src/ScaledBackend.h"
#include "src/SqliteBackend.h"
#include "src/Util.h"

#include <benchmark/benchmark.h>

#include <arpa/inet.h>
#include <netinet/in.h>
#include <netinet/tcp.h>
#include <poll.h>
#include <sys/socket.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <csignal>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <sys/wait.h>
#include <thread>
#include <unistd.h>

using namespace chimney::services;

namespace {

// Both million-player benchmarks pass this name twice, in the backend's list of boards and as the
// target of seedBoard, so the two uses have to agree.
constexpr const char* BOARD = "chimney_drop_best_score";
constexpr std::int64_t MILLION = 1'000'000;

// Spreads the player index over scores from 0 to 999,999,999 without any stored state, so each run
// seeds the same board. The product is taken in unsigned arithmetic, where overflow wraps by
// definition; signed overflow would be undefined. Index 0 gives 0, index 1 gives 323198485, and
// index 2 wraps past 64 bits and gives 936845354.
std::int64_t seededScore(std::int64_t i) {
    return static_cast<std::int64_t>((static_cast<std::uint64_t>(i) * 11400714819323198485ull) % 1'000'000'000ull);
}

// Owns one server process for the length of a scope. The benchmarks put it in an inner block so
// that the process has ended before its data folder is removed.
struct Server {
    pid_t pid = -1;
    // Stays -1 unless the child's first output line is read and holds a port.
    int port = -1;
    std::filesystem::path dir;

    // Starts the child and blocks until it has printed one line or closed its output. The child is
    // given port 0 and the real one is read back from that line, so no fixed port is needed and
    // the load starts only after the server has reported that it listens.
    explicit Server(std::filesystem::path data) : dir(std::move(data)) {
        int out[2];
        if (pipe(out) != 0) return;
        pid = fork();
        if (pid == 0) {
            // The child's standard output becomes the pipe. The two original descriptors can then
            // be closed, since the duplicate stays open across exec.
            dup2(out[1], STDOUT_FILENO);
            close(out[0]);
            close(out[1]);
            execl(CHIMNEY_SERVICES_BIN, CHIMNEY_SERVICES_BIN, "--data", dir.c_str(), "--port", "0", "--threads", "160",
                  "--quiet", static_cast<char*>(nullptr));
            // Reached only when exec fails. _exit leaves without running the exit handlers or
            // flushing the stdio buffers that fork copied from the benchmark process.
            _exit(127);
        }
        // The parent must drop its own write end: while it is open, read would never report end of
        // file, and a child that died before printing a line would hang the loop below.
        close(out[1]);
        std::string line;
        char c;
        while (read(out[0], &c, 1) == 1 && c != '\n') line += c;
        close(out[0]);
        // The last colon is taken because the address may hold others. With "listening on
        // host:8080" the digits after it give 8080. A failed exec leaves the line empty, the
        // prefix test fails and the port stays -1.
        auto colon = line.rfind(':');
        if (line.rfind("listening on ", 0) == 0 && colon != std::string::npos) port = std::atoi(line.c_str() + colon + 1);
    }
    ~Server() {
        // The test matters beyond tidiness: kill with -1 signals every process the user is allowed
        // to signal. Waiting afterwards reaps the child and holds the destructor until it is gone.
        if (pid > 0) {
            kill(pid, SIGTERM);
            int status = 0;
            waitpid(pid, &status, 0);
        }
    }
    // Peak resident memory of the server so far, in MB.
    double peakRssMb() const {
        std::ifstream status("/proc/" + std::to_string(pid) + "/status");
        std::string key;
        while (status >> key) {
            // VmHWM is the kernel's high-water mark in kB, so 204800 becomes 200 MB. The entry
            // exists only while the process lives, so call this before the destructor runs; if the
            // line is not found the result is 0.
            if (key == "VmHWM:") {
                double kb = 0;
                status >> kb;
                return kb / 1024.0;
            }
        }
        return 0;
    }
};

std::filesystem::path freshDir(const char* what) {
    // The random suffix keeps one run from opening a database that another run left behind or is
    // still using.
    auto dir = std::filesystem::temp_directory_path() / (std::string("chimney-bench-") + what + "-" + randomToken().substr(0, 8));
    std::filesystem::create_directories(dir);
    return dir;
}

void removeDir(const std::filesystem::path& dir) {
    // With an error code, remove_all reports a failed deletion instead of throwing, so a leftover
    // file cannot end the benchmark run.
    std::error_code ec;
    std::filesystem::remove_all(dir, ec);
}

// Runs one load and turns both an exception and failed requests into a skipped benchmark.
// SkipWithError does not leave the caller's loop, so callers must break on false, before they
// write counters from a bad result.
bool runLoad(benchmark::State& state, const load::Options& options, load::Result& out) {
    try {
        out = load::run(options);
    } catch (const std::exception& e) {
        state.SkipWithError(e.what());
        return false;
    }
    // A single failed request rejects the whole run, as fast error replies would otherwise count
    // towards the rate.
    if (out.errors > 0) {
        state.SkipWithError(("requests failed: " + out.firstError).c_str());
        return false;
    }
    return true;
}

void BM_ReportScoreSqlite(benchmark::State& state) {
    auto dir = freshDir("report");
    {
        Server server(dir);
        for (auto _ : state) {
            load::Options o;
            o.port = server.port;
            o.scenario = load::Scenario::Report;
            o.players = 4000;
            o.connections = 32;
            o.maxRequests = 300000;
            o.maxSeconds = 15;
            load::Result r;
            if (!runLoad(state, o, r)) break;
            // The time comes from the load generator, so starting and stopping the server is left
            // out of the reported figure.
            state.SetIterationTime(r.seconds);
            state.counters["rps_report_score_sqlite"] = r.rps;
            state.counters["p99_ms_report_score_sqlite"] = r.p99Ms;
            state.counters["p50_ms_report_score_sqlite"] = r.p50Ms;
        }
    }
    removeDir(dir);
}
// One iteration is already a long load. Without the fixed count the library would choose its own,
// and the counters, which are assigned and not summed, would keep only the last run.
BENCHMARK(BM_ReportScoreSqlite)->Iterations(1)->UseManualTime()->Unit(benchmark::kSecond);

void BM_SavedGameCommit64kSqlite(benchmark::State& state) {
    auto dir = freshDir("commit");
    {
        Server server(dir);
        for (auto _ : state) {
            load::Options o;
            o.port = server.port;
            o.scenario = load::Scenario::Commit;
            o.players = 512;
            o.connections = 32;
            // 65,536 bytes per commit: if all 40,000 requests are made, about 2.6 GB of payload
            // goes through the server.
            o.dataBytes = 64 * 1024;
            o.maxRequests = 40000;
            o.maxSeconds = 15;
            load::Result r;
            if (!runLoad(state, o, r)) break;
            state.SetIterationTime(r.seconds);
            state.counters["rps_saved_game_commit_64k"] = r.rps;
            state.counters["p99_ms_saved_game_commit_64k"] = r.p99Ms;
        }
    }
    removeDir(dir);
}
BENCHMARK(BM_SavedGameCommit64kSqlite)->Iterations(1)->UseManualTime()->Unit(benchmark::kSecond);

// A board of 1,000,000 players seeded into the database; then one player's rank, one request at a
// time (the round trip on loopback included), and the memory of the server under the report load.
void BM_Board1MSqlite(benchmark::State& state) {
    auto dir = freshDir("board1m");
    {
        // The seeding backend lives in its own block so that it is destroyed before the server
        // process opens the same folder.
        SqliteBackend seed(dir.string(), {BOARD});
        seed.seedBoard(BOARD, MILLION, seededScore);
    }
    {
        Server server(dir);
        for (auto _ : state) {
            load::Options rank;
            rank.port = server.port;
            rank.scenario = load::Scenario::Rank;
            rank.players = 64;
            rank.connections = 1;
            rank.maxRequests = 20000;
            rank.maxSeconds = 10;
            load::Result r;
            if (!runLoad(state, rank, r)) break;
            state.counters["ms_rank_lookup_1m"] = r.meanMs;
            state.counters["p99_ms_rank_lookup_1m"] = r.p99Ms;

            load::Options report;
            report.port = server.port;
            report.scenario = load::Scenario::Report;
            report.players = 4000;
            report.connections = 64;
            report.maxRequests = 200000;
            report.maxSeconds = 10;
            if (!runLoad(state, report, r)) break;
            // Only the report phase is given as iteration time; the rank phase before it shows up
            // in its counters alone.
            state.SetIterationTime(r.seconds);
            state.counters["rps_report_score_sqlite_1m"] = r.rps;
            // Read while the server still runs and after both loads, so the peak covers the rank
            // lookups as well as the reports.
            state.counters["mb_rss_1m_players"] = server.peakRssMb();
        }
    }
    removeDir(dir);
}
BENCHMARK(BM_Board1MSqlite)->Iterations(1)->UseManualTime()->Unit(benchmark::kSecond);

// --- hostile clients ---

int connectLoopback(int port, bool blocking) {
    int fd = socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC | (blocking ? 0 : SOCK_NONBLOCK), 0);
    if (fd < 0) return -1;
    sockaddr_in address{};
    address.sin_family = AF_INET;
    address.sin_port = htons(static_cast<std::uint16_t>(port));
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    if (connect(fd, reinterpret_cast<sockaddr*>(&address), sizeof address) != 0 && errno != EINPROGRESS) {
        close(fd);
        return -1;
    }
    int one = 1;
    setsockopt(fd, IPPROTO_TCP, TCP_NODELAY, &one, sizeof one);
    return fd;
}

// 1,000 slow-loris connections (a header byte every second, never a whole header) and 10,000
// idle ones (connected, nothing sent) stay open: any the server closes (its deadlines) are
// opened again at once. Meanwhile one client asks /health, one request at a time.
void BM_HealthUnderSlowloris(benchmark::State& state) {
    auto dir = freshDir("slowloris");
    {
        Server server(dir);
        for (auto _ : state) {
            constexpr int SLOW = 1000, IDLE = 10000;
            std::vector<int> slow(SLOW, -1), idle(IDLE, -1);
            std::atomic<bool> done{false};
            std::atomic<std::int64_t> reopened{0};
            auto open = [&](std::vector<int>& fds, bool loris) {
                for (int& fd : fds) {
                    if (fd >= 0) continue;
                    fd = connectLoopback(server.port, false);
                    if (fd >= 0 && loris) send(fd, "GET /health HTTP/1.1\r\n", 22, MSG_NOSIGNAL);
                }
            };
            open(slow, true);
            open(idle, false);
            std::thread keeper([&] {
                auto nextByte = std::chrono::steady_clock::now();
                std::vector<pollfd> polled;
                while (!done) {
                    bool tick = std::chrono::steady_clock::now() >= nextByte;
                    if (tick) nextByte += std::chrono::seconds(1);
                    for (auto* fds : {&slow, &idle}) {
                        polled.clear();
                        for (int fd : *fds) polled.push_back({fd, POLLIN | POLLRDHUP, 0});
                        poll(polled.data(), polled.size(), 0);
                        for (std::size_t i = 0; i < fds->size(); ++i) {
                            int& fd = (*fds)[i];
                            if (fd >= 0 && (polled[i].revents & (POLLIN | POLLHUP | POLLRDHUP | POLLERR))) {
                                close(fd);
                                fd = -1;
                                ++reopened;
                            } else if (fd >= 0 && tick && fds == &slow) {
                                send(fd, "X", 1, MSG_NOSIGNAL);
                            }
                        }
                        open(*fds, fds == &slow);
                    }
                    std::this_thread::sleep_for(std::chrono::milliseconds(20));
                }
            });
            std::this_thread::sleep_for(std::chrono::seconds(1));   // all connected and accepted
            int fd = connectLoopback(server.port, true);
            timeval limit{5, 0};
            setsockopt(fd, SOL_SOCKET, SO_RCVTIMEO, &limit, sizeof limit);
            const std::string request = "GET /health HTTP/1.1\r\nHost: bench\r\n\r\n";
            std::vector<double> ms;
            std::int64_t failures = 0;
            auto start = std::chrono::steady_clock::now();
            while (std::chrono::steady_clock::now() - start < std::chrono::seconds(12)) {
                auto t0 = std::chrono::steady_clock::now();
                std::string answer;
                char chunk[1024];
                bool ok = send(fd, request.data(), request.size(), MSG_NOSIGNAL) == static_cast<ssize_t>(request.size());
                while (ok && answer.find("{\"status\":\"ok\"}") == std::string::npos) {
                    ssize_t n = recv(fd, chunk, sizeof chunk, 0);
                    if (n <= 0) ok = false;
                    else answer.append(chunk, static_cast<std::size_t>(n));
                }
                ms.push_back(std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - t0).count());
                if (!ok) {
                    ++failures;
                    close(fd);
                    fd = connectLoopback(server.port, true);
                    setsockopt(fd, SOL_SOCKET, SO_RCVTIMEO, &limit, sizeof limit);
                }
                std::this_thread::sleep_for(std::chrono::milliseconds(5));
            }
            double seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
            done = true;
            keeper.join();
            close(fd);
            for (auto* fds : {&slow, &idle})
                for (int f : *fds)
                    if (f >= 0) close(f);
            std::sort(ms.begin(), ms.end());
            state.SetIterationTime(seconds);
            state.counters["p99_ms_health_under_slowloris"] = ms.empty() ? 0 : ms[ms.size() * 99 / 100];
            state.counters["p50_ms_health_under_slowloris"] = ms.empty() ? 0 : ms[ms.size() / 2];
            state.counters["health_failures_under_slowloris"] = static_cast<double>(failures);
            state.counters["reopened_connections"] = static_cast<double>(reopened.load());
        }
    }
    removeDir(dir);
}
BENCHMARK(BM_HealthUnderSlowloris)->Iterations(1)->UseManualTime()->Unit(benchmark::kSecond);

// --- the scaled backend: only under scripts/services --scale N --run ---

bool scaledEndpoint(load::Options& o) {
    const char* url = std::getenv("CHIMNEY_SERVICES_URL");
    // Both variables are required, even though only the URL is used here, because the board
    // benchmark also seeds the database directly. On false the options are left untouched.
    if (!url || !std::getenv("CHIMNEY_SERVICES_POSTGRES")) return false;
    std::string u = url;
    // Only the port is taken from the URL. atoi stops at the first character that is not a digit,
    // so an ending of ":8080/" still gives 8080.
    o.port = std::atoi(u.c_str() + u.rfind(':') + 1);
    return true;
}

void BM_ReportScoreScaled(benchmark::State& state) {
    load::Options o;
    if (!scaledEndpoint(o)) {
        state.SkipWithError("no scaled cluster: run under scripts/services --scale 3 --run");
        return;
    }
    for (auto _ : state) {
        o.scenario = load::Scenario::Report;
        o.players = 6000;
        o.connections = 96;
        o.maxRequests = 600000;
        o.maxSeconds = 15;
        load::Result r;
        if (!runLoad(state, o, r)) break;
        state.SetIterationTime(r.seconds);
        state.counters["rps_report_score_scaled"] = r.rps;
        state.counters["p99_ms_report_score_scaled"] = r.p99Ms;
        state.counters["p50_ms_report_score_scaled"] = r.p50Ms;
    }
}
BENCHMARK(BM_ReportScoreScaled)->Iterations(1)->UseManualTime()->Unit(benchmark::kSecond);

void BM_Board1MScaled(benchmark::State& state) {
    load::Options o;
    if (!scaledEndpoint(o)) {
        state.SkipWithError("no scaled cluster: run under scripts/services --scale 3 --run");
        return;
    }
    try {
        // Seeding goes straight to the stores and not through the URL. The backend is local to the
        // try block, so it is gone before the lookups start, and a failure to connect or seed
        // skips this benchmark instead of ending the program.
        ScaledBackend seed(std::getenv("CHIMNEY_SERVICES_POSTGRES"), std::getenv("CHIMNEY_SERVICES_REDIS"), {BOARD}, 2);
        seed.seedBoard(BOARD, MILLION, seededScore);
    } catch (const std::exception& e) {
        state.SkipWithError(e.what());
        return;
    }
    for (auto _ : state) {
        o.scenario = load::Scenario::Rank;
        o.players = 64;
        o.connections = 1;
        o.maxRequests = 20000;
        o.maxSeconds = 10;
        load::Result r;
        if (!runLoad(state, o, r)) break;
        // Here the lookups themselves supply the iteration time, unlike the embedded version,
        // which takes it from its report phase.
        state.SetIterationTime(r.seconds);
        state.counters["ms_rank_lookup_1m"] = r.meanMs;
        state.counters["p99_ms_rank_lookup_1m"] = r.p99Ms;
    }
}
BENCHMARK(BM_Board1MScaled)->Iterations(1)->UseManualTime()->Unit(benchmark::kSecond);

}  // namespace

int main(int argc, char** argv) {
    // The seeding backends run inside this process, so its log is silenced here; the child server
    // gets its own --quiet flag.
    setQuietLog(true);
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}
