#include <gtest/gtest.h>

#include "AllocCount.h"
#include "PhysicsFixture.h"
#include "engine/Random.h"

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
    // A miss leaves the collider null and gives an empty name, so a table row can expect "" for no
    // hit.
    static std::string Name(const RaycastHit& h) { return h.collider ? h.collider->GetSceneObject()->GetName() : ""; }
};

}  // namespace

TEST_F(QueryTest, RaycastsHitTheNearestColliderTheMaskAndTriggerRuleAllow) {
    struct Row {
        uint32_t mask;
        QueryTriggerInteraction triggers;
        float maxDistance;
        // An empty name means the ray must miss, and the distance is then not looked at.
        const char* expected;
        float distance;
    };
    // Distances run to the near face: a box one unit wide centred at 5 is met at 4.5, which the
    // limit of 4.4 just fails to reach. A mask has one bit for each layer, so 1u << 1 finds Near
    // and Far and must return Near, while a mask of 0 finds nothing.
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
        // The direction is two units long on purpose: the distances expected are still world
        // units, so the query must normalise it.
        bool any = Physics::Raycast({0, 0, 0}, {2, 0, 0}, &hit, row.maxDistance, row.mask, row.triggers);
        EXPECT_EQ(any, row.expected[0] != 0);
        EXPECT_EQ(Name(hit), row.expected);
        if (any) {
            EXPECT_NEAR(hit.distance, row.distance, 1e-4f);
            // The ray leaves the origin along +x, so the x of the hit point equals the distance.
            EXPECT_NEAR(hit.point.x, row.distance, 1e-4f);
            EXPECT_NEAR(hit.normal.x, -1, 1e-4f);
        }
    }
    // With the global switch off, a call that leaves the trigger rule at its default passes
    // through the trigger at 2. The first table row used the same rule before the switch was
    // changed and did hit it.
    Physics::SetQueriesHitTriggers(false);
    RaycastHit hit;
    ASSERT_TRUE(Physics::Raycast({0, 0, 0}, {1, 0, 0}, &hit, 100, Physics::ALL_LAYERS));
    EXPECT_EQ(Name(hit), "Near");
}

TEST_F(QueryTest, RaycastAllFillsTheCallersBufferNearestFirstWithoutAllocating) {
    RaycastHit hits[8];
    RaycastHit one;
    Collider* found[4];
    // The first queries size the scratch they keep (the static colliders' ray tree, the
    // overlap's stack); from then on none allocates, Bullet included.
    for (int round = 0; round < 2; ++round) {
        const size_t before = Allocations();
        Physics::RaycastNonAlloc({0, 0, 0}, {1, 0, 0}, hits, 8, 100, Physics::ALL_LAYERS);
        Physics::RaycastNonAlloc({20, 0, 0}, {-1, 0, 0}, hits + 4, 2, 100, Physics::ALL_LAYERS,
                                 QueryTriggerInteraction::Ignore);
        Physics::Raycast({0, 0, 0}, {1, 0, 0}, &one);
        Physics::SphereCast({0, 0, 0}, 0.25f, {1, 0, 0}, &one);
        Physics::OverlapSphereNonAlloc({10, 0, 0}, 1, found, 4);
        // Round 0 is the warm-up and may allocate, so the count is compared in the second round
        // alone.
        if (round == 1) {
            EXPECT_EQ(Allocations(), before);
        }
    }
    int n = Physics::RaycastNonAlloc({0, 0, 0}, {1, 0, 0}, hits, 8, 100, Physics::ALL_LAYERS);
    // Writing from slot 4 leaves the four hits of the first query, in slots 0 to 3, intact for the
    // checks below. Going back from x = 20 the ray meets Far, Middle and Near in that order, and
    // the room for two drops Near.
    int two = Physics::RaycastNonAlloc({20, 0, 0}, {-1, 0, 0}, hits + 4, 2, 100, Physics::ALL_LAYERS,
                                       QueryTriggerInteraction::Ignore);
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
    // The distance is how far the sphere's centre travels: the face at 4.5 less the radius of
    // 0.25. The hit point, however, lies on the box's face.
    EXPECT_NEAR(hit.distance, 4.25f, 1e-2f);
    EXPECT_NEAR(hit.point.x, 4.5f, 1e-2f);
    // A capsule standing upright that passes above the near box's top (0.5) only with its tip.
    ASSERT_TRUE(Physics::CapsuleCast({0, 0.6f, 0}, {0, 3, 0}, 0.25f, {1, 0, 0}, &hit, 100, 1u << 1));
    EXPECT_EQ(Name(hit), "Near");
    // Masking to layer 0 lets the same sweep pass through Near and go on to Middle.
    ASSERT_TRUE(Physics::CapsuleCast({0, 0.6f, 0}, {0, 3, 0}, 0.25f, {1, 0, 0}, &hit, 100, 1u << 0));
    EXPECT_EQ(Name(hit), "Middle");
    // Raised by 0.2, the tip is at 0.8 - 0.25 = 0.55 and clears all the boxes.
    EXPECT_FALSE(Physics::CapsuleCast({0, 0.8f, 0}, {0, 3, 0}, 0.25f, {1, 0, 0}, &hit, 100));
    EXPECT_FALSE(Physics::SphereCast({0, 3, 0}, 0.25f, {1, 0, 0}, &hit));
}

