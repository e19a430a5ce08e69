// Drawing: batches built from canvases, and an offscreen render read back at a few pixels.
#include <gtest/gtest.h>

#include <memory>

#include "engine/Window.h"
#include "engine/render/Camera.h"
#include "engine/render/RenderSystem.h"
#include "engine/ui/EventSystem.h"
#include "engine/ui/Label.h"
#include "engine/ui/Selectable.h"
#include "UiFixture.h"

using namespace hearth;

namespace {

uint32_t ByteOf(const Color& c) { return PackColor(c); }

// Opens a hidden GL window and adds a black-clearing main camera, so a test can lay out interface
// elements and then check real pixels. A test builds its canvas, calls Frame() once to step and
// read the screen back, and then samples through Pixel().
class DrawTest : public UiTest {
protected:
    static constexpr int W = 320, H = 200;

    void SetUp() override {
        UiTest::SetUp();
        auto window = std::make_shared<Window>();
        WindowOptions o;
        o.title = "interface test";
        o.width = W;
        o.height = H;
        o.offscreen = true;
        o.vsync = false;
        // GTEST_SKIP returns from SetUp and keeps the test body from running, so on a machine
        // without a GL context none of the drawing below is reached.
        if (!window->Open(o)) GTEST_SKIP() << "no GL context here";
        // Registered once Open has succeeded, so a skipped test leaves no unopened window among
        // the engine's subsystems.
        Engine::AddSubsystem(window);
        RenderSystem::Get();
        // The same size as the window, so that a canvas point and the pixel read back at the same
        // numbers are the same place.
        Screen::SetSize(W, H);
        SceneObject* cam = SceneObject::Create("Camera");
        cam->SetTag("MainCamera");
        auto* camera = cam->AddComponent<Camera>();
        camera->SetClearFlags(CameraClearFlags::SolidColor);
        camera->SetBackgroundColor(Colors::Black);
    }
    // Needs a Frame() first, since _screen is null until then. As in the interface, y counts from
    // the bottom: an element at (10, 10) is found at pixel (10, 10).
    Color Pixel(int x, int y) { return _screen->GetPixel(x, y); }
    void Frame() {
        Step();
        // The 1 x 1 size is a placeholder: the tests sample as far out as x = 270, so ReadScreen
        // has to bring the texture to the screen's size.
        _screen = std::make_unique<Texture2D>(1, 1, false);
        ASSERT_TRUE(RenderSystem::Get().ReadScreen(*_screen));
    }
    std::unique_ptr<Texture2D> _screen;
};

// Compares colour without alpha. The tolerance of 0.03 is between 7 and 8 steps of an 8-bit
// channel, which absorbs the rounding of a trip through the frame buffer.
void ExpectNear(const Color& actual, const Color& expected, const char* what) {
    EXPECT_NEAR(actual.r, expected.r, 0.03f) << what;
    EXPECT_NEAR(actual.g, expected.g, 0.03f) << what;
    EXPECT_NEAR(actual.b, expected.b, 0.03f) << what;
}

}  // namespace

