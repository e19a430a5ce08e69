// Small scenes drawn offscreen; pixels checked with tolerances, never whole images.
#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <filesystem>
#include <vector>

#include <SDL.h>

#include "engine/Application.h"
#include "engine/World.h"
#include "engine/render/LineRenderer.h"
#include "engine/render/Outline.h"
#include "engine/render/SpriteRenderer.h"
#include "render/RenderFixture.h"

using namespace hearth;
using hearth::testing::ExpectColorNear;

namespace {

// Rows of the screen covered by a colour (red channel above a threshold) in a column.
int CoveredRows(Texture2D& s, int column, float threshold = 0.5f) {
    int n = 0;
    for (int y = 0; y < s.Height(); ++y)
        if (s.GetPixel(column, y).r > threshold) ++n;
    return n;
}

}  // namespace

TEST_F(RenderTest, UnitCubeCoversTheCentreWithItsLitColour) {
    MakeCamera();
    MakeLight();
    Cube({0, 0, 0}, Color(0.8f, 0.2f, 0.2f), "Standard");
    Texture2D& s = Frame();
    Color centre = s.GetPixel(W / 2, H / 2);
    // Lit head-on: brighter than ambient alone, red dominant; the corners keep the clear colour.
    EXPECT_GT(centre.r, 0.6f);
    EXPECT_LT(centre.g, 0.45f);
    EXPECT_GT(centre.r, centre.g * 2);
    ExpectColorNear(s.GetPixel(1, 1), Colors::Black, 0.02f, "corner");
    // Without the light only the ambient colour lights it: clearly darker.
    World::Get().DestroyImmediate(World::Get().FindObjectsOfType<Light>()[0]->GetSceneObject());
    Texture2D& unlit = Frame();
    EXPECT_LT(unlit.GetPixel(W / 2, H / 2).r, centre.r - 0.2f);
}

TEST_F(RenderTest, TheCullingMaskHidesALayer) {
    Camera* cam = MakeCamera();
    SceneObject* cube = Cube({0, 0, 0}, Colors::Red);
    cube->SetLayer(5);
    EXPECT_GT(Frame().GetPixel(W / 2, H / 2).r, 0.9f);
    EXPECT_TRUE(cube->GetComponent<MeshRenderer>()->IsVisible());
    cam->SetCullingMask(~(1u << 5));
    EXPECT_LT(Frame().GetPixel(W / 2, H / 2).r, 0.05f);
    EXPECT_EQ(RenderSystem::Get().Stats().instances, 0);
    EXPECT_FALSE(cube->GetComponent<MeshRenderer>()->IsVisible());
    cam->SetCullingMask(1u << 5);
    EXPECT_GT(Frame().GetPixel(W / 2, H / 2).r, 0.9f);
}

TEST_F(RenderTest, OrthographicAndPerspectiveSizesOnScreen) {
    Camera* cam = MakeCamera({0, 0, -5}, true);
    Cube({0, 0, 0}, Colors::Red);
    // Orthographic size 2: the view is 4 units high, the unit cube a quarter of it.
    cam->SetOrthographicSize(2);
    EXPECT_NEAR(CoveredRows(Frame(), W / 2), H / 4, 1);
    // Moving an orthographic camera away changes nothing.
    cam->GetTransform()->SetPosition({0, 0, -20});
    EXPECT_NEAR(CoveredRows(Frame(), W / 2), H / 4, 1);
    // Perspective at 60°: the front face (distance d - 0.5) covers 1 / (2 (d - 0.5) tan 30°).
    cam->SetOrthographic(false);
    cam->SetFieldOfView(60);
    for (float d : {3.0f, 6.0f}) {
        cam->GetTransform()->SetPosition({0, 0, -d});
        float expected = H / (2 * (d - 0.5f) * std::tan(glm::radians(30.0f)));
        EXPECT_NEAR(CoveredRows(Frame(), W / 2), expected, 1.5) << "distance " << d;
    }
}

