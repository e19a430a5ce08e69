#include <gtest/gtest.h>

#include <cmath>
#include <cstring>

#include "PhysicsFixture.h"
#include "engine/Random.h"

using namespace physics_test;

TEST_F(PhysicsTest, LaunchVelocityFollowsTheForceMode) {
    Physics::SetGravity({0, 0, 0});
    const Vector3 force(3, 4, 0);
    const float mass = 2;
    struct Row {
        ForceMode mode;
        Vector3 expected;
    };
    // For force (3, 4, 0) and mass 2 the rows expect (1.5, 2) for Impulse, (3, 4) for
    // VelocityChange, (0.03, 0.04) for Force and (0.06, 0.08) for Acceleration. Impulse and Force
    // divide by the mass; Force and Acceleration scale by the step.
    const Row rows[] = {
        {ForceMode::Impulse, force / mass},
        {ForceMode::VelocityChange, force},
        {ForceMode::Force, force * STEP / mass},
        {ForceMode::Acceleration, force * STEP},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(static_cast<int>(row.mode));
        SceneObject* o = Ball("Gift", {0, 0, 0}, 0.5f, true);
        auto* rb = o->GetComponent<Rigidbody>();
        rb->SetMass(mass);
        rb->SetAngularDrag(0);
        rb->AddForce(force, row.mode);
        Steps(1);
        EXPECT_NEAR(rb->Velocity().x, row.expected.x, 1e-5f);
        EXPECT_NEAR(rb->Velocity().y, row.expected.y, 1e-5f);
        // One step later the velocity stays: forces last one step.
        Steps(1);
        EXPECT_NEAR(glm::length(rb->Velocity() - row.expected), 0, 1e-5f);
        // The next row puts its ball at the same origin, so this one has to be gone by then or the
        // two would overlap and push each other.
        DestroyImmediate(o);
    }
}

TEST_F(PhysicsTest, AThrownGiftLeavesTheHandWithTheImpulseAlone) {
    SceneObject* hand = SceneObject::Create("Hand");
    SceneObject* gift = Ball("Gift", {0, 2, 0}, 0.3f, true);
    gift->GetTransform()->SetParent(hand->GetTransform());
    auto* rb = gift->GetComponent<Rigidbody>();
    rb->SetKinematic(true);
    for (int i = 0; i < 10; ++i) {  // the hand travels with the sleigh
        // Half a unit per step is about 25 units a second, as large as the throw itself, so any
        // carrying speed left in the gift would show clearly in the checks below.
        hand->GetTransform()->SetPosition({i * 0.5f, 0, 0});
        Steps(1);
    }
    gift->GetTransform()->SetParent(nullptr);
    // The body must be dynamic again before AddForce for the impulse to set its velocity.
    rb->SetKinematic(false);
    const float angle = glm::radians(60.0f);
    rb->AddForce(Vector3(std::cos(angle), std::sin(angle), 0) * 25.0f, ForceMode::Impulse);
    // Read without a step in between: the impulse has to show in Velocity() at once, before
    // gravity has acted. With a mass of 1, 25 * cos 60 = 12.5 and 25 * sin 60 = 21.6506.
    EXPECT_NEAR(rb->Velocity().x, 12.5f, 1e-4f);
    EXPECT_NEAR(rb->Velocity().y, 21.6506f, 1e-3f);
}