TEST_F(QueryTest, OverlapsListEachColliderOnce) {
    Collider* found[8];
    // A radius of 3 spans x from 4.5 to 10.5 and takes in both boxes; a radius of 1 spans 6.5 to
    // 8.5 and falls in the gap between their faces at 5.5 and 9.5.
    EXPECT_EQ(Physics::OverlapSphereNonAlloc({7.5f, 0, 0}, 3, found, 8), 2);  // near and middle
    EXPECT_EQ(Physics::OverlapSphereNonAlloc({7.5f, 0, 0}, 1, found, 8), 0);
    EXPECT_EQ(Physics::OverlapBoxNonAlloc({2, 0, 0}, {0.1f, 0.1f, 0.1f}, found, 8), 1);
    EXPECT_EQ(found[0]->GetSceneObject()->GetName(), "Trigger");
    // The rotation is written out because the mask and the trigger rule come after it in the
    // argument list.
    EXPECT_EQ(Physics::OverlapBoxNonAlloc({2, 0, 0}, {0.1f, 0.1f, 0.1f}, found, 8, Quaternion(1, 0, 0, 0),
                                          Physics::ALL_LAYERS, QueryTriggerInteraction::Ignore),
              0);
    // More than two colliders lie in this box, so the result is the number written to the buffer,
    // not the number found.
    EXPECT_EQ(Physics::OverlapBoxNonAlloc({10, 0, 0}, {10, 1, 1}, found, 2), 2);  // capacity holds
}

TEST_F(QueryTest, ClosestPointsMatchTheShapes) {
    SceneObject* ball = Ball("Ball", {0, 10, 0}, 2, false);
    SceneObject* box = Box("Turned", {0, 20, 0}, {2, 2, 2}, false);
    box->GetTransform()->SetRotation(Euler(0, 45, 0));
    SceneObject* pill = SceneObject::Create("Pill");
    pill->GetTransform()->SetPosition({0, 30, 0});
    auto* cap = pill->AddComponent<CapsuleCollider>();
    // The height includes the caps: 4 puts the tips at y = 28 and 32, and the straight side runs
    // from 29 to 31. A point level with 30.5 therefore maps straight onto the side at x = 1.
    cap->SetHeight(4);
    cap->SetRadius(1);
    auto near = [](const Vector3& a, const Vector3& b) { return glm::length(a - b) < 1e-4f; };
    EXPECT_TRUE(near(Physics::ClosestPoint({0, 10, 10}, *ball->GetComponent<Collider>()), {0, 10, 2}));
    EXPECT_TRUE(near(Physics::ClosestPoint({0.5f, 10, 0}, *ball->GetComponent<Collider>()), {0.5f, 10, 0}));  // inside
    // Turned by 45 degrees, the box points an upright edge along +x, half a diagonal from the
    // centre: the square root of 2 instead of 1.
    EXPECT_TRUE(near(Physics::ClosestPoint({10, 20, 0}, *box->GetComponent<Collider>()), {std::sqrt(2.0f), 20, 0}));
    EXPECT_TRUE(near(Physics::ClosestPoint({0, 40, 0}, *cap), {0, 32, 0}));
    EXPECT_TRUE(near(Physics::ClosestPoint({5, 30.5f, 0}, *cap), {1, 30.5f, 0}));
}

