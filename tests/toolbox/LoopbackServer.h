#pragma once
// A real HTTP server on a loopback port for the downloader's tests, with the endpoints the
// cases need. It runs on a thread of its own and stops when destroyed; requests never leave
// the machine.
#include <arpa/inet.h>
#include <httplib.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

#include <atomic>
#include <chrono>
#include <stdexcept>
#include <string>
#include <thread>

namespace toolboxtest {

class LoopbackServer {
public:
    static constexpr size_t LARGE_SIZE = 8 * 1024 * 1024;

    LoopbackServer() {
        _server.Get("/json", [](const httplib::Request& req, httplib::Response& res) {
            res.set_content(R"({"ok":true,"contentType":")" + req.get_header_value("Content-Type") + "\"}",
                            "application/json");
        });
        // Answers after `ms` milliseconds (default 3000), or at once when the server stops.
        _server.Get("/slow", [this](const httplib::Request& req, httplib::Response& res) {
            const int ms = req.has_param("ms") ? std::stoi(req.get_param_value("ms")) : 3000;
            const auto until = std::chrono::steady_clock::now() + std::chrono::milliseconds(ms);
            while (!_stopping && std::chrono::steady_clock::now() < until) {
                std::this_thread::sleep_for(std::chrono::milliseconds(5));
            }
            res.set_content("\"late\"", "application/json");
        });
        // A large body sent in pieces, with its length known, so progress can be seen.
        _server.Get("/large", [this](const httplib::Request&, httplib::Response& res) {
            res.set_content_provider(LARGE_SIZE, "application/json",
                                     [this](size_t offset, size_t length, httplib::DataSink& sink) {
                                         if (_stopping) return false;
                                         const std::string chunk(std::min<size_t>(length, 64 * 1024), 'x');
                                         sink.write(chunk.data(), chunk.size());
                                         (void)offset;
                                         std::this_thread::sleep_for(std::chrono::milliseconds(2));
                                         return true;
                                     });
        });
        // `n` bytes of 'y', with their length announced (Content-Length) or not (chunked).
        _server.Get("/sized", [](const httplib::Request& req, httplib::Response& res) {
            res.set_content(std::string(std::stoul(req.get_param_value("n")), 'y'), "text/plain");
        });
        _server.Get("/chunked", [this](const httplib::Request& req, httplib::Response& res) {
            const size_t n = std::stoul(req.get_param_value("n"));
            res.set_chunked_content_provider("text/plain", [this, n](size_t offset, httplib::DataSink& sink) {
                if (_stopping) return false;
                if (offset >= n) {
                    sink.done();
                    return true;
                }
                const std::string chunk(std::min<size_t>(n - offset, 256 * 1024), 'y');
                return sink.write(chunk.data(), chunk.size());
            });
        });
        // A chunked answer that never ends (until the client hangs up or the server stops).
        _server.Get("/endless", [this](const httplib::Request&, httplib::Response& res) {
            res.set_chunked_content_provider("text/plain", [this](size_t, httplib::DataSink& sink) {
                if (_stopping) return false;
                const std::string chunk(256 * 1024, 'z');
                return sink.write(chunk.data(), chunk.size());
            });
        });
        _server.Get("/missing", [](const httplib::Request&, httplib::Response& res) {
            res.status = 404;
            res.set_content(R"({"error":"not here"})", "application/json");
        });
        // Bytes that are not UTF-8, `repeat` times over (default once).
        _server.Get("/latin1", [](const httplib::Request& req, httplib::Response& res) {
            const size_t repeat = req.has_param("repeat") ? std::stoul(req.get_param_value("repeat")) : 1;
            std::string body;
            for (size_t i = 0; i < repeat; ++i) body += std::string("caf\xE9 \xFF ok \xE2\x82");
            res.set_content(body, "text/plain");
        });
        _server.Get("/redirect", [](const httplib::Request&, httplib::Response& res) { res.set_redirect("/json"); });
        // Echoes what arrived: method, content type, body, and form fields when multipart.
        auto echo = [](const httplib::Request& req, httplib::Response& res) {
            std::string fields;
            for (const auto& [name, file] : req.files) {
                if (!fields.empty()) fields += ";";
                fields += name + "=" + file.content;
                if (!file.filename.empty()) fields += "@" + file.filename + ":" + file.content_type;
            }
            res.set_content(req.method + "|" + req.get_header_value("Content-Type") + "|" + req.body + "|" + fields,
                            "text/plain");
        };
        _server.Post("/echo", echo);
        _server.Get("/echo", echo);
        _port = _server.bind_to_any_port("127.0.0.1");
        if (_port <= 0) throw std::runtime_error("the loopback server cannot bind a port");
        _thread = std::thread([this] { _server.listen_after_bind(); });
        // stop() only reaches a server that already runs; one stopped before its loop started
        // would listen for ever and the destructor would never return.
        while (!_server.is_running()) std::this_thread::sleep_for(std::chrono::milliseconds(1));
    }
    ~LoopbackServer() {
        _stopping = true;
        _server.stop();
        if (_thread.joinable()) _thread.join();
    }
    LoopbackServer(const LoopbackServer&) = delete;
    LoopbackServer& operator=(const LoopbackServer&) = delete;

    std::string Url(const std::string& path) const { return "http://127.0.0.1:" + std::to_string(_port) + path; }

    // A loopback port nobody listens on: bound once, then released.
    static int RefusedPort() {
        const int fd = ::socket(AF_INET, SOCK_STREAM, 0);
        sockaddr_in address{};
        address.sin_family = AF_INET;
        address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
        address.sin_port = 0;
        socklen_t length = sizeof address;
        ::bind(fd, reinterpret_cast<sockaddr*>(&address), sizeof address);
        ::getsockname(fd, reinterpret_cast<sockaddr*>(&address), &length);
        ::close(fd);
        return ntohs(address.sin_port);
    }

private:
    httplib::Server _server;
    std::atomic<bool> _stopping{false};
    int _port = 0;
    std::thread _thread;
};

}  // namespace toolboxtest
