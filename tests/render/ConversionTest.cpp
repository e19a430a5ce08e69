// Camera conversions, rays, frustum planes and bounds: tables of cases.
#include <cmath>

#include "engine/render/Bounds.h"
#include "render/RenderFixture.h"

using namespace hearth;

namespace {

void ExpectNear(const Vector3& a, const Vector3& b, float tol, const std::string& what) {
    EXPECT_NEAR(a.x, b.x, tol) << what;
    EXPECT_NEAR(a.y, b.y, tol) << what;
    EXPECT_NEAR(a.z, b.z, tol) << what;
}

}  // namespace

TEST_F(RenderTest, WorldScreenViewportConversionsFollowTheCameraRectAndRoundTrip) {
    Camera* cam = MakeCamera({0, 0, -10});
    struct Case {
        bool ortho;
        Rect rect;
        Vector3 euler;
        Vector3 world;
    };
    const Case cases[] = {
        {false, {0, 0, 1, 1}, {0, 0, 0}, {0, 0, 0}},
        {false, {0, 0, 1, 1}, {0, 0, 0}, {2, -1, 5}},
        {false, {0.5f, 0.25f, 0.5f, 0.5f}, {10, 20, 0}, {-1, 1, 3}},
        {true, {0, 0, 1, 1}, {0, 0, 0}, {3, 2, 7}},
        {true, {0.25f, 0, 0.5f, 1}, {0, -30, 5}, {-2, 0.5f, 1}},
    };
    for (const Case& c : cases) {
        std::string what = std::string(c.ortho ? "orthographic" : "perspective") + " world (" + std::to_string(c.world.x) +
                           ", " + std::to_string(c.world.y) + ", " + std::to_string(c.world.z) + ")";
        cam->SetOrthographic(c.ortho);
        cam->SetViewportRect(c.rect);
        cam->GetTransform()->SetEulerAngles(c.euler);
        Vector3 screen = cam->WorldToScreenPoint(c.world);
        Vector3 viewport = cam->WorldToViewportPoint(c.world);
        ExpectNear(cam->ViewportToScreenPoint(viewport), screen, 1e-3f, what + " viewport to screen");
        ExpectNear(cam->ScreenToViewportPoint(screen), viewport, 1e-4f, what + " screen to viewport");
        ExpectNear(cam->ScreenToWorldPoint(screen), c.world, 1e-3f, what + " screen to world");
        ExpectNear(cam->ViewportToWorldPoint(viewport), c.world, 1e-3f, what + " viewport to world");
        // z is the distance in front of the camera.
        float depth = glm::dot(c.world - cam->GetTransform()->Position(), cam->GetTransform()->Forward());
        EXPECT_NEAR(screen.z, depth, 1e-3f) << what;
        // A ray through the screen point passes through the world point.
        Ray ray = cam->ScreenPointToRay(screen);
        Vector3 toPoint = c.world - ray.origin;
        float along = glm::dot(toPoint, ray.direction);
        ExpectNear(ray.GetPoint(along), c.world, 1e-3f, what + " ray");
    }
    // The centre of the view is the centre of the camera's rectangle on the screen.
    cam->SetOrthographic(false);
    cam->SetViewportRect({0.5f, 0, 0.5f, 1});
    cam->GetTransform()->SetEulerAngles({0, 0, 0});
    Vector3 centre = cam->WorldToScreenPoint({0, 0, 0});
    EXPECT_NEAR(centre.x, W * 0.75f, 1e-3f);
    EXPECT_NEAR(centre.y, H * 0.5f, 1e-3f);
    // Bottom-left origin: a point above the camera's axis has a larger screen y.
    EXPECT_GT(cam->WorldToScreenPoint({0, 1, 0}).y, centre.y);
    EXPECT_GT(cam->WorldToScreenPoint({1, 0, 0}).x, centre.x);
}

