// Terrain decoration: the noise and falloff maps' ranges, the weight-map helpers, and the
// generators on a small terrain (heights with a falloff, grass and trees, obstacles per tree).
#include <gtest/gtest.h>

#include <limits>

#include "engine/Noise.h"
#include "engine/Random.h"
#include "engine/SceneObject.h"
#include "engine/Transform.h"
#include "engine/physics/Collider.h"
#include "engine/render/Renderer.h"
#include "support/EngineFixture.h"
#include "toolbox/terrain3d/HelperTerrain.h"
#include "toolbox/terrain3d/TerrainGenerators.h"
#include "toolbox/terrain3d/TerrainNavMeshGenerators.h"

using namespace hearth;
using namespace chimney;

class HelperTerrainTest : public EngineTest {};

TEST_F(HelperTerrainTest, NoiseStaysWithinZeroToOneEvenFarOut) {
    for (float x : {-1e30f, -513.25f, -0.5f, 0.0f, 0.37f, 12.9f, 255.99f, 8.0e6f, 3.4e38f})
        for (float y : {-7.5f, 0.0f, 0.61f, 1e20f}) {
            const float n = Noise::Perlin(x, y);
            EXPECT_GE(n, 0.0f) << x << "," << y;
            EXPECT_LE(n, 1.0f) << x << "," << y;
        }
    EXPECT_FLOAT_EQ(Noise::Perlin(3, 4), 0.5f);  // whole-number points
    EXPECT_FLOAT_EQ(Noise::Perlin(std::numeric_limits<float>::quiet_NaN(), 1), 0.5f);
    EXPECT_NE(Noise::Perlin(0.3f, 0.7f), Noise::Perlin(0.7f, 0.3f));
}

TEST_F(HelperTerrainTest, PerlinMapRangesAndExtremes) {
    struct Case {
        int octaves;
        float scale, persistance, bound;
    } cases[] = {{1, 40, 0.5f, 1}, {1, 10, 9.0f, 1}, {4, 40, 0.5f, 1.875f}, {1, 0, 0.5f, 1}, {1, -5, 0.5f, 1}, {0, 40, 0.5f, 0}};
    for (const Case& c : cases) {
        float mn = 0, mx = 0;
        FloatMap m = HelperTerrain::GeneratePerlinMap(65, c.octaves, c.scale, 2, c.persistance, 3.3f, mn, mx);
        ASSERT_EQ(m.values.size(), 65u * 65u);
        float lo = 1e9f, hi = -1e9f;
        for (float v : m.values) lo = std::min(lo, v), hi = std::max(hi, v);
        EXPECT_GE(lo, -c.bound) << c.octaves << " " << c.scale;
        EXPECT_LE(hi, c.bound) << c.octaves << " " << c.scale;
        EXPECT_EQ(mx, hi);
        EXPECT_GE(mn, lo);  // the first cell may only raise the largest
    }
    // Scale 0 samples as 0.0001: the same map as asked for outright.
    float a0, a1, b0, b1;
    EXPECT_EQ(HelperTerrain::GeneratePerlinMap(9, 2, 0, 2, 0.5f, 1.5f, a0, a1).values,
              HelperTerrain::GeneratePerlinMap(9, 2, 0.0001f, 2, 0.5f, 1.5f, b0, b1).values);
    // A hundred octaves neither hang on huge coordinates nor give non-numbers.
    FloatMap deep = HelperTerrain::GeneratePerlinMap(17, 100, 40, 2, 0.5f, 0, a0, a1);
    for (float v : deep.values) EXPECT_TRUE(std::isfinite(v));
}

TEST_F(HelperTerrainTest, FalloffIsZeroInTheMiddleAndOneAtTheBorder) {
    FloatMap f = HelperTerrain::GenerateFalloffMap(65, 3, 3);
    EXPECT_NEAR(f.At(32, 32), 0, 1e-6f);
    for (int i = 0; i < 65; ++i) {
        EXPECT_NEAR(f.At(0, i), 1, 1e-6f);
        EXPECT_NEAR(f.At(i, 0), 1, 1e-6f);
        EXPECT_NEAR(f.At(64, i), 1, 1e-3f);  // one cell short of the far edge
    }
    EXPECT_LT(f.At(20, 32), f.At(10, 32));
}

