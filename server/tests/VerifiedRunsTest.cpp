// Verified scores: runs sent with their recording are replayed by the real game in a separate
// process before they are ranked; forged, damaged, foreign and endless ones are not.
#include "Api.h"
#include "codec/Base64.h"
#include "src/Runs.h"
#include "src/Service.h"
#include "src/SqliteBackend.h"

#include <sys/stat.h>
#include <zlib.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <future>
#include <thread>

namespace chimney::services::test {
namespace {

namespace fs = std::filesystem;
const char* BOARD = "chimney_drop_best_score";

std::string readFile(const fs::path& path) {
    std::ifstream in(path, std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(in), {});
}

// A recording of `frames` empty frames, as the game writes them (format 2, names `player`).
std::string handMadeRecording(const std::string& build, const std::string& player, std::uint32_t frames,
                              std::uint64_t finalState, std::uint64_t seed = 1) {
    std::string out = "HEARTHIR";
    auto le = [&out](std::uint64_t v, int n) {
        for (int i = 0; i < n; ++i) out += static_cast<char>((v >> (8 * i)) & 0xFF);
    };
    le(2, 2);
    le(0, 2);
    le(seed, 8);
    float step = 1.0f / 60.0f;
    std::uint32_t bits;
    std::memcpy(&bits, &step, 4);
    le(bits, 4);
    le(1280, 4);
    le(720, 4);
    out += static_cast<char>(build.size());
    out += build;
    out += static_cast<char>(player.size());
    out += player;
    le(0, 4);  // no records: a fresh data folder
    le(finalState, 8);
    le(frames, 4);
    out.append(static_cast<std::size_t>(frames) * 2, '\0');
    le(static_cast<std::uint32_t>(::crc32(0L, reinterpret_cast<const Bytef*>(out.data()), static_cast<uInt>(out.size()))), 4);
    return out;
}

void reseal(std::string& bytes) {
    std::uint32_t crc = static_cast<std::uint32_t>(
        ::crc32(0L, reinterpret_cast<const Bytef*>(bytes.data()), static_cast<uInt>(bytes.size() - 4)));
    for (int i = 0; i < 4; ++i) bytes[bytes.size() - 4 + static_cast<std::size_t>(i)] = static_cast<char>(crc >> (8 * i));
}

// The embedded server with verification, over its own data folder.
struct VerifyingServer {
    fs::path dir;
    std::unique_ptr<SqliteBackend> backend;
    std::unique_ptr<RunStore> store;
    std::unique_ptr<KnownBuilds> builds;
    std::unique_ptr<RunVerification> runs;
    std::unique_ptr<Service> service;
    std::thread thread;
    int port = -1;

