#include "load/Load.h"

#include "codec/Base64.h"
#include "src/Util.h"

#include <arpa/inet.h>

#include <utility>   // before Asio: its awaitable uses std::exchange without including it

#include <boost/asio.hpp>
#include <boost/beast/core.hpp>
#include <boost/beast/http.hpp>
#include <httplib.h>
#include <nlohmann/json.hpp>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <mutex>
#include <random>
#include <stdexcept>
#include <thread>

namespace chimney::services::load {

using nlohmann::json;
using Clock = std::chrono::steady_clock;

bool isLoopback(const std::string& host) {
    if (host == "localhost" || host == "::1") return true;
    in_addr address{};
    return inet_pton(AF_INET, host.c_str(), &address) == 1 && (ntohl(address.s_addr) >> 24) == 127;
}

namespace {

// Carries no lock: a player is touched by one setup thread, then, after the join, by the one
// connection that owns it.
struct Player {
    std::string token;
    std::int64_t score = 0;
    std::int64_t revision = 0;
    std::int64_t playedTime = 0;
};

httplib::Headers auth(const Player& p) { return {{"Authorization", "Bearer " + p.token}}; }

// Each thread makes its own client, and keep-alive lets its requests reuse one connection, so
// connection setup stays out of most latencies. The timeouts, in seconds, stop a silent server
// from holding a thread for good.
std::unique_ptr<httplib::Client> client(const Options& o) {
    auto c = std::make_unique<httplib::Client>(o.host, o.port);
    c->set_keep_alive(true);
    c->set_tcp_nodelay(true);
    c->set_connection_timeout(5);
    c->set_read_timeout(30);
    c->set_write_timeout(30);
    return c;
}

std::string describe(const httplib::Result& r) {
    // A false result means no response arrived, so there is no status or body to read, just the
    // transport error.
    if (!r) return "no answer: " + httplib::to_string(r.error());
    return "status " + std::to_string(r->status) + ": " + r->body.substr(0, 200);
}

}  // namespace

Result run(const Options& o) {
    if (!isLoopback(o.host)) throw std::runtime_error("the load generator only talks to loopback hosts");
    if (o.players < 1 || o.connections < 1) throw std::runtime_error("players and connections must be positive");
    std::string runId = o.runId.empty() ? randomToken().substr(0, 10) : o.runId;
    std::vector<Player> players(static_cast<std::size_t>(o.players));
    int connections = std::min(o.connections, o.players);
    std::string payload = base64::Encode(std::string(o.dataBytes, 'x'));

    // Sign-in (and for the commit scenario the open) of every player, spread over the connections.
    std::atomic<int> next{0};
    std::mutex errorMutex;
    std::string setupError;
    auto setup = [&] {
        auto c = client(o);
        for (int i; (i = next.fetch_add(1)) < o.players;) {
            Player& p = players[static_cast<std::size_t>(i)];
            json body{{"device_id", "load-" + runId + "-" + std::to_string(i)},
                      {"device_secret", "load-secret-" + runId + "-" + std::to_string(i)},
                      {"mode", "manual"}};
            auto r = c->Post("/v1/players/signin", body.dump(), "application/json");
            if (!r || r->status != 200) {
                std::lock_guard lock(errorMutex);
                setupError = "sign-in failed, " + describe(r);
                return;
            }
            p.token = json::parse(r->body)["token"].get<std::string>();
            if (o.scenario == Scenario::Rank) {
                // A score of its own, so the lookup ranks the player among the whole board.
                p.score = static_cast<std::int64_t>((static_cast<std::uint64_t>(i) * 2654435761u) % 1000000000u);
                auto reported = c->Post("/v1/leaderboards/" + o.board + "/scores", auth(p),
                                        "{\"score\":" + std::to_string(p.score) + "}", "application/json");
                if (!reported || reported->status != 200) {
                    std::lock_guard lock(errorMutex);
                    setupError = "report failed, " + describe(reported);
                    return;
                }
            }
            if (o.scenario == Scenario::Commit) {
                auto opened = c->Post("/v1/savedgames/SaveGame/open", auth(p),
                                      R"({"data_source":"network_only","conflict_strategy":"longest_played_time"})",
                                      "application/json");
                if (!opened || opened->status != 200) {
                    std::lock_guard lock(errorMutex);
                    setupError = "open failed, " + describe(opened);
                    return;
                }
                p.revision = json::parse(opened->body)["metadata"]["revision"].get<std::int64_t>();
            }
        }
    };
    {
        std::vector<std::thread> threads;
        for (int t = 0; t < connections; ++t) threads.emplace_back(setup);
        for (auto& t : threads) t.join();
    }
    if (!setupError.empty()) throw std::runtime_error(setupError);

    // The measured phase is event-driven: every connection is a coroutine on a few I/O
    // threads, so the generator's own threads never cap what it measures. Each connection
    // owns the players i with i % connections == its index, so no two connections race on one
    // player's revision.
    namespace net = boost::asio;
    namespace beast = boost::beast;
    namespace http = beast::http;
    using tcp = net::ip::tcp;
    std::atomic<std::int64_t> budget{o.maxRequests};
    std::atomic<std::int64_t> errors{0};
    std::vector<std::vector<float>> latencies(static_cast<std::size_t>(connections));
    net::io_context io;
    tcp::resolver resolver(io);
    const auto endpoints = resolver.resolve(o.host, std::to_string(o.port));
    auto start = Clock::now();
    auto deadline = start + std::chrono::duration_cast<Clock::duration>(std::chrono::duration<double>(o.maxSeconds));
    const std::string host = o.host + ":" + std::to_string(o.port);

    auto connection = [&](int index) -> net::awaitable<void> {
        beast::tcp_stream stream(co_await net::this_coro::executor);
        beast::flat_buffer buffer;
        auto note = [&](const std::string& failure) {
            errors.fetch_add(1);
            std::lock_guard lock(errorMutex);
            if (setupError.empty()) setupError = failure;
        };
        try {
            co_await stream.async_connect(endpoints, net::use_awaitable);
            stream.socket().set_option(tcp::no_delay(true));
        } catch (const std::exception& e) {
            note(std::string("cannot connect: ") + e.what());
            co_return;
        }
        // One request and its answer on the kept-alive connection; status 0: no answer.
        auto exchange = [&](http::verb verb, const std::string& target, const Player& p, std::string body,
                            std::string& answer) -> net::awaitable<int> {
            http::request<http::string_body> req{verb, target, 11};
            req.set(http::field::host, host);
            req.set(http::field::authorization, "Bearer " + p.token);
            if (verb == http::verb::post) req.set(http::field::content_type, "application/json");
            req.body() = std::move(body);
            req.prepare_payload();
            http::response<http::string_body> res;
            try {
                stream.expires_after(std::chrono::seconds(30));
                co_await http::async_write(stream, req, net::use_awaitable);
                co_await http::async_read(stream, buffer, res, net::use_awaitable);
            } catch (const std::exception& e) {
                answer = std::string("no answer: ") + e.what();
                co_return 0;
            }
            answer = std::move(res.body());
            co_return static_cast<int>(res.result_int());
        };
        std::mt19937_64 random(static_cast<std::uint64_t>(index) * 7919u + 1u);
        auto& lat = latencies[static_cast<std::size_t>(index)];
        lat.reserve(static_cast<std::size_t>(std::min<std::int64_t>(o.maxRequests / connections + 1, 1 << 22)));
        std::size_t mine = (players.size() - static_cast<std::size_t>(index) + static_cast<std::size_t>(connections) - 1) /
                           static_cast<std::size_t>(connections);
        std::size_t turn = 0;
        const std::string scores = "/v1/leaderboards/" + o.board + "/scores";
        const std::string openBody = R"({"data_source":"network_only","conflict_strategy":"longest_played_time"})";
        while (budget.fetch_sub(1) > 0 && Clock::now() < deadline) {
            Player& p = players[static_cast<std::size_t>(index) + (turn++ % mine) * static_cast<std::size_t>(connections)];
            auto t0 = Clock::now();
            std::string answer, failure;
            int status = 0;
            switch (o.scenario) {
                case Scenario::Report:
                    p.score += 1 + static_cast<std::int64_t>(random() % 100);
                    status = co_await exchange(http::verb::post, scores, p, "{\"score\":" + std::to_string(p.score) + "}", answer);
                    break;
                case Scenario::Rank:
                    status = co_await exchange(http::verb::get, scores + "?top=0", p, "", answer);
                    break;
                case Scenario::Sync:
                case Scenario::Commit: {
                    if (o.scenario == Scenario::Sync) {
                        status = co_await exchange(http::verb::post, "/v1/savedgames/SaveGame/open", p, openBody, answer);
                        if (status != 200) break;
                        p.revision = json::parse(answer)["metadata"]["revision"].get<std::int64_t>();
                        status = co_await exchange(http::verb::get, "/v1/savedgames/SaveGame/data", p, "", answer);
                        if (status != 200) break;
                    }
                    p.playedTime += 60;
                    json body{{"revision", p.revision},
                              {"played_time_s", p.playedTime},
                              {"description", "Saved game at load"},
                              {"data", payload}};
                    status = co_await exchange(http::verb::post, "/v1/savedgames/SaveGame/commit", p, body.dump(), answer);
                    if (status == 200) p.revision = json::parse(answer)["metadata"]["revision"].get<std::int64_t>();
                    break;
                }
            }
            lat.push_back(std::chrono::duration<float, std::milli>(Clock::now() - t0).count());
            if (status != 200) {
                note(status == 0 ? answer : "status " + std::to_string(status) + ": " + answer.substr(0, 200));
                if (status == 0) co_return;   // the connection is gone
            }
        }
    };
    for (int c = 0; c < connections; ++c) net::co_spawn(io, connection(c), net::detached);
    {
        // A few threads carry every connection.
        std::vector<std::thread> threads;
        int count = std::clamp(connections / 8, 1, 4);
        for (int t = 0; t < count; ++t) threads.emplace_back([&io] { io.run(); });
        for (auto& t : threads) t.join();
    }
    Result result;
    result.seconds = std::chrono::duration<double>(Clock::now() - start).count();
    std::vector<float> all;
    for (auto& l : latencies) all.insert(all.end(), l.begin(), l.end());
    result.requests = static_cast<std::int64_t>(all.size());
    result.errors = errors.load();
    result.firstError = setupError;
    result.rps = result.seconds > 0 ? static_cast<double>(result.requests) / result.seconds : 0;
    if (!all.empty()) {
        std::sort(all.begin(), all.end());
        auto at = [&](double q) { return all[std::min(all.size() - 1, static_cast<std::size_t>(q * static_cast<double>(all.size())))]; };
        result.p50Ms = at(0.50);
        result.p99Ms = at(0.99);
        result.maxMs = all.back();
        double sum = 0;
        for (float v : all) sum += v;
        result.meanMs = sum / static_cast<double>(all.size());
    }
    return result;
}

std::string toJson(const Result& r) {
    return json{{"requests", r.requests}, {"errors", r.errors},  {"seconds", r.seconds}, {"rps", r.rps},
                {"p50_ms", r.p50Ms},      {"p99_ms", r.p99Ms},   {"mean_ms", r.meanMs},  {"max_ms", r.maxMs},
                {"first_error", r.firstError}}
        .dump();
}

}  // namespace chimney::services::load