TEST_F(RenderTest, FogTintsAFarObjectTowardsTheFogColour) {
    Camera* cam = MakeCamera();
    cam->SetFarClipPlane(500);
    RenderSettings& rs = RenderSettings::Get();
    rs.fog = true;
    rs.fogMode = FogMode::Linear;
    rs.fogColor = Color(0, 0, 1);
    rs.fogStartDistance = 10;
    rs.fogEndDistance = 100;
    SceneObject* near = Cube({-0.8f, 0, 0}, Colors::Red);
    SceneObject* far = Cube({40, 0, 150}, Colors::Red);
    far->GetTransform()->SetLocalScale(Vector3(30));
    Texture2D& s = Frame();
    (void)near;
    Color nearPixel = s.GetPixel(W / 2 - 10, H / 2);
    Vector3 farScreen = cam->WorldToScreenPoint({40, 0, 150 - 15});
    Color farPixel = s.GetPixel(static_cast<int>(farScreen.x), static_cast<int>(farScreen.y));
    EXPECT_GT(nearPixel.r, 0.9f);
    EXPECT_LT(nearPixel.b, 0.1f);
    // Past the fog's end: all fog colour.
    EXPECT_LT(farPixel.r, 0.1f);
    EXPECT_GT(farPixel.b, 0.9f);
    // Exponential fog at the same distance leaves some of the object.
    rs.fogMode = FogMode::Exponential;
    rs.fogDensity = 0.005f;
    Texture2D& e = Frame();
    Color expPixel = e.GetPixel(static_cast<int>(farScreen.x), static_cast<int>(farScreen.y));
    EXPECT_GT(expPixel.r, 0.3f);
    EXPECT_GT(expPixel.b, 0.3f);
    // Squared: exp(-(0.005 * 135)^2) = 0.63 of the object.
    rs.fogMode = FogMode::ExponentialSquared;
    Texture2D& q = Frame();
    Color squaredPixel = q.GetPixel(static_cast<int>(farScreen.x), static_cast<int>(farScreen.y));
    EXPECT_GT(squaredPixel.r, expPixel.r + 0.05f);
    EXPECT_GT(squaredPixel.b, 0.2f);
    // Fog off: the far object's own colour.
    rs.fog = false;
    EXPECT_GT(Frame().GetPixel(static_cast<int>(farScreen.x), static_cast<int>(farScreen.y)).r, 0.9f);
}

TEST_F(RenderTest, AnOutlineShowsItsColourJustOutsideTheSilhouette) {
    Camera* cam = MakeCamera({0, 0, -5}, true);
    cam->SetOrthographicSize(2);  // the cube spans 16 rows and columns around the centre
    SceneObject* cube = Cube({0, 0, 0}, Colors::Red);
    auto* outline = cube->AddComponent<Outline>();
    outline->SetOutlineColor(Colors::Green);
    outline->SetOutlineWidth(3 * 720.0f / H);  // 3 pixels at this height
    Texture2D& s = Frame();
    const int right = W / 2 + 8;  // first column right of the cube
    ExpectColorNear(s.GetPixel(right - 2, H / 2), Colors::Red, 0.05f, "inside");
    ExpectColorNear(s.GetPixel(right + 1, H / 2), Colors::Green, 0.05f, "just outside");
    ExpectColorNear(s.GetPixel(right + 6, H / 2), Colors::Black, 0.05f, "beyond the outline");
    // A new colour shows once the needs-update flag is raised.
    outline->SetOutlineColor(Colors::White);
    ExpectColorNear(Frame().GetPixel(right + 1, H / 2), Colors::Green, 0.05f, "flag not raised");
    outline->SetNeedsUpdate(true);
    ExpectColorNear(Frame().GetPixel(right + 1, H / 2), Colors::White, 0.05f, "flag raised");
    // Disabling the outline removes it.
    outline->SetEnabled(false);
    ExpectColorNear(Frame().GetPixel(right + 1, H / 2), Colors::Black, 0.05f, "disabled");
}

