// The anti-aliasing pass over what the cameras draw to the screen.
#include "RenderFixture.h"

using namespace hearth;

namespace {

// A white cube turned 30 degrees on black: without the pass its edges are steps of pure
// black and white; with it, pixels along the edges take shades between, and the inside and
// the background stay as they were.
TEST_F(RenderTest, TheAntiAliasingPassSoftensEdgesAndKeepsFlatAreas) {
    MakeCamera({0, 0, -3});
    SceneObject* cube = Cube({0, 0, 0}, Colors::White);
    cube->GetTransform()->SetEulerAngles({0, 0, 30});
    auto between = [&] {
        int n = 0;
        for (int y = 0; y < H; ++y)
            for (int x = 0; x < W; ++x) {
                const float r = Pixel(x, y).r;
                if (r > 0.1f && r < 0.9f) ++n;
            }
        return n;
    };
    Frame();
    const int stepped = between();
    RenderSettings::Get().antiAliasing = true;
    Frame();
    EXPECT_GT(between(), stepped + 20);
    EXPECT_GT(Pixel(W / 2, H / 2).r, 0.95f);
    EXPECT_LT(Pixel(2, 2).r, 0.05f);
    RenderSettings::Get().antiAliasing = false;
    Frame();
    EXPECT_EQ(between(), stepped);
}

}  // namespace
