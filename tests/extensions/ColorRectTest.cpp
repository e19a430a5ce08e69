#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <vector>

#include "engine/render/Camera.h"
#include "toolbox/ext/ColorExtension.h"
#include "toolbox/ext/RectExtension.h"
#include "support/EngineFixture.h"

using namespace chimney;
using hearth::Color;
using hearth::Rect;

namespace {

void ExpectColor(const Color& c, float r, float g, float b, float a) {
    EXPECT_NEAR(c.r, r, 1e-5f);
    EXPECT_NEAR(c.g, g, 1e-5f);
    EXPECT_NEAR(c.b, b, 1e-5f);
    EXPECT_NEAR(c.a, a, 1e-5f);
}

TEST(ColorExtension, HexBothWays) {
    ExpectColor(ColorExtension::HexToColor("#FF000080"), 1, 0, 0, 128 / 255.0f);
    ExpectColor(ColorExtension::HexToColor("00FF00"), 0, 1, 0, 1);
    ExpectColor(ColorExtension::HexToColor("00ff00", 51), 0, 1, 0, 0.2f);
    EXPECT_EQ(ColorExtension::Hex(hearth::Colors::White), "#FFFFFFFF");
    EXPECT_EQ(ColorExtension::Hex(Color(0.5f, 0, 0, 1), false), "800000FF");
    // Out-of-range and NaN channels are clamped, never wrap into other digits.
    EXPECT_EQ(ColorExtension::Hex(Color(2.0f, -1.0f, std::numeric_limits<float>::quiet_NaN(), 1)), "#FF0000FF");
}

TEST_F(EngineTest, HexToColorRejectsTextThatIsNoColour) {
    for (const char* bad : {"", "#", "#12345", "#GG0000", "#00FF00Z0"}) {
        ExpectColor(ColorExtension::HexToColor(bad), 0, 0, 0, 1);
    }
    EXPECT_TRUE(Logs().Contains(hearth::LogLevel::Warning, "Not a hexadecimal colour: \"#GG0000\""));
}

TEST(ColorExtension, ShadesGreyAndAlpha) {
    const Color grey(0.5f, 0.5f, 0.5f, 0.3f);
    ExpectColor(ColorExtension::WithBrightness(grey, -0.5f), 0.25f, 0.25f, 0.25f, 0.3f);
    ExpectColor(ColorExtension::WithBrightness(grey, 0.5f), 0.75f, 0.75f, 0.75f, 0.3f);
    ExpectColor(ColorExtension::Grayscale(Color(1, 0, 0, 0.2f)), 0.299f, 0.299f, 0.299f, 1);
    ExpectColor(ColorExtension::Invert(Color(0.2f, 0.4f, 1, 0.5f)), 0.8f, 0.6f, 0, 0.5f);
    ExpectColor(ColorExtension::Opaque(ColorExtension::WithAlpha(grey, 0)), 0.5f, 0.5f, 0.5f, 1);
}

TEST(RectExtension, PlacementTable) {
    const Rect s{1, 2, 4, 6}, t{10, 20, 30, 40};
    struct Case {
        const char* name;
        Rect got, want;
    } cases[] = {
        {"Below", RectExtension::Below(s, t), {1, 60, 4, 6}},
        {"Above", RectExtension::Above(s, t), {1, 14, 4, 6}},
        {"AboveAll", RectExtension::AboveAll(s, t, 2), {1, 8, 4, 6}},
        {"RightOf", RectExtension::RightOf(s, t), {40, 2, 4, 6}},
        {"LeftOf", RectExtension::LeftOf(s, t), {6, 2, 4, 6}},
        {"AlignTopRight", RectExtension::AlignTopRight(s, t), {36, 20, 4, 6}},
        {"CenterInsideOf", RectExtension::CenterInsideOf(s, t), {23, 37, 4, 6}},
        {"InnerBottomCenter", RectExtension::InnerAlignWithBottomCenter(s, t), {23, 54, 4, 6}},
        {"InnerCenterRight", RectExtension::InnerAlignWithCenterRight(s, t), {36, 37, 4, 6}},
        {"Pad", RectExtension::Pad(s, 1, 1, 2, 2), {2, 3, 2, 4}},
        {"PadSides", RectExtension::PadSides(s, 1), {2, 3, 2, 4}},
        {"RightHalf", RectExtension::RightHalf(s), {3, 2, 2, 6}},
        {"BottomHalf", RectExtension::BottomHalf(s), {1, 5, 4, 3}},
        {"ScaleAboutCentre", RectExtension::ScaleSizeBy(s, 2.0f), {-1, -1, 8, 12}},
        {"ScaleAboutOrigin", RectExtension::ScaleSizeBy(s, hearth::Vector2(2, 0.5f), hearth::Vector2(0, 0)), {2, 1, 8, 3}},
        {"StretchedVertically", RectExtension::StretchedVerticallyAlong(s, t), {1, 2, 4, 58}},
        {"ClipInside", RectExtension::Clip(Rect{35, 50, 20, 5}, t), {35, 50, 5, 5}},
        {"ClipOutside", RectExtension::Clip(Rect{0, 0, 50, 50}, t), {10, 20, 30, 40}},
        // A negative size is read as the same area, a NaN field as 0.
        {"ClipNegative", RectExtension::Clip(Rect{40, 30, -5, -5}, t), {35, 25, 5, 5}},
        {"Cover", RectExtension::Cover(s, {t, Rect{0, 30, 5, 100}}), {0, 20, 40, 110}},
        {"CoverNaN", RectExtension::Cover(s, {Rect{std::nanf(""), 5, 2, 2}}), {0, 5, 2, 2}},
        {"CoverNothing", RectExtension::Cover(s, std::initializer_list<Rect>{}), {1, 2, 0, 0}},
    };
    for (const Case& c : cases) EXPECT_EQ(c.got, c.want) << c.name;
}

}  // namespace