TEST_F(RenderTest, AScreenRayThroughADrawnObjectHitsIt) {
    Camera* cam = MakeCamera({1, 2, -8});
    cam->GetTransform()->LookAt({0, 0, 0});
    SceneObject* cube = Cube({0.5f, 0.2f, 1}, Colors::Red);
    Texture2D& s = Frame();
    Bounds b = cube->GetComponent<MeshRenderer>()->WorldBounds();
    Vector3 screen = cam->WorldToScreenPoint(b.center);
    // The pixel there shows the cube, and the ray from it hits the cube's bounds.
    EXPECT_GT(s.GetPixel(static_cast<int>(screen.x), static_cast<int>(screen.y)).r, 0.9f);
    float distance = 0;
    EXPECT_TRUE(IntersectRay(b, cam->ScreenPointToRay(screen), &distance));
    EXPECT_GT(distance, 0);
    // A pixel of empty sky misses.
    EXPECT_FALSE(IntersectRay(b, cam->ScreenPointToRay({1, 1, 0})));
    EXPECT_LT(s.GetPixel(1, 1).r, 0.05f);
}

TEST_F(RenderTest, FrustumPlanesKeepWhatTheCameraSees) {
    Camera* cam = MakeCamera({0, 0, 0});
    cam->SetFarClipPlane(100);
    auto planes = cam->FrustumPlanes();
    struct Case {
        Vector3 centre;
        float size;
        bool inside;
    };
    const Case cases[] = {
        {{0, 0, 10}, 1, true},      // straight ahead
        {{0, 0, -10}, 1, false},    // behind
        {{0, 0, 150}, 1, false},    // past the far plane
        {{0, 0, 100.4f}, 1, true},  // straddling the far plane
        {{40, 0, 10}, 1, false},    // far to the right
        {{0, 0, 0.3f}, 0.1f, true},   // straddling the near plane (0.3)
        {{0, 0, 0.1f}, 0.1f, false},  // closer than the near plane
    };
    for (const Case& c : cases)
        EXPECT_EQ(TestPlanesAABB(planes, Bounds(c.centre, Vector3(c.size))), c.inside)
            << c.centre.x << ", " << c.centre.y << ", " << c.centre.z;
    // Planes point inwards: a point ahead is on every plane's positive side.
    for (const Plane& p : planes) EXPECT_GT(p.GetDistanceToPoint({0, 0, 10}), 0);
}

TEST(Bounds, TransformsEncapsulationAndRays) {
    struct Case {
        Bounds box;
        Matrix4 m;
        Vector3 min, max;
    };
    const Matrix4 id(1);
    const Case cases[] = {
        {Bounds({0, 0, 0}, {2, 2, 2}), id, {-1, -1, -1}, {1, 1, 1}},
        {Bounds({0, 0, 0}, {2, 2, 2}), glm::translate(id, {5, 0, 0}), {4, -1, -1}, {6, 1, 1}},
        {Bounds({0, 0, 0}, {2, 4, 2}), glm::scale(id, {3, 0.5f, 1}), {-3, -1, -1}, {3, 1, 1}},
        // A quarter turn about z swaps the x and y extents.
        {Bounds({1, 0, 0}, {2, 4, 2}), glm::rotate(id, glm::radians(90.0f), Vector3(0, 0, 1)), {-2, 0, -1}, {2, 2, 1}},
    };
    for (const Case& c : cases) {
        Bounds t = c.box.Transformed(c.m);
        for (int i = 0; i < 3; ++i) {
            EXPECT_NEAR(t.Min()[i], c.min[i], 1e-4f);
            EXPECT_NEAR(t.Max()[i], c.max[i], 1e-4f);
        }
    }
    Bounds b({0, 0, 0}, {1, 1, 1});
    b.Encapsulate(Vector3(3, 0, 0));
    EXPECT_FLOAT_EQ(b.Max().x, 3);
    EXPECT_FLOAT_EQ(b.Min().x, -0.5f);
    EXPECT_TRUE(b.Contains({2, 0, 0}));
    EXPECT_FALSE(b.Contains({2, 1, 0}));
    float d = -1;
    EXPECT_TRUE(IntersectRay(b, Ray({1, 0, -10}, {0, 0, 1}), &d));
    EXPECT_NEAR(d, 9.5f, 1e-4f);
    EXPECT_TRUE(IntersectRay(b, Ray({0, 0, 0}, {1, 0, 0}), &d));
    EXPECT_FLOAT_EQ(d, 0);  // from inside
    EXPECT_FALSE(IntersectRay(b, Ray({0, 5, -10}, {0, 0, 1})));
    EXPECT_FALSE(IntersectRay(b, Ray({0, 0, -10}, {0, 0, -1})));  // pointing away
}