    VerifyingServer(VerifierConfig verifier, std::vector<std::string> allowed, const std::string& buildsFile = "") {
        setQuietLog(true);
        dir = fs::temp_directory_path() / ("chimney-runs-test-" + randomToken().substr(0, 12));
        backend = std::make_unique<SqliteBackend>(dir.string(), TEST_BOARDS);
        store = makeSqliteRunStore(dir.string());
        builds = std::make_unique<KnownBuilds>(std::move(allowed), buildsFile);
        verifier.scratchDir = (dir / "verify").string();
        runs = std::make_unique<RunVerification>(*backend, *store, *builds, verifier);
        runs->start();
        ServiceConfig config;
        config.runs = runs.get();
        config.http.threads = 8;
        service = std::make_unique<Service>(*backend, config);
        port = service->bind("127.0.0.1", 0);
        thread = std::thread([this] { service->run(); });
        while (!service->running()) std::this_thread::yield();
    }
    ~VerifyingServer() {
        service->stop();
        thread.join();
        runs->stop();
        service.reset();
        runs.reset();
        store.reset();
        backend.reset();
        std::error_code ec;
        fs::remove_all(dir, ec);
    }
};

Reply submit(Api& api, const SignedIn& who, std::int64_t score, const std::string& recording) {
    return api.post(std::string("/v1/leaderboards/") + BOARD + "/runs",
                    json{{"score", score}, {"recording", base64::Encode(recording)}}, who.token);
}

// Polls a run until it is decided (or 60 s pass).
json settled(Api& api, const SignedIn& who, const std::string& runId) {
    const auto until = std::chrono::steady_clock::now() + std::chrono::seconds(120);
    json last;
    while (std::chrono::steady_clock::now() < until) {
        Reply r = api.get(std::string("/v1/leaderboards/") + BOARD + "/runs/" + runId, who.token);
        last = r.body;
        if (r.status != 200) return last;
        std::string status = r.body["status"];
        if (status == "verified" || status == "rejected") return last;
        std::this_thread::sleep_for(std::chrono::milliseconds(50));
    }
    return last;
}

// The game records a run of the bot through three levels, naming `player`; its score comes from
// a replay of it.
struct RecordedRun {
    std::string bytes;
    std::int64_t score = 0;
    std::string build;
};

RecordedRun recordThreeLevels(const fs::path& dir, const std::string& player) {
    fs::create_directories(dir);
    const fs::path file = dir / "run.rec", result = dir / "result.json";
    std::string command = std::string(CHIMNEY_GAME_BIN) + " --headless --no-draw --autoplay --levels 3 --seed 7 --record " +
                          file.string() + " --record-player " + player + " > " + (dir / "record.log").string() + " 2>&1";
    EXPECT_EQ(std::system(command.c_str()), 0);
    command = std::string(CHIMNEY_GAME_BIN) + " --headless --no-draw --replay " + file.string() + " --replay-result " +
              result.string() + " > /dev/null 2>&1";
    EXPECT_EQ(std::system(command.c_str()), 0);
    RecordedRun run;
    run.bytes = readFile(file);
    json r = json::parse(readFile(result), nullptr, false);
    run.score = r.is_object() ? r.value("score", std::int64_t{0}) : 0;
    std::string why;
    auto header = readRecordingHeader(run.bytes, why);
    EXPECT_TRUE(header) << why;
    if (header) run.build = header->Identity();
    return run;
}

// The game's build identity, as --version prints it ("build ID").
std::string gameBuild() {
    std::string out;
    if (FILE* p = ::popen((std::string(CHIMNEY_GAME_BIN) + " --version").c_str(), "r")) {
        char line[256];
        while (std::fgets(line, sizeof line, p))
            if (std::strncmp(line, "build ", 6) == 0) out = std::string(line + 6, std::strcspn(line + 6, "\n"));
        ::pclose(p);
    }
    EXPECT_FALSE(out.empty());
    return out;
}

json board(Api& api, const SignedIn& who) { return api.get(std::string("/v1/leaderboards/") + BOARD + "/scores", who.token).body; }

TEST(VerifiedRuns, ABotsThreeLevelRunIsRankedOnceAndForgedDamagedAndForeignOnesAreNot) {
    const fs::path work = fs::temp_directory_path() / ("chimney-runs-rec-" + randomToken().substr(0, 10));
    VerifierConfig verifier;
    verifier.program = CHIMNEY_GAME_BIN;
    verifier.workers = 2;
    VerifyingServer s(verifier, {gameBuild()});
    Api a(s.port);
    SignedIn me = signInNew(a), them = signInNew(a);
    RecordedRun run = recordThreeLevels(work / "mine", me.playerId);

    // A bare report is no longer ranked here.
    EXPECT_EQ(a.post(std::string("/v1/leaderboards/") + BOARD + "/scores", json{{"score", 1000000}}, me.token).status, 403);

    // The real run: queued at once, verified by the replay, ranked.
    Reply sent = submit(a, me, run.score, run.bytes);
    ASSERT_EQ(sent.status, 202) << sent.raw;
    std::string id = sent.body["run_id"];
    json waiting = board(a, me)["waiting"];
    json done = settled(a, me, id);
    EXPECT_EQ(done["status"], "verified") << done.dump();
    EXPECT_EQ(done["rank"], 1);
    json ranked = board(a, me);
    ASSERT_EQ(ranked["entries"].size(), 1u);
    EXPECT_EQ(ranked["entries"][0]["score"], run.score);
    EXPECT_TRUE(ranked["waiting"].empty());

    // Sent again: the same run, ranked once.
    Reply again = submit(a, me, run.score, run.bytes);
    EXPECT_EQ(again.body["run_id"], id);
    EXPECT_EQ(board(a, me)["count"], 1);

    struct Case {
        const char* what;
        const SignedIn* sender;
        std::int64_t score;
        std::string recording;
        const char* reason;
    };
    std::string resealed = run.bytes;
    // Another seed, the checksum made right again: a whole recording whose run ends elsewhere.
    resealed[12] = static_cast<char>(resealed[12] ^ 0x5A);
    reseal(resealed);
    std::string flipped = run.bytes;
    flipped[flipped.size() / 2] = static_cast<char>(flipped[flipped.size() / 2] ^ 1);
    const std::vector<Case> cases = {
        {"a forged score with the real recording", &me, run.score + 1000, run.bytes, "ends on a score of"},
        {"another player's recording", &them, run.score, run.bytes, "another player's"},
        {"a damaged recording", &me, run.score, flipped, "damaged"},
        {"a truncated recording", &me, run.score, run.bytes.substr(0, run.bytes.size() / 3), "damaged"},
        {"not a recording", &me, run.score, std::string(5000, 'x'), "not an input recording"},
        {"a recording changed and resealed", &me, run.score, resealed, "did not reach"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        Reply r = submit(a, *c.sender, c.score, c.recording);
        ASSERT_EQ(r.status, 202) << r.raw;
        json verdict = settled(a, *c.sender, r.body["run_id"]);
        EXPECT_EQ(verdict["status"], "rejected") << verdict.dump();
        EXPECT_NE(verdict.value("reason", "").find(c.reason), std::string::npos) << verdict.dump();
    }
    EXPECT_EQ(s.runs->rejectedCount(), static_cast<std::int64_t>(cases.size()));
    json after = board(a, them);
    EXPECT_EQ(after["count"], 1) << "nothing forged reached the board";
    EXPECT_EQ(after["entries"][0]["score"], run.score);
    // A run of another player is not found by someone else.
    EXPECT_EQ(a.get(std::string("/v1/leaderboards/") + BOARD + "/runs/" + id, them.token).status, 404);
    std::error_code ec;
    fs::remove_all(work, ec);
}

TEST(VerifiedRuns, AnUnknownBuildIsHeldForItsPlayerUntilRegisteredAndAnEndlessRunStopsAtTheCap) {
    const fs::path buildsFile = fs::temp_directory_path() / ("chimney-known-builds-" + randomToken().substr(0, 10));
    { std::ofstream(buildsFile) << "# builds whose runs are verified\n"; }
    VerifierConfig verifier;
    verifier.program = CHIMNEY_GAME_BIN;
    // Room for the real run on a loaded machine; far too little for five hours of play.
    verifier.capSeconds = 15;
    VerifyingServer s(verifier, {}, buildsFile.string());
    Api a(s.port);
    SignedIn me = signInNew(a), them = signInNew(a);
    RecordedRun run = recordThreeLevels(s.dir / "rec", me.playerId);

    Reply held = submit(a, me, run.score, run.bytes);
    ASSERT_EQ(held.status, 202) << held.raw;
    EXPECT_EQ(held.body["status"], "unknown_build");
    json mine = board(a, me), theirs = board(a, them);
    ASSERT_EQ(mine["waiting"].size(), 1u);
    EXPECT_EQ(mine["waiting"][0]["status"], "unknown_build");
    EXPECT_TRUE(mine["entries"].empty());
    EXPECT_TRUE(theirs["waiting"].empty()) << "a waiting score is its player's alone";

    // The build is registered in the file while the server runs: the held run is verified.
    { std::ofstream(buildsFile, std::ios::app) << run.build << "  # the test's build\n"; }
    json done = settled(a, me, held.body["run_id"]);
    EXPECT_EQ(done["status"], "verified") << done.dump();
    EXPECT_EQ(board(a, them)["entries"].size(), 1u);

    // Five hours of recorded play: the replay is stopped at the cap (15 s here), not waited for.
    const auto started = std::chrono::steady_clock::now();
    Reply endless = submit(a, me, 1, handMadeRecording(run.build, me.playerId, 5 * 3600 * 60, 42));
    ASSERT_EQ(endless.status, 202);
    json stopped = settled(a, me, endless.body["run_id"]);
    EXPECT_EQ(stopped["status"], "rejected");
    EXPECT_NE(stopped.value("reason", "").find("stopped after"), std::string::npos) << stopped.dump();
    // Stopped by its 15 s of processor time, or on a crowded machine by the wall-clock guard at
    // four times that: never waited for to its end.
    EXPECT_LT(std::chrono::steady_clock::now() - started, std::chrono::seconds(80));
    EXPECT_EQ(a.get("/health").status, 200);
    std::error_code ec;
    fs::remove(buildsFile, ec);
}

TEST(VerifiedRuns, AHundredSubmissionsAtOnceAreQueuedAndNoneIsLost) {
    // A stand-in verifier that takes 20 ms a replay and agrees with every run, so the test is
    // about the queue; the replays themselves are the tests above.
    const fs::path dir = fs::temp_directory_path() / ("chimney-fake-verifier-" + randomToken().substr(0, 10));
    fs::create_directories(dir);
    const fs::path script = dir / "verifier.sh";
    {
        std::ofstream out(script);
        out << "#!/bin/sh\n# --headless --no-draw --replay FILE --replay-result RESULT\nsleep 0.02\n"
               "echo '{\"reached_recorded_state\":true,\"score\":77}' > \"$6\"\n";
    }
    ::chmod(script.c_str(), 0700);
    VerifierConfig verifier;
    verifier.program = script.string();
    VerifyingServer s(verifier, {"1.0+test"});
    Api a(s.port);
    SignedIn me = signInNew(a);
    std::vector<std::future<std::pair<Reply, double>>> answers;
    for (int i = 0; i < 100; ++i)
        answers.push_back(std::async(std::launch::async, [&, i] {
            Api own(s.port);
            const auto t0 = std::chrono::steady_clock::now();
            Reply r = submit(own, me, 77, handMadeRecording("1.0+test commit x", me.playerId, 10, 5, static_cast<std::uint64_t>(i) + 1));
            return std::make_pair(r, std::chrono::duration<double>(std::chrono::steady_clock::now() - t0).count());
        }));
    std::vector<std::string> ids;
    double slowest = 0;
    for (auto& f : answers) {
        auto [r, seconds] = f.get();
        EXPECT_EQ(r.status, 202) << r.raw;
        if (r.status == 202) ids.push_back(r.body["run_id"]);
        slowest = std::max(slowest, seconds);
    }
    // 100 replays of 20 ms each take 2 s on one verifier: no answer waited for them.
    EXPECT_LT(slowest, 1.5);
    ASSERT_EQ(ids.size(), 100u);
    for (const auto& id : ids) EXPECT_EQ(settled(a, me, id)["status"], "verified");
    EXPECT_EQ(s.runs->verifiedCount(), 100);
    EXPECT_EQ(s.store->counts().verified, 100);
    std::error_code ec;
    fs::remove_all(dir, ec);
}


// The scaled backend as scripts/services --verify starts it: instances that only queue runs,
// behind haproxy, and a pool of verifier processes beside them replaying the real game.
TEST(VerifiedRuns, OnTheScaledBackendTheVerifiersBesideTheInstancesRankARealRun) {
    if (!std::getenv("CHIMNEY_SERVICES_VERIFYING") || !std::getenv("CHIMNEY_SERVICES_POSTGRES") || !endpoint().external)
        GTEST_SKIP() << "needs a scaled cluster started with --verify";
    const fs::path work = fs::temp_directory_path() / ("chimney-scaled-verify-" + randomToken().substr(0, 10));
    Api api;
    SignedIn me = signInNew(api);
    RecordedRun run = recordThreeLevels(work, me.playerId);
    ASSERT_GT(run.score, 0);
    EXPECT_EQ(api.post(std::string("/v1/leaderboards/") + BOARD + "/scores", json{{"score", run.score}}, me.token).status, 403);

    Reply sent = submit(api, me, run.score, run.bytes);
    ASSERT_EQ(sent.status, 202) << sent.raw;
    json done = settled(api, me, sent.body["run_id"]);
    EXPECT_EQ(done["status"], "verified") << done.dump();
    json page = board(api, me);
    ASSERT_TRUE(page["player"].is_object()) << page.dump();
    EXPECT_EQ(page["player"]["score"], run.score);
    EXPECT_TRUE(page["waiting"].empty());

    // A forged higher score with that recording is not ranked by any verifier of the pool.
    SignedIn forger = signInNew(api);
    RecordedRun theirs = recordThreeLevels(work / "forger", forger.playerId);
    Reply forged = submit(api, forger, theirs.score + 1000, theirs.bytes);
    ASSERT_EQ(forged.status, 202) << forged.raw;
    EXPECT_EQ(settled(api, forger, forged.body["run_id"])["status"], "rejected");
    EXPECT_TRUE(board(api, forger)["player"].is_null());
    std::error_code ec;
    fs::remove_all(work, ec);
}

}  // namespace
}  // namespace chimney::services::test
