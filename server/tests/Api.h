// Test support: the server under test and a small client for it. With CHIMNEY_SERVICES_URL set
// (http://127.0.0.1:PORT, as scripts/services --run sets it) the tests talk to that server, e.g.
// the scaled backend behind haproxy; otherwise they start the embedded backend in process.
#pragma once

#include "src/Util.h"

#include <gtest/gtest.h>
#include <httplib.h>
#include <nlohmann/json.hpp>

#include <cstdint>
#include <string>

namespace chimney::services::test {

using nlohmann::json;

struct Endpoint {
    std::string host;
    int port = 0;
    bool external = false;   // a server this process did not start
};

// Every board the tests use; the embedded server is started with these, scripts/services
// with the same list.
inline const std::vector<std::string> TEST_BOARDS = {"chimney_drop_best_score", "test_ranks", "test_extremes",
                                                     "test_race", "test_recovery"};

Endpoint endpoint();

struct Reply {
    int status = 0;
    json body;          // null when the body was not JSON
    std::string raw;
};

class Api {
public:
    Api();
    explicit Api(int port);   // a server of the test's own on loopback
    Reply post(const std::string& path, const std::string& body, const std::string& token = "",
               const std::string& type = "application/json");
    Reply post(const std::string& path, const json& body, const std::string& token = "") {
        return post(path, body.dump(), token);
    }
    Reply get(const std::string& path, const std::string& token = "");
    Reply getWithHeader(const std::string& path, const std::string& header, const std::string& value);

private:
    Api(const std::string& host, int port);
    httplib::Client _client;
};

struct SignedIn {
    std::string playerId;
    std::string token;
};

// A new device id and secret for each call, so tests never share players.
std::string uniqueDevice();
SignedIn signInNew(Api& api);

json openBody();
json commitBody(std::int64_t revision, std::int64_t playedTime, const std::string& data,
                const std::string& description = "Saved game at test");

}  // namespace chimney::services::test