TEST_F(UiTest, PanelsAndLabelsShareTheAtlasBatchAndSortOrderOrdersLayers) {
    // The canvas with the higher order is made first, so layers listed in creation order would
    // fail the check on layer 0.
    SceneObject* top = MakeCanvas(3, "Top");
    SceneObject* bottom = MakeCanvas(-1, "Bottom");
    MakeRect(bottom, {0, 0, 100, 100}, "Back");
    MakeRect(top, {10, 10, 200, 50}, "Panel");
    auto* label = MakeRect<Label>(top, {10, 10, 200, 50}, "Text");
    label->SetText("Hi");
    auto* faded = MakeRect(top, {300, 300, 50, 50}, "Faded");
    faded->GetSceneObject()->AddComponent<CanvasGroup>()->Alpha = 0.5f;
    UiSystem& ui = UiSystem::Get();
    // Layout has to come before the draw lists, which take their vertex positions from the
    // finished rects.
    ui.UpdateCanvases();
    ui.BuildDrawLists();
    // An ASSERT, because the lines below index layers 0 and 1.
    ASSERT_EQ(ui.LayerCount(), 2u);
    EXPECT_EQ(ui.Layers()[0].canvas->GetSceneObject(), bottom);
    const UiLayer& layer = ui.Layers()[1];
    ASSERT_EQ(layer.batches.size(), 1u);  // panel, glyphs and the faded panel: one texture, one batch
    // Six indices to a quad: the panel, the two glyphs of "Hi" and the faded panel make 24.
    EXPECT_EQ(layer.batches[0].indexCount, 6u + 2 * 6u + 6u);
    // The group's alpha reaches the faded panel's vertices, and only them.
    EXPECT_EQ(layer.vertices.front().color.a, 255);
    // The faded panel was added last, so its vertices end the list. 0.5 * 255 is 127.5, which
    // rounds up to 128.
    EXPECT_EQ(layer.vertices.back().color.a, 128);
    // Vertices are screen pixels.
    EXPECT_NEAR(layer.vertices.front().position.x, 10, 1e-3f);
    EXPECT_NEAR(layer.vertices.front().position.y, 10, 1e-3f);
    (void)ByteOf;
}

TEST_F(UiTest, MasksClipAndStencilTheirChildren) {
    SceneObject* canvas = MakeCanvas();
    auto* clipper = MakeRect(canvas, {100, 100, 50, 50}, "Clipper");
    clipper->GetSceneObject()->AddComponent<RectMask2D>();
    // Far larger than its parent and starting at the same corner, so the expected clip of 50 x 50
    // can come only from the mask.
    MakeRect(clipper->GetSceneObject(), {0, 0, 500, 500}, "Inside");
    auto* stencil = MakeRect(canvas, {400, 100, 50, 50}, "Stencil");
    // The hidden graphic still has to be drawn, because its shape is what marks the stencil; just
    // its colour writes are turned off.
    stencil->GetSceneObject()->AddComponent<Mask>()->ShowMaskGraphic = false;
    MakeRect(stencil->GetSceneObject(), {0, 0, 500, 500}, "Masked");
    UiSystem& ui = UiSystem::Get();
    ui.UpdateCanvases();
    ui.BuildDrawLists();
    const auto& batches = ui.Layers()[0].batches;
    // Clipper; its child clipped to its screen rect; the mask's write, its child's test, the undo.
    ASSERT_EQ(batches.size(), 5u);
    // The mask clips its children and not its own graphic, so the first batch carries no clip.
    EXPECT_FALSE(batches[0].clip.has_value());
    ASSERT_TRUE(batches[1].clip.has_value());
    EXPECT_EQ(*batches[1].clip, UiRect(100, 100, 50, 50));
    EXPECT_EQ(batches[2].stencil, UiStencil::Write);
    EXPECT_FALSE(batches[2].colorWrites);
    EXPECT_EQ(batches[2].stencilRef, 1);
    EXPECT_EQ(batches[3].stencil, UiStencil::TestEqual);
    EXPECT_EQ(batches[3].stencilRef, 1);
    EXPECT_EQ(batches[4].stencil, UiStencil::Write);
    // The undo writes 0 over the mask's area, so that whatever is drawn after the mask does not
    // find its 1 there.
    EXPECT_EQ(batches[4].stencilRef, 0);
    EXPECT_TRUE(ui.Layers()[0].clearStencil);
}

