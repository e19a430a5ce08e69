// The side-view terrain's profile, pieces and colliders.
#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <stdexcept>

#include "engine/Random.h"
#include "engine/physics/Physics.h"
#include "engine/physics/Rigidbody.h"
#include "support/EngineFixture.h"
#include "toolbox/terrain2d/TerrainHelper2D.h"
#include "toolbox/terrain2d/TerrainPiece2D.h"
#include "toolbox/terrain2d/TerrainVertexGenerator2D.h"

using namespace chimney;
using hearth::Vector3;

namespace {

TerrainRule2D StepRule(float step, float ruleLength = 10, float meshLength = 10) {
    TerrainRule2D r;
    r.MinDistance = r.MaxDistance = step;
    r.RuleLength = ruleLength;
    r.MeshLength = meshLength;
    return r;
}

TerrainData2D DataOf(std::vector<TerrainRule2D> rules) {
    TerrainData2D d;
    d.Rules = std::move(rules);
    return d;
}

TEST(TerrainHelper2D, RotationsAndEase) {
    const Vector3 r = TerrainHelper2D::RotateVertex({1, 0, 0}, 90);
    EXPECT_EQ(r, Vector3(0, 1, 0));
    EXPECT_EQ(TerrainHelper2D::RotateVertex({3, 4, 5}, 0), Vector3(3, 4, 5));
    const Vector3 back = TerrainHelper2D::RotateVertex(TerrainHelper2D::RotateVertex({2, 1, 7}, 30), -30);
    EXPECT_NEAR(back.x, 2, 1e-5);
    EXPECT_NEAR(back.y, 1, 1e-5);
    EXPECT_EQ(back.z, 7);
    EXPECT_FLOAT_EQ(TerrainHelper2D::Lerp(2, 6, 0.5f), 4);
    EXPECT_FLOAT_EQ(TerrainHelper2D::Lerp(2, 6, 0), 2);
    EXPECT_FLOAT_EQ(TerrainHelper2D::Lerp(2, 6, 1), 6);
    std::vector<Vector3> points{{0, 0, 0}, {1, 1, 0}, {2, 0, 0}};
    TerrainHelper2D::MoveVerticiesInPlace(points, Vector3(5, 5, 0), ETerrainPlaneType::Front);  // point 1 lands there
    EXPECT_EQ(points[1], Vector3(5, 5, 0));
    EXPECT_EQ(points[0], Vector3(4, 4, 0));
    TerrainHelper2D::MoveVerticiesInPlace(points, Vector3(0, 0, 0), ETerrainPlaneType::Top);  // point 0 does
    EXPECT_EQ(points[0], Vector3(0, 0, 0));
}

TEST(TerrainVertexGenerator2D, FixedRuleStepsAndEnds) {
    TerrainVertexGenerator2D gen(DataOf({StepRule(2)}));
    std::vector<Vector3> keys;
    ASSERT_TRUE(gen.GenerateKeyVerticies({0, 3, 0}, true, keys));
    ASSERT_EQ(keys.size(), 6u);
    for (size_t i = 0; i < keys.size(); ++i) EXPECT_FLOAT_EQ(keys[i].x, 2.0f * static_cast<float>(i));
    EXPECT_FLOAT_EQ(keys[0].y, 3);
    EXPECT_EQ(gen.GetCurrentRuleIndex(), 0);
    // One more key (x = 12), then the rule has ended and none is left.
    ASSERT_TRUE(gen.GenerateKeyVerticies(keys.back(), true, keys));
    ASSERT_EQ(keys.size(), 2u);
    EXPECT_FLOAT_EQ(keys[1].x, 12);
    EXPECT_EQ(gen.CurrentRule(), nullptr);
    EXPECT_EQ(gen.GetCurrentRuleIndex(), -1);
    EXPECT_FALSE(gen.GenerateKeyVerticies(keys.back(), true, keys));
    EXPECT_TRUE(keys.empty());
}

TEST(TerrainVertexGenerator2D, HeightsStayInBoundsAndRepeatedAlternates) {
    hearth::Random::InitState(7);
    TerrainRule2D random = StepRule(2.5f, 0, 1000);
    random.Length = TerrainRule2D::ELength::Infinite;
    random.MinHeight = -3;
    random.MaxHeight = 4;
    TerrainVertexGenerator2D gen(DataOf({random}));
    std::vector<Vector3> keys;
    ASSERT_TRUE(gen.GenerateKeyVerticies({0, 0, 0}, true, keys));
    ASSERT_GT(keys.size(), 300u);
    for (size_t i = 1; i < keys.size(); ++i) {
        EXPECT_GE(keys[i].y, -3);
        EXPECT_LE(keys[i].y, 4);
        const float change = std::fabs(keys[i].y - keys[i - 1].y);
        EXPECT_LE(change, 5.0001f);
    }

    TerrainRule2D repeated = StepRule(1, 0, 6);
    repeated.Style = TerrainRule2D::EStyle::Repeated;
    repeated.Length = TerrainRule2D::ELength::Infinite;
    repeated.MinHeight = 1;
    repeated.MaxHeight = 9;
    TerrainVertexGenerator2D alternating(DataOf({repeated}));
    ASSERT_TRUE(alternating.GenerateKeyVerticies({0, 5, 0}, true, keys));
    ASSERT_EQ(keys.size(), 7u);
    for (size_t i = 1; i < keys.size(); ++i) EXPECT_EQ(keys[i].y, i % 2 == 1 ? 1.0f : 9.0f) << i;
    // Without allowRepeate (the top and detail faces' call) only the start point is placed.
    ASSERT_TRUE(alternating.GenerateKeyVerticies({6, 5, 0}, false, keys));
    EXPECT_EQ(keys.size(), 1u);
}

TEST(TerrainVertexGenerator2D, EasedPointsBetweenKeys) {
    TerrainVertexGenerator2D gen(DataOf({StepRule(2.3f, 100, 2.3f)}));
    std::vector<Vector3> keys, all;
    ASSERT_TRUE(gen.GenerateKeyVerticies({0, 0, 0}, true, keys));
    ASSERT_EQ(keys.size(), 2u);
    keys[1].y = 4;
    gen.GenerateCalculatedVertices(keys, all);
    ASSERT_EQ(all.size(), 31u);  // n = 30: 29 eased points between the two keys
    EXPECT_EQ(all.front(), keys.front());
    EXPECT_EQ(all.back(), keys.back());
    EXPECT_NEAR(all[15].y, 2, 1e-4);  // half way, half the rise
    for (size_t i = 1; i < all.size(); ++i) EXPECT_GE(all[i].y, all[i - 1].y);
    gen.GenerateCalculatedVertices({keys[0]}, all);
    EXPECT_TRUE(all.empty());
}

TEST(TerrainVertexGenerator2D, RulesThatCannotMakeAProfileAreRefused) {
    const float nan = std::numeric_limits<float>::quiet_NaN();
    struct Case {
        const char* name;
        std::vector<TerrainRule2D> rules;
        const char* text;
    };
    TerrainRule2D minAboveMax = StepRule(2);
    minAboveMax.MinHeight = 11;
    TerrainRule2D distances = StepRule(2);
    distances.MinDistance = 3;
    distances.MaxDistance = 2;
    TerrainRule2D nanLength = StepRule(2, nan);
    const Case cases[] = {
        {"none", {}, "Terrain rules required to generate vertices"},
        {"zero step", {StepRule(0)}, "Terrain rule 0 refused: the distance between key points is not above zero"},
        {"zero mesh length", {StepRule(2), StepRule(2, 10, 0)}, "Terrain rule 1 refused: MeshLength is not above zero"},
        {"NaN rule length", {nanLength}, "Terrain rule 0 refused: a value is not a finite number"},
        {"min height above max", {minAboveMax}, "Terrain rule 0 refused: MinHeight above MaxHeight"},
        {"min step above max", {distances}, "Terrain rule 0 refused: MinDistance above MaxDistance"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(TerrainRulesProblem(c.rules), c.text);
        EXPECT_THROW(TerrainVertexGenerator2D(DataOf(c.rules)), std::invalid_argument);
    }
}

TEST(TerrainVertexGenerator2D, ZeroLengthRulesEachEndAfterOneStep) {
    TerrainVertexGenerator2D gen(DataOf({StepRule(2, 0), StepRule(3, 0), StepRule(4, 0)}));
    std::vector<Vector3> keys;
    int generations = 0;
    while (gen.GenerateKeyVerticies({gen.CurrentLocation(), 0, 0}, true, keys)) ASSERT_LT(++generations, 10);
    EXPECT_EQ(generations, 3);
    EXPECT_FLOAT_EQ(gen.CurrentLocation(), 9);
}

class TerrainPiece2DTest : public EngineTest {};

TEST_F(TerrainPiece2DTest, FrontTopAndDetailFacesOfAPiece) {
    TerrainData2D data = DataOf({StepRule(2, 100)});
    data.FrontPlaneHeight = 5;
    data.TopPlaneWidth = 2;
    TerrainVertexGenerator2D gen(data);
    hearth::SceneObject* parent = hearth::SceneObject::Create("Terrain");
    parent->SetTag("Ground");
    TerrainPiece2D piece(data);
    ASSERT_TRUE(piece.Create(gen, data.Origin, parent));
    ASSERT_NE(piece.TerrainObject(), nullptr);
    EXPECT_EQ(piece.TerrainObject()->GetName(), "Piece2D");
    EXPECT_EQ(piece.TerrainObject()->GetTag(), "Ground");
    ASSERT_EQ(piece.MeshPieces.size(), 3u);
    const TerrainMeshPiece2D& front = *piece.FrontMesh();
    const size_t k = front.AllTopVerticies.size();
    EXPECT_EQ(front.RotatedPlaneVerticies.size(), 2 * k);
    EXPECT_EQ(front.GetMesh()->GetTriangles(0).size(), 3 * 2 * (k - 1));
    EXPECT_EQ(front.MeshObject()->GetName(), "MeshPiece2D_Front");
    // Angle 0: the mesh is the plane points as generated; lower points FrontPlaneHeight below.
    EXPECT_EQ(front.RotatedPlaneVerticies, front.PlaneVerticies);
    EXPECT_FLOAT_EQ(front.TopLeftCorner().y - front.BottomLeftCorner().y, 5);
    EXPECT_FLOAT_EQ(piece.NextPieceOrigin().x, 10);
    // The top face reaches back along z and carries the collider; the front has none.
    const TerrainMeshPiece2D& top = *piece.TopMesh();
    EXPECT_FLOAT_EQ(top.RotatedPlaneVerticies[1].z - top.RotatedPlaneVerticies[0].z, 2);
    EXPECT_NE(top.GetCollider(), nullptr);
    EXPECT_EQ(front.GetCollider(), nullptr);
    EXPECT_EQ(top.MeshObject()->GetTransform()->GetParent(), piece.TerrainObject()->GetTransform());
    EXPECT_EQ(piece.DetailMesh()->MeshObject()->GetTag(), "Ground");
}

TEST_F(TerrainPiece2DTest, AnAngledPieceStartsOnItsOrigin) {
    TerrainRule2D rule = StepRule(2, 100);
    rule.Angle = 30;
    rule.MinHeight = rule.MaxHeight = 7;  // a level profile
    TerrainData2D data = DataOf({rule});
    TerrainVertexGenerator2D gen(data);
    TerrainPiece2D piece(data);
    const Vector3 origin(4, 7, 0);
    ASSERT_TRUE(piece.Create(gen, origin, nullptr));
    const TerrainMeshPiece2D& front = *piece.FrontMesh();
    EXPECT_NEAR(front.TopLeftCorner().x, 4, 1e-5);
    EXPECT_NEAR(front.TopLeftCorner().y, 7, 1e-5);
    const Vector3 run = front.TopRightCorner() - front.TopLeftCorner();
    EXPECT_NEAR(std::atan2(run.y, run.x) * 57.2957795f, 30, 1e-3);  // the flat profile climbs at 30 degrees
}

TEST_F(TerrainPiece2DTest, TooFewPointsOrNoRuleBuildsNothing) {
    TerrainData2D data = DataOf({StepRule(2)});
    TerrainVertexGenerator2D gen(data);
    TerrainPiece2D first(data), last(data);
    ASSERT_TRUE(first.Create(gen, data.Origin, nullptr));
    // The second generation uses the rule up: its meshes are not built.
    EXPECT_FALSE(last.Create(gen, first.NextPieceOrigin(), nullptr));
    EXPECT_EQ(last.TerrainObject(), nullptr);
}

TEST_F(TerrainPiece2DTest, ABodyRidesTheTopFace) {
    TerrainRule2D rule = StepRule(2, 100, 20);
    rule.Style = TerrainRule2D::EStyle::Repeated;
    rule.MinHeight = rule.MaxHeight = 0;  // a flat strip at y 0
    TerrainData2D data = DataOf({rule});
    data.TopPlaneWidth = 4;
    TerrainVertexGenerator2D gen(data);
    TerrainPiece2D piece(data);
    ASSERT_TRUE(piece.Create(gen, data.Origin, nullptr));
    hearth::RaycastHit hit;
    ASSERT_TRUE(hearth::Physics::Raycast(Vector3(5, 10, 2), Vector3(0, -1, 0), &hit, 100));
    EXPECT_NEAR(hit.point.y, 0, 1e-4);
    hearth::SceneObject* ball = hearth::SceneObject::Create("Ball");
    ball->GetTransform()->SetPosition(Vector3(5, 2, 2));
    ball->AddComponent<hearth::SphereCollider>()->SetRadius(0.5f);
    ball->AddComponent<hearth::Rigidbody>();
    StepFrames(120);
    EXPECT_NEAR(ball->GetTransform()->Position().y, 0.5f, 0.05f);  // resting on the terrain
}

}  // namespace
