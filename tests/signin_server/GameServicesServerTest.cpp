#include <gtest/gtest.h>
#include <httplib.h>
#include <nlohmann/json.hpp>

#include <atomic>
#include <chrono>
#include <filesystem>
#include <fstream>
#include <functional>
#include <memory>
#include <string>
#include <thread>

#include "engine/Application.h"
#include "engine/Engine.h"
#include "engine/Log.h"
#include "engine/PlayerPrefs.h"
#include "level/LevelManager.h"
#include "persistence/EncryptedPlayerPrefs.h"
#include "persistence/SocialUserData.h"
#include "persistence/UserData.h"
#include "persistence/UserDataManager.h"
#include "persistence/cloud/CloudSaveGameManager.h"
#include "persistence/cloud/CloudSyncManager.h"
#include "platform/gameservices/DesktopGameServices.h"
#include "services/social/SocialManager.h"
#include "app/GameRun.h"
#include "src/Runs.h"
#include "src/Service.h"
#include "src/SqliteBackend.h"
#include "src/Util.h"
#include "support/EngineFixture.h"

using namespace chimney;

namespace {

// The game-services server on a free loopback port, with its database in a temporary folder.
struct EmbeddedServer {
    hearth::testing::TempDir dir;
    std::unique_ptr<services::SqliteBackend> backend;
    // With `verifier`: scores are ranked through runs the game replays.
    std::unique_ptr<services::RunStore> store;
    std::unique_ptr<services::KnownBuilds> builds;
    std::unique_ptr<services::RunVerification> runs;
    std::unique_ptr<services::Service> service;
    std::thread thread;
    int port = -1;

    explicit EmbeddedServer(const std::string& verifier = "", const std::string& build = "") {
        services::setQuietLog(true);
        backend = std::make_unique<services::SqliteBackend>(dir.Path().string(), std::vector<std::string>{"chimney_drop_best_score"});
        services::ServiceConfig config;
        if (!verifier.empty()) {
            store = services::makeSqliteRunStore(dir.Path().string());
            builds = std::make_unique<services::KnownBuilds>(std::vector<std::string>{build}, "");
            services::VerifierConfig v;
            v.program = verifier;
            v.scratchDir = (dir.Path() / "verify").string();
            runs = std::make_unique<services::RunVerification>(*backend, *store, *builds, v);
            runs->start();
            config.runs = runs.get();
        }
        service = std::make_unique<services::Service>(*backend, config);
        port = service->bind("127.0.0.1", 0);
        thread = std::thread([this] { service->run(); });
        while (!service->running()) std::this_thread::yield();
    }
    ~EmbeddedServer() {
        service->stop();
        thread.join();
        if (runs) runs->stop();
    }
    std::string Url() const { return "http://127.0.0.1:" + std::to_string(port); }
};

// One installation of the game: its own data folder, booted as the game boots its managers.
class GameServicesServerTest : public ::testing::Test {
protected:
    void TearDown() override {
        if (hearth::Engine::IsRunning()) hearth::Engine::Shutdown();
        DesktopGameServices::SetDefaultUrl("");
    }

    // Log lines of a level that contain a text.
    int Logged(hearth::LogLevel level, const std::string& text) const {
        int count = 0;
        for (const auto& line : logs->Texts(level)) count += line.find(text) != std::string::npos;
        return count;
    }

    void Boot(const std::filesystem::path& dataDir, const std::string& url) {
        if (hearth::Engine::IsRunning()) {
            hearth::PlayerPrefs::Save();  // the game going to the background before it closes
            hearth::Engine::Shutdown();
        }
        hearth::Log::SetConsoleLevel(hearth::LogLevel::Warning);
        DesktopGameServices::SetDefaultUrl(url);
        hearth::EngineOptions options;
        options.manualClock = true;
        options.dataDir = dataDir.string();
        hearth::Engine::Startup(options);
        logs = std::make_unique<hearth::LogCapture>();
        UserDataManager::Instance();
        levels = LevelManager::Instance();
        social = SocialManager::Instance();
        CloudSaveGameManager::Instance();
        sync = CloudSyncManager::Instance();
        // The player says yes to the question.
        CloudSyncManager::SetPopups({[](auto&&, auto&&, auto&&, auto&&, auto, std::function<void()> yes) { yes(); }, nullptr, nullptr});
    }