TEST_F(HelperTerrainTest, ReplaceMovesWeightsAndRefusesMismatchedLists) {
    AlphaMaps maps;
    maps.width = 2, maps.height = 1, maps.layers = 3;
    maps.weights = {0.7f, 0.3f, 0, 0, 0.4f, 0.6f};
    HelperTerrain::Replace(maps, 0, 2);
    EXPECT_EQ(maps.weights, (std::vector<float>{0, 0.3f, 0.7f, 0, 0.4f, 0.6f}));
    HelperTerrain::Replace(maps, std::vector<int>{1, 2}, std::vector<int>{0});
    EXPECT_EQ(Logs().Texts(LogLevel::Error).back(), "Must same layer count");
    HelperTerrain::Replace(maps, std::vector<int>{1, 2}, std::vector<int>{0, 1});
    EXPECT_EQ(maps.weights, (std::vector<float>{0.3f, 0.7f, 0, 0.4f, 0.6f, 0}));
    HelperTerrain::Replace(maps, 0, 7);  // no such layer: nothing changes
    EXPECT_EQ(maps.weights, (std::vector<float>{0.3f, 0.7f, 0, 0.4f, 0.6f, 0}));
}

TEST_F(HelperTerrainTest, GetMapsCentresTheWindowRoundingHalvesToEven) {
    TerrainData d;
    d.SetSize({100, 10, 100});
    d.SetAlphamapResolution(100);
    int x = 0, z = 0;
    // 12.5 - 2 = 10.5 → 10; 13.5 - 2 = 11.5 → 12.
    AlphaMaps m = HelperTerrain::GetMaps(d, {12.5f, 0, 13.5f}, {0, 0, 0}, 4, 4, x, z);
    EXPECT_EQ(x, 10);
    EXPECT_EQ(z, 12);
    EXPECT_EQ(m.width, 4);
    EXPECT_EQ(m.layers, 1);
}

class TerrainGeneratorsTest : public EngineTest {
protected:
    void SetUp() override {
        EngineTest::SetUp();
        Random::InitState(7);
        data = std::make_shared<TerrainData>();
        data->SetHeightmapResolution(65);
        data->SetSize({64, 20, 64});
        data->SetAlphamapResolution(64);
        data->SetDetailResolution(64);
        terrain = CreateTerrainObject("Island", data);
    }
    SceneObject* Pine(bool capsule) {
        SceneObject* p = CreatePrimitive(PrimitiveType::Cone);
        p->SetName(capsule ? "Pine" : "Bare");
        if (auto* c = p->GetComponent<Collider>()) DestroyImmediate(c);
        if (capsule) {
            auto* cap = p->AddComponent<CapsuleCollider>();
            cap->SetRadius(0.4f);
            cap->SetHeight(3);
        }
        return p;
    }
    TerrainDataPtr data;
    SceneObject* terrain = nullptr;
};

TEST_F(TerrainGeneratorsTest, HeightsWithFalloffMakeAnIslandAndClearFlattens) {
    auto* g = terrain->AddComponent<TerrainHeightGenerator>();
    g->UseFalloffMap = true;
    g->Generate();
    EXPECT_FLOAT_EQ(data->GetHeightNormalised(0, 0), 0);
    EXPECT_FLOAT_EQ(data->GetHeightNormalised(64, 30), 0);
    float peak = 0;
    for (float h : data->RawHeights()) peak = std::max(peak, h);
    EXPECT_GT(peak, 0.3f);
    // A curve without keys counts as the straight line (and says so).
    g->HeightCurve = AnimationCurve();
    g->Generate();
    EXPECT_EQ(Logs().Count(LogLevel::Warning), 1);
    g->Clear();
    for (float h : data->RawHeights()) ASSERT_EQ(h, 0);
}

TEST_F(TerrainGeneratorsTest, GrassAndTreesFollowTheirRules) {
    auto* heights = terrain->AddComponent<TerrainHeightGenerator>();
    heights->Generate();
    auto* grass = terrain->AddComponent<TerrainGrassGenerator>();
    grass->GrassTextures = {nullptr, nullptr};
    grass->IslandsSize = 10;  // everywhere the height and slope allow
    grass->MaxSteepness = 90;
    grass->MinHeight = 5;
    grass->Density = 100;  // the terrain keeps at most 16 per cell
    grass->Generate();
    ASSERT_EQ(data->DetailPrototypes().size(), 2u);
    const std::vector<int> layer = data->GetDetailLayer(0, 0, 64, 64, 1);
    int tufts = 0;
    for (int z = 0; z < 64; ++z)
        for (int x = 0; x < 64; ++x) {
            const int c = layer[static_cast<size_t>(z * 64 + x)];
            EXPECT_EQ(c, data->GetHeight(x, z) > 5 && data->GetHeight(x, z) < 100 ? 16 : 0) << x << "," << z;
            tufts += c;
        }
    EXPECT_GT(tufts, 0);
    grass->Clear();
    EXPECT_TRUE(data->DetailPrototypes().empty());

    auto* trees = terrain->AddComponent<TerrainTreeGenerator>();
    trees->TreePrefabs = {Ref<SceneObject>(Pine(true))};
    trees->IslandsSize = 10;
    trees->MaxSteepness = 90;
    trees->Density = 0;
    trees->Generate();
    EXPECT_EQ(data->TreeInstanceCount(), 0);  // density 0: none
    trees->Density = 0.2f;
    trees->Generate();
    const int placed = data->TreeInstanceCount();
    EXPECT_GT(placed, 400);
    EXPECT_LT(placed, 1000);
    for (const TreeInstance& t : data->TreeInstances()) {
        ASSERT_GE(t.heightScale, 0.75f);
        ASSERT_LE(t.heightScale, 1.5f);
        ASSERT_GE(t.widthScale, 0.5f);
        ASSERT_LE(t.widthScale, 1.25f);
    }
    trees->TreePrefabs.clear();
    trees->Generate();
    EXPECT_EQ(data->TreeInstanceCount(), 0);
}

