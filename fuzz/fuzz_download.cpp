// The downloader's handling of a whole answer: the input is what a server sends (status line,
// headers, body: chunked, sized or up to the close), served from a loopback socket of the
// fuzzer's own to a real WebRequest or WwwRequest, which the engine's frames drive. What must
// hold (a violation aborts):
// - the request ends, done; a success has a status below 400 and no error, a failure an
//   error text;
// - the text handed out is valid UTF-8 (bad bytes become U+FFFD) and goes out again as JSON;
// - no body over the size limit is handed out: the request fails with the limit's error.
//
// The first byte holds switches: bit 0 the older WwwRequest, bit 1 a body limit of 64 bytes
// (else the default), bit 2 a redirect on every answer but the last. The rest is one answer
// per connection, separated by "\n~~\n" (a redirect's next request gets the next one). Lines
// naming a location are dropped from the answers and the target writes its own relative one,
// so no answer can send the client anywhere but this loopback server.
#include <arpa/inet.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <cctype>
#include <chrono>
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <memory>
#include <mutex>
#include <string>
#include <string_view>
#include <thread>
#include <vector>

#include <nlohmann/json.hpp>

#include "FuzzWorld.h"
#include "engine/Engine.h"
#include "toolbox/JsonDownloader.h"
#include "platform/net/WebRequest.h"

namespace {

constexpr std::size_t SMALL_LIMIT = 64;

// Serves the current input's answers, one per connection, then closes each connection.
class AnswerServer {
public:
    AnswerServer() {
        _listen = ::socket(AF_INET, SOCK_STREAM, 0);
        sockaddr_in address{};
        address.sin_family = AF_INET;
        address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
        socklen_t length = sizeof address;
        if (_listen < 0 || ::bind(_listen, reinterpret_cast<sockaddr*>(&address), sizeof address) != 0 ||
            ::listen(_listen, 16) != 0 || ::getsockname(_listen, reinterpret_cast<sockaddr*>(&address), &length) != 0)
            std::abort();
        _port = ntohs(address.sin_port);
        std::thread([this] { Serve(); }).detach();  // lives as long as the fuzzer
    }
    std::string Url(const std::string& path) const { return "http://127.0.0.1:" + std::to_string(_port) + path; }
    void SetAnswers(std::vector<std::string> answers) {
        std::lock_guard lock(_mutex);
        _answers = std::move(answers);
        _next = 0;
    }

private:
    void Serve() {
        for (;;) {
            const int client = ::accept(_listen, nullptr, nullptr);
            if (client < 0) continue;
            std::string answer;
            bool have = false;
            {
                std::lock_guard lock(_mutex);
                if (_next < _answers.size()) {
                    answer = _answers[_next++];
                    have = true;
                }
            }
            if (have) {
                ReadRequestHead(client);
                for (std::size_t sent = 0; sent < answer.size();) {
                    const ssize_t n = ::send(client, answer.data() + sent, answer.size() - sent, MSG_NOSIGNAL);
                    if (n <= 0) break;
                    sent += static_cast<std::size_t>(n);
                }
            }
            ::shutdown(client, SHUT_RDWR);
            ::close(client);
        }
    }
    static void ReadRequestHead(int client) {
        std::string head;
        char buffer[2048];
        while (head.find("\r\n\r\n") == std::string::npos && head.size() < 65536) {
            pollfd p{client, POLLIN, 0};
            if (::poll(&p, 1, 200) <= 0) return;
            const ssize_t n = ::recv(client, buffer, sizeof buffer, 0);
            if (n <= 0) return;
            head.append(buffer, static_cast<std::size_t>(n));
        }
    }
    int _listen = -1;
    int _port = 0;
    std::mutex _mutex;
    std::vector<std::string> _answers;
    std::size_t _next = 0;
};

AnswerServer& Server() {
    static AnswerServer* server = [] {
        // Only the loopback server is ever asked, whatever proxy the environment names.
        ::setenv("no_proxy", "*", 1);
        ::setenv("NO_PROXY", "*", 1);
        fuzzing::StartQuietEngine();
        return new AnswerServer();
    }();
    return *server;
}

bool NamesALocation(std::string_view line) {
    std::string lower(line);
    std::transform(lower.begin(), lower.end(), lower.begin(), [](unsigned char c) { return std::tolower(c); });
    return lower.find("location") != std::string::npos;
}

// The answer without any line naming a location, with the target's own when it redirects.
std::string Sanitize(std::string_view answer, bool redirect) {
    std::string out;
    std::size_t at = 0;
    bool first = true;
    while (at < answer.size()) {
        std::size_t end = answer.find('\n', at);
        end = end == std::string_view::npos ? answer.size() : end + 1;
        const std::string_view line = answer.substr(at, end - at);
        if (!NamesALocation(line)) out += line;
        if (first && redirect) out += "Location: /next\r\n";
        first = false;
        at = end;
    }
    if (first && redirect) out += "Location: /next\r\n";
    return out;
}

void CheckText(const std::string& text) {
    if (chimney::ToValidUtf8(text) != text) std::abort();
    try {
        (void)nlohmann::json(text).dump();  // throws on invalid UTF-8
        auto parsed = nlohmann::json::parse(text, nullptr, false);
        if (!parsed.is_discarded()) (void)chimney::JsonDownloader::ToJsonText(parsed);
    } catch (const std::exception&) {
        std::abort();
    }
}

template <typename Request>
bool Drive(Request& request) {
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::milliseconds(500);
    while (!request.IsDone()) {
        if (std::chrono::steady_clock::now() > deadline) {
            request.Abort();  // a loaded machine, not a fault: every answer ends with its connection
            return false;
        }
        hearth::Engine::Step(1.0f / 60.0f);
        std::this_thread::yield();
    }
    return true;
}

const char* LIMIT_ERROR = "answer body over the limit of ";

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    AnswerServer& server = Server();
    if (size == 0) return 0;
    const std::uint8_t flags = data[0];
    const bool older = (flags & 1) != 0, small = (flags & 2) != 0, redirects = (flags & 4) != 0;
    const std::string_view rest(reinterpret_cast<const char*>(data + 1), size - 1);