TEST_F(RenderTest, ARenderTextureReadBackMatchesTheScreen) {
    Camera* cam = MakeCamera();
    MakeLight();
    Cube({0, 0, 0}, Color(0.3f, 0.7f, 0.9f), "Standard");
    Cube({1.5f, 0.5f, 1}, Color(1.0f, 0.5f, 0.1f));
    Texture2D& screen = Frame();
    auto target = std::make_shared<RenderTexture>(W, H);
    cam->SetTargetTexture(target);
    cam->Render();
    RenderTexture* previous = RenderTexture::Active();
    RenderTexture::SetActive(target.get());
    Texture2D read(W, H, false);
    ASSERT_TRUE(ReadPixels(read, 0, 0, W, H));
    RenderTexture::SetActive(previous);
    EXPECT_EQ(RenderTexture::Active(), nullptr);
    int differing = 0;
    for (int y = 0; y < H; ++y)
        for (int x = 0; x < W; ++x) {
            Color a = screen.GetPixel(x, y), b = read.GetPixel(x, y);
            if (std::fabs(a.r - b.r) > 0.02f || std::fabs(a.g - b.g) > 0.02f || std::fabs(a.b - b.b) > 0.02f) ++differing;
        }
    EXPECT_EQ(differing, 0);
    // A rectangle partly outside the target reads only what lies inside, at the right place.
    Texture2D part(8, 8, false);
    RenderTexture::SetActive(target.get());
    ASSERT_TRUE(ReadPixels(part, W - 4, H - 4, 8, 8));
    RenderTexture::SetActive(nullptr);
    ExpectColorNear(part.GetPixel(0, 0), read.GetPixel(W - 4, H - 4), 0.01f);
}

TEST_F(RenderTest, InstancedObjectsShareOneDrawCallAndTransparentOnesBlendBackToFront) {
    MakeCamera({0, 0, -10});
    auto red = std::make_shared<Material>("Unlit/Color");
    red->SetColor(Colors::Red);
    for (int i = 0; i < 12; ++i) {
        SceneObject* o = CreatePrimitive(PrimitiveType::Cube);
        o->GetTransform()->SetPosition({static_cast<float>(i % 4) - 1.5f, static_cast<float>(i / 4) - 1.0f, 0});
        o->GetTransform()->SetLocalScale(Vector3(0.5f));
        o->GetComponent<MeshRenderer>()->SetSharedMaterial(red);
    }
    Frame();
    EXPECT_EQ(RenderSystem::Get().Stats().drawCalls, 1);
    EXPECT_EQ(RenderSystem::Get().Stats().instances, 12);

    // Two half-transparent quads: the nearer (green) is drawn last whatever the creation order.
    for (auto* o : World::Get().FindObjectsOfType<MeshRenderer>()) World::Get().DestroyImmediate(o->GetSceneObject());
    auto quad = [&](float z, const Color& c) {
        SceneObject* o = CreatePrimitive(PrimitiveType::Quad);
        o->GetTransform()->SetPosition({0, 0, z});
        o->GetTransform()->SetLocalScale(Vector3(4));
        auto m = std::make_shared<Material>("Unlit/Transparent");
        m->SetColor(c);
        o->GetComponent<MeshRenderer>()->SetSharedMaterial(m);
    };
    quad(-1, Color(0, 1, 0, 0.5f));
    quad(1, Color(1, 0, 0, 0.5f));
    Color c = Frame().GetPixel(W / 2, H / 2);
    EXPECT_GT(c.g, c.r + 0.15f) << "the far quad was drawn over the near one";
}

TEST_F(RenderTest, ADirectionalLightsShadowDarkensTheGround) {
    Camera* cam = MakeCamera({0, 6, -6});
    cam->GetTransform()->SetEulerAngles({45, 0, 0});
    Light* light = MakeLight({90, 0, 0});  // straight down
    light->SetShadowStrength(1);
    SceneObject* ground = CreatePrimitive(PrimitiveType::Plane);
    ground->GetComponent<MeshRenderer>()->GetMaterial()->SetColor(Colors::White);
    SceneObject* box = Cube({0, 2, 0}, Colors::White, "Standard");
    box->GetTransform()->SetLocalScale({1.5f, 0.2f, 1.5f});
    const Vector3 under = cam->WorldToScreenPoint({0, 0, 0});
    const Vector3 open = cam->WorldToScreenPoint({3, 0, 0});
    for (LightShadows filter : {LightShadows::Soft, LightShadows::Hard}) {
        SCOPED_TRACE(filter == LightShadows::Soft ? "soft" : "hard");
        light->SetShadows(filter);
        ground->GetComponent<MeshRenderer>()->SetReceiveShadows(true);
        Texture2D& s = Frame();
        float shaded = s.GetPixel(static_cast<int>(under.x), static_cast<int>(under.y)).r;
        float lit = s.GetPixel(static_cast<int>(open.x), static_cast<int>(open.y)).r;
        EXPECT_LT(shaded, lit - 0.25f);
        // A ground that receives no shadows, and a light that casts none, are lit under the box.
        ground->GetComponent<MeshRenderer>()->SetReceiveShadows(false);
        EXPECT_NEAR(Frame().GetPixel(static_cast<int>(under.x), static_cast<int>(under.y)).r, lit, 0.05f);
        ground->GetComponent<MeshRenderer>()->SetReceiveShadows(true);
        light->SetShadows(LightShadows::None);
        EXPECT_NEAR(Frame().GetPixel(static_cast<int>(under.x), static_cast<int>(under.y)).r, lit, 0.05f);
    }
}