    // Steps frames of 0.2 s until `done` holds; false after `limit` seconds of wall time.
    bool StepUntil(const std::function<bool()>& done, double limit = 20) {
        const auto end = std::chrono::steady_clock::now() + std::chrono::duration<double>(limit);
        while (!done()) {
            if (std::chrono::steady_clock::now() > end) return false;
            hearth::Engine::Step(0.2f);
            std::this_thread::sleep_for(std::chrono::milliseconds(1));
        }
        return true;
    }
    bool Idle() {
        auto* client = dynamic_cast<DesktopGameServices*>(&GameServices::Get());
        return client && client->PendingCount() == 0;
    }
    void SignIn() {
        ASSERT_TRUE(StepUntil([&] { return !social->IsInitializing(); }));
        social->ForceInit();  // a first sign-in on this device: the rank button's way
        ASSERT_TRUE(StepUntil([&] { return social->IsSignedIn(); }));
    }
    void ManualSync() {
        sync->ManualSync();
        ASSERT_TRUE(sync->IsSyncing());
        ASSERT_TRUE(StepUntil([&] { return !sync->IsSyncing(); }));
    }
    // One leaderboard sync a minute: runs the next one to its end.
    void NextBoardSync() {
        for (int i = 0; i < 305; ++i) hearth::Engine::Step(0.2f);
        ASSERT_TRUE(StepUntil([&] { return Idle(); }));
    }

    UserData& User() { return *UserDataManager::Instance()->GetData<UserData>(); }
    SocialUserData& Social() { return *UserDataManager::Instance()->GetData<SocialUserData>(); }