TEST_F(PhysicsTest, AConcaveMeshReportsTheTriangleHit) {
    auto mesh = std::make_shared<CollisionMesh>();
    // Two triangles share the diagonal x = z. The first covers x > z and the second x < z, so the
    // ray at (3, -1) must report 0 and the one at (-3, 1) must report 1. Both are wound so that
    // the cross product of their edges points up.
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
    // 150 steps are 3 seconds, time enough to fall 2.5 units and settle with the centre one radius
    // above the floor.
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
    // Counts the lines with this message, so other errors do not matter but a second report of the
    // same mesh would fail the test.
    for (const auto& line : Logs().Texts(LogLevel::Error)) errors += line.find("names a vertex the mesh does not have") != std::string::npos;
    EXPECT_EQ(errors, 1);
}

// The nearest-hit ray walks the broad phase itself with exact box and sphere tests. Bullet's
// own ray test stops a few thousandths short of a surface (its point lies off the shape) and
// rounds box edges by the collision margin, so on a crowded scene the two agree where Bullet
// is exact and ours is never nearer than Bullet's.
TEST_F(PhysicsTest, TheNearestHitAgreesWithBulletsRayTest) {
    Random::InitState(5);
    for (int i = 0; i < 300; ++i) {
        SceneObject* o = SceneObject::Create("Static" + std::to_string(i));
        o->GetTransform()->SetPosition({Random::Range(-20.0f, 20.0f), Random::Range(-5.0f, 5.0f), Random::Range(-20.0f, 20.0f)});
        o->GetTransform()->SetRotation(Euler(Random::Range(0.0f, 90.0f), Random::Range(0.0f, 90.0f), 0));
        switch (i % 3) {
            case 0: o->AddComponent<BoxCollider>()->SetSize({1, 2, 0.5f}); break;
            case 1: o->AddComponent<SphereCollider>()->SetRadius(0.7f); break;
            default: o->AddComponent<CapsuleCollider>(); break;
        }
        if (i % 10 == 0) o->AddComponent<Rigidbody>()->SetKinematic(true);
    }
    Steps(1);
    PhysicsWorld& world = PhysicsWorld::Get();
    int hits = 0, grazing = 0;
    for (int i = 0; i < 500; ++i) {
        SCOPED_TRACE(i);
        Vector3 from(Random::Range(-25.0f, 25.0f), Random::Range(-6.0f, 6.0f), Random::Range(-25.0f, 25.0f));
        Vector3 to(Random::Range(-25.0f, 25.0f), Random::Range(-6.0f, 6.0f), Random::Range(-25.0f, 25.0f));
        const float length = glm::distance(from, to);
        btCollisionWorld::ClosestRayResultCallback raw(btVector3(from.x, from.y, from.z), btVector3(to.x, to.y, to.z));
        world.Bullet().rayTest(raw.m_rayFromWorld, raw.m_rayToWorld, raw);
        RaycastHit hit;
        const bool ours = Physics::Raycast(from, to - from, &hit, length, Physics::ALL_LAYERS);
        Collider* inside[4];
        if (Physics::OverlapSphereNonAlloc(from, 1e-3f, inside, 4) > 0) continue;  // Bullet hits what a ray starts in
        if (ours) {
            ++hits;
            EXPECT_NEAR(glm::length(hit.normal), 1, 1e-4f);
            EXPECT_LT(glm::dot(hit.normal, to - from), 0);
            // On its surface: boxes, spheres and capsules are tested exactly.
            EXPECT_NEAR(glm::distance(hit.collider->ClosestPoint(hit.point), hit.point), 0, 1e-3f);
        }
        if (!raw.hasHit()) {
            EXPECT_FALSE(ours);
            continue;
        }
        const float rawDistance = raw.m_closestHitFraction * length;
        if (ours && hit.distance - rawDistance < 0.02f) {
            EXPECT_GT(hit.distance, rawDistance - 1e-4f);
            continue;
        }
        // A grazing hit Bullet's rounded margin (or its iterative capsule test) reports and the
        // exact test does not (or meets later).
        Collider* theirs = world.ColliderOf(world.ColliderSlotAt(raw.m_collisionObject, 0));
        ASSERT_NE(theirs, nullptr);
        const Vector3 p(raw.m_hitPointWorld.x(), raw.m_hitPointWorld.y(), raw.m_hitPointWorld.z());
        EXPECT_NE(theirs->GetKind(), Collider::Kind::Sphere);
        EXPECT_GT(glm::distance(theirs->ClosestPoint(p), p), 1e-3f);
        ++grazing;
    }
    EXPECT_GT(hits, 100);
    EXPECT_LT(grazing, 10);
}

