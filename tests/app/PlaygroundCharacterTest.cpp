// The playground's character area played by its script: a drag moves the gift to where the
// finger lifted, a tap makes the other hop.
#include <gtest/gtest.h>

#include <cstdio>
#include <regex>
#include <string>

#include "GameRun.h"

namespace {

bool Point(const std::string& output, const std::string& before, float& x, float& y, float& z) {
    const std::regex pattern(before + R"( \((-?[0-9.]+), (-?[0-9.]+), (-?[0-9.]+)\))");
    std::smatch m;
    if (!std::regex_search(output, m, pattern)) return false;
    x = std::stof(m[1]);
    y = std::stof(m[2]);
    z = std::stof(m[3]);
    return true;
}

TEST(PlaygroundCharacter, AScriptedDragPutsTheGiftWhereTheFingerWent) {
    const auto run = chimney::testing::PlayGame("--demo playground --autoplay --no-draw --frames 420");
    ASSERT_EQ(run.code, 0) << run.output;
    EXPECT_NE(run.output.find("Playground: drag of 'Gift Red' begins"), std::string::npos) << run.output;
    float fx = 0, fy = 0, fz = 0, gx = 0, gy = 0, gz = 0;
    ASSERT_TRUE(Point(run.output, "Playground: the finger lifts over", fx, fy, fz)) << run.output;
    ASSERT_TRUE(Point(run.output, "Playground: 'Gift Red' dropped at", gx, gy, gz)) << run.output;
    // Pressed on the gift's middle, the gift follows the finger on its plane (x and z); it is
    // held at least 0.3 above the snow.
    EXPECT_NEAR(gx, fx, 0.1f);
    EXPECT_NEAR(gz, fz, 0.01f);
    EXPECT_LT(gx, 1.5f);  // from 2.7 to the left
    EXPECT_NE(run.output.find("Playground: 'Gift Green' hops"), std::string::npos);
}

}  // namespace