    std::unique_ptr<hearth::LogCapture> logs;
    LevelManager* levels = nullptr;
    SocialManager* social = nullptr;
    CloudSyncManager* sync = nullptr;
};

TEST_F(GameServicesServerTest, TwoInstallationsShareTheBoardAndTheLongerPlayTimeWins) {
    EmbeddedServer server;
    hearth::testing::TempDir first, second;

    // The first installation: its player's best is 300 after 800 s of play.
    Boot(first.Path(), server.Url());
    SignIn();
    User().SetBestScore(300);
    User().SetPlayTime(800);
    ManualSync();  // the cloud had nothing: uploaded
    NextBoardSync();  // reports 300
    const std::string deviceId = EncryptedPlayerPrefs::GetString(DesktopGameServices::DEVICE_ID_KEY, "");
    const std::string deviceSecret = EncryptedPlayerPrefs::GetString(DesktopGameServices::DEVICE_SECRET_KEY, "");
    const std::string firstPlayer = GameServices::Get().LocalUserId();
    ASSERT_FALSE(deviceId.empty());

    // The second installation, another player: best 100 after 500 s.
    Boot(second.Path(), server.Url());
    SignIn();
    EXPECT_NE(GameServices::Get().LocalUserId(), firstPlayer);
    User().SetBestScore(100);
    User().SetPlayTime(500);
    NextBoardSync();  // reports 100
    NextBoardSync();  // reads the board back
    EXPECT_EQ(Social().Score(), 100);
    EXPECT_EQ(Social().Rank(), 2);
    std::optional<std::vector<LeaderboardScore>> board;
    social->LoadScores([&](auto scores) { board = std::move(scores); });
    ASSERT_TRUE(StepUntil([&] { return board.has_value(); }));
    ASSERT_EQ(board->size(), 2u);
    EXPECT_EQ((*board)[0].UserId, firstPlayer);
    EXPECT_EQ((*board)[0].Value, 300);
    EXPECT_EQ((*board)[0].Rank, 1);
    EXPECT_EQ((*board)[1].Value, 100);
    EXPECT_EQ((*board)[1].Rank, 2);

    // The first player signs in on the second installation (their account on a new device):
    // the cloud's 800 s beat the local 500 s, so the manual sync takes the cloud records.
    EncryptedPlayerPrefs::SetString(DesktopGameServices::DEVICE_ID_KEY, deviceId);
    EncryptedPlayerPrefs::SetString(DesktopGameServices::DEVICE_SECRET_KEY, deviceSecret);
    hearth::PlayerPrefs::Save();
    Boot(second.Path(), server.Url());
    ASSERT_TRUE(StepUntil([&] { return social->IsSignedIn(); })) << "the silent sign-in of a known device";
    EXPECT_EQ(GameServices::Get().LocalUserId(), firstPlayer);
    levels->Begin(false);
    ManualSync();
    EXPECT_EQ(User().PlayTime(), 800);
    EXPECT_EQ(User().BestScore(), 300);
    EXPECT_EQ(levels->State(), ELevelState::Home);

    // Played on there to 900 s: the manual sync uploads, and the first installation gets it
    // on its next manual sync.
    User().SetPlayTime(900);
    User().SetBestScore(350);
    ManualSync();
    Boot(first.Path(), server.Url());
    ASSERT_TRUE(StepUntil([&] { return social->IsSignedIn(); }));
    EXPECT_EQ(User().PlayTime(), 800);
    ManualSync();
    EXPECT_EQ(User().PlayTime(), 900);
    EXPECT_EQ(User().BestScore(), 350);
}

// One player on two installations without copying anything by hand: the first shows a link
// code, the second types it; the second's manual sync then offers the first's longer played
// saved game, as the cloud-save rules say. Once the second unlinks, it no longer does.
TEST_F(GameServicesServerTest, ALinkCodeMakesTwoInstallationsOnePlayerUntilOneUnlinks) {
    EmbeddedServer server;
    hearth::testing::TempDir first, second;
    auto client = [] { return dynamic_cast<DesktopGameServices*>(&GameServices::Get()); };

    Boot(first.Path(), server.Url());
    SignIn();
    User().SetBestScore(300);
    User().SetPlayTime(800);
    ManualSync();  // uploaded
    const std::string player = GameServices::Get().LocalUserId();
    std::optional<DeviceLinkCode> code;
    bool answered = false;
    client()->RequestLinkCode([&](std::optional<DeviceLinkCode> c) {
        code = std::move(c);
        answered = true;
    });
    ASSERT_TRUE(StepUntil([&] { return answered; }));
    ASSERT_TRUE(code.has_value());

    // The second installation has played on its own: 500 s, its own player and saved game.
    Boot(second.Path(), server.Url());
    SignIn();
    EXPECT_NE(GameServices::Get().LocalUserId(), player);
    User().SetBestScore(100);
    User().SetPlayTime(500);
    ManualSync();

    std::optional<DeviceLinkStatus> wrong, linked;
    client()->LinkWithCode("2222-2222", [&](DeviceLinkStatus s) { wrong = s; });
    ASSERT_TRUE(StepUntil([&] { return wrong.has_value(); }));
    EXPECT_EQ(*wrong, DeviceLinkStatus::WrongCode);
    client()->LinkWithCode(code->Code, [&](DeviceLinkStatus s) { linked = s; });
    ASSERT_TRUE(StepUntil([&] { return linked.has_value(); }));
    ASSERT_EQ(*linked, DeviceLinkStatus::Linked);
    EXPECT_EQ(GameServices::Get().LocalUserId(), player);
    levels->Begin(false);
    ManualSync();  // the cloud's 800 s beat the local 500 s
    EXPECT_EQ(User().PlayTime(), 800);
    EXPECT_EQ(User().BestScore(), 300);
    EXPECT_EQ(levels->State(), ELevelState::Home);

    // Later starts sign in silently as the same player.
    Boot(second.Path(), server.Url());
    ASSERT_TRUE(StepUntil([&] { return social->IsSignedIn(); }));
    EXPECT_EQ(GameServices::Get().LocalUserId(), player);

    // The first installation plays on to 1,200 s.
    Boot(first.Path(), server.Url());
    ASSERT_TRUE(StepUntil([&] { return social->IsSignedIn(); }));
    User().SetPlayTime(1200);
    ManualSync();

    // The second leaves the player: its sync no longer offers the first's saved game.
    Boot(second.Path(), server.Url());
    ASSERT_TRUE(StepUntil([&] { return social->IsSignedIn(); }));
    std::optional<bool> unlinked;
    client()->Unlink([&](bool ok) { unlinked = ok; });
    ASSERT_TRUE(StepUntil([&] { return unlinked.has_value(); }));
    ASSERT_TRUE(*unlinked);
    EXPECT_NE(GameServices::Get().LocalUserId(), player);
    ManualSync();
    EXPECT_EQ(User().PlayTime(), 800);
    Boot(second.Path(), server.Url());
    ASSERT_TRUE(StepUntil([&] { return social->IsSignedIn(); }));
    EXPECT_NE(GameServices::Get().LocalUserId(), player);

    // The first is its player's only installation again: it cannot leave.
    Boot(first.Path(), server.Url());
    ASSERT_TRUE(StepUntil([&] { return social->IsSignedIn(); }));
    std::optional<bool> alone;
    client()->Unlink([&](bool ok) { alone = ok; });
    ASSERT_TRUE(StepUntil([&] { return alone.has_value(); }));
    EXPECT_FALSE(*alone);
    EXPECT_EQ(GameServices::Get().LocalUserId(), player);
}

// A server that speaks but not the API, and one that never answers.
struct BadServer {
    httplib::Server http;
    std::thread thread;
    int port = -1;
    std::atomic<bool> hang{false};
    std::atomic<bool> speaksApi{false};  // valid answers, but every commit loses to another device's