namespace {

bool Inside(const Collider& c, const Vector3& p) { return glm::distance(c.ClosestPoint(p), p) < 1e-6f; }

// Well inside: the point and its neighbours a thousandth away on every axis.
bool DeepInside(const Collider& c, const Vector3& p) {
    if (!Inside(c, p)) return false;
    for (int a = 0; a < 3; ++a)
        for (float d : {-1e-3f, 1e-3f}) {
            Vector3 q = p;
            q[a] += d;
            if (!Inside(c, q)) return false;
        }
    return true;
}

}  // namespace

// Every hit of an endless ray through a crowded 50-unit scene (boxes turned any way, spheres,
// capsules along each axis, kinematic and dynamic bodies, a body of two colliders, a trigger)
// lies on its collider's surface where the ray enters it, each collider at most once, nearest
// first; the first agrees with the nearest-hit raycast; and a collider the ray passes through
// is never left out. A ray that starts inside a collider does not report it.
TEST_F(PhysicsTest, EveryHitAlongARayIsExactAndNoneIsMissedOrMadeUp) {
    Physics::SetGravity({0, 0, 0});
    Random::InitState(11);
    std::vector<Collider*> colliders;
    for (int i = 0; i < 60; ++i) {
        SceneObject* o = SceneObject::Create("Shape" + std::to_string(i));
        o->GetTransform()->SetPosition({Random::Range(-25.0f, 25.0f), Random::Range(-25.0f, 25.0f), Random::Range(-25.0f, 25.0f)});
        o->GetTransform()->SetRotation(Euler(Random::Range(0.0f, 90.0f), Random::Range(0.0f, 90.0f), Random::Range(0.0f, 90.0f)));
        Collider* c = nullptr;
        switch (i % 3) {
            case 0: c = o->AddComponent<BoxCollider>(); static_cast<BoxCollider*>(c)->SetSize({2, 3, 0.5f}); break;
            case 1: c = o->AddComponent<SphereCollider>(); static_cast<SphereCollider*>(c)->SetRadius(1.5f); break;
            default: {
                auto* capsule = o->AddComponent<CapsuleCollider>();
                capsule->SetDirection(i % 4 == 0 ? 0 : (i % 4 == 1 ? 1 : 2));
                capsule->SetRadius(0.8f);
                capsule->SetHeight(4);
                c = capsule;
            }
        }
        if (i % 7 == 0) o->AddComponent<Rigidbody>()->SetKinematic(true);
        if (i % 7 == 1) o->AddComponent<Rigidbody>();
        if (i == 5) c->SetTrigger(true);
        colliders.push_back(c);
    }
    SceneObject* pair = Box("Pair", {0, 0, 0}, {2, 2, 2}, true);
    SceneObject* second = Ball("Second", {3, 0, 0}, 1, false);
    second->GetTransform()->SetParent(pair->GetTransform(), true);
    colliders.push_back(pair->GetComponent<Collider>());
    colliders.push_back(second->GetComponent<Collider>());
    Steps(1);

    int total = 0;
    RaycastHit hits[64];
    for (int r = 0; r < 80; ++r) {
        SCOPED_TRACE(r);
        const Vector3 from(Random::Range(-30.0f, 30.0f), Random::Range(-30.0f, 30.0f), Random::Range(-30.0f, 30.0f));
        Vector3 toward = r < 30 ? Vector3(Random::Range(-1.0f, 1.0f), Random::Range(-1.0f, 1.0f), Random::Range(-1.0f, 1.0f))
                                : colliders[static_cast<size_t>(r) % colliders.size()]->GetBounds().center - from;
        const Vector3 dir = glm::normalize(toward);
        const int n = Physics::RaycastNonAlloc(from, dir, hits, 64, Physics::INFINITE_DISTANCE, Physics::ALL_LAYERS);
        total += n;
        std::vector<const Collider*> seen;
        for (int i = 0; i < n; ++i) {
            const RaycastHit& h = hits[i];
            ASSERT_NE(h.collider, nullptr);
            if (i > 0) {
                EXPECT_GE(h.distance, hits[i - 1].distance);
            }
            EXPECT_LT(h.distance, 120.0f) << "a hit beyond the scene";
            EXPECT_NEAR(glm::distance(h.point, from + dir * h.distance), 0, 1e-3f);
            EXPECT_NEAR(glm::distance(h.collider->ClosestPoint(h.point), h.point), 0, 1e-3f) << h.collider->GetSceneObject()->GetName();
            EXPECT_FALSE(Inside(*h.collider, h.point - dir * 2e-3f)) << "not where the ray enters";
            EXPECT_NEAR(glm::length(h.normal), 1, 1e-4f);
            EXPECT_EQ(std::count(seen.begin(), seen.end(), h.collider), 0);
            seen.push_back(h.collider);
        }
        RaycastHit nearest;
        const bool any = Physics::Raycast(from, dir, &nearest, Physics::INFINITE_DISTANCE, Physics::ALL_LAYERS);
        EXPECT_EQ(any, n > 0);
        if (any && n > 0) {
            EXPECT_EQ(nearest.collider, hits[0].collider);
            EXPECT_NEAR(nearest.distance, hits[0].distance, 1e-4f);
        }
        // Marched through each collider's bounds: one the ray goes deep into is among the hits,
        // unless the ray starts inside it.
        for (const Collider* c : colliders) {
            if (std::count(seen.begin(), seen.end(), c) || Inside(*c, from)) continue;
            const Bounds b = c->GetBounds();
            const Vector3 inv(1 / dir.x, 1 / dir.y, 1 / dir.z);
            const Vector3 t1 = (b.Min() - from) * inv, t2 = (b.Max() - from) * inv;
            const float enter = std::max({std::min(t1.x, t2.x), std::min(t1.y, t2.y), std::min(t1.z, t2.z), 0.0f});
            const float leave = std::min({std::max(t1.x, t2.x), std::max(t1.y, t2.y), std::max(t1.z, t2.z)});
            for (float t = enter; t <= leave; t += 0.005f)
                if (DeepInside(*c, from + dir * t)) {
                    ADD_FAILURE() << "missed " << c->GetSceneObject()->GetName() << " at " << t;
                    break;
                }
        }
    }
    EXPECT_GT(total, 40);
}

