// Height-map terrains: the data's checks and queries, the height-field collider, and the
// renderer's chunks (only the touched ones rebuilt) and its blended layers on the screen.
#include <gtest/gtest.h>

#include <cmath>
#include <limits>

#include "engine/SceneObject.h"
#include "engine/Transform.h"
#include "engine/physics/Collider.h"
#include "engine/physics/Physics.h"
#include "engine/physics/Rigidbody.h"
#include "engine/terrain/Terrain.h"
#include "render/RenderFixture.h"
#include "support/EngineFixture.h"

using namespace hearth;

namespace {

TerrainDataPtr Ramp(int resolution, Vector3 size) {
    auto d = std::make_shared<TerrainData>();
    d->SetHeightmapResolution(resolution);
    d->SetSize(size);
    std::vector<float> h(static_cast<size_t>(resolution * resolution));
    for (int z = 0; z < resolution; ++z)
        for (int x = 0; x < resolution; ++x) h[static_cast<size_t>(z * resolution + x)] = static_cast<float>(x) / static_cast<float>(resolution - 1);
    d->SetHeights(0, 0, h, resolution, resolution);
    return d;
}

}  // namespace

class TerrainDataTest : public EngineTest {};

TEST_F(TerrainDataTest, HeightmapResolutionMustBeTwoToTheNPlusOne) {
    struct Case {
        int resolution;
        bool accepted;
    } cases[] = {{0, false}, {-1, false}, {32, false}, {33, true}, {100, false}, {257, true}, {4097, true}, {8193, false},
                 {std::numeric_limits<int>::max(), false}, {std::numeric_limits<int>::min(), false}};
    for (const Case& c : cases) {
        TerrainData d;
        const int before = d.HeightmapResolution();
        EXPECT_EQ(d.SetHeightmapResolution(c.resolution), c.accepted) << c.resolution;
        EXPECT_EQ(d.HeightmapResolution(), c.accepted ? c.resolution : before) << c.resolution;
        EXPECT_EQ(d.RawHeights().size(), static_cast<size_t>(d.HeightmapResolution()) * static_cast<size_t>(d.HeightmapResolution()));
    }
    EXPECT_EQ(Logs().Count(LogLevel::Error), 7);
}

TEST_F(TerrainDataTest, HeightsOutsideZeroToOneAndNaNAreClampedWithOneWarning) {
    TerrainData d;
    d.SetHeightmapResolution(33);
    const float nan = std::numeric_limits<float>::quiet_NaN(), inf = std::numeric_limits<float>::infinity();
    d.SetHeights(0, 0, std::vector<float>{-0.5f, 1.5f, nan, inf, 0.25f, -inf}, 6, 1);
    EXPECT_EQ(Logs().Count(LogLevel::Warning), 1);
    const float expected[] = {0, 1, 0, 1, 0.25f, 0};
    for (int x = 0; x < 6; ++x) EXPECT_FLOAT_EQ(d.GetHeightNormalised(x, 0), expected[x]) << x;
    // Too few values: nothing written; a window hanging off the map writes only its inside.
    d.SetHeights(0, 0, std::vector<float>{0.9f}, 2, 2);
    EXPECT_FLOAT_EQ(d.GetHeightNormalised(0, 0), 0);
    EXPECT_EQ(Logs().Count(LogLevel::Error), 1);
    d.SetHeights(31, 31, std::vector<float>(16, 0.5f), 4, 4);
    EXPECT_FLOAT_EQ(d.GetHeightNormalised(32, 32), 0.5f);
    d.SetHeights(-3, -3, std::vector<float>(16, 0.75f), 4, 4);
    EXPECT_FLOAT_EQ(d.GetHeightNormalised(0, 0), 0.75f);
    EXPECT_FLOAT_EQ(d.GetHeightNormalised(1, 1), 0);
}

