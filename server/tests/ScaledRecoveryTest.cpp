// The scaled backend when Redis loses its data (a restart without persistence): the boards are
// rebuilt from PostgreSQL on first use and answer the same ranks. Runs only against a scaled
// cluster (scripts/services --scale N --run), which sets CHIMNEY_SERVICES_REDIS.
#include "Api.h"

#include <hiredis/hiredis.h>

namespace chimney::services::test {
namespace {

// redis://[:PASSWORD@]HOST:PORT
redisContext* connectRedis(const std::string& url) {
    std::string rest = url.substr(std::string("redis://").size()), password;
    if (auto at = rest.rfind('@'); at != std::string::npos) {
        password = rest.substr(rest[0] == ':' ? 1 : 0, at - (rest[0] == ':' ? 1 : 0));
        rest.erase(0, at + 1);
    }
    auto colon = rest.rfind(':');
    redisContext* c = redisConnect(rest.substr(0, colon).c_str(), std::atoi(rest.c_str() + colon + 1));
    if (c && !password.empty()) freeReplyObject(redisCommand(c, "AUTH %s", password.c_str()));
    return c;
}

TEST(ScaledRecovery, BoardsLostInRedisAreRebuiltFromPostgres) {
    const char* url = std::getenv("CHIMNEY_SERVICES_REDIS");
    if (!url || !endpoint().external) GTEST_SKIP() << "needs a scaled cluster";
    Api api;
    const std::int64_t base = 3'000'000'000'000'000'000;
    SignedIn a = signInNew(api), b = signInNew(api), c = signInNew(api);
    for (auto [p, s] : {std::pair{&a, base + 30}, {&b, base + 20}, {&c, base + 10}})
        ASSERT_EQ(api.post("/v1/leaderboards/test_recovery/scores", json{{"score", s}}, p->token).status, 200);

    redisContext* redis = connectRedis(url);
    ASSERT_TRUE(redis && !redis->err);
    freeReplyObject(redisCommand(redis, "FLUSHALL"));
    redisFree(redis);

    // A load on the emptied board: rebuilt, same ranks.
    Reply load = api.get("/v1/leaderboards/test_recovery/scores?top=0", c.token);
    ASSERT_EQ(load.status, 200) << load.raw;
    EXPECT_EQ(load.body["player"]["score"].get<std::int64_t>(), base + 10);
    EXPECT_EQ(load.body["player"]["rank"], 3);
    // A report on another emptied board rebuilds it as well.
    Reply report = api.post("/v1/leaderboards/test_extremes/scores", json{{"score", 5}}, a.token);
    EXPECT_EQ(report.status, 200) << report.raw;
    // And the rebuilt board takes new reports.
    Reply raised = api.post("/v1/leaderboards/test_recovery/scores", json{{"score", base + 40}}, c.token);
    EXPECT_EQ(raised.body["rank"], 1);
    EXPECT_EQ(api.get("/v1/leaderboards/test_recovery/scores?top=0", a.token).body["player"]["rank"], 2);
}

}  // namespace
}  // namespace chimney::services::test