TEST_F(DrawTest, APanelWithAnImageAFilledBarAndALabel) {
    SceneObject* canvas = MakeCanvas();
    auto* panel = MakeRect<Image>(canvas, {10, 10, 300, 180}, "Panel");
    panel->SetColor({0.1f, 0.2f, 0.5f, 1});
    // Children are placed from the panel's corner at (10, 10): the icon covers (20, 130) to (70,
    // 180) on the screen, with its centre at (45, 155).
    auto* icon = MakeRect<Image>(panel->GetSceneObject(), {10, 120, 50, 50}, "Icon");
    icon->SetSprite(UiSprite::Create(UiTexture::MakeCircle(64)));
    icon->SetColor({1, 0.8f, 0, 1});
    auto* bar = MakeRect<Image>(panel->GetSceneObject(), {10, 10, 200, 20}, "Bar");
    bar->SetType(Image::Type::Filled);
    bar->SetFillMethod(Image::FillMethod::Horizontal);
    // The bar runs from x = 20 to 220 on the screen, so half of it ends at 120, between the
    // samples at 40 and 180.
    bar->SetFillAmount(0.5f);
    bar->SetColor({0, 1, 0, 1});
    auto* clipped = MakeRect<RectTransform>(panel->GetSceneObject(), {250, 10, 40, 40}, "Clip");
    clipped->GetSceneObject()->AddComponent<RectMask2D>();
    // On the screen the red rect spans (160, -80) to (460, 220) and the clip (260, 20) to (300,
    // 60). The sample at (240, 40) is inside the red rect, so only the clip keeps it blue.
    MakeRect(clipped->GetSceneObject(), {-100, -100, 300, 300}, "Red")->SetColor({1, 0, 0, 1});
    auto* label = MakeRect<Label>(panel->GetSceneObject(), {80, 110, 200, 60}, "Label");
    label->SetFontSize(40);
    label->SetText("<b>HI</b>");
    label->SetColor(Colors::White);
    Frame();

    ExpectNear(Pixel(30, 100), {0.1f, 0.2f, 0.5f}, "the panel");
    ExpectNear(Pixel(45, 155), {1, 0.8f, 0}, "the icon's centre");
    // 23 pixels from the centre on both axes is about 32.5 away, beyond the circle's radius of 25
    // but still inside the square.
    ExpectNear(Pixel(22, 132), {0.1f, 0.2f, 0.5f}, "outside the icon's circle, in its square");
    ExpectNear(Pixel(40, 30), {0, 1, 0}, "the filled half of the bar");
    ExpectNear(Pixel(180, 30), {0.1f, 0.2f, 0.5f}, "the empty half of the bar");
    ExpectNear(Pixel(270, 40), {1, 0, 0}, "inside the clip rect");
    ExpectNear(Pixel(240, 40), {0.1f, 0.2f, 0.5f}, "outside the clip rect");
    ExpectNear(Pixel(5, 5), {0, 0, 0}, "the scene around the panel");
    // The label: the vertical stroke of the H is white at its left edge.
    float brightest = 0;
    // Takes the brightest of a 30 x 30 block rather than one pixel, so the test does not hang on
    // exactly where the font puts the stroke. The panel's red is 0.1, so a value near 1 must come
    // from the text.
    for (int x = 90; x < 120; ++x)
        for (int y = 130; y < 160; ++y) brightest = std::max(brightest, Pixel(x, y).r);
    EXPECT_GT(brightest, 0.95f);
    ExpectNear(Pixel(260, 160), {0.1f, 0.2f, 0.5f}, "right of the text");
}