    BadServer() {
        http.Get("/health", [](const httplib::Request&, httplib::Response& res) { res.set_content(R"({"status":"ok"})", "application/json"); });
        http.Post("/v1/players/signin", [](const httplib::Request&, httplib::Response& res) {
            res.set_content(R"({"player_id":"9","token":"t0ken","expires_at_ms":1,"created":true})", "application/json");
        });
        auto garbage = [this](const httplib::Request& req, httplib::Response& res) {
            if (hang) std::this_thread::sleep_for(std::chrono::milliseconds(1500));
            const std::string meta = R"({"name":"SaveGame","revision":3,"played_time_s":900,"description":"","modified_at_ms":1,"data_size":0,"cover_size":0})";
            if (!speaksApi) {
                res.set_content("<html>not json", "text/html");
            } else if (req.path.ends_with("/data")) {
                res.set_content(R"({"metadata":)" + meta + R"(,"data":""})", "application/json");
            } else if (req.path.ends_with("/commit")) {
                res.set_content(R"({"metadata":)" + meta + R"(,"conflict":true,"kept":false})", "application/json");
            } else {
                res.set_content(R"({"metadata":)" + meta + "}", "application/json");
            }
        };
        http.Post(R"(/v1/savedgames/.*)", garbage);
        http.Get(R"(/v1/.*)", garbage);
        port = http.bind_to_any_port("127.0.0.1");
        thread = std::thread([this] { http.listen_after_bind(); });
        while (!http.is_running()) std::this_thread::yield();
    }
    ~BadServer() {
        http.stop();
        thread.join();
    }
    std::string Url() const { return "http://127.0.0.1:" + std::to_string(port); }
};

TEST_F(GameServicesServerTest, GarbageTimeOutsAndAVanishedServerLeaveTheRecordsAndClearSyncing) {
    hearth::testing::TempDir data;
    auto bad = std::make_unique<BadServer>();
    Boot(data.Path(), bad->Url());
    SignIn();
    User().SetPlayTime(500);
    User().SetBestScore(40);
    const auto before = UserDataManager::Instance()->SaveToString();

    ManualSync();  // garbage
    EXPECT_TRUE(Logged(hearth::LogLevel::Error, "an open answer without valid metadata") == 1);
    EXPECT_EQ(UserDataManager::Instance()->SaveToString(), before);

    bad->hang = true;
    dynamic_cast<DesktopGameServices&>(GameServices::Get()).SetTimeOut(0.5f);
    ManualSync();  // no answer within the time limit
    EXPECT_TRUE(Logged(hearth::LogLevel::Error, "TimeoutError") == 1);
    EXPECT_EQ(UserDataManager::Instance()->SaveToString(), before);

    // A commit that lost to another device's longer play time is no successful save.
    bad->hang = false;
    bad->speaksApi = true;
    const double success = sync->LastSuccessSyncTime();
    ManualSync();
    EXPECT_EQ(Logged(hearth::LogLevel::Warning, "another device's saved game has the longer play time and stays"), 1);
    EXPECT_EQ(sync->LastSuccessSyncTime(), success);
    EXPECT_EQ(UserDataManager::Instance()->SaveToString(), before);
    bad->speaksApi = false;

    bad.reset();  // the server goes away
    ManualSync();
    EXPECT_FALSE(sync->IsSyncing());
    EXPECT_EQ(UserDataManager::Instance()->SaveToString(), before);

    // Nothing listens at all: the game plays on, not signed in, and says so once.
    Boot(data.Path(), "http://127.0.0.1:1");
    for (int i = 0; i < 200; ++i) hearth::Engine::Step(0.2f), std::this_thread::sleep_for(std::chrono::milliseconds(1));
    EXPECT_FALSE(social->IsSignedIn());
    EXPECT_EQ(hearth::Application::InternetReachability(), hearth::NetworkReachability::NotReachable);
    EXPECT_EQ(Logged(hearth::LogLevel::Warning, "are not reachable"), 1);
}

// A server that ranks verified runs only and counts the bare reports it is sent. `listsWaiting`:
// its board says so (the caller's waiting runs); without, it says so only by refusing a report.
struct VerifyingServer {
    httplib::Server http;
    std::thread thread;
    int port = -1;
    std::atomic<int> bareReports{0};

