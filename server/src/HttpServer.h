// The game-services server's HTTP/1.1 transport: event-driven (Boost.Beast on Asio), so an
// open connection costs a few kilobytes and no thread. Each of `threads` threads runs an I/O
// context of its own; accepted connections go round them, and a connection's reads, route
// and answer all run on its thread, never waking another. A route that waits on storage
// holds its thread (and that thread's other connections) for that wait only.
//
// Everything a client sends is bounded while it is read, never after:
//   - the request line and headers: at most `maxHeaderBytes`, within `headerTimeoutMs` of
//     their first byte; a connection that sends nothing for `idleTimeoutMs` is closed;
//   - the body: at most the limit `bodyLimit` gives for the route (a Content-Length above it
//     is answered 413 before any body byte is read; a chunked body is cut at the limit), at a
//     rate of at least `minBodyBytesPerSecond` after a grace of `bodyGraceMs`;
//   - a body with Content-Encoding gzip or deflate is inflated up to the same limit; other
//     encodings are 415;
//   - at most `maxConnections` connections are open; one more is answered 503 and closed.
// Transport errors are JSON like every other error: {"error": CODE, "message": TEXT}.
#pragma once

#include <atomic>
#include <cstddef>
#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

namespace chimney::services {

struct HttpConfig {
    std::size_t threads = 128;                 // requests handled at once
    std::size_t maxConnections = 16384;
    std::size_t maxHeaderBytes = 16 * 1024;
    std::int64_t idleTimeoutMs = 5000;         // nothing received (a new or kept-alive connection)
    std::int64_t headerTimeoutMs = 10000;      // from the first byte of a request to its last header
    std::int64_t bodyGraceMs = 10000;          // the body's rate is checked after this long
    std::size_t minBodyBytesPerSecond = 8 * 1024;
    std::int64_t writeTimeoutMs = 30000;       // an answer not taken in this long closes the connection
};

struct HttpRequest {
    std::string method;
    std::string target;                        // path and query, as sent
    std::vector<std::pair<std::string, std::string>> headers;
    std::string body;                          // decoded (chunks joined, content encoding undone)
};

struct HttpResponse {
    int status = 200;
    std::string contentType;                   // empty: no body
    std::string body;
    std::vector<std::pair<std::string, std::string>> headers;
};

class HttpServer {
public:
    using Handler = std::function<HttpResponse(const HttpRequest&)>;
    // The largest body a request to this method and target may carry.
    using BodyLimit = std::function<std::size_t(std::string_view method, std::string_view target)>;

    HttpServer(HttpConfig config, BodyLimit bodyLimit, Handler handler);
    ~HttpServer();
    HttpServer(const HttpServer&) = delete;
    HttpServer& operator=(const HttpServer&) = delete;

    // Binds host:port (port 0: any free port) and returns the port, or -1.
    int bind(const std::string& host, int port);
    // Serves until stop(); returns false when nothing was bound.
    bool run();
    void stop();
    bool running() const;
    std::size_t openConnections() const;

    // Inflates a gzip or zlib stream; false when it is damaged or would exceed `limit` bytes
    // (`tooLarge` says which).
    static bool inflate(std::string_view compressed, std::size_t limit, std::string& out, bool& tooLarge);

    struct Impl;

private:
    std::unique_ptr<Impl> _impl;
};

}  // namespace chimney::services
