// The scaled backend when Redis loses its data (a restart without persistence): the boards are
// rebuilt from PostgreSQL on first use and answer the same ranks. Runs only against a scaled
// cluster (scripts/services --scale N --run), which sets CHIMNEY_SERVICES_REDIS.
#include "Api.h"
#include "src/Runs.h"
#include "src/ScaledBackend.h"

#include <hiredis/hiredis.h>

#include <sys/stat.h>

#include <chrono>
#include <filesystem>
#include <fstream>
#include <set>
#include <thread>
#include <vector>

namespace chimney::services::test {
namespace {

std::uint32_t crc32Of(const std::string& bytes) {
    std::uint32_t crc = 0xFFFFFFFFu;
    for (unsigned char c : bytes) {
        crc ^= c;
        for (int k = 0; k < 8; ++k) crc = (crc & 1) ? 0xEDB88320u ^ (crc >> 1) : crc >> 1;
    }
    return crc ^ 0xFFFFFFFFu;
}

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

// Redis of the same run loses an entry (an eviction, a key removed): the count check finds
// fewer entries than PostgreSQL held and merges the board again, by itself.
TEST(ScaledRecovery, AnEntryLostFromRedisOfTheSameRunComesBack) {
    const char* url = std::getenv("CHIMNEY_SERVICES_REDIS");
    if (!url || !endpoint().external) GTEST_SKIP() << "needs a scaled cluster";
    Api api;
    SignedIn a = signInNew(api), b = signInNew(api);
    ASSERT_EQ(api.post("/v1/leaderboards/test_recovery/scores", json{{"score", 8'000'000'000'000'000'001}}, a.token).status, 200);
    ASSERT_EQ(api.post("/v1/leaderboards/test_recovery/scores", json{{"score", 8'000'000'000'000'000'000}}, b.token).status, 200);
    // A count check first notes what PostgreSQL holds (every 5 s).
    std::this_thread::sleep_for(std::chrono::seconds(6));
    redisContext* redis = connectRedis(url);
    ASSERT_TRUE(redis && !redis->err);
    redisReply* member = command(redis, {"HGET", "chimney:board:test_recovery:h", a.playerId});
    ASSERT_TRUE(member && member->type == REDIS_REPLY_STRING) << "the board's keys are named as the backend names them";
    const std::string text(member->str, member->len);
    freeReplyObject(member);
    freeReplyObject(command(redis, {"ZREM", "chimney:board:test_recovery:z", text}));
    freeReplyObject(command(redis, {"HDEL", "chimney:board:test_recovery:h", a.playerId}));
    redisFree(redis);
    EXPECT_EQ(api.get("/v1/leaderboards/test_recovery/scores?top=0", b.token).body["player"]["rank"], 1) << "the loss shows";
    const auto until = std::chrono::steady_clock::now() + std::chrono::seconds(20);
    json own;
    while (std::chrono::steady_clock::now() < until) {
        own = api.get("/v1/leaderboards/test_recovery/scores?top=0", a.token).body["player"];
        if (own.is_object()) break;
        std::this_thread::sleep_for(std::chrono::milliseconds(200));
    }
    ASSERT_TRUE(own.is_object()) << "the entry came back";
    EXPECT_EQ(own["rank"], 1);
    EXPECT_EQ(api.get("/v1/leaderboards/test_recovery/scores?top=0", b.token).body["player"]["rank"], 2);
}

// Runs queued by any instance wait in PostgreSQL; two pools of verifiers (as two verifier
// processes beside the instances) take them with SKIP LOCKED: each is replayed once, none lost.
TEST(ScaledRecovery, RunsQueuedByAnyInstanceAreReplayedOnceByThePoolOfVerifiers) {
    const char* postgres = std::getenv("CHIMNEY_SERVICES_POSTGRES");
    const char* redis = std::getenv("CHIMNEY_SERVICES_REDIS");
    if (!postgres || !redis || !endpoint().external) GTEST_SKIP() << "needs a scaled cluster";
    setQuietLog(true);
    namespace fs = std::filesystem;
    const fs::path dir = fs::temp_directory_path() / ("chimney-scaled-runs-" + randomToken().substr(0, 10));
    fs::create_directories(dir);
    const fs::path script = dir / "verifier.sh", replays = dir / "replays.log";
    {
        // A stand-in for the game: notes which recording it replayed and agrees with it.
        std::ofstream out(script);
        out << "#!/bin/sh\necho \"$4\" >> " << replays.string()
            << "\necho '{\"reached_recorded_state\":true,\"score\":" << 4242 << "}' > \"$6\"\n";
    }
    ::chmod(script.c_str(), 0700);
    Api api;
    std::vector<SignedIn> players;
    for (int i = 0; i < 4; ++i) players.push_back(signInNew(api));

    ScaledBackend backend(postgres, redis, {"test_race"});
    auto queueStore = makePostgresRunStore(postgres), poolA = makePostgresRunStore(postgres), poolB = makePostgresRunStore(postgres);
    KnownBuilds builds({"1.0+scaled"}, "");
    VerifierConfig queueOnly;
    queueOnly.workers = 0;
    queueOnly.scratchDir = (dir / "instance").string();
    RunVerification instance(backend, *queueStore, builds, queueOnly);
    VerifierConfig pool;
    pool.program = script.string();
    pool.workers = 3;
    pool.scratchDir = (dir / "a").string();
    RunVerification a(backend, *poolA, builds, pool);
    pool.scratchDir = (dir / "b").string();
    RunVerification b(backend, *poolB, builds, pool);
    a.start();
    b.start();

    // 40 runs of four players, each recording its own (seeds differ).
    std::vector<std::int64_t> ids;
    for (int i = 0; i < 40; ++i) {
        const SignedIn& who = players[static_cast<std::size_t>(i % 4)];
        std::string rec = "HEARTHIR";
        auto le = [&rec](std::uint64_t v, int n) {
            for (int k = 0; k < n; ++k) rec += static_cast<char>((v >> (8 * k)) & 0xFF);
        };
        le(2, 2), le(0, 2), le(static_cast<std::uint64_t>(i) + 100, 8);
        const float step = 1.0f / 60.0f;
        std::uint32_t bits;
        std::memcpy(&bits, &step, 4);
        le(bits, 4), le(0, 4), le(0, 4);
        const std::string build = "1.0+scaled commit x";
        rec += static_cast<char>(build.size()) + build + static_cast<char>(who.playerId.size()) + who.playerId;
        le(0, 4), le(7, 8), le(3, 4);
        rec.append(6, '\0');
        le(crc32Of(rec), 4);
        services::Run run = instance.submit("test_race", std::stoll(who.playerId), 4242, rec);
        ASSERT_EQ(run.status, RunStatus::Queued) << run.reason;
        ids.push_back(run.id);
    }
    a.poke();
    b.poke();
    const auto until = std::chrono::steady_clock::now() + std::chrono::seconds(60);
    std::size_t decided = 0;
    while (std::chrono::steady_clock::now() < until) {
        decided = 0;
        for (auto id : ids) decided += queueStore->find(id)->status == RunStatus::Verified;
        if (decided == ids.size()) break;
        std::this_thread::sleep_for(std::chrono::milliseconds(100));
    }
    a.stop();
    b.stop();
    EXPECT_EQ(decided, ids.size());
    std::ifstream log(replays);
    std::vector<std::string> lines;
    for (std::string line; std::getline(log, line);) lines.push_back(line);
    EXPECT_EQ(lines.size(), ids.size()) << "every run replayed exactly once";
    EXPECT_GT(a.verifiedCount(), 0);
    EXPECT_GT(b.verifiedCount(), 0) << "both pools took runs";
    // The verified scores are on the board, as a report would have put them.
    Reply page = api.get("/v1/leaderboards/test_race/scores?top=0", players[0].token);
    EXPECT_EQ(page.body["player"]["score"], 4242) << page.raw;
    std::error_code ec;
    fs::remove_all(dir, ec);
}

}  // namespace
}  // namespace chimney::services::test
