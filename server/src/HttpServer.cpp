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
    net::io_context io;
    tcp::acceptor acceptor{io};
    net::steady_timer acceptRetry{io};
    net::steady_timer drainTimer{io};
    bool bound = false;
    Clock::time_point lastAcceptWarning{};

    Impl(HttpConfig c, BodyLimit limit, Handler h)
        : config(c), bodyLimit(std::move(limit)), handler(std::move(h)) {
        config.threads = std::max<std::size_t>(config.threads, 1);
    }

    void accept();
    void drain(Clock::time_point until);
};

namespace {

class Session : public std::enable_shared_from_this<Session> {
public:
    Session(HttpServer::Impl& server, tcp::socket socket)
        : _server(server), _stream(std::move(socket)), _buffer(server.config.maxHeaderBytes + 64 * 1024) {
        ++_server.connections;
    }
    ~Session() { --_server.connections; }

    void start() { waitForRequest(); }

    // A connection over the cap: one 503 and the connection closes.
    void reject() {
        refuse(errorResponse(503, "overloaded", "the server is at its connection limit, retry later"), true);
    }

private:
    void waitForRequest() {
        if (_buffer.size() > 0) return readHeader();
        _stream.expires_after(milliseconds(_server.config.idleTimeoutMs));
        _stream.async_read_some(_buffer.prepare(4096), [self = shared_from_this()](beast::error_code ec, std::size_t n) {
            if (ec) return self->close();
            self->_buffer.commit(n);
            self->readHeader();
        });
    }

    void readHeader() {
        _parser.emplace();
        _parser->header_limit(static_cast<std::uint32_t>(_server.config.maxHeaderBytes));
        // Set per route once the target is known (an empty limit counts as none at all here).
        _parser->body_limit(std::numeric_limits<std::uint64_t>::max());
        _stream.expires_after(milliseconds(_server.config.headerTimeoutMs));
        http::async_read_header(_stream, _buffer, *_parser, [self = shared_from_this()](beast::error_code ec, std::size_t) {
            self->onHeader(ec);
        });
    }

    void onHeader(beast::error_code ec) {
        if (ec) return failRead(ec);
        auto& req = _parser->get();
        _limit = _server.bodyLimit(std::string_view(req.method_string().data(), req.method_string().size()),
                                   std::string_view(req.target().data(), req.target().size()));
        if (auto length = _parser->content_length(); length && *length > _limit)
            return refuse(errorResponse(413, "payload_too_large", "the request body is too large"), false);
        std::string encoding = lower(std::string_view(req[http::field::content_encoding].data(),
                                                      req[http::field::content_encoding].size()));
        _encoded = encoding == "gzip" || encoding == "x-gzip" || encoding == "deflate";
        if (!encoding.empty() && encoding != "identity" && !_encoded)
            return refuse(errorResponse(415, "unsupported_media_type", "the content encoding is not supported"), false);
        _parser->body_limit(_limit);
        if (_parser->is_done()) return dispatch();
        _bodyStart = Clock::now();
        _bodyBytes = 0;
        if (lower(std::string_view(req[http::field::expect].data(), req[http::field::expect].size())) == "100-continue") {
            static const std::string CONTINUE = "HTTP/1.1 100 Continue\r\n\r\n";
            _stream.expires_after(milliseconds(_server.config.writeTimeoutMs));
            net::async_write(_stream, net::buffer(CONTINUE), [self = shared_from_this()](beast::error_code ec, std::size_t) {
                if (ec) return self->close();
                self->readBody();
            });
            return;
        }
        readBody();
    }

    // The body must keep up a least rate: by `grace + bytes / rate` after its start, more than
    // `bytes` must have arrived.
    void readBody() {
        const auto& c = _server.config;
        auto due = _bodyStart + milliseconds(c.bodyGraceMs) +
                   milliseconds(static_cast<std::int64_t>(_bodyBytes * 1000 / std::max<std::size_t>(c.minBodyBytesPerSecond, 1)));
        _stream.expires_at(due);
        http::async_read_some(_stream, _buffer, *_parser, [self = shared_from_this()](beast::error_code ec, std::size_t n) {
            if (ec) return self->failRead(ec);
            self->_bodyBytes += n;
            if (self->_parser->is_done()) return self->dispatch();
            self->readBody();
        });
    }