TEST_F(RenderTest, TheSkyIsTheSameDrawnOrCopiedAndFollowsTheViewNotThePlace) {
    Camera* cam = MakeCamera();
    cam->SetClearFlags(CameraClearFlags::Skybox);
    RenderSettings& rs = RenderSettings::Get();
    rs.starDensity = 0.3f;
    rs.moonSize = 0.2f;
    rs.moonDirection = Vector3(0.1f, 0.1f, 1);
    Cube({-1, -0.8f, 0}, Colors::Red);
    auto grab = [&] { return Frame().GetPixels32(); };
    // Pixels of two screens with a channel more than `tolerance` apart. The sky drawn where
    // nothing covers it and the sky drawn whole into the cache run as differently compiled
    // code: a few pixels at stars' edges may round apart.
    auto differing = [](const std::vector<Color32>& a, const std::vector<Color32>& b, int tolerance = 1) {
        size_t n = a.size() == b.size() ? 0 : std::max(a.size(), b.size());
        auto apart = [&](uint8_t x, uint8_t y) { return std::abs(static_cast<int>(x) - static_cast<int>(y)) > tolerance; };
        for (size_t i = 0; i < std::min(a.size(), b.size()); ++i)
            if (apart(a[i].r, b[i].r) || apart(a[i].g, b[i].g) || apart(a[i].b, b[i].b) || apart(a[i].a, b[i].a)) ++n;
        return n;
    };
    // The first frame draws the sky, the second caches and copies it, the third copies it.
    const auto drawn = grab();
    const auto cached = grab();
    EXPECT_LE(differing(cached, drawn), 3u);
    EXPECT_EQ(differing(grab(), cached, 0), 0u);
    Vector3 cube = cam->WorldToScreenPoint({-1, -0.8f, -0.5f});
    ExpectColorNear(Pixel(static_cast<int>(cube.x), static_cast<int>(cube.y)), Colors::Red, 0.02f, "the cube over the sky");
    // Moving the camera keeps the sky where it is; the cube moves.
    cam->GetTransform()->SetPosition({0, 0, -500});
    const auto moved = grab();
    ASSERT_EQ(moved.size(), drawn.size());
    const size_t moon = static_cast<size_t>(H / 2 + 4) * W + W / 2 + 4;  // inside the moon's disc
    EXPECT_EQ(moved[moon], drawn[moon]);
    EXPECT_GT(moved[moon].r, 200) << "the moon lies at the centre of the view";
    // Turning it shows another part of the sky, drawn and then copied the same.
    cam->GetTransform()->SetEulerAngles({0, 40, 0});
    const auto turned = grab();
    EXPECT_LT(turned[moon].r, 150) << "the moon is left of the turned view";
    const auto turnedCached = grab();
    EXPECT_LE(differing(turnedCached, turned), 3u);
    EXPECT_EQ(differing(grab(), turnedCached, 0), 0u);
    // Back to the first view (still cached) and a changed sky colour (drawn anew).
    cam->GetTransform()->SetEulerAngles({0, 0, 0});
    cam->GetTransform()->SetPosition({0, 0, -5});
    EXPECT_EQ(differing(grab(), cached, 0), 0u);
    rs.skyTopColor = Color(0.5f, 0, 0);
    const auto red = grab();
    EXPECT_GT(differing(red, drawn), static_cast<size_t>(W * H / 4));
    EXPECT_EQ(differing(grab(), red), 0u);
}

