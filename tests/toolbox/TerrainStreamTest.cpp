// The side-view terrain streamed around a followed object, and the items on it.
#include <gtest/gtest.h>

#include <cmath>
#include <limits>

#include "core/ObjectPool.h"
#include "engine/Log.h"
#include "engine/Random.h"
#include "engine/SceneObject.h"
#include "engine/Transform.h"
#include "engine/World.h"
#include "support/EngineFixture.h"
#include "toolbox/terrain2d/TerrainGenerator2D.h"
#include "toolbox/terrain2d/TerrainItemGenerator2D.h"

using namespace chimney;
using hearth::LogLevel;
using hearth::Vector3;

namespace {

TerrainRule2D Rule(float step, float angle = 0, TerrainRule2D::ELength length = TerrainRule2D::ELength::Infinite,
                   float ruleLength = 10) {
    TerrainRule2D r;
    r.MinDistance = r.MaxDistance = step;
    r.Length = length;
    r.RuleLength = ruleLength;
    r.Angle = angle;
    return r;
}

class TerrainStreamTest : public EngineTest {
protected:
    void SetUp() override {
        EngineTest::SetUp();
        hearth::Random::InitState(3);
        target = hearth::SceneObject::Create("Sled");
    }
    TerrainGenerator2D* MakeTerrain(std::vector<TerrainRule2D> rules) {
        hearth::SceneObject* object = hearth::SceneObject::Create("Terrain");
        object->SetActive(false);  // settings first, as scene data would give them
        auto* terrain = object->AddComponent<TerrainGenerator2D>();
        terrain->SetInitOnAwake(false);
        object->SetActive(true);
        terrain->SetTarget(target);
        TerrainData2D data;
        data.Rules = std::move(rules);
        terrain->Init(data);
        return terrain;
    }
    void MoveTo(float x) {
        target->GetTransform()->SetPosition(Vector3(x, 0, 0));
        Step();
    }
    hearth::SceneObject* target = nullptr;
};

TEST_F(TerrainStreamTest, FollowsTheTargetBothWaysOfTheWindow) {
    TerrainGenerator2D* terrain = MakeTerrain({Rule(2)});
    ASSERT_TRUE(terrain->IsInitialized());
    EXPECT_GE(terrain->GetFarthestX(), 20);
    for (float x = 0; x <= 30; x += 1) MoveTo(x);
    EXPECT_GE(terrain->GetFarthestX(), 50);
    for (const auto& piece : terrain->GetPieces()) EXPECT_GE(piece->NextPieceOrigin().x, 30 - 10 - 1e-4f);
    // The top edge is continuous and left to right; a query between points eases between them.
    const auto& top = terrain->AllFrontTopVerticies();
    for (size_t i = 1; i < top.size(); ++i) EXPECT_GE(top[i].x, top[i - 1].x);
    Vector3 p;
    ASSERT_TRUE(terrain->GetPosition(top[5].x, p));
    EXPECT_FLOAT_EQ(p.y, top[5].y);
    EXPECT_FLOAT_EQ(p.z, 0.5f);  // the middle of the top face's depth
    float angle = 0;
    ASSERT_TRUE(terrain->GetPositionAndAngle(0.5f * (top[5].x + top[6].x), p, angle));
    EXPECT_NEAR(p.y, 0.5f * (top[5].y + top[6].y), 1e-4);
    EXPECT_NEAR(angle, std::atan2(top[6].y - top[5].y, top[6].x - top[5].x), 1e-6);
}

TEST_F(TerrainStreamTest, AnyXBetweenTwoTopPointsEasesBetweenThoseTwo) {
    TerrainGenerator2D* terrain = MakeTerrain({Rule(2.3f)});
    for (float x = 0; x <= 40; x += 7) MoveTo(x);
    const auto& top = terrain->AllFrontTopVerticies();
    for (int i = 0; i < 500; ++i) {
        const float x = hearth::Random::Range(top.front().x, top.back().x);
        size_t k = 0;  // the first point at or beyond x, walked to
        while (top[k].x < x) ++k;
        const Vector3& prev = top[k == 0 ? 0 : k - 1];
        const float t = top[k].x > prev.x ? (x - prev.x) / (top[k].x - prev.x) : 1.0f;
        Vector3 p;
        ASSERT_TRUE(terrain->GetPosition(x, p)) << x;
        ASSERT_FLOAT_EQ(p.y, TerrainHelper2D::Lerp(prev.y, top[k].y, t)) << x;
    }
}

TEST_F(TerrainStreamTest, QueriesOutsideTheTerrainFail) {
    TerrainGenerator2D* terrain = MakeTerrain({Rule(2)});
    Vector3 p(7, 7, 7);
    EXPECT_FALSE(terrain->GetPosition(terrain->GetFarthestX() + 0.01f, p));
    EXPECT_FALSE(terrain->GetPosition(-1e6f, p));
    EXPECT_FALSE(terrain->GetPosition(std::numeric_limits<float>::quiet_NaN(), p));
    EXPECT_EQ(p, Vector3(7, 7, 7));
    ASSERT_TRUE(terrain->GetPosition(terrain->GetFarthestX(), p));
}

TEST_F(TerrainStreamTest, ACornerBridgesAChangeOfAngle) {
    TerrainGenerator2D* terrain = MakeTerrain({Rule(2, 0, TerrainRule2D::ELength::Fixed, 10), Rule(2, 15)});
    const auto& pieces = terrain->GetPieces();
    size_t corner = 0;
    for (size_t i = 0; i < pieces.size(); ++i)
        if (pieces[i]->IsCorner()) corner = i;
    ASSERT_GT(corner, 0u);
    ASSERT_LT(corner + 1, pieces.size());
    EXPECT_EQ(pieces[corner - 1]->Angle, 0);
    EXPECT_EQ(pieces[corner + 1]->Angle, 15);
    // The corner's upper edge joins the two pieces' upper edges.
    const TerrainMeshPiece2D& bridge = *pieces[corner]->FrontMesh();
    EXPECT_EQ(bridge.TopLeftCorner(), pieces[corner - 1]->FrontMesh()->TopRightCorner());
    EXPECT_EQ(bridge.TopRightCorner(), pieces[corner + 1]->FrontMesh()->TopLeftCorner());
    // ... and pieces after it go on from where it ends, with no gap in the top edge.
    for (size_t i = corner + 2; i < pieces.size(); ++i)
        EXPECT_LT(glm::distance(pieces[i]->FrontMesh()->TopLeftCorner(), pieces[i - 1]->NextPieceOrigin()), 1e-3f) << i;
}

TEST_F(TerrainStreamTest, PiecesAfterSlopesAndCornersJoinAndTheirTopFacesLieOnTheEdge) {
    TerrainGenerator2D* terrain = MakeTerrain({Rule(2, 20, TerrainRule2D::ELength::Fixed, 10),
                                               Rule(2, -10, TerrainRule2D::ELength::Fixed, 10), Rule(2, 0)});
    for (float x = 0; x < 60; x += 1) MoveTo(x);
    const auto& pieces = terrain->GetPieces();
    for (size_t i = 1; i < pieces.size(); ++i)
        EXPECT_LT(glm::distance(pieces[i]->FrontMesh()->TopLeftCorner(), pieces[i - 1]->NextPieceOrigin()), 1e-3f) << i;
    // The ridden surface is the drawn edge: the top face's near edge is the front's upper edge.
    for (const auto& piece : pieces) {
        const auto& front = piece->FrontMesh()->RotatedPlaneVerticies;
        const auto& top = piece->TopMesh()->RotatedPlaneVerticies;
        ASSERT_EQ(front.size(), top.size());
        for (size_t i = 0; i < front.size(); i += 2)
            ASSERT_LT(glm::distance(top[i], front[i + 1]), 1e-3f) << "piece at " << front[1].x << ", point " << i;
    }
}

TEST_F(TerrainStreamTest, UsedUpRulesStopTheStreamAndAMeshLongerThanItsRuleEndsWithIt) {
    TerrainRule2D rule = Rule(2, 0, TerrainRule2D::ELength::Fixed, 10);
    rule.MeshLength = 30;
    TerrainGenerator2D* terrain = MakeTerrain({rule, Rule(2, 0, TerrainRule2D::ELength::Fixed, 4)});
    const float end = terrain->GetFarthestX();
    EXPECT_EQ(terrain->VertexGenerator()->CurrentRule(), nullptr);
    EXPECT_FLOAT_EQ(terrain->GetPieces().front()->NextPieceOrigin().x, 12);  // the first rule ended at 12
    for (float x = 0; x < 100; x += 5) MoveTo(x);
    EXPECT_TRUE(terrain->GetPieces().empty());
    EXPECT_FLOAT_EQ(terrain->GetFarthestX(), end);
}

TEST_F(TerrainStreamTest, JumpsOfTenThousandUnits) {
    TerrainGenerator2D* terrain = MakeTerrain({Rule(2, 0)});
    MoveTo(10000);
    Vector3 p;
    EXPECT_TRUE(terrain->GetPosition(10000, p));
    EXPECT_LT(terrain->GetPieces().size(), 10u);  // no trail of 1,000 pieces was built
    EXPECT_GE(terrain->GetFarthestX(), 10020);
    MoveTo(0);  // back: nothing is there, and nothing is made up
    EXPECT_FALSE(terrain->GetPosition(0, p));
    MoveTo(10010);
    EXPECT_TRUE(terrain->GetPosition(10010, p));
}

TEST_F(TerrainStreamTest, BadDataIsRefusedAndTheLastGoodProfileStays) {
    TerrainGenerator2D* terrain = MakeTerrain({Rule(2)});
    const size_t pieces = terrain->GetPieces().size();
    TerrainData2D bad;
    bad.Rules = {Rule(0)};
    Logs().Clear();
    EXPECT_FALSE(terrain->SetData(bad));
    EXPECT_EQ(Logs().Count(LogLevel::Error), 1);
    EXPECT_EQ(terrain->GetPieces().size(), pieces);
    EXPECT_TRUE(terrain->IsInitialized());
    StepFrames(3);
    EXPECT_EQ(Logs().Count(LogLevel::Error), 1);

    hearth::SceneObject* object = hearth::SceneObject::Create("Empty");
    auto* empty = object->AddComponent<TerrainGenerator2D>();  // no rules: refused at creation
    EXPECT_FALSE(empty->IsInitialized());
    EXPECT_TRUE(Logs().Contains(LogLevel::Error, "Terrain rules required to generate vertices"));
}

TEST_F(TerrainStreamTest, ParkedPiecesAreBuiltAgain) {
    TerrainGenerator2D* terrain = MakeTerrain({Rule(2)});
    for (float x = 0; x < 200; x += 1) MoveTo(x);
    const int children = terrain->GetSceneObject()->GetTransform()->ChildCount();
    for (float x = 200; x < 600; x += 1) MoveTo(x);
    // The stream makes no new piece objects: the ones it parked behind are built again ahead.
    EXPECT_EQ(terrain->GetSceneObject()->GetTransform()->ChildCount(), children);
    Vector3 p;
    EXPECT_TRUE(terrain->GetPosition(610, p));
}

TEST_F(TerrainStreamTest, PieceObjectsDestroyedFromOutsideAreMadeAgain) {
    TerrainGenerator2D* terrain = MakeTerrain({Rule(2)});
    for (float x = 0; x < 40; x += 1) MoveTo(x);
    // Someone else destroys live and parked pieces alike.
    hearth::Transform* root = terrain->GetSceneObject()->GetTransform();
    for (int i = root->ChildCount(); i-- > 0;) hearth::Destroy(root->GetChild(i)->GetSceneObject());
    for (float x = 40; x < 120; x += 1) MoveTo(x);
    Vector3 p;
    EXPECT_TRUE(terrain->GetPosition(125, p));
    for (const auto& piece : terrain->GetPieces()) ASSERT_NE(piece->TerrainObject(), nullptr);
}

class TerrainItemsTest : public TerrainStreamTest {
protected:
    TerrainItemGenerator2D* MakeItems(TerrainGenerator2D* terrain, int limit, bool withTemplate = true) {
        hearth::SceneObject* object = hearth::SceneObject::Create("Items");
        object->SetActive(false);
        auto* items = object->AddComponent<TerrainItemGenerator2D>();
        items->SetInitOnAwake(false);
        items->SetTerrain(terrain);
        items->SetTarget(target);
        items->SetDistances(5, 1);
        items->SetLimitCount(limit);
        if (withTemplate) items->AddPrefab(hearth::SceneObject::CreateTemplate("Gift"));
        object->SetActive(true);
        return items;
    }
};

TEST_F(TerrainItemsTest, ItemsStandOnTheTopEdgeAndGoBackBehind) {
    TerrainGenerator2D* terrain = MakeTerrain({Rule(2)});
    TerrainItemGenerator2D* items = MakeItems(terrain, 0);
    items->Init();
    ASSERT_EQ(items->Instances().size(), 5u);  // x = 1 .. 5, exactly 1 apart
    for (size_t i = 0; i < items->Instances().size(); ++i) {
        const Vector3 p = items->Instances()[i].Get()->GetTransform()->Position();
        EXPECT_FLOAT_EQ(p.x, 1.0f + static_cast<float>(i));
        Vector3 ground;
        ASSERT_TRUE(terrain->GetPosition(p.x, ground));
        EXPECT_FLOAT_EQ(p.y, ground.y);
    }
    MoveTo(3);  // x - 1 = 2: the items at 1 and 2 (on the line) are returned
    EXPECT_FLOAT_EQ(items->Instances().front().Get()->GetTransform()->Position().x, 3);
    EXPECT_FLOAT_EQ(items->Instances().back().Get()->GetTransform()->Position().x, 8);
}

TEST_F(TerrainItemsTest, AnItemDestroyedFromOutsideIsForgotten) {
    TerrainGenerator2D* terrain = MakeTerrain({Rule(2)});
    TerrainItemGenerator2D* items = MakeItems(terrain, 0);
    items->Init();
    ASSERT_FALSE(items->Instances().empty());
    hearth::DestroyImmediate(items->Instances().front().Get());
    for (float x = 0; x < 20; x += 1) MoveTo(x);
    for (const auto& item : items->Instances()) EXPECT_NE(item.Get(), nullptr);
    EXPECT_GT(items->Total(), 15);
}

TEST_F(TerrainItemsTest, ALimitStopsCreationButNotReturns) {
    TerrainGenerator2D* terrain = MakeTerrain({Rule(2)});
    TerrainItemGenerator2D* items = MakeItems(terrain, 3);
    items->Init();
    for (float x = 0; x < 20; x += 1) MoveTo(x);
    EXPECT_EQ(items->Total(), 3);
    EXPECT_TRUE(items->Instances().empty());
    items->ResetAll();
    items->Init();
    EXPECT_EQ(items->Total(), 3);
}

TEST_F(TerrainItemsTest, BadSpacingMissingTemplatesAndJumps) {
    TerrainGenerator2D* terrain = MakeTerrain({Rule(2)});
    TerrainItemGenerator2D* items = MakeItems(terrain, 0);
    items->SetMinDistance(0);
    items->Init();
    EXPECT_FALSE(items->IsInitialized());
    EXPECT_TRUE(Logs().Contains(LogLevel::Error, "Distance less or equal zero"));
    items->SetMinDistance(std::numeric_limits<float>::quiet_NaN());
    items->Init();
    EXPECT_FALSE(items->IsInitialized());
    items->SetMinDistance(1);
    items->Init();
    ASSERT_TRUE(items->IsInitialized());
    MoveTo(10000);  // the items between are never made, the ones near the target are
    EXPECT_LE(items->Instances().size(), 6u);
    EXPECT_GE(items->Instances().size(), 4u);

    TerrainItemGenerator2D* bare = MakeItems(terrain, 0, false);
    Logs().Clear();
    bare->Init();
    StepFrames(5);
    EXPECT_TRUE(bare->Instances().empty());
    EXPECT_EQ(Logs().Count(LogLevel::Error), 1);  // said once, and the generator does not stall
    EXPECT_GT(bare->CreateX(), 10000);
}

}  // namespace