TEST_F(TerrainDataTest, RampGivesItsHeightNormalAndSteepnessEverywhere) {
    auto d = Ramp(65, {100, 50, 100});
    const float slope = glm::degrees(std::atan(50.0f / 100.0f));
    for (float x : {0.0f, 0.013f, 0.5f, 0.77f, 1.0f})
        for (float z : {0.0f, 0.4f, 1.0f}) {
            EXPECT_NEAR(d->GetInterpolatedHeight(x, z), 50.0f * x, 1e-3f) << x << "," << z;
            EXPECT_NEAR(d->GetSteepness(x, z), slope, 0.01f) << x << "," << z;
        }
    // Outside 0..1 the queries clamp; non-finite coordinates read flat ground.
    EXPECT_NEAR(d->GetInterpolatedHeight(2, 0.5f), 50, 1e-3f);
    EXPECT_FLOAT_EQ(d->GetInterpolatedHeight(std::numeric_limits<float>::quiet_NaN(), 0.5f), 0);
}

TEST_F(TerrainDataTest, AWriteTouchesOnlyTheChunksOfItsSamples) {
    TerrainData d;
    d.SetHeightmapResolution(129);  // 4 × 4 chunks of 32 cells
    std::vector<uint64_t> before;
    for (int z = 0; z < 4; ++z)
        for (int x = 0; x < 4; ++x) before.push_back(d.ChunkVersion(x, z));
    d.SetHeights(70, 10, std::vector<float>(4, 0.3f), 2, 2);  // inside chunk (2, 0)
    for (int z = 0; z < 4; ++z)
        for (int x = 0; x < 4; ++x)
            EXPECT_EQ(d.ChunkVersion(x, z) != before[static_cast<size_t>(z * 4 + x)], x == 2 && z == 0) << x << "," << z;
}

TEST_F(TerrainDataTest, TreesWithUnknownPrototypesOrBadPositionsAreLeftOut) {
    TerrainData d;
    SceneObject* prefab = SceneObject::Create("Pine");
    d.SetTreePrototypes({TreePrototype{prefab}});
    TreeInstance good;
    good.position = {0.5f, 2.0f, -1.0f};
    TreeInstance unknown = good;
    unknown.prototypeIndex = 3;
    TreeInstance nan = good;
    nan.position.x = std::numeric_limits<float>::quiet_NaN();
    d.SetTreeInstances({good, unknown, nan});
    ASSERT_EQ(d.TreeInstanceCount(), 1);
    EXPECT_EQ(d.TreeInstances()[0].position, Vector3(0.5f, 1.0f, 0.0f));
    EXPECT_EQ(Logs().Count(LogLevel::Warning), 1);
    d.SetTreePrototypes({});
    EXPECT_EQ(d.TreeInstanceCount(), 0);
}

class TerrainColliderTest : public EngineTest {};

TEST_F(TerrainColliderTest, RaysAndBodiesMeetTheSurfaceWhereTheDataSaysAndFollowNewHeights) {
    auto data = Ramp(65, {64, 16, 64});
    SceneObject* t = CreateTerrainObject("Terrain", data);
    t->GetTransform()->SetPosition({-10, 2, 5});
    Step();
    auto* terrain = t->GetComponent<Terrain>();
    for (Vector3 at : {Vector3(-5, 0, 10), Vector3(20, 0, 30), Vector3(50, 0, 66)}) {
        RaycastHit hit;
        ASSERT_TRUE(Physics::Raycast(at + Vector3(0, 100, 0), {0, -1, 0}, &hit)) << at.x;
        EXPECT_NEAR(hit.point.y, 2 + terrain->SampleHeight(at), 0.02f) << at.x;
        EXPECT_GT(hit.normal.y, 0.8f);
    }
    // Flattened: the collider follows at the end of the frame.
    data->SetHeights(0, 0, std::vector<float>(65 * 65, 0.5f), 65, 65);
    Step();
    RaycastHit hit;
    ASSERT_TRUE(Physics::Raycast({0, 100, 20}, {0, -1, 0}, &hit));
    EXPECT_NEAR(hit.point.y, 10, 0.02f);
    // A ball dropped on it comes to rest on the surface.
    SceneObject* ball = SceneObject::Create("Ball");
    ball->GetTransform()->SetPosition({20, 14, 20});
    ball->AddComponent<SphereCollider>()->SetRadius(0.5f);
    ball->AddComponent<Rigidbody>();
    for (int i = 0; i < 240; ++i) Step(0.02f);
    EXPECT_NEAR(ball->GetTransform()->Position().y, 10.5f, 0.05f);
}

