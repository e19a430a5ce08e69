#include <gtest/gtest.h>

#include <vector>

#include "support/EngineFixture.h"
#include "toolbox/ext/graphics/Texture2DExtension.h"

using namespace chimney;
using hearth::Color32;
using hearth::Texture2D;
using hearth::Texture2DPtr;

namespace {

// A texture whose pixel (x, y) has red x and green y, so every result names its sources.
Texture2DPtr Coordinates(int w, int h) {
    auto t = std::make_shared<Texture2D>(w, h, false);
    t->SetFilterMode(hearth::FilterMode::Point);
    std::vector<Color32> px;
    for (int y = 0; y < h; ++y)
        for (int x = 0; x < w; ++x) px.emplace_back(static_cast<uint8_t>(x), static_cast<uint8_t>(y), 0, 255);
    t->SetPixels32(px);
    return t;
}

std::pair<int, int> Source(const Texture2D& t, int x, int y) {
    const Color32 p = t.GetPixel32(x, y);
    return {p.r, p.g};
}

TEST(Texture2DExtension, ScaleAndSquarePickTheRightSourcePixels) {
    auto half = Texture2DExtension::ScaleTexture(Coordinates(4, 4), 2, 2);
    ASSERT_EQ(half->Width(), 2);
    EXPECT_EQ(Source(*half, 0, 0), std::make_pair(0, 0));
    EXPECT_EQ(Source(*half, 1, 1), std::make_pair(2, 2));

    auto wide = Coordinates(6, 4);
    auto square = Texture2DExtension::MakeSquare(wide, true);
    EXPECT_EQ(wide->Width(), 6);  // createNew leaves the source alone
    ASSERT_EQ(square->Width(), 4);
    ASSERT_EQ(square->Height(), 4);
    EXPECT_EQ(Source(*square, 0, 0).first, 1);
    EXPECT_EQ(Source(*square, 3, 3).first, 4);
    EXPECT_EQ(square->GetFilterMode(), hearth::FilterMode::Point);

    auto tall = Texture2DExtension::MakeSquare(Coordinates(2, 5));  // in place: resized
    ASSERT_EQ(tall->Height(), 2);
    EXPECT_EQ(Source(*tall, 0, 0).second, 1);
}

TEST(Texture2DExtension, TurnsAndMirrors) {
    auto t = Coordinates(3, 3);
    auto twice = Texture2DExtension::Rotate(Texture2DExtension::Rotate(t, ERotation::HalfCircle, true), ERotation::HalfCircle);
    EXPECT_EQ(twice->GetPixels32(), t->GetPixels32());

    // Counter-clockwise: the top-left corner comes to the bottom-left.
    auto left = Texture2DExtension::Rotate(t, ERotation::Left, true);
    EXPECT_EQ(Source(*left, 0, 0), std::make_pair(0, 2));
    auto right = Texture2DExtension::Rotate(t, ERotation::Right, true);
    EXPECT_EQ(Source(*right, 0, 0), std::make_pair(2, 0));
    EXPECT_EQ(Texture2DExtension::Rotate(left, ERotation::Right)->GetPixels32(), t->GetPixels32());

    // A non-square texture turns whole: width and height swap.
    auto wide = Texture2DExtension::Rotate(Coordinates(4, 2), ERotation::Left);
    EXPECT_EQ(wide->Width(), 2);
    EXPECT_EQ(wide->Height(), 4);
    EXPECT_EQ(Source(*wide, 0, 0), std::make_pair(0, 1));
    EXPECT_EQ(Source(*wide, 1, 3), std::make_pair(3, 0));

    EXPECT_EQ(Source(*Texture2DExtension::FlipHorizontal(t, true), 0, 0), std::make_pair(2, 0));
    EXPECT_EQ(Source(*Texture2DExtension::FlipVertical(t, true), 0, 0), std::make_pair(0, 2));
    EXPECT_EQ(Source(*Texture2DExtension::CorrectIOSRotate(t, EOrientation::DownMirrored, true), 0, 0), std::make_pair(2, 0));
    EXPECT_EQ(Texture2DExtension::CorrectIOSRotate(t, static_cast<EOrientation>(42), true), nullptr);
}

TEST_F(EngineTest, TexturePixelOperationsSaturateAndRefuseNothing) {
    auto base = std::make_shared<Texture2D>(4, 4, false);
    base->SetPixels32(std::vector<Color32>(16, Color32(200, 100, 0, 200)));
    auto mark = std::make_shared<Texture2D>(2, 2, false);
    mark->SetPixels32(std::vector<Color32>(4, Color32(100, 100, 100, 100)));
    auto marked = Texture2DExtension::AddWatermark(base, mark, true);
    EXPECT_EQ(marked->GetPixel32(3, 3), Color32(255, 200, 100, 250));  // top-right: added, saturated
    EXPECT_EQ(marked->GetPixel32(1, 1), Color32(200, 100, 0, 200));    // elsewhere untouched

    auto over = std::make_shared<Texture2D>(1, 1, false);
    over->SetPixels32({Color32(0, 0, 255, 255)});
    EXPECT_EQ(Texture2DExtension::AddOverlay(base, over, true)->GetPixel32(2, 2), Color32(0, 0, 255, 255));

    auto tinted = Texture2DExtension::MultipleColor(base, hearth::Color(0.5f, 2.0f, 1, 1), true);
    EXPECT_EQ(tinted->GetPixel32(0, 0), Color32(100, 200, 0, 200));
    auto grey = Texture2DExtension::ConvertTextureToGrayscale(base, true)->GetPixel32(0, 0);
    EXPECT_EQ(grey.r, grey.b);
    EXPECT_EQ(grey.a, 255);

    EXPECT_EQ(Texture2DExtension::ScalePixelizeTexture(mark, 3, true)->Width(), 6);
    EXPECT_EQ(Texture2DExtension::ScaleTexture(base, 0, 2, true)->Width(), 1);
    EXPECT_TRUE(Logs().Contains(hearth::LogLevel::Warning, "Texture2DExtension.ScaleTexture: target size 0x2 raised to at least 1x1"));
    EXPECT_EQ(Texture2DExtension::Copy(nullptr), nullptr);
    EXPECT_TRUE(Logs().Contains(hearth::LogLevel::Error, "Texture2DExtension.Copy: no texture"));

    const std::vector<uint8_t> png = Texture2DExtension::EncodeToPNGWithDecompress(base);
    ASSERT_GT(png.size(), 8u);
    EXPECT_EQ(png[1], 'P');
}

}  // namespace
