#include "Api.h"
#include "LocalServer.h"

#include "src/Service.h"
#include "src/SqliteBackend.h"
#include "codec/Base64.h"

#include <atomic>
#include <csignal>
#include <cstdlib>
#include <filesystem>
#include <memory>
#include <thread>

namespace chimney::services::test {

Endpoint endpoint() {
    if (const char* url = std::getenv("CHIMNEY_SERVICES_URL")) {
        std::string u = url;
        const std::string scheme = "http://";
        if (u.rfind(scheme, 0) == 0) u = u.substr(scheme.size());
        auto colon = u.rfind(':');
        return {u.substr(0, colon), std::atoi(u.c_str() + colon + 1), true};
    }
    static LocalServer server({}, nullptr, 32);  // started on first use, kept for the whole run
    return {"127.0.0.1", server.port, false};
}

Api::Api() : Api(endpoint().host, endpoint().port) {}

Api::Api(int port) : Api("127.0.0.1", port) {}

Api::Api(const std::string& host, int port) : _client(host, port) {
    // A server may close a connection while a large body is still being written to it.
    std::signal(SIGPIPE, SIG_IGN);
    _client.set_keep_alive(true);
    _client.set_tcp_nodelay(true);
    _client.set_read_timeout(30);
    _client.set_write_timeout(30);
}

namespace {
// Without an answer the test is marked failed and the status stays 0, which matches no expected
// HTTP status.
Reply toReply(const httplib::Result& r) {
    Reply out;
    if (!r) {
        ADD_FAILURE() << "no answer: " << httplib::to_string(r.error());
        return out;
    }
    out.status = r->status;
    out.raw = r->body;
    // Parsing without exceptions lets non-JSON answers through: a PNG cover leaves body null and
    // its bytes in raw.
    out.body = json::parse(r->body, nullptr, false);
    if (out.body.is_discarded()) out.body = nullptr;
    return out;
}

httplib::Headers bearer(const std::string& token) {
    // An empty token sends no Authorization header at all, which the server reports differently
    // from an empty bearer.
    if (token.empty()) return {};
    return {{"Authorization", "Bearer " + token}};
}
}  // namespace

Reply Api::post(const std::string& path, const std::string& body, const std::string& token, const std::string& type) {
    return toReply(_client.Post(path, bearer(token), body, type));
}

Reply Api::get(const std::string& path, const std::string& token) { return toReply(_client.Get(path, bearer(token))); }

Reply Api::getWithHeader(const std::string& path, const std::string& header, const std::string& value) {
    return toReply(_client.Get(path, {{header, value}}));
}

std::string uniqueDevice() {
    static std::atomic<int> counter{0};
    // The random part separates runs against one long-lived server, the counter separates calls
    // within a run.
    static const std::string run = randomToken().substr(0, 8);
    return "test-" + run + "-" + std::to_string(counter.fetch_add(1));
}

SignedIn signInNew(Api& api) {
    std::string device = uniqueDevice();
    Reply r = api.post("/v1/players/signin",
                       json{{"device_id", device}, {"device_secret", device + "-secret"}, {"mode", "manual"}});
    // ASSERT_ macros need a void function, so failure is recorded here and an empty SignedIn
    // returned.
    EXPECT_EQ(r.status, 200) << r.raw;
    if (r.status != 200) return {};
    return {r.body["player_id"].get<std::string>(), r.body["token"].get<std::string>()};
}

json openBody() { return {{"data_source", "network_only"}, {"conflict_strategy", "longest_played_time"}}; }

json commitBody(std::int64_t revision, std::int64_t playedTime, const std::string& data, const std::string& description) {
    return {{"revision", revision}, {"played_time_s", playedTime}, {"description", description}, {"data", base64::Encode(data)}};
}

}  // namespace chimney::services::test