TEST_F(TerrainColliderTest, AFieldWithoutEnoughHeightsIsLeftOut) {
    SceneObject* o = SceneObject::Create("Field");
    auto* c = o->AddComponent<HeightFieldCollider>();
    auto field = std::make_shared<HeightField>();
    field->width = field->depth = 4;
    field->heights.assign(5, 1.0f);
    c->SetField(field);
    EXPECT_EQ(c->Field(), nullptr);
    EXPECT_EQ(Logs().Count(LogLevel::Error), 1);
    Step();
    EXPECT_FALSE(Physics::Raycast({1, 10, 1}, {0, -1, 0}));
}

class TerrainRenderTest : public RenderTest {};

TEST_F(TerrainRenderTest, LayersBlendByTheirWeightsAndOnlyChangedChunksAreRebuilt) {
    auto data = std::make_shared<TerrainData>();
    data->SetHeightmapResolution(129);
    data->SetSize({40, 10, 40});
    data->SetAlphamapResolution(64);
    data->SetTerrainLayers({TerrainLayer{"red", nullptr, Color(1, 0, 0, 1)}, TerrainLayer{"blue", nullptr, Color(0, 0, 1, 1)}});
    AlphaMaps maps = data->GetAlphamaps(0, 0, 64, 64);
    for (int z = 0; z < 64; ++z)
        for (int x = 0; x < 64; ++x) {
            maps.At(x, z, 0) = x < 32 ? 1.0f : 0.0f;
            maps.At(x, z, 1) = x < 32 ? 0.0f : 1.0f;
        }
    data->SetAlphamaps(0, 0, maps);
    SceneObject* t = CreateTerrainObject("Terrain", data);
    auto* renderer = t->GetComponent<TerrainRenderer>();
    renderer->SetShadowCasting(ShadowCastingMode::Off);
    // From straight above, lit from above: the left half red, the right half blue.
    Camera* cam = MakeCamera({20, 60, 20});
    cam->GetTransform()->SetEulerAngles({90, 0, 0});
    cam->SetFieldOfView(40);
    MakeLight({90, 0, 0});
    Frame();
    const Color left = Pixel(W / 2 - 12, H / 2), right = Pixel(W / 2 + 12, H / 2);
    // (Ambient light and highlights add a little grey to both.)
    EXPECT_GT(left.r, 0.3f);
    EXPECT_GT(left.r, 2 * left.b);
    EXPECT_GT(right.b, 0.3f);
    EXPECT_GT(right.b, 2 * right.r);
    const int uploads = renderer->LastStats().chunkUploads;
    EXPECT_GE(uploads, 16);
    Frame();
    EXPECT_EQ(renderer->LastStats().chunkUploads, uploads);  // nothing changed, nothing rebuilt
    data->SetHeights(5, 5, std::vector<float>(4, 0.2f), 2, 2);  // inside chunk (0, 0)
    Frame();
    EXPECT_EQ(renderer->LastStats().chunkUploads, uploads + 1);
}

TEST_F(TerrainRenderTest, FarChunksDrawCoarserLevels) {
    auto data = std::make_shared<TerrainData>();
    data->SetHeightmapResolution(257);
    data->SetSize({800, 10, 800});
    SceneObject* t = CreateTerrainObject("Terrain", data);
    t->GetComponent<Terrain>()->SetLodDistance(50);
    Camera* cam = MakeCamera({400, 20, 0});
    cam->GetTransform()->SetEulerAngles({10, 0, 0});
    cam->SetFarClipPlane(2000);
    Frame();
    const auto& s = t->GetComponent<TerrainRenderer>()->LastStats();
    EXPECT_GT(s.chunks[0], 0);
    EXPECT_GT(s.chunks[TerrainRenderer::LOD_LEVELS - 1], 0);
    // Full detail has 33 × 33 samples, the coarsest 5 × 5 (each with its skirts).
    const Mesh* fine = t->GetComponent<TerrainRenderer>()->ChunkMesh(0, 0, 0);
    const Mesh* coarse = t->GetComponent<TerrainRenderer>()->ChunkMesh(0, 0, 3);
    EXPECT_EQ(fine->VertexCount(), 33 * 33 + 4 * 33);
    EXPECT_EQ(coarse->VertexCount(), 5 * 5 + 4 * 5);
}

