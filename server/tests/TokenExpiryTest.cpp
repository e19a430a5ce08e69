// Tokens end at their expiry, also when the server has them cached from an earlier request.
#include "src/Service.h"
#include "src/SqliteBackend.h"
#include "src/Util.h"

#include <gtest/gtest.h>
#include <httplib.h>
#include <nlohmann/json.hpp>

#include <filesystem>
#include <thread>

namespace chimney::services {
namespace {

TEST(TokenExpiry, AnExpiredTokenIsRefusedEvenWhenCached) {
    setQuietLog(true);
    auto dir = std::filesystem::temp_directory_path() / ("chimney-expiry-" + randomToken().substr(0, 10));
    {
        SqliteBackend backend(dir.string(), {"board"});
        ServiceConfig config;
        config.tokenLifetimeMs = 300;
        config.http.threads = 4;
        Service service(backend, config);
        int port = service.bind("127.0.0.1", 0);
        ASSERT_GT(port, 0);
        std::thread serving([&] { service.run(); });
        while (!service.running()) std::this_thread::yield();

        httplib::Client c("127.0.0.1", port);
        auto s = c.Post("/v1/players/signin",
                        R"({"device_id":"expiring","device_secret":"0123456789abcdef","mode":"manual"})",
                        "application/json");
        ASSERT_TRUE(s && s->status == 200);
        std::string token = nlohmann::json::parse(s->body)["token"];
        httplib::Headers auth{{"Authorization", "Bearer " + token}};
        auto fresh = c.Get("/v1/players/me", auth);   // now cached
        EXPECT_EQ(fresh ? fresh->status : 0, 200);
        std::this_thread::sleep_for(std::chrono::milliseconds(400));
        auto expired = c.Get("/v1/players/me", auth);
        EXPECT_EQ(expired ? expired->status : 0, 401);

        service.stop();
        serving.join();
    }
    std::error_code ec;
    std::filesystem::remove_all(dir, ec);
}

}  // namespace
}  // namespace chimney::services