// A sweep never reports a collider its shape overlaps where it starts, however deep it lies in
// it, and still finds what lies beyond.
TEST_F(QueryTest, SweepsPassOverWhatTheyStartIn) {
    struct Row {
        const char* what;
        Vector3 start;
        float radius;
        bool capsule;
        const char* expected;
    };
    const Row rows[] = {
        {"a sphere at the near box's centre", {5, 0, 0}, 0.25f, false, "Middle"},
        {"a sphere a little into the near box", {4.3f, 0, 0}, 0.25f, false, "Middle"},
        {"a sphere just touching the near box", {4.25f, 0, 0}, 0.25f, false, "Middle"},
        {"a sphere larger than the near box", {5, 0, 0}, 1.5f, false, "Middle"},
        {"a sphere through the trigger", {2.1f, 0, 0}, 0.3f, false, "Near"},
        {"a capsule through the near box", {5.2f, 0, 0}, 0.25f, true, "Middle"},
        {"a capsule touching the middle box", {9.25f, 0, 0}, 0.25f, true, "Far"},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.what);
        RaycastHit hit;
        const bool found = row.capsule ? Physics::CapsuleCast(row.start - Vector3(0, 1, 0), row.start + Vector3(0, 1, 0),
                                                              row.radius, {1, 0, 0}, &hit, 100, Physics::ALL_LAYERS)
                                       : Physics::SphereCast(row.start, row.radius, {1, 0, 0}, &hit, 100, Physics::ALL_LAYERS);
        ASSERT_TRUE(found);
        EXPECT_EQ(Name(hit), row.expected);
        EXPECT_GT(hit.distance, 0.1f);
    }
    // Many starts along and around the row of boxes: never a collider overlapped at the start.
    Random::InitState(3);
    for (int i = 0; i < 300; ++i) {
        const Vector3 start(Random::Range(0.0f, 16.0f), Random::Range(-0.6f, 0.6f), Random::Range(-0.6f, 0.6f));
        const float radius = Random::Range(0.05f, 1.0f);
        RaycastHit hit;
        if (!Physics::SphereCast(start, radius, {1, 0, 0}, &hit, 100, Physics::ALL_LAYERS)) continue;
        Collider* inside[8];
        const int n = Physics::OverlapSphereNonAlloc(start, radius, inside, 8);
        EXPECT_EQ(std::count(inside, inside + n, hit.collider), 0) << "from " << start.x << " radius " << radius;
        EXPECT_GT(hit.distance, 0);
    }
}

