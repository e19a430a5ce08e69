#include <gtest/gtest.h>

#include "PhysicsFixture.h"

using namespace physics_test;

namespace {

// A floor of 4 × 4 quads at height `y`, or (tilted) rising along x by `slope`.
std::shared_ptr<CollisionMesh> Floor(float y, float slope = 0) {
    auto mesh = std::make_shared<CollisionMesh>();
    for (int j = 0; j <= 4; ++j)
        for (int i = 0; i <= 4; ++i) {
            const float x = static_cast<float>(i) - 2, z = static_cast<float>(j) - 2;
            mesh->vertices.emplace_back(x, y + slope * x, z);
        }
    for (uint32_t j = 0; j < 4; ++j)
        for (uint32_t i = 0; i < 4; ++i) {
            const uint32_t a = j * 5 + i;
            mesh->indices.insert(mesh->indices.end(), {a, a + 5, a + 1, a + 1, a + 5, a + 6});
        }
    return mesh;
}

float HitHeight(float x) {
    RaycastHit hit;
    if (!Physics::Raycast({x, 50, 0.3f}, {0, -1, 0}, &hit, 100)) return -1000;
    return hit.point.y;
}

}  // namespace

// A concave mesh collider refilled with another mesh of the same size (a streamed terrain
// piece), or switched off and on again, is refitted from the shape kept: queries and contacts
// meet the new triangles, never the old ones.
TEST_F(PhysicsTest, AMeshColliderRefilledOrEnabledAgainCollidesWithItsNewTriangles) {
    SceneObject* o = SceneObject::Create("Piece");
    auto* collider = o->AddComponent<MeshCollider>();
    collider->SetMesh(Floor(1));
    Steps(1);
    EXPECT_NEAR(HitHeight(0.5f), 1, 1e-3f);
    collider->SetMesh(Floor(3, 0.5f));
    Steps(1);
    EXPECT_NEAR(HitHeight(0.5f), 3.25f, 1e-3f);
    EXPECT_NEAR(HitHeight(-1.5f), 2.25f, 1e-3f);
    o->SetActive(false);
    Steps(1);
    EXPECT_EQ(HitHeight(0.5f), -1000);
    collider->SetMesh(Floor(-2));
    o->SetActive(true);
    Steps(1);
    EXPECT_NEAR(HitHeight(0.5f), -2, 1e-3f);
    // A ball dropped on it rests on the new floor.
    SceneObject* ball = Ball("Ball", {0.3f, 0, 0.3f}, 0.25f, true);
    Steps(100);
    EXPECT_NEAR(ball->GetTransform()->Position().y, -1.75f, 0.05f);
    // Another collider of another size next to it: built anew, both answer.
    SceneObject* other = SceneObject::Create("Other");
    auto* big = other->AddComponent<MeshCollider>();
    auto wide = Floor(5);
    for (Vector3& v : wide->vertices) v.x += 10;
    wide->indices.resize(wide->indices.size() - 6);  // one quad fewer: another size
    big->SetMesh(wide);
    Steps(1);
    EXPECT_NEAR(HitHeight(10.5f), 5, 1e-3f);
    EXPECT_NEAR(HitHeight(-1.5f), -2, 1e-3f);  // beside the ball
}