namespace {

// The area of a mesh's triangles, and whether a point lies in one of them.
float MeshArea(const UiMesh& m) {
    float area = 0;
    // Three indices to a triangle. Writing the bound as i + 2 keeps an empty mesh from being read
    // at all.
    for (size_t i = 0; i + 2 < m.indices.size(); i += 3) {
        Vector2 a(m.vertices[m.indices[i]].position), b(m.vertices[m.indices[i + 1]].position),
            c(m.vertices[m.indices[i + 2]].position);
        // Half the cross product of two edges. The absolute value makes the winding irrelevant,
        // and overlapping triangles count twice, so a mesh that covers a spot more than once shows
        // up as too much area.
        area += std::abs((b.x - a.x) * (c.y - a.y) - (c.x - a.x) * (b.y - a.y)) * 0.5f;
    }
    return area;
}

bool MeshCovers(const UiMesh& m, Vector2 p) {
    // Positive when q lies to the left of the line from a to b, negative to the right, zero on it.
    auto side = [](Vector2 a, Vector2 b, Vector2 q) { return (b.x - a.x) * (q.y - a.y) - (b.y - a.y) * (q.x - a.x); };
    for (size_t i = 0; i + 2 < m.indices.size(); i += 3) {
        Vector2 a(m.vertices[m.indices[i]].position), b(m.vertices[m.indices[i + 1]].position),
            c(m.vertices[m.indices[i + 2]].position);
        float d1 = side(a, b, p), d2 = side(b, c, p), d3 = side(c, a, p);
        bool negative = d1 < 0 || d2 < 0 || d3 < 0, positive = d1 > 0 || d2 > 0 || d3 > 0;
        // A point is inside when it is on the same side of all three edges, whichever way the
        // triangle winds. A point on an edge counts as covered, so test points should stay clear
        // of the fill's border.
        if (!(negative && positive)) return true;
    }
    return false;
}

}  // namespace

TEST_F(UiTest, FilledImagesCoverTheirShareOfTheRect) {
    SceneObject* canvas = MakeCanvas();
    auto* image = MakeRect<Image>(canvas, {0, 0, 100, 100}, "Fill");
    image->GetRectTransform()->SetPivot({0.5f, 0.5f});  // the rect runs from (-50, -50)
    image->SetType(Image::Type::Filled);
    using M = Image::FillMethod;
    // What origin means depends on the method. As the points show, 0 and 1 are left and right for
    // Horizontal, while for Radial360 the values 0 to 3 are bottom, right, top and left.
    struct Case {
        M method;
        int origin;
        bool clockwise;
        float amount;
        Vector2 inside, outside;  // points in the element's space
    };
    // Horizontal 0.3 from the left covers x from -50 to -20, so (-40, 0) is in and (0, 0) is out.
    // Radial360 from the right at 0.75 sweeps through bottom and left up to the top, leaving the
    // upper-right quadrant, where (20, 5) lies.
    const Case cases[] = {
        {M::Horizontal, 0, true, 0.3f, {-40, 0}, {0, 0}},
        {M::Horizontal, 1, true, 0.3f, {40, 0}, {0, 0}},
        {M::Vertical, 1, true, 0.5f, {0, 25}, {0, -25}},
        // Radial 360 from the top, clockwise: a quarter is the upper-right quadrant.
        {M::Radial360, 2, true, 0.25f, {20, 20}, {-20, 20}},
        {M::Radial360, 2, false, 0.25f, {-20, 20}, {20, 20}},
        {M::Radial360, 0, true, 0.125f, {-10, -40}, {10, -40}},
        {M::Radial360, 1, true, 0.75f, {-20, -20}, {20, 5}},
        {M::Radial360, 3, true, 1.0f, {45, 45}, {200, 200}},
        // Radial 180 from the bottom edge: half is the left half (clockwise from the left).
        {M::Radial180, 0, true, 0.5f, {-20, 10}, {20, 10}},
        // Radial 90 from the bottom-left corner: half is the triangle above the diagonal.
        {M::Radial90, 0, true, 0.5f, {-40, 30}, {30, -40}},
        {M::Radial90, 0, false, 0.5f, {30, -40}, {-40, 30}},
    };
    // One image goes through all the cases, so a mesh not rebuilt after a setter would fail the
    // next row.
    for (const Case& c : cases) {
        image->SetFillMethod(c.method);
        image->SetFillOrigin(c.origin);
        image->SetFillClockwise(c.clockwise);
        image->SetFillAmount(c.amount);
        const UiMesh& mesh = image->Mesh();
        std::string what = "method " + std::to_string(static_cast<int>(c.method)) + " origin " + std::to_string(c.origin) +
                           " amount " + std::to_string(c.amount);
        // The radial rows cut the square along its axes or diagonals, where the share of the angle
        // equals the share of the area: 0.125 is a triangle of 50 * 50 / 2 = 1250. At a sixteenth
        // of a turn the triangle would be about 518 and not 625, so such a row would need its own
        // expected area.
        EXPECT_NEAR(MeshArea(mesh), 10000 * c.amount, 1.0f) << what;
        EXPECT_TRUE(MeshCovers(mesh, c.inside)) << what;
        EXPECT_FALSE(MeshCovers(mesh, c.outside)) << what;
    }
    // Out-of-range and broken amounts are clamped: nothing, or everything.
    image->SetFillAmount(-1);
    EXPECT_TRUE(image->Mesh().indices.empty());
    // NaN fails every ordered comparison, so a plain clamp can let it through; the expected result
    // is an empty fill.
    image->SetFillAmount(std::numeric_limits<float>::quiet_NaN());
    EXPECT_TRUE(image->Mesh().indices.empty());
    image->SetFillAmount(7);
    EXPECT_NEAR(MeshArea(image->Mesh()), 10000, 1.0f);
}

