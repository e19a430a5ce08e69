// Small scenes drawn offscreen; pixels checked with tolerances.
#include <cmath>

#include "render/RenderFixture.h"

using namespace hearth;
using hearth::testing::ExpectColorNear;

TEST_F(RenderTest, UnitCubeCoversTheCentreWithItsLitColour) {
    MakeCamera();
    MakeLight();
    Cube({0, 0, 0}, Color(0.8f, 0.2f, 0.2f), "Standard");
    Texture2D& s = Frame();
    Color centre = s.GetPixel(W / 2, H / 2);
    // Lit head-on: brighter than the ambient-only colour, red dominant, and the corners stay
    // the clear colour.
    EXPECT_GT(centre.r, 0.6f);
    EXPECT_LT(centre.g, 0.45f);
    EXPECT_GT(centre.r, centre.g * 2);
    ExpectColorNear(s.GetPixel(1, 1), Colors::Black, 0.02f, "corner");
    s.WritePNG("/tmp/render-cube.png");
}
