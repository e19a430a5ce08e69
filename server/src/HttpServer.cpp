#include "HttpServer.h"

#include "Util.h"

#include <boost/asio.hpp>
#include <boost/beast/core.hpp>
#include <boost/beast/http.hpp>
#include <zlib.h>

#include <algorithm>
#include <chrono>
#include <limits>
#include <optional>
#include <sstream>
#include <thread>

namespace chimney::services {

namespace net = boost::asio;
namespace beast = boost::beast;
namespace http = beast::http;
using tcp = net::ip::tcp;
using Clock = std::chrono::steady_clock;
using std::chrono::milliseconds;

namespace {

std::string errorJson(std::string_view code, std::string_view message) {
    // Codes and messages of the transport are fixed ASCII texts without quotes.
    return "{\"error\":\"" + std::string(code) + "\",\"message\":\"" + std::string(message) + "\"}";
}

HttpResponse errorResponse(int status, std::string_view code, std::string_view message) {
    return {status, "application/json", errorJson(code, message), {}};
}

std::string lower(std::string_view s) {
    std::string out(s);
    for (char& c : out) c = static_cast<char>(c >= 'A' && c <= 'Z' ? c - 'A' + 'a' : c);
    return out;
}

bool isParseError(const beast::error_code& ec) {
    return ec.category() == http::make_error_code(http::error::bad_method).category() &&
           ec != http::error::end_of_stream && ec != http::error::partial_message;
}

}  // namespace

struct HttpServer::Impl {
    // Counters first: sessions still queued in the I/O context when it is destroyed update them.
    std::atomic<std::size_t> connections{0};
    std::atomic<std::size_t> busy{0};          // requests between their last byte and their answer
    std::atomic<bool> isRunning{false};
    std::atomic<bool> stopping{false};
    HttpConfig config;
    BodyLimit bodyLimit;
    Handler handler;
    // One I/O context per thread, each run by that thread alone: a connection stays on the
    // context it was accepted to, and its work never wakes another thread. The first also
    // accepts and times the stop.
    std::vector<std::unique_ptr<net::io_context>> contexts;
    std::size_t nextContext = 0;
    net::io_context& io;
    tcp::acceptor acceptor{io};
    net::steady_timer acceptRetry{io};
    net::steady_timer drainTimer{io};
    bool bound = false;
    Clock::time_point lastAcceptWarning{};

    static std::vector<std::unique_ptr<net::io_context>> makeContexts(std::size_t n) {
        std::vector<std::unique_ptr<net::io_context>> out;
        for (std::size_t i = 0; i < std::max<std::size_t>(n, 1); ++i) out.push_back(std::make_unique<net::io_context>(1));
        return out;
    }

    Impl(HttpConfig c, BodyLimit limit, Handler h)
        : config(c), bodyLimit(std::move(limit)), handler(std::move(h)), contexts(makeContexts(c.threads)),
          io(*contexts.front()) {
        config.threads = contexts.size();
    }

    void accept();
    void drain(Clock::time_point until);
};

namespace {

// One connection. Bytes are read into the buffer and fed to the parser here; a read or a
// write that can complete at once does (the socket is non-blocking), so a request costs one
// wait for the client's bytes and no other trip through the scheduler.
class Session : public std::enable_shared_from_this<Session> {
public:
    Session(HttpServer::Impl& server, tcp::socket socket)
        : _server(server), _stream(std::move(socket)), _buffer(server.config.maxHeaderBytes + 64 * 1024) {
        ++_server.connections;
        beast::error_code ignored;
        _stream.socket().non_blocking(true, ignored);
    }
    ~Session() { --_server.connections; }

    void start() { waitForRequest(); }

    // A connection over the cap: one 503 and the connection closes.
    void reject() {
        refuse(errorResponse(503, "overloaded", "the server is at its connection limit, retry later"), true);
    }

private:
    enum class Phase { Idle, Header, Body };

    void waitForRequest() {
        _parser.emplace();
        _parser->eager(true);
        _parser->header_limit(static_cast<std::uint32_t>(_server.config.maxHeaderBytes));
        // Set per route once the target is known (an empty limit counts as none at all here).
        _parser->body_limit(std::numeric_limits<std::uint64_t>::max());
        _phase = Phase::Idle;
        _stream.expires_after(milliseconds(_server.config.idleTimeoutMs));
        consume();
    }

