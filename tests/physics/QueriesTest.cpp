#include <gtest/gtest.h>

#include "AllocCount.h"
#include "PhysicsFixture.h"

using namespace physics_test;

namespace {

// Along +x from the origin: a trigger at 2 (layer 3), boxes at 5 (layer 1), 10 (layer 0) and
// 15 (layer 1), each one unit wide.
class QueryTest : public PhysicsTest {
protected:
    void SetUp() override {
        PhysicsTest::SetUp();
        Box("Trigger", {2, 0, 0}, {1, 1, 1}, false, 3)->GetComponent<Collider>()->SetTrigger(true);
        Box("Near", {5, 0, 0}, {1, 1, 1}, false, 1);
        Box("Middle", {10, 0, 0}, {1, 1, 1}, false, 0);
        Box("Far", {15, 0, 0}, {1, 1, 1}, false, 1);
    }
    static std::string Name(const RaycastHit& h) { return h.collider ? h.collider->GetSceneObject()->GetName() : ""; }
};

}  // namespace

TEST_F(QueryTest, RaycastsHitTheNearestColliderTheMaskAndTriggerRuleAllow) {
    struct Row {
        uint32_t mask;
        QueryTriggerInteraction triggers;
        float maxDistance;
        const char* expected;
        float distance;
    };
    const Row rows[] = {
        {Physics::ALL_LAYERS, QueryTriggerInteraction::UseGlobal, 100, "Trigger", 1.5f},
        {Physics::ALL_LAYERS, QueryTriggerInteraction::Ignore, 100, "Near", 4.5f},
        {1u << 0, QueryTriggerInteraction::Collide, 100, "Middle", 9.5f},
        {1u << 1, QueryTriggerInteraction::Ignore, 100, "Near", 4.5f},
        {Physics::ALL_LAYERS, QueryTriggerInteraction::Ignore, 4.4f, "", 0},
        {0, QueryTriggerInteraction::Collide, 100, "", 0},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.expected);
        RaycastHit hit;
        bool any = Physics::Raycast({0, 0, 0}, {2, 0, 0}, &hit, row.maxDistance, row.mask, row.triggers);
        EXPECT_EQ(any, row.expected[0] != 0);
        EXPECT_EQ(Name(hit), row.expected);
        if (any) {
            EXPECT_NEAR(hit.distance, row.distance, 1e-4f);
            EXPECT_NEAR(hit.point.x, row.distance, 1e-4f);
            EXPECT_NEAR(hit.normal.x, -1, 1e-4f);
        }
    }
    Physics::SetQueriesHitTriggers(false);
    RaycastHit hit;
    ASSERT_TRUE(Physics::Raycast({0, 0, 0}, {1, 0, 0}, &hit, 100, Physics::ALL_LAYERS));
    EXPECT_EQ(Name(hit), "Near");
}

TEST_F(QueryTest, RaycastAllFillsTheCallersBufferNearestFirstWithoutAllocating) {
    RaycastHit hits[8];
    Physics::RaycastNonAlloc({0, 0, 0}, {1, 0, 0}, hits, 8);  // warm
    const size_t before = Allocations();
    int n = Physics::RaycastNonAlloc({0, 0, 0}, {1, 0, 0}, hits, 8, 100, Physics::ALL_LAYERS);
    int two = Physics::RaycastNonAlloc({20, 0, 0}, {-1, 0, 0}, hits + 4, 2, 100, Physics::ALL_LAYERS,
                                       QueryTriggerInteraction::Ignore);
    RaycastHit one;
    Physics::Raycast({0, 0, 0}, {1, 0, 0}, &one);
    Physics::SphereCast({0, 0, 0}, 0.25f, {1, 0, 0}, &one);
    Collider* found[4];
    Physics::OverlapSphereNonAlloc({10, 0, 0}, 1, found, 4);
    EXPECT_EQ(Allocations(), before);
    ASSERT_EQ(n, 4);
    EXPECT_EQ(Name(hits[0]), "Trigger");
    EXPECT_EQ(Name(hits[1]), "Near");
    EXPECT_EQ(Name(hits[2]), "Middle");
    EXPECT_EQ(Name(hits[3]), "Far");
    ASSERT_EQ(two, 2);  // the buffer keeps the two nearest of three
    EXPECT_EQ(Name(hits[4]), "Far");
    EXPECT_EQ(Name(hits[5]), "Middle");
}

TEST_F(QueryTest, SweepsStopAtTheFirstColliderTheyTouch) {
    RaycastHit hit;
    ASSERT_TRUE(Physics::SphereCast({0, 0, 0}, 0.25f, {1, 0, 0}, &hit, 100, Physics::ALL_LAYERS,
                                    QueryTriggerInteraction::Ignore));
    EXPECT_EQ(Name(hit), "Near");
    EXPECT_NEAR(hit.distance, 4.25f, 1e-2f);
    EXPECT_NEAR(hit.point.x, 4.5f, 1e-2f);
    // A capsule standing upright that passes above the near box's top (0.5) only with its tip.
    ASSERT_TRUE(Physics::CapsuleCast({0, 0.6f, 0}, {0, 3, 0}, 0.25f, {1, 0, 0}, &hit, 100, 1u << 1));
    EXPECT_EQ(Name(hit), "Near");
    ASSERT_TRUE(Physics::CapsuleCast({0, 0.6f, 0}, {0, 3, 0}, 0.25f, {1, 0, 0}, &hit, 100, 1u << 0));
    EXPECT_EQ(Name(hit), "Middle");
    EXPECT_FALSE(Physics::CapsuleCast({0, 0.8f, 0}, {0, 3, 0}, 0.25f, {1, 0, 0}, &hit, 100));
    EXPECT_FALSE(Physics::SphereCast({0, 3, 0}, 0.25f, {1, 0, 0}, &hit));
}