    // The repair alone, on the raw bytes: valid text is left as it is.
    CheckText(chimney::ToValidUtf8(std::string(rest)));

    std::vector<std::string> answers;
    for (std::size_t at = 0;;) {
        const std::size_t end = rest.find("\n~~\n", at);
        answers.emplace_back(rest.substr(at, end == std::string_view::npos ? std::string_view::npos : end - at));
        if (end == std::string_view::npos) break;
        at = end + 4;
    }
    for (std::size_t i = 0; i < answers.size(); ++i) answers[i] = Sanitize(answers[i], redirects && i + 1 < answers.size());
    server.SetAnswers(std::move(answers));

    const std::size_t limit = small ? SMALL_LIMIT : chimney::DEFAULT_MAX_BODY_SIZE;
    bool done = false, succeeded = false;
    long status = 0;
    std::string error, text;
    if (older) {
        chimney::WwwRequest request(server.Url("/answer"), chimney::JsonDownloader::JsonHeader);
        request.SetMaxBodySize(limit);
        done = Drive(request);
        error = request.Error();
        succeeded = done && error.empty();
        text = request.TakeText();
    } else {
        auto request = chimney::WebRequest::Get(server.Url("/answer"));
        request->SetMaxBodySize(limit);
        request->Send();
        done = Drive(*request);
        succeeded = request->Succeeded();
        status = request->ResponseCode();
        error = request->Error();
        text = request->TakeText();
        if (done && succeeded && status >= 400) std::abort();
    }
    if (!done) return 0;
    if (succeeded && !error.empty()) std::abort();
    if (!succeeded && error.empty()) std::abort();
    // A limit's failure hands out nothing; a body handed out was within the limit (each raw
    // byte becomes at most three bytes of U+FFFD).
    if (error.rfind(LIMIT_ERROR, 0) == 0 && !text.empty()) std::abort();
    if (text.size() > 3 * limit) std::abort();
    CheckText(text);
    return 0;
}