    // Feeds what the buffer holds to the parser; reads more when the request is not whole.
    void consume() {
        while (_buffer.size() > 0) {
            if (_phase == Phase::Idle) {
                // The header's deadline runs from its first byte.
                _phase = Phase::Header;
                _stream.expires_after(milliseconds(_server.config.headerTimeoutMs));
            }
            beast::error_code ec;
            std::size_t used = _parser->put(_buffer.data(), ec);
            _buffer.consume(used);
            if (_phase == Phase::Body) _bodyBytes += used;
            if (ec == http::error::need_more) break;
            if (ec) return failRead(ec);
            if (_phase == Phase::Header && _parser->is_header_done()) {
                if (!onHeader()) return;
                _phase = Phase::Body;
                _bodyStart = Clock::now();
                _bodyBytes = 0;
            }
            if (_parser->is_done()) return dispatch();
            if (_expectContinue) return sendContinue();
            if (used == 0) break;
        }
        if (_phase == Phase::Body) {
            // The body must keep up a least rate: by `grace + bytes / rate` after its start,
            // more than `bytes` must have arrived.
            const auto& c = _server.config;
            _stream.expires_at(_bodyStart + milliseconds(c.bodyGraceMs) +
                               milliseconds(static_cast<std::int64_t>(_bodyBytes * 1000 /
                                                                      std::max<std::size_t>(c.minBodyBytesPerSecond, 1))));
        }
        readMore();
    }

    void readMore() {
        std::size_t room = std::min<std::size_t>(16384, _buffer.max_size() - _buffer.size());
        if (room == 0) return failRead(http::error::header_limit);
        if (_syncBudget > 0) {
            --_syncBudget;
            beast::error_code ec;
            std::size_t n = _stream.socket().read_some(_buffer.prepare(room), ec);
            if (!ec) {
                _buffer.commit(n);
                return consume();
            }
            if (ec != net::error::would_block && ec != net::error::try_again) return close();
        }
        _stream.async_read_some(_buffer.prepare(room), [self = shared_from_this()](beast::error_code ec, std::size_t n) {
            self->_syncBudget = SYNC_BUDGET;
            if (ec) return self->close();   // closed by the client, a time-out, a reset
            self->_buffer.commit(n);
            self->consume();
        });
    }

    // The target is known: its body limit, its encoding. False when the request was refused.
    bool onHeader() {
        auto& req = _parser->get();
        _limit = _server.bodyLimit(std::string_view(req.method_string().data(), req.method_string().size()),
                                   std::string_view(req.target().data(), req.target().size()));
        if (auto length = _parser->content_length(); length && *length > _limit) {
            refuse(errorResponse(413, "payload_too_large", "the request body is too large"), false);
            return false;
        }
        std::string encoding = lower(std::string_view(req[http::field::content_encoding].data(),
                                                      req[http::field::content_encoding].size()));
        _encoded = encoding == "gzip" || encoding == "x-gzip" || encoding == "deflate";
        if (!encoding.empty() && encoding != "identity" && !_encoded) {
            refuse(errorResponse(415, "unsupported_media_type", "the content encoding is not supported"), false);
            return false;
        }
        _parser->body_limit(_limit);
        _expectContinue = !_parser->is_done() &&
                          lower(std::string_view(req[http::field::expect].data(), req[http::field::expect].size())) ==
                              "100-continue";
        return true;
    }

    void sendContinue() {
        _expectContinue = false;
        static const std::string CONTINUE = "HTTP/1.1 100 Continue\r\n\r\n";
        _stream.expires_after(milliseconds(_server.config.writeTimeoutMs));
        net::async_write(_stream, net::buffer(CONTINUE), [self = shared_from_this()](beast::error_code ec, std::size_t) {
            if (ec) return self->close();
            self->_bodyStart = Clock::now();
            self->consume();
        });
    }

    void failRead(beast::error_code ec) {
        if (ec == http::error::header_limit)
            return refuse(errorResponse(431, "headers_too_large", "the request headers are too large"), false);
        if (ec == http::error::body_limit)
            return refuse(errorResponse(413, "payload_too_large", "the request body is too large"), false);
        if (isParseError(ec))
            return refuse(errorResponse(400, "bad_request", "the request is not valid HTTP"), false);
        close();
    }

    void dispatch() {
        _stream.expires_never();
        auto message = _parser->release();
        _parser.reset();
        _keepAlive = message.keep_alive();
        _version = message.version();
        HttpRequest request;
        request.method = std::string(message.method_string());
        request.target = std::string(message.target());
        for (const auto& field : message)
            request.headers.emplace_back(std::string(field.name_string()), std::string(field.value()));
        request.body = std::move(message.body());
        ++_server.busy;
        // The route runs here, on this connection's thread: a route that waits on storage
        // holds that thread (its other connections wait, none of the rest).
        HttpResponse response;
        try {
            bool tooLarge = false;
            std::string inflated;
            if (_encoded && !HttpServer::inflate(request.body, _limit, inflated, tooLarge)) {
                response = tooLarge ? errorResponse(413, "payload_too_large", "the request body is too large")
                                    : errorResponse(400, "bad_encoding", "the body does not match its content encoding");
            } else {
                if (_encoded) request.body = std::move(inflated);
                response = _server.handler(request);
            }
        } catch (const std::exception& e) {
            log(LogLevel::Error, std::string("unexpected failure on ") + request.method + ": " + e.what());
            response = errorResponse(500, "internal", "internal error");
        } catch (...) {
            log(LogLevel::Error, "unexpected failure on " + request.method);
            response = errorResponse(500, "internal", "internal error");
        }
        --_server.busy;
        write(std::move(response), _keepAlive && !_server.stopping);
    }