TEST_F(TerrainGeneratorsTest, ObstaclesAndVolumesTakeTheTemplatesShapes) {
    data->SetTreePrototypes({TreePrototype{Pine(true)}, TreePrototype{Pine(false)}});
    TreeInstance a, b;
    a.position = {0.25f, 0.1f, 0.5f};
    a.rotation = 1.0f;
    b.position = {0.75f, 0.0f, 0.5f};
    b.prototypeIndex = 1;
    data->SetTreeInstances({a, b});
    SceneObject* parent = SceneObject::Create("Obstacles");
    parent->SetLayer(5);
    parent->SetStatic(true);
    auto* gen = terrain->AddComponent<TerrainNavMeshObstacleGenerator>();
    gen->_parentTransform = parent->GetTransform();
    gen->Generate();
    ASSERT_EQ(parent->GetTransform()->ChildCount(), 2);
    SceneObject* first = parent->GetTransform()->GetChild(0)->GetSceneObject();
    EXPECT_EQ(first->GetName(), "Pine");
    EXPECT_EQ(first->GetLayer(), 5);
    EXPECT_TRUE(first->IsStatic());
    EXPECT_NEAR(glm::distance(first->GetTransform()->Position(), Vector3(16, 2, 32)), 0, 1e-4f);
    EXPECT_NEAR(first->GetTransform()->EulerAngles().y, 57.29578f, 1e-2f);
    auto* capsule = first->GetComponent<NavMeshObstacle>();
    EXPECT_EQ(capsule->GetShape(), NavMeshObstacle::Shape::Capsule);
    EXPECT_FLOAT_EQ(capsule->Radius(), 0.4f);
    EXPECT_TRUE(capsule->Carving() && capsule->CarveOnlyStationary());
    // Without a collider: a box around the renderers.
    auto* box = parent->GetTransform()->GetChild(1)->GetSceneObject()->GetComponent<NavMeshObstacle>();
    EXPECT_EQ(box->GetShape(), NavMeshObstacle::Shape::Box);
    EXPECT_GT(box->Size().y, 0.5f);
    gen->Clear();
    EXPECT_EQ(parent->GetTransform()->ChildCount(), 0);
    // A template with neither a collider nor renderers: a box of no size, and a warning.
    data->SetTreePrototypes({TreePrototype{SceneObject::Create("Nothing")}});
    data->SetTreeInstances({a});
    gen->Generate();
    ASSERT_EQ(parent->GetTransform()->ChildCount(), 1);
    EXPECT_EQ(parent->GetTransform()->GetChild(0)->GetSceneObject()->GetComponent<NavMeshObstacle>()->Size(), Vector3(0));
    EXPECT_NE(Logs().Texts(LogLevel::Warning).back().find("has neither a capsule or box collider nor renderers"), std::string::npos);
    gen->Clear();
    data->SetTreePrototypes({TreePrototype{Pine(true)}, TreePrototype{Pine(false)}});
    data->SetTreeInstances({a, b});

    auto* volumes = terrain->AddComponent<TerrainNavMeshModifierVolumeGenerator>();
    volumes->Generate();  // no parent: the objects stand at the root
    auto found = World::Get().FindObjectsOfType<NavMeshModifierVolume>();
    ASSERT_EQ(found.size(), 2u);
    EXPECT_EQ(found[0]->Area(), NavMeshAreas::NOT_WALKABLE);
    volumes->Clear();  // nothing to clear without a parent
    EXPECT_EQ(World::Get().FindObjectsOfType<NavMeshModifierVolume>().size(), 2u);
}
