// The scaled backend when Redis loses its data (a restart without persistence): the boards are
// rebuilt from PostgreSQL on first use and answer the same ranks. Runs only against a scaled
// cluster (scripts/services --scale N --run), which sets CHIMNEY_SERVICES_REDIS.
#include "Api.h"

#include <hiredis/hiredis.h>

#include <chrono>
#include <thread>
#include <vector>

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


redisReply* command(redisContext* c, std::initializer_list<std::string> args) {
    std::vector<const char*> argv;
    std::vector<std::size_t> lens;
    for (const auto& a : args) {
        argv.push_back(a.data());
        lens.push_back(a.size());
    }
    return static_cast<redisReply*>(redisCommandArgv(c, static_cast<int>(argv.size()), argv.data(), lens.data()));
}

// Redis back as another run with less than PostgreSQL holds (an append-only file that lost its
// last writes): the board is merged from PostgreSQL without any request asking for it.
TEST(ScaledRecovery, ABoardBuiltForAnotherRedisRunIsMergedFromPostgres) {
    const char* url = std::getenv("CHIMNEY_SERVICES_REDIS");
    if (!url || !endpoint().external) GTEST_SKIP() << "needs a scaled cluster";
    Api api;
    SignedIn a = signInNew(api), b = signInNew(api);
    const std::int64_t base = 3'100'000'000'000'000'000;
    ASSERT_EQ(api.post("/v1/leaderboards/test_recovery/scores", json{{"score", base + 2}}, a.token).status, 200);
    ASSERT_EQ(api.post("/v1/leaderboards/test_recovery/scores", json{{"score", base + 1}}, b.token).status, 200);

    redisContext* redis = connectRedis(url);
    ASSERT_TRUE(redis && !redis->err);
    redisReply* m = command(redis, {"HGET", "chimney:board:test_recovery:h", b.playerId});
    ASSERT_TRUE(m && m->type == REDIS_REPLY_STRING);
    std::string lost(m->str, m->len);
    freeReplyObject(m);
    freeReplyObject(command(redis, {"ZREM", "chimney:board:test_recovery:z", lost}));
    freeReplyObject(command(redis, {"HDEL", "chimney:board:test_recovery:h", b.playerId}));
    freeReplyObject(command(redis, {"SET", "chimney:board:test_recovery:run", "an-earlier-run"}));
    redisFree(redis);

    json own;
    for (int i = 0; i < 100; ++i) {
        own = api.get("/v1/leaderboards/test_recovery/scores?top=0", b.token).body["player"];
        if (!own.is_null()) break;
        std::this_thread::sleep_for(std::chrono::milliseconds(100));
    }
    ASSERT_FALSE(own.is_null()) << "the board was not merged from PostgreSQL";
    EXPECT_EQ(own["score"].get<std::int64_t>(), base + 1);
    EXPECT_EQ(own["rank"], 2);
}

// A report PostgreSQL committed succeeds when Redis drops the connection under it, and Redis
// has it afterwards.
TEST(ScaledRecovery, AReportSucceedsWhenRedisFailsAndRedisCatchesUp) {
    const char* url = std::getenv("CHIMNEY_SERVICES_REDIS");
    if (!url || !endpoint().external) GTEST_SKIP() << "needs a scaled cluster";
    Api api;
    SignedIn a = signInNew(api);
    const std::int64_t score = 3'200'000'000'000'000'000;
    for (int round = 0; round < 3; ++round) {
        redisContext* redis = connectRedis(url);
        ASSERT_TRUE(redis && !redis->err);
        freeReplyObject(command(redis, {"CLIENT", "KILL", "TYPE", "normal"}));   // every instance's connections
        redisFree(redis);
        Reply r = api.post("/v1/leaderboards/test_recovery/scores", json{{"score", score + round}}, a.token);
        ASSERT_EQ(r.status, 200) << r.raw;
        EXPECT_EQ(r.body["best"].get<std::int64_t>(), score + round);
        EXPECT_EQ(r.body["rank"], 1);
    }
    json own;
    for (int i = 0; i < 100; ++i) {
        own = api.get("/v1/leaderboards/test_recovery/scores?top=0", a.token).body["player"];
        if (!own.is_null() && own["score"].get<std::int64_t>() == score + 2) break;
        std::this_thread::sleep_for(std::chrono::milliseconds(100));
    }
    ASSERT_FALSE(own.is_null());
    EXPECT_EQ(own["score"].get<std::int64_t>(), score + 2);
    EXPECT_EQ(own["rank"], 1);
}

}  // namespace
}  // namespace chimney::services::test
