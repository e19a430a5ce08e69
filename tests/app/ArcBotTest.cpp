// The bot that aims as a person does, by the arc on the screen: on a fresh installation it
// watches the tutorial serve its house, then plays ten levels on each of five seeds. Every
// level line is checked against the level's own house count and points per house.
#include <gtest/gtest.h>

#include <array>
#include <cstdio>
#include <regex>
#include <string>
#include <vector>

#include <sys/wait.h>

#include "GameRun.h"
#include "support/EngineFixture.h"

namespace {

struct LevelLine {
    int level = 0;
    bool won = false;
    long long score = 0;
    int served = 0, missed = 0, revives = 0, houses = 0, points = 0;
};

std::vector<LevelLine> LevelLines(const std::string& output) {
    static const std::regex line(
        R"(level (\d+) (won|lost) score (\d+) served (\d+) missed (\d+) revives (\d+) game [0-9.]+ s wall [0-9.]+ s houses (\d+) points (\d+))");
    std::vector<LevelLine> lines;
    for (auto it = std::sregex_iterator(output.begin(), output.end(), line); it != std::sregex_iterator(); ++it) {
        const std::smatch& m = *it;
        lines.push_back({std::stoi(m[1]), m[2] == "won", std::stoll(m[3]), std::stoi(m[4]), std::stoi(m[5]), std::stoi(m[6]),
                         std::stoi(m[7]), std::stoi(m[8])});
    }
    return lines;
}

TEST(ArcBotTest, ReleasingWhereTheDrawnArcMeetsTheChimneyWinsNineLevelsOfTenOnEverySeed) {
    constexpr int SEEDS = 5, LEVELS = 10;
    std::vector<hearth::testing::TempDir> folders(SEEDS);
    // The five runs at once; each writes to its own pipe.
    std::array<FILE*, SEEDS> pipes{};
    for (int s = 0; s < SEEDS; ++s) {
        const std::string command = chimney::testing::GameCommand() + " --headless --autoplay-arc --no-draw --levels " +
                                    std::to_string(LEVELS) + " --seed " + std::to_string(s + 1) + " --data-dir " +
                                    folders[static_cast<size_t>(s)].Path().string() + " 2>&1";
        pipes[static_cast<size_t>(s)] = popen(command.c_str(), "r");
        ASSERT_NE(pipes[static_cast<size_t>(s)], nullptr);
    }
    int totalWon = 0;
    for (int s = 0; s < SEEDS; ++s) {
        SCOPED_TRACE("seed " + std::to_string(s + 1));
        std::string output;
        std::array<char, 4096> buffer;
        size_t n;
        while ((n = fread(buffer.data(), 1, buffer.size(), pipes[static_cast<size_t>(s)])) > 0) output.append(buffer.data(), n);
        const int status = pclose(pipes[static_cast<size_t>(s)]);
        ASSERT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0) << output;

        // The first play's tutorial throws its gift into its own house.
        EXPECT_NE(output.find("tutorial served 1\n"), std::string::npos) << output;
        const std::vector<LevelLine> lines = LevelLines(output);
        ASSERT_EQ(lines.size(), static_cast<size_t>(LEVELS)) << output;
        int won = 0;
        long long score = 0;
        for (const LevelLine& l : lines) {
            SCOPED_TRACE("level " + std::to_string(l.level));
            ASSERT_GT(l.houses, 0);
            ASSERT_GT(l.points, 0);
            // The score carries over from a won level into the next; a lost one goes home to 0.
            EXPECT_EQ(l.score, score + static_cast<long long>(l.served) * l.points);
            if (l.won) {
                ++won;
                EXPECT_EQ(l.served, l.houses) << "a won level served every house it asked for";
                EXPECT_EQ(l.missed, l.revives) << "every miss of a won level was revived";
                score = l.score;
            } else {
                EXPECT_LT(l.served, l.houses);
                EXPECT_EQ(l.missed, l.revives + 1) << "the miss that ended it, and one before each revive";
                score = 0;
            }
        }
        EXPECT_GE(won, 9) << output;
        totalWon += won;
    }
    RecordProperty("levels_won_of_50", totalWon);
}

}  // namespace
