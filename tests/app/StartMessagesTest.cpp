// What a desktop start says: the normal conditions of a desktop (no Android runtime, no
// drawing when none was asked for) are information, never errors or warnings.
#include <gtest/gtest.h>

#include <string>

#include "GameRun.h"
#include "support/EngineFixture.h"

TEST(StartMessagesTest, ADesktopStartLogsNoErrorAndNoDrawAsksForNoContext) {
    hearth::testing::TempDir data;
    chimney::testing::GameRun run = chimney::testing::PlayGame(
        "--no-draw --frames 30 --services http://127.0.0.1:1 --data-dir " + data.Path().string());
    ASSERT_EQ(run.code, 0) << run.output;
    EXPECT_EQ(run.output.find("[error]"), std::string::npos) << run.output;
    EXPECT_EQ(run.output.find("OpenGL context"), std::string::npos) << run.output;
    EXPECT_NE(run.output.find("Drawing nothing, as asked"), std::string::npos) << run.output;
    EXPECT_NE(run.output.find("No Android runtime"), std::string::npos) << run.output;
}

TEST(StartMessagesTest, TheHeadlessHelpSaysTheGameWaitsWithoutTheBot) {
    chimney::testing::GameRun run = chimney::testing::PlayGame("--help");
    ASSERT_EQ(run.code, 0) << run.output;
    EXPECT_NE(run.output.find("without --autoplay the game waits on the home"), std::string::npos) << run.output;
}