    void write(HttpResponse r, bool keepAlive, bool linger = false) {
        http::response<http::string_body> res;
        res.version(_version);
        res.result(static_cast<unsigned>(r.status));
        res.set(http::field::server, "chimney-services");
        for (auto& [name, value] : r.headers) res.set(name, value);
        if (!r.contentType.empty()) res.set(http::field::content_type, r.contentType);
        res.body() = std::move(r.body);
        res.keep_alive(keepAlive);
        res.prepare_payload();
        std::ostringstream text;
        text << res;
        _out = std::move(text).str();
        // Most answers fit the socket's buffer: written at once.
        beast::error_code ec;
        std::size_t written = _stream.socket().write_some(net::buffer(_out), ec);
        if (ec == net::error::would_block || ec == net::error::try_again) {
            written = 0;
        } else if (ec) {
            return close();
        }
        if (written == _out.size()) return afterWrite(keepAlive, linger);
        _stream.expires_after(milliseconds(_server.config.writeTimeoutMs));
        net::async_write(_stream, net::buffer(_out.data() + written, _out.size() - written),
                         [self = shared_from_this(), keepAlive, linger](beast::error_code ec, std::size_t) {
                             if (ec) return self->close();
                             self->afterWrite(keepAlive, linger);
                         });
    }

    void afterWrite(bool keepAlive, bool linger) {
        _out.clear();
        if (keepAlive) return waitForRequest();
        if (linger) return lingerClose();
        close();
    }

    // An answer before the request was read through: the connection closes after it, reading
    // (and dropping) what the client still sends for up to 2 s and 16 MiB, so that a client
    // that writes its whole body before it reads still sees the answer instead of a reset.
    void refuse(HttpResponse r, bool rejectedOnArrival) {
        _parser.reset();
        if (rejectedOnArrival) r.headers.emplace_back("Retry-After", "1");
        write(std::move(r), false, true);
    }

    void lingerClose() {
        beast::error_code ignored;
        _stream.socket().shutdown(tcp::socket::shutdown_send, ignored);
        _stream.expires_after(milliseconds(2000));
        drainSome(0);
    }
    void drainSome(std::size_t drained) {
        _buffer.clear();
        _stream.async_read_some(_buffer.prepare(16384), [self = shared_from_this(), drained](beast::error_code ec, std::size_t n) {
            if (ec || drained + n > (16u << 20)) return self->close();
            self->drainSome(drained + n);
        });
    }

    void close() {
        beast::error_code ignored;
        _stream.socket().shutdown(tcp::socket::shutdown_both, ignored);
        _stream.close();
    }

    // Reads tried at once before one waits; renewed by each wait, so a client that keeps
    // sending cannot make the calls nest without end.
    static constexpr int SYNC_BUDGET = 4;