// Each chunk draws at its own corner (so opaque draws sort front to back), its surface where
// the heights say; every level of a chunk is made the first time it is seen, so a camera that
// moves on and sees the chunks at other levels builds nothing.
TEST_F(TerrainRenderTest, ChunksDrawAtTheirOwnCornersAndAMovingCameraBuildsNoNewLevels) {
    auto data = std::make_shared<TerrainData>();
    data->SetHeightmapResolution(129);
    data->SetSize({400, 20, 400});
    std::vector<float> h(129 * 129);
    for (int z = 0; z < 129; ++z)
        for (int x = 0; x < 129; ++x) h[static_cast<size_t>(z * 129 + x)] = 0.5f + 0.4f * std::sin(0.1f * static_cast<float>(x + 2 * z));
    data->SetHeights(0, 0, h, 129, 129);
    SceneObject* t = CreateTerrainObject("Terrain", data);
    t->GetTransform()->SetPosition({-30, 1, 7});
    t->GetComponent<Terrain>()->SetLodDistance(40);
    auto* renderer = t->GetComponent<TerrainRenderer>();
    Camera* cam = MakeCamera({170, 900, 170});
    cam->GetTransform()->SetEulerAngles({90, 0, 0});
    cam->SetFarClipPlane(3000);
    Frame();
    const int uploads = renderer->LastStats().chunkUploads;
    EXPECT_EQ(uploads, 16 * TerrainRenderer::LOD_LEVELS);  // 4 × 4 chunks, every level

    DrawList list;
    renderer->CollectDrawItems(*cam, list);
    ASSERT_EQ(list.Size(), 16u);
    std::vector<Vector3> corners;
    for (const DrawItem& it : list.Items()) {
        const Vector3 corner(it.world[3]);
        for (const Vector3& c : corners) EXPECT_GT(glm::distance(c, corner), 1.0f);
        corners.push_back(corner);
        // Every vertex of the top grid lands on the surface the heights describe.
        const auto& v = it.mesh->Vertices();
        for (size_t i = 0; i < v.size(); i += 97) {
            const Vector3 w(it.world * Vector4(v[i], 1));
            if (w.y < 1.0f) continue;  // a skirt's lower edge
            EXPECT_NEAR(w.y, 1 + t->GetComponent<Terrain>()->SampleHeight(w), 0.05f) << w.x << "," << w.z;
        }
    }
    // Low over one edge, looking across: near chunks fine, far ones coarse; all made already.
    cam->GetTransform()->SetPosition({170, 25, 0});
    cam->GetTransform()->SetEulerAngles({10, 0, 0});
    Frame();
    const auto& s = renderer->LastStats();
    EXPECT_GT(s.chunks[0], 0);
    EXPECT_GT(s.chunks[TerrainRenderer::LOD_LEVELS - 1] + s.chunks[TerrainRenderer::LOD_LEVELS - 2], 0);
    EXPECT_EQ(s.chunkUploads, uploads);
}

TEST_F(TerrainRenderTest, TenThousandTreesDrawAndATemplateWithoutRenderersIsSkippedWithAWarning) {
    auto data = std::make_shared<TerrainData>();
    data->SetHeightmapResolution(65);
    data->SetSize({100, 5, 100});
    SceneObject* pine = CreatePrimitive(PrimitiveType::Cone);
    SceneObject* empty = SceneObject::Create("Bare template");
    data->SetTreePrototypes({TreePrototype{pine}, TreePrototype{empty}});
    std::vector<TreeInstance> trees;
    for (int i = 0; i < 10000; ++i) {
        TreeInstance t;
        t.position = {static_cast<float>(i % 100) / 100.0f + 0.005f, 0, static_cast<float>(i / 100) / 100.0f + 0.005f};
        t.prototypeIndex = i % 2;
        trees.push_back(t);
    }
    data->SetTreeInstances(trees);
    pine->SetActive(false);  // the template itself is not drawn
    SceneObject* t = CreateTerrainObject("Terrain", data);
    Camera* cam = MakeCamera({50, 150, 50});
    cam->GetTransform()->SetEulerAngles({90, 0, 0});
    cam->SetFarClipPlane(500);
    MakeLight({90, 0, 0});
    Frame();
    EXPECT_EQ(t->GetComponent<TerrainRenderer>()->LastStats().trees, 5000);  // the bare ones draw nothing
    EXPECT_TRUE(LogHas(LogLevel::Warning, "tree prototype 'Bare template' has no mesh renderers"));
}
