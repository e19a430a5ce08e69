// The bot's last level and the game services: with --levels it does not quit while a request
// to the services is still waiting for its answer, but gives them at most five seconds.
#include <gtest/gtest.h>

#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

#include <string>

#include "GameRun.h"
#include "support/EngineFixture.h"

namespace {

// A loopback port that takes connections (the kernel completes them) and never answers.
class SilentServer {
public:
    SilentServer() {
        _fd = ::socket(AF_INET, SOCK_STREAM, 0);
        sockaddr_in address{};
        address.sin_family = AF_INET;
        address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
        address.sin_port = 0;
        if (_fd < 0 || ::bind(_fd, reinterpret_cast<sockaddr*>(&address), sizeof address) != 0 || ::listen(_fd, 16) != 0) return;
        socklen_t length = sizeof address;
        if (::getsockname(_fd, reinterpret_cast<sockaddr*>(&address), &length) == 0) _port = ntohs(address.sin_port);
    }
    ~SilentServer() {
        if (_fd >= 0) ::close(_fd);
    }
    SilentServer(const SilentServer&) = delete;
    SilentServer& operator=(const SilentServer&) = delete;
    int Port() const { return _port; }

private:
    int _fd = -1;
    int _port = 0;
};

TEST(BotExitTest, TheLastLevelWaitsForTheServicesAtMostFiveSeconds) {
    const std::string waited = "requests pending 5 s after the last level; quitting";
    {
        // The health probe to a server that never answers is still waiting when the level ends.
        SilentServer silent;
        ASSERT_GT(silent.Port(), 0);
        hearth::testing::TempDir data;
        chimney::testing::GameRun run = chimney::testing::PlayGame(
            "--autoplay --no-draw --levels 1 --seed 2 --services http://127.0.0.1:" + std::to_string(silent.Port()) +
            " --data-dir " + data.Path().string());
        ASSERT_EQ(run.code, 0) << run.output;
        EXPECT_NE(run.output.find("level 1 won"), std::string::npos) << run.output;
        EXPECT_NE(run.output.find(waited), std::string::npos) << run.output;
    }
    {
        // Nothing listens: every request has failed by then, and the bot quits at once.
        int port = 0;
        {
            SilentServer closed;
            port = closed.Port();
        }
        hearth::testing::TempDir data;
        chimney::testing::GameRun run = chimney::testing::PlayGame("--autoplay --no-draw --levels 1 --seed 2 --services http://127.0.0.1:" +
                                                                   std::to_string(port) + " --data-dir " + data.Path().string());
        ASSERT_EQ(run.code, 0) << run.output;
        EXPECT_EQ(run.output.find(waited), std::string::npos) << run.output;
    }
}

}  // namespace
