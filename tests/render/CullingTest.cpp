// What is drawn and what is left out: faces, bounds and shadow casters.
#include "RenderFixture.h"
#include "engine/World.h"
#include "engine/render/LODGroup.h"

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

// A group of a detailed (red) and a plain (green) level: near, the detailed one draws; farther,
// the plain one; farther still, neither. A copy of the group switches its own renderers.
TEST_F(RenderTest, ALevelOfDetailGroupDrawsOneLevelByItsHeightOnTheScreen) {
    Camera* camera = MakeCamera({0, 0, -5});
    SceneObject* root = SceneObject::Create("Pine");
    SceneObject* detailed = Cube({0, 0, 0}, Colors::Red);
    SceneObject* plain = Cube({0, 0, 0}, Colors::Green);
    detailed->GetTransform()->SetParent(root->GetTransform(), false);
    plain->GetTransform()->SetParent(root->GetTransform(), false);
    std::vector<LOD> lods(2);
    lods[0].screenRelativeHeight = 0.15f;
    lods[0].renderers = {Ref<Renderer>(detailed->GetComponent<MeshRenderer>())};
    lods[1].screenRelativeHeight = 0.02f;
    lods[1].renderers = {Ref<Renderer>(plain->GetComponent<MeshRenderer>())};
    auto* group = root->AddComponent<LODGroup>();
    group->SetLODs(lods);
    struct Case {
        float z;
        int level;
    };
    for (const Case c : {Case{0, 0}, Case{6, 1}, Case{80, -1}}) {
        root->GetTransform()->SetPosition({0, 0, c.z});
        const Color centre = Frame().GetPixel(W / 2, H / 2);
        EXPECT_EQ(group->LevelFor(*camera), c.level) << c.z;
        EXPECT_EQ(detailed->GetComponent<MeshRenderer>()->IsVisible(), c.level == 0) << c.z;
        EXPECT_EQ(plain->GetComponent<MeshRenderer>()->IsVisible(), c.level == 1) << c.z;
        EXPECT_EQ(centre.r > 0.5f, c.level == 0) << c.z;
        EXPECT_EQ(centre.g > 0.5f, c.level == 1) << c.z;
    }
    root->GetTransform()->SetPosition({100, 0, 6});  // the original out of view
    SceneObject* copy = Instantiate(*root);
    copy->GetTransform()->SetPosition({0, 0, 6});
    EXPECT_GT(Frame().GetPixel(W / 2, H / 2).g, 0.5f);
    EXPECT_EQ(copy->GetComponent<LODGroup>()->GetLODs()[1].renderers[0].Get(),
              copy->GetTransform()->GetChild(1)->GetSceneObject()->GetComponent<MeshRenderer>());
}

}  // namespace
