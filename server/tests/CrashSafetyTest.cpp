// A server killed with SIGKILL in the middle of a commit loop: after a restart the saved game is
// the last acknowledged version or the one in flight, whole, never a mix. Runs the real
// chimney-services binary; against the scaled backend when CHIMNEY_SERVICES_POSTGRES and
// CHIMNEY_SERVICES_REDIS are set, else on a fresh SQLite data folder.
#include "Api.h"
#include "codec/Base64.h"

#include <csignal>
#include <cstdlib>
#include <filesystem>
#include <random>
#include <sys/wait.h>
#include <thread>
#include <unistd.h>

namespace chimney::services::test {
namespace {

struct Process {
    pid_t pid = -1;
    int port = -1;
};

Process startServer(const std::string& dataDir) {
    int out[2];
    if (pipe(out) != 0) return {};
    pid_t pid = fork();
    if (pid == 0) {
        dup2(out[1], STDOUT_FILENO);
        close(out[0]);
        close(out[1]);
        bool scaled = std::getenv("CHIMNEY_SERVICES_POSTGRES") && std::getenv("CHIMNEY_SERVICES_REDIS");
        if (scaled)
            execl(CHIMNEY_SERVICES_BIN, CHIMNEY_SERVICES_BIN, "--port", "0", "--quiet", static_cast<char*>(nullptr));
        else
            execl(CHIMNEY_SERVICES_BIN, CHIMNEY_SERVICES_BIN, "--data", dataDir.c_str(), "--port", "0", "--quiet",
                  static_cast<char*>(nullptr));
        _exit(127);
    }
    close(out[1]);
    std::string line;
    char c;
    while (read(out[0], &c, 1) == 1 && c != '\n') line += c;
    close(out[0]);
    Process p{pid, -1};
    auto colon = line.rfind(':');
    if (line.rfind("listening on ", 0) == 0 && colon != std::string::npos) p.port = std::atoi(line.c_str() + colon + 1);
    return p;
}

void killHard(Process& p) {
    kill(p.pid, SIGKILL);
    int status = 0;
    waitpid(p.pid, &status, 0);
}

// The data of the commit with played time t: a header naming t, then bytes that depend on t.
std::string payload(std::int64_t t) {
    std::string head = "played:" + std::to_string(t) + ";";
    std::size_t size = 1024 + static_cast<std::size_t>(t % 97) * 4096;
    std::string s = head;
    s.resize(head.size() + size, static_cast<char>(t % 251));
    return s;
}

httplib::Headers bearer(const std::string& token) { return {{"Authorization", "Bearer " + token}}; }

TEST(CrashSafety, KillNineDuringCommitsNeverLeavesAHalfWrittenSavedGame) {
    auto dir = std::filesystem::temp_directory_path() / ("chimney-crash-" + randomToken().substr(0, 10));
    std::string device = uniqueDevice(), secret = device + "-crash-secret";
    std::int64_t acknowledgedPlayed = 0, acknowledgedRevision = 0, nextPlayed = 1;
    std::mt19937 random(12345);

    for (int round = 0; round < 4; ++round) {
        Process server = startServer(dir.string());
        ASSERT_GT(server.port, 0) << "the server did not start";
        httplib::Client c("127.0.0.1", server.port);
        c.set_read_timeout(10);
        c.set_tcp_nodelay(true);
        json signIn{{"device_id", device}, {"device_secret", secret}, {"mode", "manual"}};
        auto s = c.Post("/v1/players/signin", signIn.dump(), "application/json");
        ASSERT_TRUE(s && s->status == 200);
        std::string token = json::parse(s->body)["token"];
        auto o = c.Post("/v1/savedgames/SaveGame/open", bearer(token), openBody().dump(), "application/json");
        ASSERT_TRUE(o && o->status == 200);

        // What survived the previous kill: the acknowledged version or the one in flight, whole.
        auto r = c.Get("/v1/savedgames/SaveGame/data", bearer(token));
        ASSERT_TRUE(r && r->status == 200);
        json read = json::parse(r->body);
        std::int64_t revision = read["metadata"]["revision"];
        std::int64_t played = read["metadata"]["played_time_s"];
        std::string data = *base64::DecodeToString(read["data"].get<std::string>());
        if (round > 0) {
            EXPECT_TRUE(revision == acknowledgedRevision || revision == acknowledgedRevision + 1)
                << "revision " << revision << " after acknowledged " << acknowledgedRevision;
            EXPECT_GE(played, acknowledgedPlayed);
            EXPECT_EQ(data, payload(played)) << "a saved game mixes two commits";
            EXPECT_EQ(read["metadata"]["data_size"].get<std::size_t>(), data.size());
        }

        // Commit as fast as possible until the server dies under us.
        std::atomic<bool> stop{false};
        std::atomic<int> acknowledged{0};
        std::thread loop([&] {
            httplib::Client w("127.0.0.1", server.port);
            w.set_read_timeout(10);
            w.set_tcp_nodelay(true);
            while (!stop) {
                std::int64_t t = nextPlayed++;
                json body = commitBody(revision, t, payload(t));
                auto res = w.Post("/v1/savedgames/SaveGame/commit", bearer(token), body.dump(), "application/json");
                if (!res || res->status != 200) break;
                revision = json::parse(res->body)["metadata"]["revision"];
                acknowledgedRevision = revision;
                acknowledgedPlayed = t;
                acknowledged.fetch_add(1);
            }
        });
        // The kill lands at a random moment once commits flow, however slow the machine is.
        for (int wait = 0; wait < 2000 && acknowledged.load() == 0; ++wait)
            std::this_thread::sleep_for(std::chrono::milliseconds(10));
        std::this_thread::sleep_for(std::chrono::milliseconds(20 + random() % 200));
        killHard(server);
        stop = true;
        loop.join();
        EXPECT_GT(acknowledgedRevision, 0) << "no commit went through before the kill";
    }
    std::error_code ec;
    std::filesystem::remove_all(dir, ec);
}

}  // namespace
}  // namespace chimney::services::test