TEST_F(PhysicsTest, ABodyDroppedFromTenUnitsLandsAfterTheFreeFallTime) {
    Ground();
    // The centre starts at 10.5 with radius 0.5, so the lowest point has exactly 10 units to fall.
    SceneObject* ball = Ball("Ball", {0, 10.5f, 0}, 0.5f, true);
    auto* rec = ball->AddComponent<Recorder>();
    Steps(120);
    const double analytic = std::sqrt(2 * 10 / 9.81);
    ASSERT_GE(rec->firstCollisionStep, 0);
    // The recorded step counts from zero, hence the + 1 to get the time at its end. The fall takes
    // sqrt(20 / 9.81) = 1.428 s, or 71.4 steps, and contact may be one step off either way.
    const double landed = static_cast<double>(rec->firstCollisionStep + 1) * STEP;
    EXPECT_NEAR(landed, analytic, STEP);
    EXPECT_EQ(rec->collisionEnter, 1);
    EXPECT_NEAR(ball->GetTransform()->Position().y, 0.5f, 0.05f);  // at rest on the ground
    // Seen from the ball: the ground below, pushing up; the ground met it at about sqrt(2gh).
    const Collision& c = rec->lastCollision;
    EXPECT_EQ(c.collider->GetSceneObject()->GetName(), "Ground");
    EXPECT_EQ(c.rigidbody, nullptr);
    ASSERT_GT(c.contactCount, 0);
    EXPECT_NEAR(c.contacts[0].normal.y, 1, 1e-3f);
    EXPECT_NEAR(c.relativeVelocity.y, std::sqrt(2 * 9.81 * 10), 0.5);
    EXPECT_GT(c.impulse.y, 0);
}

TEST_F(PhysicsTest, MovingATransformByHandTeleportsTheBody) {
    Physics::SetGravity({0, 0, 0});
    SceneObject* o = Box("Crate", {0, 0, 0}, {1, 1, 1}, true);
    auto* rb = o->GetComponent<Rigidbody>();
    rb->SetVelocity({1, 0, 0});
    Steps(1);
    o->GetTransform()->SetPosition({50, 0, 0});
    Steps(1);
    // The hand-set position replaces the simulated one, and the step then adds one step of the
    // kept velocity: 50 + 1 * 0.02. A move treated as motion would have changed the velocity
    // checked next.
    EXPECT_NEAR(o->GetTransform()->Position().x, 50 + STEP, 1e-4f);
    EXPECT_NEAR(rb->Velocity().x, 1, 1e-5f);
    RaycastHit hit;
    // Starting at 40 and looking along +x, the ray only meets the crate if its collision shape
    // moved to 50 as well.
    ASSERT_TRUE(Physics::Raycast({40, 0, 0}, {1, 0, 0}, &hit));
    EXPECT_EQ(hit.collider->GetSceneObject(), o);
}

TEST_F(PhysicsTest, AKinematicBodyCarriedByItsParentStaysPutInTheSimulation) {
    SceneObject* hand = SceneObject::Create("Hand");
    SceneObject* gift = Box("Gift", {0, 5, 0}, {1, 1, 1}, true);
    gift->GetTransform()->SetParent(hand->GetTransform());
    gift->GetComponent<Rigidbody>()->SetKinematic(true);
    for (int i = 1; i <= 30; ++i) {
        hand->GetTransform()->SetPosition({i * 0.1f, 0, 0});
        Steps(1);
        // Gravity does not pull it; it is where its parent puts it.
        EXPECT_EQ(gift->GetTransform()->LocalPosition(), Vector3(0, 5, 0));
    }
    RaycastHit hit;
    // The hand ended at x = 30 * 0.1 = 3 and the gift sits 5 above it, so a ray straight down
    // meets its top face at 5.5.
    ASSERT_TRUE(Physics::Raycast({3, 20, 0}, {0, -1, 0}, &hit));
    EXPECT_EQ(hit.collider->GetSceneObject(), gift);
    EXPECT_NEAR(hit.point.y, 5.5f, 1e-3f);
}