TEST_F(QueryTest, CapsuleCastNonAllocReportsEveryColliderAlongTheSweepNearestFirst) {
    RaycastHit hits[4];
    // From the origin along +x: the trigger is ignored, then the three boxes, nearest first.
    int n = Physics::CapsuleCastNonAlloc({0, -0.3f, 0}, {0, 0.3f, 0}, 0.2f, {1, 0, 0}, hits, 4, 100, Physics::ALL_LAYERS,
                                         QueryTriggerInteraction::Ignore);
    ASSERT_EQ(n, 3);
    EXPECT_EQ(Name(hits[0]), "Near");
    EXPECT_EQ(Name(hits[1]), "Middle");
    EXPECT_EQ(Name(hits[2]), "Far");
    EXPECT_NEAR(hits[0].distance, 4.3f, 0.02f);
    // Two places: the nearest two. Starting inside "Near": it comes first, at distance 0.
    n = Physics::CapsuleCastNonAlloc({0, -0.3f, 0}, {0, 0.3f, 0}, 0.2f, {1, 0, 0}, hits, 2, 100, Physics::ALL_LAYERS,
                                     QueryTriggerInteraction::Ignore);
    ASSERT_EQ(n, 2);
    EXPECT_EQ(Name(hits[1]), "Middle");
    n = Physics::CapsuleCastNonAlloc({5, -0.3f, 0}, {5, 0.3f, 0}, 0.2f, {1, 0, 0}, hits, 4, 100, Physics::ALL_LAYERS,
                                     QueryTriggerInteraction::Ignore);
    ASSERT_EQ(n, 3);
    EXPECT_EQ(Name(hits[0]), "Near");
    EXPECT_EQ(hits[0].distance, 0.0f);
    // A zero direction meets only what it stands in; bad values meet nothing.
    EXPECT_EQ(Physics::CapsuleCastNonAlloc({5, 0, 0}, {5, 0, 0}, 0.2f, {0, 0, 0}, hits, 4), 1);
    EXPECT_EQ(Physics::CapsuleCastNonAlloc({0, 0, 0}, {0, 1, 0}, -1, {1, 0, 0}, hits, 4), 0);
    EXPECT_EQ(Physics::CapsuleCastNonAlloc({0, 0, 0}, {0, 1, 0}, 0.2f, {1, 0, 0}, nullptr, 4), 0);
}