TEST_F(RenderTest, SpritesAndLinesDrawWhereTheyAre) {
    Camera* cam = MakeCamera({0, 0, -5}, true);
    cam->SetOrthographicSize(2);
    auto tex = std::make_shared<Texture2D>(4, 4, false);
    for (int y = 0; y < 4; ++y)
        for (int x = 0; x < 4; ++x) tex->SetPixel(x, y, x < 2 ? Colors::Red : Colors::Blue);
    tex->SetFilterMode(FilterMode::Point);
    tex->Apply();
    auto* sprite = SceneObject::Create("Sprite")->AddComponent<SpriteRenderer>();
    sprite->SetSprite(Sprite::Create(tex, 4));  // 1×1 units
    Texture2D& s = Frame();
    ExpectColorNear(s.GetPixel(W / 2 - 4, H / 2), Colors::Red, 0.05f, "sprite left");
    ExpectColorNear(s.GetPixel(W / 2 + 4, H / 2), Colors::Blue, 0.05f, "sprite right");
    sprite->SetFlip(true, false);
    ExpectColorNear(Frame().GetPixel(W / 2 - 4, H / 2), Colors::Blue, 0.05f, "flipped");
    sprite->SetEnabled(false);

    auto* line = SceneObject::Create("Line")->AddComponent<LineRenderer>();
    line->SetPositionCount(3);
    line->SetPosition(0, {-1.5f, -1, 0});
    line->SetPosition(1, {0, 1, 0});
    line->SetPosition(2, {1.5f, -1, 0});
    line->SetWidth(0.25f, 0.25f);
    line->SetColors(Colors::Green, Colors::Green);
    line->SetPosition(3, {0, 0, 0});  // out of range: ignored
    EXPECT_TRUE(LogHas(LogLevel::Warning, "out of range"));
    Texture2D& l = Frame();
    Vector3 top = cam->WorldToScreenPoint({0, 0.95f, 0});
    ExpectColorNear(l.GetPixel(static_cast<int>(top.x), static_cast<int>(top.y)), Colors::Green, 0.1f, "apex");
    ExpectColorNear(l.GetPixel(W / 2, H / 2), Colors::Black, 0.05f, "inside the V");
}

TEST_F(RenderTest, OverlaysDrawInOrderInPixelSpaceWithClipping) {
    MakeCamera();
    struct Drawer : OverlayDrawer {
        int order;
        Color color;
        Vector2 min, max;
        std::optional<Rect> clip;
        bool removeSelf = false;
        int calls = 0;
        int OverlayOrder() const override { return order; }
        void DrawOverlay(OverlayBatch& b) override {
            ++calls;
            b.SetClipRect(clip);
            b.DrawQuad(nullptr, min, max, color);
            if (removeSelf) RenderSystem::Get().RemoveOverlay(this);
        }
    };
    Drawer top, bottom;
    top.order = 10;
    top.color = Colors::Green;
    top.min = {0, 0};
    top.max = {W / 2.0f, static_cast<float>(H)};
    top.clip = Rect{0, 0, W / 4.0f, static_cast<float>(H)};
    bottom.order = 0;
    bottom.color = Colors::Red;
    bottom.min = {0, 0};
    bottom.max = {static_cast<float>(W), 10};
    RenderSystem::Get().AddOverlay(&top);
    RenderSystem::Get().AddOverlay(&bottom);
    Texture2D& s = Frame();
    ExpectColorNear(s.GetPixel(2, 2), Colors::Green, 0.02f, "the later drawer covers the earlier");
    ExpectColorNear(s.GetPixel(W / 2 - 4, 2), Colors::Red, 0.02f, "clipped away");
    ExpectColorNear(s.GetPixel(W - 2, 2), Colors::Red, 0.02f, "bottom-left origin");
    ExpectColorNear(s.GetPixel(W - 2, H - 2), Colors::Black, 0.02f, "outside every quad");
    // A drawer that removes itself while drawing runs once more and never again.
    top.removeSelf = true;
    Frame();
    Frame();
    EXPECT_EQ(top.calls, 2);
    RenderSystem::Get().RemoveOverlay(&bottom);
}

TEST_F(RenderTest, RenderersMadeOrDestroyedWhileTheFrameCollectsAreSafe) {
    MakeCamera();
    // A renderer that destroys its own object and makes a new renderer while it is collected.
    struct Wild : Renderer {
        HEARTH_COMPONENT(Wild)
    public:
        int* collected = nullptr;
        Bounds WorldBounds() const override { return Bounds(Vector3(0), Vector3(1)); }
        void CollectDrawItems(const Camera&, DrawList&) override {
            ++*collected;
            World::Get().DestroyImmediate(GetSceneObject());
            CreatePrimitive(PrimitiveType::Cube);
        }
    };
    int collected = 0;
    SceneObject::Create("Wild")->AddComponent<Wild>()->collected = &collected;
    // And one that asks its camera to draw from inside the drawing.
    struct Mirror : Renderer {
        HEARTH_COMPONENT(Mirror)
    public:
        Bounds WorldBounds() const override { return Bounds(Vector3(0), Vector3(1)); }
        void CollectDrawItems(const Camera& camera, DrawList&) override { const_cast<Camera&>(camera).Render(); }
    };
    SceneObject::Create("Mirror")->AddComponent<Mirror>();
    Frame();
    EXPECT_EQ(collected, 1);
    EXPECT_TRUE(LogHas(LogLevel::Warning, "Camera.Render while a camera is drawing is ignored"));
    EXPECT_EQ(World::Get().FindObjectsOfType<MeshRenderer>().size(), 1u);
    Frame();
    EXPECT_EQ(RenderSystem::Get().Stats().instances, 1);
}