    explicit VerifyingServer(bool listsWaiting) {
        http.Get("/health", [](const httplib::Request&, httplib::Response& res) { res.set_content(R"({"status":"ok"})", "application/json"); });
        http.Post("/v1/players/signin", [](const httplib::Request&, httplib::Response& res) {
            res.set_content(R"({"player_id":"9","token":"t0ken","expires_at_ms":1,"created":true})", "application/json");
        });
        http.Get(R"(/v1/leaderboards/.*/scores)", [listsWaiting](const httplib::Request&, httplib::Response& res) {
            res.set_content(listsWaiting ? R"({"board":"b","count":0,"entries":[],"player":null,"waiting":[]})"
                                         : R"({"board":"b","count":0,"entries":[],"player":null})",
                            "application/json");
        });
        http.Post(R"(/v1/leaderboards/.*/scores)", [this](const httplib::Request&, httplib::Response& res) {
            ++bareReports;
            res.status = 403;
            res.set_content(R"({"error":"proof_required","message":"this server ranks verified runs only"})", "application/json");
        });
        port = http.bind_to_any_port("127.0.0.1");
        thread = std::thread([this] { http.listen_after_bind(); });
        while (!http.is_running()) std::this_thread::yield();
    }
    ~VerifyingServer() {
        http.stop();
        thread.join();
    }
    std::string Url() const { return "http://127.0.0.1:" + std::to_string(port); }
};

// The leaderboard's sync of every minute sends no bare report a verifying server would refuse:
// none when its board says it verifies, one (the refusal that says so) when it does not.
TEST_F(GameServicesServerTest, AServerThatRanksVerifiedRunsOnlyIsSentNoBareReportEveryMinute) {
    for (const bool listsWaiting : {true, false}) {
        SCOPED_TRACE(listsWaiting ? "the board lists waiting runs" : "a refused report");
        VerifyingServer server(listsWaiting);
        hearth::testing::TempDir data;
        Boot(data.Path(), server.Url());
        SignIn();
        User().SetBestScore(120);
        for (int minute = 0; minute < 3; ++minute) NextBoardSync();
        EXPECT_EQ(server.bareReports.load(), listsWaiting ? 0 : 1);
        EXPECT_EQ(Logged(hearth::LogLevel::Info, "ranks verified runs only"), 1);
        EXPECT_EQ(User().BestScore(), 120);
        hearth::Engine::Shutdown();
    }
}

}  // namespace

// The game played by its bot on a signed-in installation, against a server that ranks verified
// runs only: the loss that ends a new best score sends the session's recording, the server's
// verifier (the game again, headless) replays it, and the score is ranked.
TEST_F(GameServicesServerTest, ANewBestScoreGoesWithTheProofOfItsRunAndIsRankedOnceVerified) {
    const std::string game = chimney::testing::GameExecutable().string();
    std::string build;
    {
        chimney::testing::GameRun version = chimney::testing::PlayGame("--version");
        const auto at = version.output.find("build ");
        ASSERT_NE(at, std::string::npos) << version.output;
        build = version.output.substr(at + 6, version.output.find('\n', at) - at - 6);
    }
    EmbeddedServer server(game, build);
    hearth::testing::TempDir install;
    Boot(install.Path(), server.Url());
    SignIn();
    const std::string player = GameServices::Get().LocalUserId();
    hearth::PlayerPrefs::Save();
    hearth::Engine::Shutdown();

    // The bot plays the tutorial and three levels, then lets the fourth end in a loss.
    chimney::testing::GameRun run = chimney::testing::PlayGame("--no-draw --autoplay --levels 3 --autoplay-lose --seed 5 --data-dir " +
                                             install.Path().string() + " --services " + server.Url());
    ASSERT_EQ(run.code, 0) << run.output;
    const auto lost = run.output.find("level 4 lost score ");
    ASSERT_NE(lost, std::string::npos) << run.output;
    const std::int64_t score = std::stoll(run.output.substr(lost + 19));
    ASSERT_GT(score, 0);
    EXPECT_NE(run.output.find("Best score " + std::to_string(score) + ": verified, rank 1"), std::string::npos) << run.output;

    // The board holds the verified score; the bare report of the leaderboard's sync was refused.
    httplib::Client client("127.0.0.1", server.port);
    auto signin = client.Post("/v1/players/signin", R"({"device_id":"verified-score-reader","device_secret":"a-secret-of-the-reader","mode":"manual"})",
                              "application/json");
    ASSERT_TRUE(signin && signin->status == 200);
    const std::string token = nlohmann::json::parse(signin->body)["token"];
    auto board = client.Get("/v1/leaderboards/chimney_drop_best_score/scores", {{"Authorization", "Bearer " + token}});
    ASSERT_TRUE(board && board->status == 200);
    nlohmann::json page = nlohmann::json::parse(board->body);
    ASSERT_EQ(page["entries"].size(), 1u) << board->body;
    EXPECT_EQ(page["entries"][0]["player_id"], player);
    EXPECT_EQ(page["entries"][0]["score"], score);
    EXPECT_EQ(server.store->counts().verified, 1);
    EXPECT_EQ(server.store->counts().rejected, 0);
}