TEST_F(PhysicsTest, CollidersOfAnObjectAndItsChildrenFormOneBody) {
    Physics::SetGravity({0, 0, 0});
    SceneObject* root = Box("Root", {0, 0, 0}, {1, 1, 1}, true);
    SceneObject* arm = SceneObject::Create("Arm");
    arm->GetTransform()->SetParent(root->GetTransform());
    arm->GetTransform()->SetLocalPosition({2, 0, 0});
    arm->AddComponent<BoxCollider>();
    auto* rb = root->GetComponent<Rigidbody>();
    Steps(1);
    EXPECT_EQ(arm->GetComponent<Collider>()->AttachedRigidbody(), rb);
    // The boxes sit at x = 0 and x = 2, which puts the shared centre halfway, at 1.
    EXPECT_NEAR(rb->CenterOfMass().x, 1, 1e-5f);  // two equal boxes
    // Spinning about the centre of mass carries the arm round it.
    rb->SetAngularVelocity({0, 0, glm::pi<float>()});
    Steps(50);  // one second: half a turn
    // Half a turn about x = 1 swaps the two: the root goes from 0 to 2 and the arm from 2 to 0. If
    // the body turned about the root's origin instead, the root would stay at 0.
    EXPECT_NEAR(root->GetTransform()->Position().x, 2, 1e-2f);
    EXPECT_NEAR(arm->GetTransform()->Position().x, 0, 1e-2f);
    RaycastHit hit;
    ASSERT_TRUE(Physics::Raycast({-5, 0, 0}, {1, 0, 0}, &hit));
    // The arm now lies nearest to the ray's start. The hit names the arm's own collider, while its
    // rigidbody is the root's.
    EXPECT_EQ(hit.collider->GetSceneObject(), arm);
    EXPECT_EQ(hit.GetRigidbody(), rb);
}

TEST_F(PhysicsTest, TheSameSceneAndSeedGiveBitIdenticalBodies) {
    auto run = [this] {
        // Seeded inside the run, so both runs draw the same positions, shapes and rotations.
        Random::InitState(42);
        Ground();
        std::vector<Rigidbody*> bodies;
        for (int i = 0; i < 60; ++i) {
            Vector3 at(Random::Range(-3.0f, 3.0f), Random::Range(1.0f, 12.0f), Random::Range(-3.0f, 3.0f));
            SceneObject* o = i % 2 ? Box("Box", at, {1, 1, 1}, true) : Ball("Ball", at, 0.5f, true);
            o->GetTransform()->SetRotation(Euler(Random::Range(0.0f, 90.0f), Random::Range(0.0f, 90.0f), 0));
            bodies.push_back(o->GetComponent<Rigidbody>());
        }
        Steps(200);
        std::vector<float> state;
        for (Rigidbody* rb : bodies) {
            Vector3 p = rb->Position(), v = rb->Velocity();
            Quaternion q = rb->Rotation();
            // Ten floats a body, 600 in all, copied out so that the first result no longer depends
            // on the bodies when the scene is restarted.
            state.insert(state.end(), {p.x, p.y, p.z, q.w, q.x, q.y, q.z, v.x, v.y, v.z});
        }
        return state;
    };
    std::vector<float> first = run();
    Restart();
    std::vector<float> second = run();
    ASSERT_EQ(first.size(), second.size());
    // Compares bits rather than values, with no tolerance: even 0 against -0 counts as a
    // difference.
    EXPECT_EQ(std::memcmp(first.data(), second.data(), first.size() * sizeof(float)), 0);
}

TEST_F(PhysicsTest, ConstraintsFreezeAxesAndSleepingBodiesWake) {
    SceneObject* o = Box("Crate", {0, 5, 0}, {1, 1, 1}, true);
    auto* rb = o->GetComponent<Rigidbody>();
    rb->SetConstraints(RigidbodyConstraints::FreezePositionY);
    // The upward 100 and gravity both act on the frozen axis and must leave y alone. The 1 along z
    // is free and covers about 0.2 in ten steps, well past the 0.1 asked for.
    rb->AddForce({0, 100, 1}, ForceMode::VelocityChange);
    Steps(10);
    EXPECT_NEAR(o->GetTransform()->Position().y, 5, 1e-5f);
    EXPECT_GT(o->GetTransform()->Position().z, 0.1f);
    rb->SetConstraints(0);
    rb->SetVelocity({0, 0, 0});
    Ground();
    // Six seconds: enough to fall from 5, settle on the new ground and go to sleep.
    Steps(300);
    EXPECT_TRUE(rb->IsSleeping());
    rb->AddForce({0, 5, 0}, ForceMode::VelocityChange);
    // Checked before the next step, because the push itself has to wake the body.
    EXPECT_FALSE(rb->IsSleeping());
    Steps(1);
    // Rising at nearly 5 for one step adds almost 0.1 to the resting height of 0.5. A body still
    // asleep would stay at 0.5.
    EXPECT_GT(o->GetTransform()->Position().y, 0.55f);
}

