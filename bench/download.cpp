// The downloader on a long answer: one GET of a body just under the default size limit
// (16 MiB, with bytes that are not UTF-8 in it) from a loopback server, through JsonDownloader,
// frame by frame on the real clock. Counters: max_frame_ms, the longest frame while the request
// ran (receiving, the UTF-8 repair, handing the text over), and frames_over_4ms, how many of all
// the runs' frames took longer than 4 ms (on a loaded machine a frame is sometimes descheduled);
// ms_per_request; frames_per_request.
#include <benchmark/benchmark.h>

#include <arpa/inet.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <string>
#include <thread>

#include "BenchWorld.h"
#include "toolbox/JsonDownloader.h"
#include "platform/net/WebRequest.h"

using namespace chimney;

namespace {

constexpr size_t BODY = DEFAULT_MAX_BODY_SIZE - 1024;

// Answers every connection with the same 200 and body, then closes it.
class RawServer {
public:
    RawServer() {
        _listen = ::socket(AF_INET, SOCK_STREAM, 0);
        sockaddr_in address{};
        address.sin_family = AF_INET;
        address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
        socklen_t length = sizeof address;
        ::bind(_listen, reinterpret_cast<sockaddr*>(&address), sizeof address);
        ::listen(_listen, 8);
        ::getsockname(_listen, reinterpret_cast<sockaddr*>(&address), &length);
        _port = ntohs(address.sin_port);
        std::string body(BODY, 'g');
        for (size_t i = 0; i < body.size(); i += 4096) body[i] = '\xFF';
        _answer = "HTTP/1.1 200 OK\r\nContent-Type: application/json\r\nConnection: close\r\nContent-Length: " +
                  std::to_string(body.size()) + "\r\n\r\n" + body;
        _thread = std::thread([this] { Serve(); });
    }
    ~RawServer() {
        _stopping = true;
        ::shutdown(_listen, SHUT_RDWR);
        ::close(_listen);
        _thread.join();
    }
    std::string Url() const { return "http://127.0.0.1:" + std::to_string(_port) + "/big"; }

private:
    void Serve() {
        while (!_stopping) {
            const int client = ::accept(_listen, nullptr, nullptr);
            if (client < 0) return;
            std::string request;
            char buffer[4096];
            while (request.find("\r\n\r\n") == std::string::npos) {
                const ssize_t n = ::recv(client, buffer, sizeof buffer, 0);
                if (n <= 0) break;
                request.append(buffer, static_cast<size_t>(n));
            }
            for (size_t sent = 0; sent < _answer.size();) {
                const ssize_t n = ::send(client, _answer.data() + sent, _answer.size() - sent, MSG_NOSIGNAL);
                if (n <= 0) break;
                sent += static_cast<size_t>(n);
            }
            ::close(client);
        }
    }
    int _listen = -1;
    int _port = 0;
    std::string _answer;
    std::atomic<bool> _stopping{false};
    std::thread _thread;
};

void BM_DownloadLongAnswer(benchmark::State& state) {
    bench::World world("download");
    RawServer server;
    double longest = 0, total = 0, frames = 0, over = 0;
    size_t received = 0;
    for (auto _ : state) {
        bool done = false;
        JsonDownloader::Instance()->Get(server.Url(), 0.0f, [&](const std::string& text) {
            received = text.size();
            done = true;
        });
        const auto start = bench::Clock::now();
        while (!done) {
            const auto frame = bench::Clock::now();
            hearth::Engine::RunFrame();
            const double ms = bench::NanosecondsSince(frame) / 1e6;
            longest = std::max(longest, ms);
            over += ms > 4.0 ? 1 : 0;
            frames += 1;
        }
        total += bench::NanosecondsSince(start) / 1e6;
    }
    const double runs = static_cast<double>(state.iterations());
    state.counters["max_frame_ms"] = longest;
    state.counters["ms_per_request"] = total / runs;
    state.counters["frames_per_request"] = frames / runs;
    state.counters["frames_over_4ms"] = over;
    state.counters["text_bytes"] = static_cast<double>(received);
}
BENCHMARK(BM_DownloadLongAnswer)->Unit(benchmark::kMillisecond)->Iterations(20);

}  // namespace

BENCHMARK_MAIN();