// One player on two installations, each a game process of its own with its own data folder,
// against one server; every step is a player's (clicks where the buttons are drawn, the code
// typed into its field, "Yes" to the sync's question). The second's sync offers the first's
// longer played saved game while they are linked, and no longer once the second unlinks.
TEST_F(GameServicesServerTest, TwoGameProcessesLinkedBecomeOnePlayerAndStopOnUnlink) {
    EmbeddedServer server;
    hearth::testing::TempDir first, second, third;
    const std::string services = " --services " + server.Url();
    auto game = [&](const hearth::testing::TempDir& data, const std::string& arguments) {
        chimney::testing::GameRun run =
            chimney::testing::PlayGame("--no-draw " + arguments + " --data-dir " + data.Path().string() + services);
        EXPECT_EQ(run.code, 0) << run.output;
        return run.output;
    };
    auto link = [&](const hearth::testing::TempDir& data, const std::string& action) {
        const std::string output = game(data, "--autoplay-link " + action);
        EXPECT_NE(output.find("link done"), std::string::npos) << action << ":\n" << output;
        return output;
    };
    // The play time in an installation's records, as its own export shows them.
    auto playTime = [&](const hearth::testing::TempDir& data) -> std::int64_t {
        const std::filesystem::path out = data.Path() / "records.json";
        game(data, "--export-records " + out.string());
        std::ifstream file(out);
        const nlohmann::json records = nlohmann::json::parse(file, nullptr, false);
        for (const auto& entry : records)
            if (entry.is_object() && entry.value("$type", "") == "UserData, ChimneyDrop") return entry.value("PlayTime", -1);
        ADD_FAILURE() << "no UserData in " << out;
        return -1;
    };

    // The first plays two levels, shows a link code and syncs its saved game to the cloud.
    game(first, "--autoplay --levels 2 --seed 3");
    const std::string shown = link(first, "show");
    const auto at = shown.find("link code ");
    ASSERT_NE(at, std::string::npos) << shown;
    const std::string code = shown.substr(at + 10, 9);
    link(first, "sync");
    const std::int64_t firstTime = playTime(first);

    // The second plays one level on its own, then types the code: it joins the first's player,
    // and the sync that follows (answered "Yes") takes the first's longer played saved game.
    game(second, "--autoplay --levels 1 --seed 4");
    const std::int64_t ownTime = playTime(second);
    ASSERT_LT(ownTime, firstTime);
    EXPECT_NE(link(second, code).find("question Sync Data"), std::string::npos);
    EXPECT_EQ(playTime(second), firstTime);

    // The code worked once: a third installation typing it is told so and stays its own.
    const std::string reused = game(third, "--autoplay-link " + code);
    EXPECT_NE(reused.find("link failed: That code is wrong or has been used or has expired"), std::string::npos) << reused;

    // Linked, the second follows the first's further play on its next sync...
    game(first, "--autoplay --levels 1 --seed 5");
    link(first, "sync");
    const std::int64_t laterTime = playTime(first);
    ASSERT_GT(laterTime, firstTime);
    link(second, "sync");
    EXPECT_EQ(playTime(second), laterTime);

    // ...until it unlinks: then its sync no longer offers the first's saved game.
    game(first, "--autoplay --levels 1 --seed 6");
    link(first, "sync");
    ASSERT_GT(playTime(first), laterTime);
    EXPECT_NE(link(second, "unlink").find("link status This device now plays as a player of its own"), std::string::npos);
    link(second, "sync");
    EXPECT_EQ(playTime(second), laterTime);
}