TEST_F(PhysicsTest, BadValuesAreRefused) {
    SceneObject* o = Box("Crate", {0, 5, 0}, {1, 1, 1}, true);
    auto* rb = o->GetComponent<Rigidbody>();
    const float nan = std::numeric_limits<float>::quiet_NaN();
    rb->AddForce({nan, 0, 0});
    rb->SetVelocity({0, std::numeric_limits<float>::infinity(), 0});
    rb->SetMass(-5);
    // The step comes after the bad calls, so a NaN or infinity that got into the body would have
    // spread to its position by the check below.
    Steps(1);
    EXPECT_TRUE(std::isfinite(o->GetTransform()->Position().y));
    EXPECT_GT(rb->Mass(), 0);
    EXPECT_FALSE(Physics::Raycast({0, 0, 0}, {0, 0, 0}));
    EXPECT_FALSE(Physics::Raycast({nan, 0, 0}, {0, 1, 0}));
    // The crate hangs above the origin, in this ray's path, so 0 comes from the null buffer
    // despite the stated room for 4, and not from an empty scene.
    EXPECT_EQ(Physics::RaycastNonAlloc({0, 0, 0}, {0, 1, 0}, nullptr, 4), 0);
}

// A ball dropped on the ground: at bounciness 1 it never rises above its drop height (and
// keeps all of it), at 0.5 its first rebound rises a quarter of it (the speed halves), at 0.8
// 0.64 of it; from a short drop too, where the ball touches within the step it is found in.
TEST_F(PhysicsTest, BouncesNeverGainEnergy) {
    struct Row {
        float bounciness;
        float drop;
        float firstLow, firstHigh;  // the first rebound's height over the drop height
    };
    for (Row row : {Row{1.0f, 5.0f, 0.99f, 1.001f}, Row{1.0f, 1.0f, 0.99f, 1.001f}, Row{0.5f, 5.0f, 0.24f, 0.26f},
                    Row{0.5f, 20.0f, 0.24f, 0.26f}, Row{0.8f, 3.0f, 0.62f, 0.66f}}) {
        SCOPED_TRACE(::testing::Message() << "bounciness " << row.bounciness << " from " << row.drop);
        Restart();
        Ground()->GetComponent<Collider>()->SetBounciness(row.bounciness);
        SceneObject* ball = Ball("Ball", {0, 0.5f + row.drop, 0}, 0.5f, true);
        ball->GetComponent<Collider>()->SetBounciness(row.bounciness);
        auto* rb = ball->GetComponent<Rigidbody>();
        std::vector<float> peaks;
        float previous = 0;
        bool rising = false;
        for (int i = 0; i < 1500 && peaks.size() < 6; ++i) {
            Steps(1);
            const float v = rb->Velocity().y;
            const float h = ball->GetTransform()->Position().y - 0.5f;
            EXPECT_LE(h, row.drop + 1e-3f) << "step " << i;
            if (rising && v <= 0) peaks.push_back(previous);
            rising = v > 0;
            previous = h;
        }
        ASSERT_FALSE(peaks.empty());
        EXPECT_GE(peaks[0] / row.drop, row.firstLow);
        EXPECT_LE(peaks[0] / row.drop, row.firstHigh);
        for (size_t i = 1; i < peaks.size(); ++i) EXPECT_LE(peaks[i], peaks[i - 1] + 1e-3f);
    }
}
