// The revive offer played by the bot: a missed house with a video loaded on the desktop test
// network offers GameOver0, the bot watches the video once, and the level goes on 60 units back.
#include <gtest/gtest.h>

#include <regex>
#include <string>

#include "GameRun.h"
#include "support/EngineFixture.h"

TEST(ReviveTest, AMissedHouseIsRevivedOnceAndTheSleighGoesBackSixtyUnits) {
    hearth::testing::TempDir data;
    // The idle bot throws nothing: the first house is missed, and after the revive the same
    // house again, which ends the level (there is one revive a level).
    chimney::testing::GameRun run =
        chimney::testing::PlayGame("--autoplay-idle --no-draw --levels 1 --seed 3 --data-dir " + data.Path().string());
    ASSERT_EQ(run.code, 0) << run.output;

    std::smatch revived;
    const std::regex revivedLine(R"(level 1 revived: the sleigh goes back from x (-?[0-9.]+) to x (-?[0-9.]+))");
    ASSERT_TRUE(std::regex_search(run.output, revived, revivedLine)) << run.output;
    // A fresh installation: the first play's tutorial came first, and the first loss after it
    // was offered the revive.
    const auto tutorial = run.output.find("tutorial served ");
    EXPECT_NE(tutorial, std::string::npos) << run.output;
    EXPECT_LT(tutorial, static_cast<size_t>(revived.position(0))) << run.output;
    EXPECT_NEAR(std::stof(revived[1].str()) - std::stof(revived[2].str()), 60.0f, 0.11f) << revived[0];

    // Played on from there: the sleigh reached the house again and missed it a second time,
    // which ends the level with one revive (a second offer is not made).
    const std::string rest = revived.suffix().str();
    EXPECT_NE(rest.find("level 1 lost score 0 served 0 missed 2 revives 1 "), std::string::npos) << run.output;
    EXPECT_EQ(rest.find("revived:"), std::string::npos) << "a second revive in the level";
}

// A revive is worth its video: the house missed before it can still be reached from 60 units
// back, so a bot that lets each level's first house go by still wins the level.
TEST(ReviveTest, ARevivedLevelCanStillBeWon) {
    hearth::testing::TempDir data;
    chimney::testing::GameRun run =
        chimney::testing::PlayGame("--autoplay-miss-once --no-draw --levels 2 --seed 3 --data-dir " + data.Path().string());
    ASSERT_EQ(run.code, 0) << run.output;
    for (const char* level : {"level 1 won ", "level 2 won "}) {
        const auto at = run.output.find(level);
        ASSERT_NE(at, std::string::npos) << run.output;
        EXPECT_NE(run.output.find("missed 1 revives 1 ", at), std::string::npos) << run.output.substr(at, 80);
    }
}
