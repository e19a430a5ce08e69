// Clients that send too much, too slowly or not at all: every limit holds while the request is
// read, and the server keeps answering others. Each test runs its own embedded server, with
// short time-outs where it waits for them.
#include "Api.h"
#include "LocalServer.h"

#include "src/Service.h"
#include "src/SqliteBackend.h"

#include <arpa/inet.h>
#include <netinet/in.h>
#include <netinet/tcp.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>
#include <zlib.h>

#include <chrono>
#include <filesystem>
#include <fstream>
#include <thread>

namespace chimney::services::test {
namespace {

using Clock = std::chrono::steady_clock;

int connectTo(int port) {
    int fd = socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
    sockaddr_in address{};
    address.sin_family = AF_INET;
    address.sin_port = htons(static_cast<std::uint16_t>(port));
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    if (connect(fd, reinterpret_cast<sockaddr*>(&address), sizeof address) != 0) {
        close(fd);
        return -1;
    }
    int one = 1;
    setsockopt(fd, IPPROTO_TCP, TCP_NODELAY, &one, sizeof one);
    return fd;
}

// Sends what it can: false once the server has closed or refused the connection.
bool sendAll(int fd, std::string_view data) {
    while (!data.empty()) {
        ssize_t n = send(fd, data.data(), data.size(), MSG_NOSIGNAL);
        if (n <= 0) return false;
        data.remove_prefix(static_cast<std::size_t>(n));
    }
    return true;
}

// Everything the server sends until it closes the connection or `seconds` pass.
std::string readAll(int fd, double seconds) {
    std::string out;
    auto until = Clock::now() + std::chrono::duration<double>(seconds);
    char chunk[4096];
    while (Clock::now() < until) {
        pollfd p{fd, POLLIN, 0};
        int left = static_cast<int>(std::chrono::duration_cast<std::chrono::milliseconds>(until - Clock::now()).count());
        if (poll(&p, 1, std::max(left, 1)) <= 0) break;
        ssize_t n = recv(fd, chunk, sizeof chunk, 0);
        if (n <= 0) break;
        out.append(chunk, static_cast<std::size_t>(n));
        // One whole answer with its body is enough.
        auto end = out.find("\r\n\r\n");
        auto length = out.find("Content-Length: ");
        if (end != std::string::npos && length != std::string::npos && length < end &&
            out.size() >= end + 4 + std::stoul(out.substr(length + 16)))
            break;
    }
    return out;
}

int statusOf(const std::string& answer) {
    return answer.rfind("HTTP/1.1 ", 0) == 0 ? std::atoi(answer.c_str() + 9) : 0;
}

// True when the server closes the connection within `seconds`.
bool closedWithin(int fd, double seconds) {
    auto until = Clock::now() + std::chrono::duration<double>(seconds);
    char chunk[4096];
    while (Clock::now() < until) {
        pollfd p{fd, POLLIN, 0};
        if (poll(&p, 1, 50) <= 0) continue;
        ssize_t n = recv(fd, chunk, sizeof chunk, 0);
        if (n <= 0) return true;
    }
    return false;
}

std::string gzip(const std::string& data) {
    z_stream z{};
    deflateInit2(&z, 9, Z_DEFLATED, 16 + MAX_WBITS, 9, Z_DEFAULT_STRATEGY);
    std::string out(deflateBound(&z, static_cast<uLong>(data.size())), '\0');
    z.next_in = reinterpret_cast<Bytef*>(const_cast<char*>(data.data()));
    z.avail_in = static_cast<uInt>(data.size());
    z.next_out = reinterpret_cast<Bytef*>(out.data());
    z.avail_out = static_cast<uInt>(out.size());
    deflate(&z, Z_FINISH);
    out.resize(z.total_out);
    deflateEnd(&z);
    return out;
}

double peakRssMb() {
    std::ifstream status("/proc/self/status");
    std::string key;
    while (status >> key) {
        if (key == "VmHWM:") {
            double kb = 0;
            status >> kb;
            return kb / 1024.0;
        }
    }
    return 0;
}

const std::string SIGNIN_HEAD = "POST /v1/players/signin HTTP/1.1\r\nHost: x\r\nContent-Type: application/json\r\n";
const std::string COMMIT_HEAD = "POST /v1/savedgames/SaveGame/commit HTTP/1.1\r\nHost: x\r\nContent-Type: application/json\r\n";

// A chunked body is refused as soon as it passes the route's limit, not once it ends.
TEST(HostileClient, ChunkedBodiesAreCutAtTheirRouteLimit) {
    LocalServer server;
    struct Case {
        const std::string* head;
        std::size_t sent;   // more than the route's limit, never terminated
    };
    for (auto [head, sent] : {Case{&SIGNIN_HEAD, 1u << 20}, Case{&COMMIT_HEAD, 8u << 20}}) {
        int fd = connectTo(server.port);
        ASSERT_GE(fd, 0);
        sendAll(fd, *head + "Transfer-Encoding: chunked\r\n\r\n");
        std::string chunk = "1000\r\n" + std::string(4096, 'a') + "\r\n";
        for (std::size_t total = 0; total < sent && sendAll(fd, chunk); total += 4096) {
        }
        std::string answer = readAll(fd, 10);
        EXPECT_EQ(statusOf(answer), 413) << answer.substr(0, 200);
        EXPECT_NE(answer.find("payload_too_large"), std::string::npos);
        close(fd);
    }
}

TEST(HostileClient, OversizedLengthsHeadersAndEncodingsAreRefusedBeforeTheBody) {
    LocalServer server;
    struct Case {
        std::string request;
        int status;
        const char* code;
    };
    std::string padding;
    while (padding.size() < 64 * 1024) padding += "X-Pad: " + std::string(100, 'p') + "\r\n";
    const Case cases[] = {
        {COMMIT_HEAD + "Content-Length: 7340032\r\n\r\n", 413, "payload_too_large"},
        {SIGNIN_HEAD + "Content-Length: 16385\r\n\r\n", 413, "payload_too_large"},
        {"GET /health HTTP/1.1\r\nHost: x\r\n" + padding, 431, "headers_too_large"},
        {SIGNIN_HEAD + "Content-Encoding: br\r\nContent-Length: 2\r\n\r\n{}", 415, "unsupported_media_type"},
        {"NOT HTTP AT ALL\r\n\r\n", 400, "bad_request"},
    };
    for (const auto& c : cases) {
        int fd = connectTo(server.port);
        ASSERT_GE(fd, 0);
        sendAll(fd, c.request);
        std::string answer = readAll(fd, 10);
        EXPECT_EQ(statusOf(answer), c.status) << c.request.substr(0, 80);
        EXPECT_NE(answer.find(c.code), std::string::npos) << answer.substr(0, 300);
        close(fd);
    }
}

// A small compressed body that inflates far past the limit is stopped at the limit; a
// compressed body within it is served.
TEST(HostileClient, CompressedBodiesInflateOnlyUpToTheLimit) {
    LocalServer server;
    std::string bomb = gzip(std::string(256u << 20, ' '));
    double before = peakRssMb();
    int fd = connectTo(server.port);
    ASSERT_GE(fd, 0);
    sendAll(fd, COMMIT_HEAD + "Content-Encoding: gzip\r\nContent-Length: " + std::to_string(bomb.size()) + "\r\n\r\n" + bomb);
    std::string answer = readAll(fd, 20);
    close(fd);
    EXPECT_EQ(statusOf(answer), 413) << answer.substr(0, 200);
    EXPECT_LT(peakRssMb() - before, 64.0) << "the body was inflated past its limit";

    std::string device = uniqueDevice();
    std::string body = gzip(json{{"device_id", device}, {"device_secret", device + "-secret"}, {"mode", "manual"}}.dump());
    fd = connectTo(server.port);
    sendAll(fd, SIGNIN_HEAD + "Content-Encoding: gzip\r\nContent-Length: " + std::to_string(body.size()) + "\r\n\r\n" + body);
    answer = readAll(fd, 10);
    close(fd);
    EXPECT_EQ(statusOf(answer), 200) << answer;

    std::string broken = body.substr(0, body.size() / 2);
    fd = connectTo(server.port);
    sendAll(fd, SIGNIN_HEAD + "Content-Encoding: gzip\r\nContent-Length: " + std::to_string(broken.size()) + "\r\n\r\n" + broken);
    answer = readAll(fd, 10);
    close(fd);
    EXPECT_EQ(statusOf(answer), 400) << answer;
}

// Slow-loris clients (a header byte now and then) and idle ones hold no thread: the health
// check is answered while they are open, and the header deadline closes the slow ones.
TEST(HostileClient, SlowAndIdleConnectionsDoNotStallTheServer) {
    ServiceConfig config;
    config.http.headerTimeoutMs = 1500;
    config.http.idleTimeoutMs = 60000;
    LocalServer server(config);
    std::vector<int> slow, idle;
    for (int i = 0; i < 300; ++i) {
        slow.push_back(connectTo(server.port));
        ASSERT_GE(slow.back(), 0);
        sendAll(slow.back(), "GET /health HTTP/1.1\r\n");
    }
    for (int i = 0; i < 2000; ++i) {
        idle.push_back(connectTo(server.port));
        ASSERT_GE(idle.back(), 0);
    }
    Api api(server.port);
    for (int round = 0; round < 5; ++round) {
        for (int fd : slow) sendAll(fd, "X");
        Reply health = api.get("/health");
        EXPECT_EQ(health.status, 200);
        std::this_thread::sleep_for(std::chrono::milliseconds(100));
    }
    // The slow ones never finish their header: the deadline closes them.
    int closed = 0;
    for (int fd : slow) closed += closedWithin(fd, 5) ? 1 : 0;
    EXPECT_EQ(closed, 300);
    for (int fd : slow) close(fd);
    for (int fd : idle) close(fd);
}

TEST(HostileClient, ConnectionsOverTheCapAreAnswered503) {
    ServiceConfig config;
    config.http.maxConnections = 20;
    LocalServer server(config);
    std::vector<int> open;
    for (int i = 0; i < 20; ++i) open.push_back(connectTo(server.port));
    // Accepted in order: wait until the server counts them all.
    for (int i = 0; i < 200 && server.service->openConnections() < 20; ++i)
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
    int extra = connectTo(server.port);
    sendAll(extra, "GET /health HTTP/1.1\r\nHost: x\r\n\r\n");
    std::string answer = readAll(extra, 10);
    close(extra);
    EXPECT_EQ(statusOf(answer), 503) << answer;
    EXPECT_NE(answer.find("overloaded"), std::string::npos);
    EXPECT_NE(answer.find("Retry-After: 1"), std::string::npos);
    for (int fd : open) close(fd);
    for (int i = 0; i < 200 && server.service->openConnections() > 0; ++i)
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
    Api api(server.port);
    EXPECT_EQ(api.get("/health").status, 200);
}

TEST(HostileClient, ABodyBelowTheLeastRateIsDropped) {
    ServiceConfig config;
    config.http.bodyGraceMs = 300;
    config.http.minBodyBytesPerSecond = 1024;
    LocalServer server(config);
    int fd = connectTo(server.port);
    sendAll(fd, SIGNIN_HEAD + "Content-Length: 10000\r\n\r\n{\"device_id\"");
    EXPECT_TRUE(closedWithin(fd, 5));
    close(fd);
    // A kept-alive connection that goes quiet is closed after the idle time.
    config = {};
    config.http.idleTimeoutMs = 300;
    LocalServer quiet(config);
    fd = connectTo(quiet.port);
    sendAll(fd, "GET /health HTTP/1.1\r\nHost: x\r\n\r\n");
    EXPECT_EQ(statusOf(readAll(fd, 5)), 200);
    EXPECT_TRUE(closedWithin(fd, 5));
    close(fd);
}

// A backend that fails in a way nobody planned for.
struct BrokenBackend final : Backend {
    [[noreturn]] static void boom() { throw std::logic_error("secret internal detail"); }
    SignInResult signIn(const std::string&, const std::string&, SignInMode) override { boom(); }
    std::vector<std::string> storeToken(std::int64_t, const std::string&, const std::string&, std::int64_t) override { boom(); }
    std::optional<TokenOwner> playerForToken(const std::string&, std::int64_t) override { boom(); }
    void storeLinkCode(std::int64_t, const std::string&, std::int64_t) override { boom(); }
    LinkResult linkDevice(const std::string&, const std::string&, const std::string&, std::int64_t) override { boom(); }
    UnlinkResult unlinkDevice(std::int64_t, const std::string&) override { boom(); }
    bool hasBoard(const std::string&) const override { boom(); }
    ReportResult reportScore(const std::string&, std::int64_t, std::int64_t) override { boom(); }
    ScoresPage loadScores(const std::string&, std::int64_t, int) override { boom(); }
    SavedGameMeta openSavedGame(std::int64_t, const std::string&) override { boom(); }
    CommitResult commitSavedGame(std::int64_t, const CommitRequest&) override { boom(); }
    std::optional<SavedGameData> readSavedGame(std::int64_t, const std::string&) override { boom(); }
    std::optional<std::string> readCover(std::int64_t, const std::string&) override { boom(); }
    bool healthy() override { boom(); }
};

TEST(HostileClient, AnInternalFailureIs500WithoutItsText) {
    LocalServer server({}, std::make_unique<BrokenBackend>());
    std::string signin = R"({"device_id":"d-internal","device_secret":"0123456789abcdef0123","mode":"manual"})";
    for (const std::string& request :
         {std::string("GET /health HTTP/1.1\r\nHost: x\r\n\r\n"),
          SIGNIN_HEAD + "Content-Length: " + std::to_string(signin.size()) + "\r\n\r\n" + signin}) {
        int fd = connectTo(server.port);
        sendAll(fd, request);
        std::string answer = readAll(fd, 10);
        close(fd);
        EXPECT_EQ(statusOf(answer), 500) << answer;
        EXPECT_NE(answer.find("\"internal\""), std::string::npos) << answer;
        EXPECT_EQ(answer.find("secret internal detail"), std::string::npos) << answer;
        EXPECT_EQ(answer.find("bad_request"), std::string::npos) << answer;
    }
}

}  // namespace
}  // namespace chimney::services::test
