// What is drawn and what is left out: faces, bounds and shadow casters.
#include "RenderFixture.h"

using namespace hearth;

namespace {

// A half-transparent white cube over black: its back faces are culled like any other
// material's, so the centre reads one layer of 50 % (128), unless the material asks for both
// sides ("_Cull" 0: two layers, 192).
TEST_F(RenderTest, TransparentMaterialsDrawBothSidesOnlyWhenAsked) {
    MakeCamera({0, 0, -5});
    SceneObject* cube = Cube({0, 0, 0}, Color(1, 1, 1, 0.5f), "Unlit/Transparent");
    cube->GetTransform()->SetEulerAngles({20, 30, 0});
    Material& m = *cube->GetComponent<MeshRenderer>()->SharedMaterial();
    EXPECT_NEAR(Frame().GetPixel(W / 2, H / 2).r, 128 / 255.0f, 3 / 255.0f);
    m.SetInt(Material::ID_CULL, 0);
    EXPECT_NEAR(Frame().GetPixel(W / 2, H / 2).r, 192 / 255.0f, 3 / 255.0f);
}

// Culling uses the mesh's bounds: set by hand or recalculated, new bounds reach the renderer
// at once.
TEST_F(RenderTest, ChangedMeshBoundsReachCullingAtOnce) {
    MakeCamera({0, 0, -5});
    SceneObject* cube = Cube({0, 0, 0}, Colors::White);
    auto mesh = cube->GetComponent<MeshFilter>()->GetMesh();
    auto* renderer = cube->GetComponent<MeshRenderer>();
    mesh->SetBounds(Bounds({0, 100, 0}, Vector3(1)));  // claims to be far above the view
    EXPECT_LT(Frame().GetPixel(W / 2, H / 2).r, 0.1f);
    EXPECT_FALSE(renderer->IsVisible());
    mesh->RecalculateBounds();
    EXPECT_GT(Frame().GetPixel(W / 2, H / 2).r, 0.9f);
    EXPECT_TRUE(renderer->IsVisible());
    mesh->SetBounds(Bounds({0, -100, 0}, Vector3(1)));
    Frame();
    EXPECT_FALSE(renderer->IsVisible());
}

// A roof high above the camera's view still shades the ground the camera sees: casters are
// taken from the light's volume, not from what the camera sees.
TEST_F(RenderTest, ACasterOutsideTheViewStillCastsItsShadowIntoIt) {
    Camera* cam = MakeCamera({0, 6, -6});
    cam->GetTransform()->SetEulerAngles({45, 0, 0});
    Light* light = MakeLight({90, 0, 0});  // straight down
    light->SetShadows(LightShadows::Hard);
    light->SetShadowStrength(1);
    SceneObject* ground = CreatePrimitive(PrimitiveType::Plane);
    ground->GetComponent<MeshRenderer>()->GetMaterial()->SetColor(Colors::White);
    SceneObject* roof = Cube({0, 14, 0}, Colors::White, "Standard");
    roof->GetTransform()->SetLocalScale({2.5f, 0.2f, 2.5f});
    const Vector3 under = cam->WorldToScreenPoint({0, 0, 0});
    const Vector3 open = cam->WorldToScreenPoint({3.5f, 0, 0});
    Texture2D& s = Frame();
    EXPECT_FALSE(roof->GetComponent<MeshRenderer>()->IsVisible());  // out of the camera's view
    const float shaded = s.GetPixel(static_cast<int>(under.x), static_cast<int>(under.y)).r;
    const float lit = s.GetPixel(static_cast<int>(open.x), static_cast<int>(open.y)).r;
    EXPECT_LT(shaded, lit - 0.25f);
}

}  // namespace