    HttpServer::Impl& _server;
    beast::tcp_stream _stream;
    beast::flat_buffer _buffer;
    std::optional<http::request_parser<http::string_body>> _parser;
    Phase _phase = Phase::Idle;
    std::size_t _limit = 0;
    bool _encoded = false;
    bool _expectContinue = false;
    Clock::time_point _bodyStart{};
    std::size_t _bodyBytes = 0;
    bool _keepAlive = false;
    unsigned _version = 11;
    int _syncBudget = SYNC_BUDGET;
    std::string _out;
};

}  // namespace

void HttpServer::Impl::accept() {
    // Connections go round the contexts, past the first when there are others, so a route
    // that waits on storage never holds up the accepting.
    std::size_t spread = contexts.size() > 1 ? contexts.size() - 1 : 1;
    net::io_context& home = *contexts[(contexts.size() > 1 ? 1 : 0) + nextContext++ % spread];
    acceptor.async_accept(home, [this](beast::error_code ec, tcp::socket socket) {
        if (!acceptor.is_open() || stopping) return;
        if (ec) {
            // Out of file descriptors (or another passing failure): wait a moment instead of
            // spinning on the backlog.
            auto now = Clock::now();
            if (now - lastAcceptWarning > std::chrono::seconds(10)) {
                lastAcceptWarning = now;
                log(LogLevel::Warning, "cannot accept a connection: " + ec.message());
            }
            acceptRetry.expires_after(milliseconds(50));
            acceptRetry.async_wait([this](beast::error_code) { accept(); });
            return;
        }
        beast::error_code ignored;
        socket.set_option(tcp::no_delay(true), ignored);
        auto session = std::make_shared<Session>(*this, std::move(socket));
        if (connections > config.maxConnections) session->reject();
        else session->start();
        accept();
    });
}

// Stopping: no new connections, answers close their connections; requests under way get
// their answer for up to two seconds.
void HttpServer::Impl::drain(Clock::time_point until) {
    if (busy == 0 || Clock::now() >= until) {
        for (auto& context : contexts) context->stop();
        return;
    }
    drainTimer.expires_after(milliseconds(20));
    drainTimer.async_wait([this, until](beast::error_code) { drain(until); });
}

HttpServer::HttpServer(HttpConfig config, BodyLimit bodyLimit, Handler handler)
    : _impl(std::make_unique<Impl>(config, std::move(bodyLimit), std::move(handler))) {}

HttpServer::~HttpServer() { stop(); }

int HttpServer::bind(const std::string& host, int port) {
    beast::error_code ec;
    tcp::endpoint endpoint;
    auto address = net::ip::make_address(host, ec);
    if (!ec) {
        endpoint = tcp::endpoint(address, static_cast<unsigned short>(port));
    } else {
        tcp::resolver resolver(_impl->io);
        auto results = resolver.resolve(host, std::to_string(port), ec);
        if (ec || results.empty()) return -1;
        endpoint = results.begin()->endpoint();
    }
    auto& a = _impl->acceptor;
    a.open(endpoint.protocol(), ec);
    if (ec) return -1;
    a.set_option(net::socket_base::reuse_address(true), ec);
    a.bind(endpoint, ec);
    if (!ec) a.listen(net::socket_base::max_listen_connections, ec);
    if (ec) {
        beast::error_code ignored;
        a.close(ignored);
        return -1;
    }
    _impl->bound = true;
    return a.local_endpoint().port();
}

bool HttpServer::run() {
    if (!_impl->bound) return false;
    _impl->accept();
    _impl->isRunning = true;
    std::vector<std::thread> threads;
    // Every context has work (the accept, or a guard) until the stop.
    std::vector<net::executor_work_guard<net::io_context::executor_type>> guards;
    for (auto& context : _impl->contexts) guards.push_back(net::make_work_guard(*context));
    for (std::size_t i = 1; i < _impl->contexts.size(); ++i)
        threads.emplace_back([context = _impl->contexts[i].get()] { context->run(); });
    _impl->io.run();
    for (auto& t : threads) t.join();
    _impl->isRunning = false;
    return true;
}

void HttpServer::stop() {
    if (_impl->stopping.exchange(true)) return;
    net::post(_impl->io, [impl = _impl.get()] {
        beast::error_code ignored;
        impl->acceptor.close(ignored);
        impl->acceptRetry.cancel();
        impl->drain(Clock::now() + std::chrono::seconds(2));
    });
}

bool HttpServer::running() const { return _impl->isRunning; }

std::size_t HttpServer::openConnections() const { return _impl->connections; }

bool HttpServer::inflate(std::string_view compressed, std::size_t limit, std::string& out, bool& tooLarge) {
    tooLarge = false;
    out.clear();
    z_stream z{};
    if (inflateInit2(&z, 32 + MAX_WBITS) != Z_OK) return false;   // gzip or zlib, by the header
    z.next_in = reinterpret_cast<Bytef*>(const_cast<char*>(compressed.data()));
    z.avail_in = static_cast<uInt>(compressed.size());
    char chunk[16384];
    int rc = Z_OK;
    while (rc == Z_OK) {
        z.next_out = reinterpret_cast<Bytef*>(chunk);
        z.avail_out = sizeof chunk;
        rc = ::inflate(&z, Z_NO_FLUSH);
        if (rc != Z_OK && rc != Z_STREAM_END) break;
        std::size_t produced = sizeof chunk - z.avail_out;
        if (out.size() + produced > limit) {
            tooLarge = true;
            inflateEnd(&z);
            out.clear();
            return false;
        }
        out.append(chunk, produced);
        if (rc == Z_OK && z.avail_in == 0 && z.avail_out != 0) break;   // the stream ends early
    }
    bool whole = rc == Z_STREAM_END && z.avail_in == 0;
    inflateEnd(&z);
    if (!whole) out.clear();
    return whole;
}

}  // namespace chimney::services