TEST_F(RenderTest, ScreenCapturesWriteAPngAfterTheFrame) {
    MakeCamera();
    Cube({0, 0, 0}, Colors::Red);
    const std::string path = (DataDir() / "shots" / "shot.png").string();
    int calls = 0;
    bool result = false;
    ScreenCapture::CaptureScreenshot(path, [&](bool ok) {
        ++calls;
        result = ok;
        // Asking again from the callback serves the next frame.
        if (calls == 1) ScreenCapture::CaptureScreenshot(path + ".2.png");
    });
    Step();
    EXPECT_EQ(calls, 1);
    EXPECT_TRUE(result);
    auto shot = Texture2D::Load(path);
    ASSERT_TRUE(shot);
    EXPECT_EQ(shot->Width(), W);
    EXPECT_EQ(shot->Height(), H);
    ExpectColorNear(shot->GetPixel(W / 2, H / 2), Colors::Red, 0.02f);
    EXPECT_FALSE(std::filesystem::exists(path + ".2.png"));
    Step();
    EXPECT_TRUE(std::filesystem::exists(path + ".2.png"));
    // A folder that cannot be written reports failure.
    bool failed = true;
    ScreenCapture::CaptureScreenshot("/proc/no-such-dir/shot.png", [&](bool ok) { failed = !ok; });
    Step();
    EXPECT_TRUE(failed);
    EXPECT_TRUE(LogHas(LogLevel::Error, "/proc/no-such-dir/shot.png"));
}

TEST_F(RenderTest, PixelCapturesHandTheOpaqueScreenToTheirCallbackAfterTheFrame) {
    MakeCamera();
    Cube({0, 0, 0}, Colors::Red);
    int calls = 0, width = 0, height = 0;
    std::vector<Color32> pixels;
    bool again = false;
    RenderSystem::Get().CaptureScreenPixels([&](bool ok, int w, int h, std::vector<Color32> px) {
        ++calls;
        EXPECT_TRUE(ok);
        width = w;
        height = h;
        pixels = std::move(px);
        // Asking again from the callback serves the next frame.
        RenderSystem::Get().CaptureScreenPixels([&](bool, int, int, std::vector<Color32>) { again = true; });
    });
    Step();
    EXPECT_EQ(calls, 1);
    EXPECT_FALSE(again);
    ASSERT_EQ(width, W);
    ASSERT_EQ(height, H);
    ASSERT_EQ(pixels.size(), static_cast<size_t>(W) * static_cast<size_t>(H));
    const Color32 centre = pixels[static_cast<size_t>(H / 2) * static_cast<size_t>(W) + static_cast<size_t>(W / 2)];
    ExpectColorNear(centre.ToColor(), Colors::Red, 0.02f);
    for (const Color32& p : pixels) ASSERT_EQ(p.a, 255);
    Step();
    EXPECT_TRUE(again);
}

// Without a GL context the null renderer runs the frame and says so once.
TEST(NullRenderer, KeepsTheFrameGoingAndSaysSoOnce) {
    hearth::testing::TempDir dir;
    LogCapture logs;
    EngineOptions o;
    o.dataDir = dir.Path().string();
    Engine::Startup(o);
    SceneObject* cam = SceneObject::Create("Camera");
    cam->AddComponent<Camera>();
    CreatePrimitive(PrimitiveType::Cube);
    bool captured = true, gotPixels = true;
    ScreenCapture::CaptureScreenshot((dir.Path() / "x.png").string(), [&](bool ok) { captured = ok; });
    RenderSystem::Get().CaptureScreenPixels(
        [&](bool ok, int w, int h, std::vector<Color32> px) { gotPixels = ok || w || h || !px.empty(); });
    Engine::StepFrames(3, 1.0f / 60);
    EXPECT_FALSE(captured);
    EXPECT_FALSE(gotPixels);
    int said = 0;
    for (const auto& line : logs.Texts(LogLevel::Warning))
        if (line.find("null renderer") != std::string::npos) ++said;
    EXPECT_EQ(said, 1);
    Engine::Shutdown();
}

