#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <cmath>

#include "engine/Application.h"
#include "engine/SceneObject.h"
#include "engine/World.h"
#include "engine/render/Camera.h"
#include "support/EngineFixture.h"
#include "ui/CameraRigs.h"

using namespace chimney;
using hearth::SceneObject;
using hearth::Vector3;

namespace {

class CameraRigsTest : public EngineTest {
protected:
    hearth::Camera* MainCamera(bool orthographic, Vector3 at = Vector3(0, 0, -10)) {
        SceneObject* o = SceneObject::Create("Main Camera");
        o->SetTag("MainCamera");
        auto* c = o->AddComponent<hearth::Camera>();
        c->SetOrthographic(orthographic);
        c->SetOrthographicSize(5);
        o->GetTransform()->SetPosition(at);
        return c;
    }
};

TEST_F(CameraRigsTest, OrthographicSizeWidensOnlyOnLongScreens) {
    struct Case {
        int w, h;
        float want;
    } cases[] = {{2400, 1080, 6.25f}, {1920, 1080, 5}, {1024, 768, 5}, {1080, 2400, 6.25f}, {0, 0, 5}};
    for (const Case& c : cases) {
        hearth::Screen::SetSize(c.w, c.h);
        SceneObject* o = SceneObject::Create("cam");
        o->SetActive(false);
        auto* camera = o->AddComponent<hearth::Camera>();
        camera->SetOrthographic(true);
        camera->SetOrthographicSize(5);
        o->AddComponent<AutoCameraOrthographicSize>();
        o->SetActive(true);
        EXPECT_NEAR(camera->OrthographicSize(), c.want, 0.01f) << c.w << "x" << c.h;
    }
}

TEST_F(CameraRigsTest, BackgroundsStretchOverTheViewAndAMinimisedWindowChangesNothing) {
    hearth::Screen::SetSize(1920, 1080);
    MainCamera(true);
    SceneObject* quad = SceneObject::Create("quad");
    auto* q = quad->AddComponent<AutoResizeQuad>();
    SceneObject* plane = SceneObject::Create("plane");
    plane->AddComponent<AutoResizePlane>();
    Step();
    EXPECT_NEAR(quad->GetTransform()->LocalScale().x, 17.78f, 0.01f);
    EXPECT_NEAR(quad->GetTransform()->LocalScale().y, 10, 1e-4f);
    EXPECT_NEAR(plane->GetTransform()->LocalScale().x, 1.778f, 0.001f);

    hearth::Screen::SetSize(0, 0);
    quad->GetTransform()->SetLocalScale(Vector3(3));
    EXPECT_FALSE(q->Resize());
    EXPECT_EQ(quad->GetTransform()->LocalScale(), Vector3(3));
    hearth::Screen::SetSize(1920, 1080);
}

// The street's framing: a camera tilted 7 degrees down, 80 units in front of the sleigh's
// street, that must keep the stretch from behind the sleigh to the roofs it throws at in view.
class AreaFitTest : public CameraRigsTest {
protected:
    void SetUp() override {
        CameraRigsTest::SetUp();
        camera = MainCamera(false);
        camera->SetFieldOfView(40);
        camera->GetTransform()->SetEulerAngles(Vector3(7, 0, 0));
        target = SceneObject::Create("Sleigh");
        target->GetTransform()->SetPosition(Vector3(100, 0, 0));
        fit = camera->GetSceneObject()->AddComponent<AutoCameraFitArea>();
        fit->_target = target->GetTransform();
        fit->_offset = Vector3(31, 13.5f, -80);
        fit->_areaMin = hearth::Vector2(-8, -3);
        fit->_areaMax = hearth::Vector2(62, 22);
    }
    ~AreaFitTest() override { hearth::Screen::SetSize(1920, 1080); }
    // The area's corners on the screen (0..1): the least and largest x and y.
    std::array<float, 4> AreaOnScreen() const {
        const Vector3 t = target->GetTransform()->Position();
        float x0 = 2, x1 = -2, y0 = 2, y1 = -2;
        for (float x : {-8.0f, 62.0f})
            for (float y : {-3.0f, 22.0f}) {
                const Vector3 v = camera->WorldToViewportPoint(Vector3(t.x + x, y, t.z));
                x0 = std::min(x0, v.x), x1 = std::max(x1, v.x), y0 = std::min(y0, v.y), y1 = std::max(y1, v.y);
            }
        return {x0, x1, y0, y1};
    }
    hearth::Camera* camera = nullptr;
    SceneObject* target = nullptr;
    AutoCameraFitArea* fit = nullptr;
};

TEST_F(AreaFitTest, TheAreaStaysInViewOnEveryScreenAndWideScreensKeepTheDesign) {
    struct Case {
        int w, h;
        bool designed;  // the camera stands where the offset puts it
    } cases[] = {{1280, 720, true}, {2400, 1080, true}, {1920, 1080, true}, {1024, 768, false}, {1080, 1920, false},
                 {720, 1600, false}, {4000, 400, true}};
    for (const Case& c : cases) {
        hearth::Screen::SetSize(c.w, c.h);
        ASSERT_TRUE(fit->Fit());
        const auto [x0, x1, y0, y1] = AreaOnScreen();
        EXPECT_GE(x0, 0) << c.w << "x" << c.h;
        EXPECT_LE(x1, 1) << c.w << "x" << c.h;
        EXPECT_GE(y0, 0) << c.w << "x" << c.h;
        EXPECT_LE(y1, 1) << c.w << "x" << c.h;
        if (c.designed) {
            EXPECT_EQ(camera->GetTransform()->Position(), Vector3(131, 13.5f, -80)) << c.w << "x" << c.h;
            EXPECT_FLOAT_EQ(fit->ExtraDistance(), 0) << c.w << "x" << c.h;
        }
        if (c.h > c.w) {
            EXPECT_GT(x1 - x0, 0.9f) << "a portrait screen shows the area across its width, " << c.w << "x" << c.h;
        }
    }
    // 4:3 needs no step back (its view is tall enough), only a slide towards the area.
    hearth::Screen::SetSize(1024, 768);
    fit->Fit();
    EXPECT_FLOAT_EQ(fit->ExtraDistance(), 0);
    EXPECT_LT(camera->GetTransform()->Position().x, 131);
}

TEST_F(AreaFitTest, ATeleportAMinimisedWindowAndAHookThatDestroysTheRigAreSafe) {
    hearth::Screen::SetSize(1080, 1920);
    target->GetTransform()->SetPosition(Vector3(10100, 0, 0));  // a revive or a teleport
    Step();
    auto [x0, x1, y0, y1] = AreaOnScreen();
    EXPECT_GE(x0, 0);
    EXPECT_LE(x1, 1);
    const Vector3 placed = camera->GetTransform()->Position();
    hearth::Screen::SetSize(0, 0);
    target->GetTransform()->SetPosition(Vector3(0));
    EXPECT_FALSE(fit->Fit());
    Step();
    EXPECT_EQ(camera->GetTransform()->Position(), placed) << "minimised: the camera stays";
    hearth::Screen::SetSize(1080, 1920);
    fit->_offset = Vector3(0, 0, 5);  // the area behind the camera
    EXPECT_FALSE(fit->Fit());
    fit->_offset = Vector3(31, 13.5f, -80);
    fit->_areaMin = hearth::Vector2(std::nanf(""), -3);  // a damaged setting: the camera stays
    EXPECT_FALSE(fit->Fit());
    fit->_areaMin = hearth::Vector2(62, 22);  // corners given the other way round, no margin
    fit->_areaMax = hearth::Vector2(-8, -3);
    fit->_margin = std::nanf("");
    ASSERT_TRUE(fit->Fit());
    // Without a margin the fit is as exact as the along-z view of a camera tilted 7 degrees:
    // the area's top corners, nearer the camera, spread a few thousandths wider.
    const std::array<float, 4> flipped = AreaOnScreen();
    EXPECT_NEAR(flipped[0], 0, 0.005f);
    EXPECT_NEAR(flipped[1], 1, 0.005f) << "no margin: the area spans the portrait width";

    int calls = 0;
    fit->onFitted = [&](float) {
        ++calls;
        hearth::World::Get().DestroyImmediate(fit);
    };
    EXPECT_TRUE(fit->Fit());
    EXPECT_EQ(calls, 1);
    Step();
    EXPECT_EQ(calls, 1);
}

TEST_F(CameraRigsTest, AnOrthographicCameraGrowsItsSizeForTheArea) {
    hearth::Camera* camera = MainCamera(true);
    auto* fit = camera->GetSceneObject()->AddComponent<AutoCameraFitArea>();
    fit->_offset = Vector3(0, 0, -10);
    fit->_areaMin = hearth::Vector2(-8, -2);
    fit->_areaMax = hearth::Vector2(8, 2);
    fit->_margin = 0;
    hearth::Screen::SetSize(1920, 1080);
    ASSERT_TRUE(fit->Fit());
    EXPECT_FLOAT_EQ(camera->OrthographicSize(), 5) << "16 units fit 17.8 across";
    hearth::Screen::SetSize(1080, 1920);
    ASSERT_TRUE(fit->Fit());
    EXPECT_NEAR(camera->OrthographicSize(), 8 * 1920.0f / 1080.0f, 1e-3f);
    EXPECT_NEAR(fit->ExtraDistance(), 8 * 1920.0f / 1080.0f - 5, 1e-3f);
    hearth::Screen::SetSize(1920, 1080);
}

TEST_F(CameraRigsTest, TiltFollowsThePlaceInTheView) {
    hearth::Screen::SetSize(1920, 1080);
    MainCamera(false, Vector3(0, 0, -10));
    SceneObject* middle = SceneObject::Create("middle");
    auto* tilt = middle->AddComponent<LookAtCameraRelative>();
    SceneObject* below = SceneObject::Create("below");
    below->GetTransform()->SetPosition(Vector3(0, -100, 0));
    below->AddComponent<LookAtCameraRelative>();
    Step();
    auto x = [](SceneObject* o) {
        float a = o->GetTransform()->LocalEulerAngles().x;
        return a > 180 ? a - 360 : a;
    };
    EXPECT_NEAR(x(middle), 0, 1e-3f);
    EXPECT_NEAR(x(below), 20, 1e-3f);
    (void)tilt;

    SceneObject* anchored = SceneObject::Create("anchored");
    anchored->GetTransform()->SetPosition(Vector3(0, 0, 10));
    auto* anchor = anchored->AddComponent<AnchorObjectByCamera>();
    anchor->_x = 1;
    anchor->_y = 0.5f;
    anchor->_offset = Vector3(0, 1, 0);
    Step();
    const Vector3 p = anchored->GetTransform()->Position();
    EXPECT_NEAR(p.z, 10, 1e-3f);
    EXPECT_NEAR(p.y, 1, 1e-3f);
    EXPECT_GT(p.x, 10);  // the right edge of the view, 20 units away
}

TEST_F(CameraRigsTest, OrbitZoomStaysInItsLimitsAndPresetsTurnBack) {
    MainCamera(false);
    SceneObject* target = SceneObject::Create("target");
    SceneObject* pivot = SceneObject::Create("pivot");
    SceneObject* pan = SceneObject::Create("pan");
    pan->GetTransform()->SetParent(pivot->GetTransform(), false);
    SceneObject* cam = SceneObject::Create("camera");
    cam->GetTransform()->SetParent(pan->GetTransform(), false);
    cam->GetTransform()->SetLocalPosition(Vector3(0, 0, -4));
    pivot->SetActive(false);
    auto* orbit = pivot->AddComponent<OrbitCamera>();
    orbit->_offsetTransform = hearth::Ref<hearth::Transform>(pan->GetTransform());
    orbit->_cameraTransform = hearth::Ref<hearth::Transform>(cam->GetTransform());
    orbit->_targetTransform = hearth::Ref<hearth::Transform>(target->GetTransform());
    pivot->SetActive(true);
    ASSERT_NE(orbit->Helper(), nullptr);

    for (int i = 0; i < 50; ++i) orbit->Drive(false, false, 0, 0, -5);  // wheel out, hard
    EXPECT_FLOAT_EQ(orbit->TargetDistance(), 8.8f);
    for (int i = 0; i < 50; ++i) orbit->Drive(false, false, 0, 0, 0.45f);
    EXPECT_FLOAT_EQ(orbit->TargetDistance(), 0.8f);
    orbit->Drive(false, false, 0, 0, NAN);  // a broken axis reads as still
    EXPECT_FLOAT_EQ(orbit->TargetDistance(), 0.8f);

    // Dragging turns the goal; the smoothing follows it.
    orbit->Drive(true, false, 3, 0, 0);
    EXPECT_FLOAT_EQ(orbit->TargetRotSide(), 30);
    EXPECT_NEAR(orbit->CurrentRotSide(), 30 * 0.08f, 1e-4f);

    orbit->Back();
    const float goal = orbit->TargetRotSide();
    EXPECT_FLOAT_EQ(goal, 180);
    orbit->Back();
    EXPECT_FLOAT_EQ(orbit->TargetRotSide(), goal);  // twice: the same goal

    orbit->Default();
    EXPECT_FLOAT_EQ(orbit->TargetRotSide(), 0);
    EXPECT_FLOAT_EQ(orbit->TargetDistance(), 4);
    for (int i = 0; i < 400; ++i) orbit->Drive(false, false, 0, 0, 0);
    EXPECT_NEAR(orbit->CurrentRotSide(), 0, 1e-3f);
    EXPECT_NEAR(glm::length(cam->GetTransform()->Position() - target->GetTransform()->Position()), 4, 1e-2f);

    orbit->Drive(true, true, 5, 5, 0);
    orbit->ResetAll();
    EXPECT_EQ(cam->GetTransform()->LocalPosition(), Vector3(0, 0, -4));
    EXPECT_EQ(pan->GetTransform()->LocalPosition(), Vector3(0));
    EXPECT_FLOAT_EQ(orbit->CurrentRotSide(), 0);
}

}  // namespace
