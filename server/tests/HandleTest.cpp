// Requests served without a socket go through the same routes and checks as over the network.
#include "src/Service.h"
#include "src/SqliteBackend.h"

#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

#include <filesystem>
#include <string>
#include <unistd.h>

namespace chimney::services {
namespace {

TEST(ServiceHandle, RoutesAndRefusalsMatchTheNetworkFaces) {
    // mkdtemp replaces the six X characters in place, so pattern must be a writable string; from
    // here on it holds the real folder's path.
    std::string pattern = (std::filesystem::temp_directory_path() / "chimney-handle-XXXXXX").string();
    ASSERT_NE(mkdtemp(pattern.data()), nullptr);
    {
        // Declared before the service that refers to it, so it is destroyed after it. The block
        // ends both before the folder is removed.
        SqliteBackend backend(pattern, {"chimney_drop_best_score"});
        Service service(backend);
        const std::vector<std::pair<std::string, std::string>> json = {{"Content-Type", "application/json"}};
        std::string body;
        struct Case {
            const char* method;
            const char* target;
            const char* body;
            int status;
        };
        // Each case stops at a different check: a path that needs no token, an unknown path, a
        // body that does not parse, a body that parses but names an unknown mode, and two routes
        // called without an Authorization header.
        for (Case c : {Case{"GET", "/health", "", 200}, Case{"GET", "/nowhere", "", 404},
                       Case{"POST", "/v1/players/signin", "{not json", 400},
                       Case{"POST", "/v1/players/signin", R"({"device_id":"a","device_secret":"0123456789abcdef","mode":"sideways"})", 400},
                       Case{"GET", "/v1/players/me", "", 401},
                       Case{"GET", "/v1/leaderboards/chimney_drop_best_score/scores?top=5", "", 401}}) {
            SCOPED_TRACE(std::string(c.method) + " " + c.target);
            EXPECT_EQ(service.Handle(c.method, c.target, json, c.body, body), c.status) << body;
        }
        // Differs from the refused sign-in above in its mode and device id, and yields the token
        // for the next request.
        int status = service.Handle("POST", "/v1/players/signin", json,
                                    R"({"device_id":"device-1","device_secret":"0123456789abcdef","mode":"manual"})", body);
        ASSERT_EQ(status, 200) << body;
        const std::string token = nlohmann::json::parse(body)["token"];
        // A query key that is not UTF-8 is quoted in the refusal, which stays valid JSON.
        std::vector<std::pair<std::string, std::string>> auth = {{"Authorization", "Bearer " + token}};
        // The byte 0xcb opens a two-byte UTF-8 sequence, but 0xff can never continue one, so the
        // key is malformed.
        EXPECT_EQ(service.Handle("GET", "/v1/leaderboards/chimney_drop_best_score/scores?\xcb\xff=6", auth, "", body), 400);
        // With exceptions switched off, parse returns a discarded value for bad JSON, so a broken
        // body fails this check instead of throwing.
        EXPECT_FALSE(nlohmann::json::parse(body, nullptr, false).is_discarded()) << body;
        // The same id and secret again must be accepted, not refused as a duplicate.
        status = service.Handle("POST", "/v1/players/signin", json,
                                    R"({"device_id":"device-1","device_secret":"0123456789abcdef","mode":"manual"})", body);
        EXPECT_EQ(status, 200) << body << " (a second sign-in of the same device)";
    }
    std::filesystem::remove_all(pattern);
}

}  // namespace
}  // namespace chimney::services