TEST_F(DrawTest, TheSelectedControlHasAFocusRingOnDarkAndLightAndHoverBrightens) {
    SceneObject* canvas = MakeCanvas();
    auto* events = SceneObject::Create("EventSystem")->AddComponent<EventSystem>();
    MakeRect(canvas, {0, 0, 160, 200}, "Dark")->SetColor({0.04f, 0.06f, 0.18f, 1});
    MakeRect(canvas, {160, 0, 160, 200}, "Light")->SetColor({0.95f, 0.96f, 1.0f, 1});
    ColorBlock tints;
    tints.highlighted = {1.15f, 1.15f, 1.15f, 1};
    tints.selected = {1.45f, 1.45f, 1.45f, 1};
    tints.fadeDuration = 0;
    const Color base{0.5f, 0.3f, 0.3f, 1};
    Button* buttons[2];
    for (int i = 0; i < 2; ++i) {
        auto* back = MakeRect<Image>(canvas, {40.0f + 160.0f * static_cast<float>(i), 80, 80, 40}, "Button");
        back->SetColor(base);
        buttons[i] = back->GetSceneObject()->AddComponent<Button>();
        buttons[i]->SetColors(tints);
    }
    Frame();
    const Color normal = Pixel(80, 100);
    ExpectNear(normal, base, "a button at rest");
    // Nothing selected: no ring.
    ExpectNear(Pixel(35, 100), {0.04f, 0.06f, 0.18f}, "beside the button at rest");

    for (int i = 0; i < 2; ++i) {
        SCOPED_TRACE(i == 0 ? "on dark" : "on light");
        events->SetSelected(buttons[i]->GetSceneObject());
        Frame();
        const int left = 40 + 160 * i;  // the button's left edge; the ring lies 2..8 pixels out
        // The bright band (3..6 out) in the ring's colour, edged dark on both sides.
        for (int y : {90, 100, 110}) ExpectNear(Pixel(left - 5, y), UiSystem::FOCUS_COLOR, "the ring's band, left");
        ExpectNear(Pixel(left + 40, 80 + 40 + 4), UiSystem::FOCUS_COLOR, "the ring's band, top");
        ExpectNear(Pixel(left + 80 + 4, 100), UiSystem::FOCUS_COLOR, "the ring's band, right");
        EXPECT_LT(Pixel(left - 7, 100).g, 0.25f) << "the outer dark edge";
        EXPECT_LT(Pixel(left - 2, 100).g, 0.25f) << "the inner dark edge";
        // The selection's tint brightens the button itself.
        EXPECT_GT(Pixel(left + 40, 100).r, normal.r + 0.15f);
    }
    // Hover brightens a control too (it was clamped to its colour at rest).
    events->SetSelected(nullptr);
    PointerEventData pointer;
    buttons[0]->OnPointerEnter(pointer);
    Frame();
    EXPECT_GT(Pixel(80, 100).r, normal.r + 0.04f) << "hover";
    ExpectNear(Pixel(35, 100), {0.04f, 0.06f, 0.18f}, "hover draws no ring");
}