TEST_F(RenderTest, ACustomSortAxisDecidesWhichTransparentObjectDrawsLast) {
    Camera* cam = MakeCamera({0, 0, -10}, true);
    // Two half-transparent quads at the same depth, one left, one right, overlapping in the
    // middle; along the axis (-1, 0, 0) the left one is "farther" and draws first.
    auto quad = [&](float x, const Color& c) {
        SceneObject* o = CreatePrimitive(PrimitiveType::Quad);
        o->GetTransform()->SetPosition({x, 0, 0});
        o->GetTransform()->SetLocalScale(Vector3(4));
        auto m = std::make_shared<Material>("Unlit/Transparent");
        m->SetColor(c);
        o->GetComponent<MeshRenderer>()->SetSharedMaterial(m);
    };
    quad(-0.5f, Color(1, 0, 0, 0.5f));
    quad(0.5f, Color(0, 1, 0, 0.5f));
    cam->SetTransparencySortMode(TransparencySortMode::CustomAxis);
    cam->SetTransparencySortAxis({1, 0, 0});  // the right (green) one is farther: red on top
    Color redOnTop = Frame().GetPixel(W / 2, H / 2);
    cam->SetTransparencySortAxis({-1, 0, 0});
    Color greenOnTop = Frame().GetPixel(W / 2, H / 2);
    EXPECT_GT(redOnTop.r, redOnTop.g + 0.15f);
    EXPECT_GT(greenOnTop.g, greenOnTop.r + 0.15f);
}

TEST_F(RenderTest, ABlitIntoARenderTargetReadsBackTheTexturesPixels) {
    auto tex = std::make_shared<Texture2D>(W, H, false);
    for (int y = 0; y < H; ++y)
        for (int x = 0; x < W; ++x)
            tex->SetPixel(x, y, Color(static_cast<float>(x) / W, static_cast<float>(y) / H, 0.25f, 1));
    tex->SetFilterMode(FilterMode::Point);
    tex->Apply();
    auto target = std::make_shared<RenderTexture>(W, H);
    RenderSystem::Get().Blit(*tex, target.get());
    RenderTexture::SetActive(target.get());
    Texture2D back(W, H, false);
    ASSERT_TRUE(ReadPixels(back, 0, 0, W, H));
    RenderTexture::SetActive(nullptr);
    int off = 0;
    for (int y = 0; y < H; ++y)
        for (int x = 0; x < W; ++x) {
            Color32 a = tex->GetPixel32(x, y), b = back.GetPixel32(x, y);
            if (std::abs(a.r - b.r) > 1 || std::abs(a.g - b.g) > 1 || std::abs(a.b - b.b) > 1) ++off;
        }
    EXPECT_EQ(off, 0);
    // Destroying the active target leaves the screen active.
    RenderTexture::SetActive(target.get());
    target.reset();
    EXPECT_EQ(RenderTexture::Active(), nullptr);
}

TEST_F(RenderTest, TheWindowResizesTogglesFullScreenOnF11AndReportsTheScreen) {
    EXPECT_EQ(Screen::Width(), W);
    EXPECT_EQ(Screen::Height(), H);
    _window->SetSize(160, 90);
    EXPECT_EQ(Screen::Width(), 160);
    EXPECT_EQ(Screen::Height(), 90);
    SDL_Event e{};
    e.type = SDL_KEYDOWN;
    e.key.keysym.sym = SDLK_F11;
    const bool before = _window->IsFullScreen();
    _window->OnPlatformEvent(e);
    _window->OnPlatformEvent(e);  // and back
    EXPECT_EQ(_window->IsFullScreen(), before);
    // A frame after a resize draws at the new size.
    MakeCamera();
    Cube({0, 0, 0}, Colors::Red);
    Texture2D& s = Frame();
    EXPECT_EQ(s.Width(), 160);
    EXPECT_GT(s.GetPixel(80, 45).r, 0.9f);
}