    void failRead(beast::error_code ec) {
        if (ec == http::error::header_limit)
            return refuse(errorResponse(431, "headers_too_large", "the request headers are too large"), false);
        if (ec == http::error::body_limit)
            return refuse(errorResponse(413, "payload_too_large", "the request body is too large"), false);
        if (isParseError(ec))
            return refuse(errorResponse(400, "bad_request", "the request is not valid HTTP"), false);
        close();   // closed by the client, a time-out, a reset
    }

    void dispatch() {
        _stream.expires_never();
        auto message = _parser->release();
        _parser.reset();
        _keepAlive = message.keep_alive();
        _version = message.version();
        auto request = std::make_shared<HttpRequest>();
        request->method = std::string(message.method_string());
        request->target = std::string(message.target());
        for (const auto& field : message)
            request->headers.emplace_back(std::string(field.name_string()), std::string(field.value()));
        request->body = std::move(message.body());
        ++_server.busy;
        // The route runs here, on this connection's strand: every I/O thread may take any
        // connection's work, so a route that waits on storage holds one thread, not a
        // connection's neighbours.
        HttpResponse response;
        try {
            bool tooLarge = false;
            std::string inflated;
            if (_encoded && !HttpServer::inflate(request->body, _limit, inflated, tooLarge)) {
                response = tooLarge ? errorResponse(413, "payload_too_large", "the request body is too large")
                                    : errorResponse(400, "bad_encoding", "the body does not match its content encoding");
            } else {
                if (_encoded) request->body = std::move(inflated);
                response = _server.handler(*request);
            }
        } catch (const std::exception& e) {
            log(LogLevel::Error, std::string("unexpected failure on ") + request->method + ": " + e.what());
            response = errorResponse(500, "internal", "internal error");
        } catch (...) {
            log(LogLevel::Error, "unexpected failure on " + request->method);
            response = errorResponse(500, "internal", "internal error");
        }
        --_server.busy;
        write(std::move(response), _keepAlive && !_server.stopping);
    }

    void write(HttpResponse r, bool keepAlive, bool linger = false) {
        auto res = std::make_shared<http::response<http::string_body>>();
        res->version(_version);
        res->result(static_cast<unsigned>(r.status));
        res->set(http::field::server, "chimney-services");
        for (auto& [name, value] : r.headers) res->set(name, value);
        if (!r.contentType.empty()) res->set(http::field::content_type, r.contentType);
        res->body() = std::move(r.body);
        res->keep_alive(keepAlive);
        res->prepare_payload();
        _stream.expires_after(milliseconds(_server.config.writeTimeoutMs));
        http::async_write(_stream, *res, [self = shared_from_this(), res, linger](beast::error_code ec, std::size_t) {
            if (ec) return self->close();
            if (res->keep_alive()) return self->waitForRequest();
            if (linger) return self->lingerClose();
            self->close();
        });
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

    HttpServer::Impl& _server;
    beast::tcp_stream _stream;
    beast::flat_buffer _buffer;
    std::optional<http::request_parser<http::string_body>> _parser;
    std::size_t _limit = 0;
    bool _encoded = false;
    Clock::time_point _bodyStart{};
    std::size_t _bodyBytes = 0;
    bool _keepAlive = false;
    unsigned _version = 11;
};

}  // namespace

void HttpServer::Impl::accept() {
    acceptor.async_accept(net::make_strand(io), [this](beast::error_code ec, tcp::socket socket) {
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
        io.stop();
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
    for (std::size_t i = 1; i < _impl->config.threads; ++i) threads.emplace_back([this] { _impl->io.run(); });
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