TEST_F(QueryTest, OverlapsListEachColliderOnce) {
    Collider* found[8];
    EXPECT_EQ(Physics::OverlapSphereNonAlloc({7.5f, 0, 0}, 3, found, 8), 2);  // near and middle
    EXPECT_EQ(Physics::OverlapSphereNonAlloc({7.5f, 0, 0}, 1, found, 8), 0);
    EXPECT_EQ(Physics::OverlapBoxNonAlloc({2, 0, 0}, {0.1f, 0.1f, 0.1f}, found, 8), 1);
    EXPECT_EQ(found[0]->GetSceneObject()->GetName(), "Trigger");
    EXPECT_EQ(Physics::OverlapBoxNonAlloc({2, 0, 0}, {0.1f, 0.1f, 0.1f}, found, 8, Quaternion(1, 0, 0, 0),
                                          Physics::ALL_LAYERS, QueryTriggerInteraction::Ignore),
              0);
    EXPECT_EQ(Physics::OverlapBoxNonAlloc({10, 0, 0}, {10, 1, 1}, found, 2), 2);  // capacity holds
}

TEST_F(QueryTest, ClosestPointsMatchTheShapes) {
    SceneObject* ball = Ball("Ball", {0, 10, 0}, 2, false);
    SceneObject* box = Box("Turned", {0, 20, 0}, {2, 2, 2}, false);
    box->GetTransform()->SetRotation(Euler(0, 45, 0));
    SceneObject* pill = SceneObject::Create("Pill");
    pill->GetTransform()->SetPosition({0, 30, 0});
    auto* cap = pill->AddComponent<CapsuleCollider>();
    cap->SetHeight(4);
    cap->SetRadius(1);
    auto near = [](const Vector3& a, const Vector3& b) { return glm::length(a - b) < 1e-4f; };
    EXPECT_TRUE(near(Physics::ClosestPoint({0, 10, 10}, *ball->GetComponent<Collider>()), {0, 10, 2}));
    EXPECT_TRUE(near(Physics::ClosestPoint({0.5f, 10, 0}, *ball->GetComponent<Collider>()), {0.5f, 10, 0}));  // inside
    EXPECT_TRUE(near(Physics::ClosestPoint({10, 20, 0}, *box->GetComponent<Collider>()), {std::sqrt(2.0f), 20, 0}));
    EXPECT_TRUE(near(Physics::ClosestPoint({0, 40, 0}, *cap), {0, 32, 0}));
    EXPECT_TRUE(near(Physics::ClosestPoint({5, 30.5f, 0}, *cap), {1, 30.5f, 0}));
}

TEST_F(PhysicsTest, AConcaveMeshReportsTheTriangleHit) {
    auto mesh = std::make_shared<CollisionMesh>();
    mesh->vertices = {{-5, 0, -5}, {5, 0, -5}, {5, 0, 5}, {-5, 0, 5}};
    mesh->indices = {0, 2, 1, 0, 3, 2};
    SceneObject* floor = SceneObject::Create("Floor");
    floor->AddComponent<MeshCollider>()->SetMesh(mesh);
    RaycastHit hit;
    ASSERT_TRUE(Physics::Raycast({3, 5, -1}, {0, -1, 0}, &hit));
    EXPECT_EQ(hit.triangleIndex, 0);
    ASSERT_TRUE(Physics::Raycast({-3, 5, 1}, {0, -1, 0}, &hit));
    EXPECT_EQ(hit.triangleIndex, 1);
    EXPECT_NEAR(hit.distance, 5, 1e-4f);
    // A ball comes to rest on it.
    SceneObject* ball = Ball("Ball", {0, 3, 0}, 0.5f, true);
    Steps(150);
    EXPECT_NEAR(ball->GetTransform()->Position().y, 0.5f, 0.05f);
    // A mesh naming a vertex it does not have is left out, with an error.
    auto bad = std::make_shared<CollisionMesh>();
    bad->vertices = {{0, 0, 0}, {1, 0, 0}, {0, 0, 1}};
    bad->indices = {0, 1, 7};
    SceneObject* broken = SceneObject::Create("Broken");
    broken->GetTransform()->SetPosition({0, 50, 0});
    broken->AddComponent<MeshCollider>()->SetMesh(bad);
    EXPECT_FALSE(Physics::Raycast({0.2f, 60, 0.2f}, {0, -1, 0}, &hit, 10));
    int errors = 0;
    for (const auto& line : Logs().Texts(LogLevel::Error)) errors += line.find("names a vertex the mesh does not have") != std::string::npos;
    EXPECT_EQ(errors, 1);
}
