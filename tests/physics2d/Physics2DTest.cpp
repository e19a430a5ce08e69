#include <gtest/gtest.h>

#include <cmath>
#include <functional>
#include <string>

#include "engine/Behaviour.h"
#include "engine/SceneObject.h"
#include "engine/World.h"
#include "engine/physics2d/Collider2D.h"
#include "engine/physics2d/Collision2D.h"
#include "engine/physics2d/Joint2D.h"
#include "engine/physics2d/Physics2D.h"
#include "engine/physics2d/Physics2DWorld.h"
#include "engine/physics2d/Rigidbody2D.h"
#include "support/EngineFixture.h"

using namespace hearth;

namespace {

// Counts the 2D contact hooks of its object and keeps the last collision that began. onEnter
// serves trigger and collision enters alike and is called as the last act of the hook, because a
// callback may destroy this very object; no member is touched after it.
class Recorder2D final : public Behaviour {
    HEARTH_COMPONENT(Recorder2D)

public:
    int triggerEnter = 0, triggerExit = 0, collisionEnter = 0, collisionStay = 0, collisionExit = 0;
    Collision2D last;
    std::function<void()> onEnter;
    void OnTriggerEntered2D(Collider2D&) override {
        ++triggerEnter;
        if (onEnter) onEnter();
    }
    void OnTriggerExited2D(Collider2D&) override { ++triggerExit; }
    void OnCollisionEntered2D(const Collision2D& c) override {
        ++collisionEnter;
        last = c;
        if (onEnter) onEnter();
    }
    void OnCollisionStayed2D(const Collision2D&) override { ++collisionStay; }
    void OnCollisionExited2D(const Collision2D&) override { ++collisionExit; }
};

class Physics2DTest : public EngineTest {
protected:
    static constexpr float STEP = 0.02f;
    void Steps(int n) {
        for (int i = 0; i < n; ++i) Engine::Step(STEP);
    }
    // Returns the collider, not the object; callers reach the object through GetSceneObject() to
    // add a body, joint or recorder.
    template <typename C>
    C* Make(const std::string& name, Vector2 at, int layer = 0) {
        SceneObject* o = SceneObject::Create(name);
        o->GetTransform()->SetPosition({at.x, at.y, 0});
        o->SetLayer(layer);
        return o->AddComponent<C>();
    }
};

}  // namespace

TEST_F(Physics2DTest, RaysAndPointsMatchTheGeometry) {
    Make<BoxCollider2D>("Box", {5, 0}, 1)->SetSize({2, 2});
    Make<CircleCollider2D>("Circle", {10, 0})->SetRadius(1);
    auto* tri = Make<PolygonCollider2D>("Triangle", {0, 10});
    // Points are relative to the object at y = 10, so the base lies at y = 9, where the upward ray
    // meets it.
    tri->SetPoints({{-1, -1}, {1, -1}, {0, 1}});
    Make<EdgeCollider2D>("Ground", {0, -3})->SetPoints({{-20, 0}, {20, 0}});
    struct Row {
        const char* what;
        Vector2 origin, direction;
        uint32_t mask;
        const char* expected;
        float distance;
        Vector2 normal;
    };
    // A zero direction makes the query a point probe, which reports distance 0, a zero normal and
    // the origin itself as the point. A box's border counts as inside, but an edge has no area and
    // a probe on it finds nothing. A ray that starts inside a box hits at distance 0 with a normal
    // against its direction. The direction of length 3 must still give a distance in world units,
    // 10 - 1 = 9 for the circle.
    const Row rows[] = {
        {"along +x", {0, 0}, {1, 0}, Physics2D::ALL_LAYERS, "Box", 4, {-1, 0}},
        {"the box's layer left out", {0, 0}, {3, 0}, ~(1u << 1), "Circle", 9, {-1, 0}},
        {"down onto the edge", {0, 0}, {0, -1}, Physics2D::ALL_LAYERS, "Ground", 3, {0, 1}},
        {"up into the triangle", {0, 0}, {0, 1}, Physics2D::ALL_LAYERS, "Triangle", 9, {0, -1}},
        {"a point inside the box", {5.5f, 0.5f}, {0, 0}, Physics2D::ALL_LAYERS, "Box", 0, {0, 0}},
        {"a point on the box's edge", {4, 0}, {0, 0}, Physics2D::ALL_LAYERS, "Box", 0, {0, 0}},
        {"a point in the open", {7.5f, 0}, {0, 0}, Physics2D::ALL_LAYERS, "", 0, {0, 0}},
        {"a point on the edge line", {0, -3}, {0, 0}, Physics2D::ALL_LAYERS, "", 0, {0, 0}},
        {"starting inside the box", {5, 0}, {1, 0}, Physics2D::ALL_LAYERS, "Box", 0, {-1, 0}},
        {"too short", {0, 0}, {1, 0}, Physics2D::ALL_LAYERS, "", 0, {0, 0}},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.what);
        // The last row is recognised by its label: a reach of 3.9 ends just before the box's face
        // at 4.
        float reach = std::string(row.what) == "too short" ? 3.9f : 100.0f;
        RaycastHit2D hit = Physics2D::Raycast(row.origin, row.direction, reach, row.mask);
        EXPECT_EQ(hit ? hit.GetSceneObject()->GetName() : "", row.expected);
        if (!hit) continue;
        EXPECT_NEAR(hit.distance, row.distance, 1e-3f);
        EXPECT_NEAR(hit.normal.x, row.normal.x, 1e-3f);
        EXPECT_NEAR(hit.normal.y, row.normal.y, 1e-3f);
        if (row.direction == Vector2(0)) {
            EXPECT_EQ(hit.point, row.origin);
        }
    }
    RaycastHit2D hits[2];
    ASSERT_EQ(Physics2D::RaycastNonAlloc({-10, 0}, {1, 0}, hits, 2, 100, Physics2D::ALL_LAYERS), 2);
    EXPECT_EQ(hits[0].GetSceneObject()->GetName(), "Box");  // the nearest two of two
    EXPECT_EQ(hits[1].GetSceneObject()->GetName(), "Circle");
    // The circle spans x from 5.1 to 7.9 and touches the box, which ends at 6, but not the circle,
    // which starts at 9. Comparing with the probe at the box's centre checks that the very same
    // collider is returned.
    EXPECT_EQ(Physics2D::OverlapCircle({6.5f, 0}, 1.4f), Physics2D::OverlapPoint({5, 0}));
    // Here the span is 6.1 to 8.9, inside the gap; the radius of 2 below widens it to 5.5 to 9.5
    // and reaches both.
    EXPECT_EQ(Physics2D::OverlapCircle({7.5f, 0}, 1.4f), nullptr);
    Collider2D* found[4];
    EXPECT_EQ(Physics2D::OverlapCircleNonAlloc({7.5f, 0}, 2, found, 4, Physics2D::ALL_LAYERS), 2);
}

// The ground strip's probe: points climbing through a column of ground from y = 0 to 3.5.
TEST_F(Physics2DTest, PointProbesFindTheTopOfASolidColumn) {
    auto* column = Make<BoxCollider2D>("Column", {0, 1.75f});
    column->SetSize({1, 3.5f});
    RaycastHit2D hits[1];
    float top = -1;
    for (int i = 0; i <= 10; ++i) {
        // Each probe has a zero direction, and the mask 1u selects layer 0, where Make puts the
        // column by default.
        int n = Physics2D::RaycastNonAlloc({0, static_cast<float>(i)}, {0, 0}, hits, 1, 1000, 1u);
        if (n == 0) break;
        top = hits[0].point.y;
    }
    // The probes at 0, 1, 2 and 3 hit and the one at 4 ends the loop. The answer is the last whole
    // step inside the column, not its real top at 3.5.
    EXPECT_EQ(top, 3);
}

TEST_F(Physics2DTest, AConcavePolygonIsCutIntoPiecesThatKeepItsNotch) {
    auto* l = Make<PolygonCollider2D>("L", {0, 0});
    // Two arms one unit wide meet at the origin. The point (2, 2) is within the outline's bounds
    // but outside both arms, so it tells whether the notch survived.
    l->SetPoints({{0, 0}, {3, 0}, {3, 1}, {1, 1}, {1, 3}, {0, 3}});
    EXPECT_TRUE(Physics2D::OverlapPoint({2.5f, 0.5f}));
    EXPECT_TRUE(Physics2D::OverlapPoint({0.5f, 2.5f}));
    EXPECT_FALSE(Physics2D::OverlapPoint({2, 2}));
    // A degenerate outline gives no shape (and no crash).
    auto* flat = Make<PolygonCollider2D>("Flat", {20, 0});
    // Three points on one line enclose no area. The probe at x = 21 sits exactly on the middle
    // one.
    flat->SetPoints({{0, 0}, {1, 0}, {2, 0}});
    EXPECT_FALSE(Physics2D::OverlapPoint({21, 0}));
}

TEST_F(Physics2DTest, BodiesFallLandAndReportContactsOnBothSides) {
    auto* ground = Make<EdgeCollider2D>("Ground", {0, 0});
    ground->SetPoints({{-50, 0}, {50, 0}});
    auto* box = Make<BoxCollider2D>("Crate", {0, 10});
    auto* rb = box->GetSceneObject()->AddComponent<Rigidbody2D>();
    auto* onBox = box->GetSceneObject()->AddComponent<Recorder2D>();
    auto* onGround = ground->GetSceneObject()->AddComponent<Recorder2D>();
    auto* sensor = Make<BoxCollider2D>("Sensor", {0, 5});
    sensor->SetTrigger(true);
    auto* onSensor = sensor->GetSceneObject()->AddComponent<Recorder2D>();
    // 3 seconds: the fall of 9.5 units takes about 1.4, and the rest lets the crate settle.
    Steps(150);
    EXPECT_NEAR(rb->Position().y, 0.5f, 0.02f);
    // The crate rests on the ground for many steps, yet one enter is reported; the later steps
    // count as stays.
    EXPECT_EQ(onBox->collisionEnter, 1);
    EXPECT_EQ(onGround->collisionEnter, 1);
    EXPECT_GT(onBox->collisionStay, 0);
    EXPECT_EQ(onBox->last.collider, ground);
    // On the crate's side the normal points from the ground towards the crate, hence up.
    EXPECT_NEAR(onBox->last.contacts[0].normal.y, 1, 1e-3f);
    // The crate fell about 9.5 units: the ground met it at about sqrt(2 g h).
    EXPECT_NEAR(onBox->last.relativeVelocity.y, std::sqrt(2 * 9.81f * 9.5f), 1.0f);
    EXPECT_EQ(onSensor->triggerEnter, 1);
    EXPECT_EQ(onSensor->triggerExit, 1);
    // Forces and impulses.
    rb->AddForce({0, 3}, ForceMode2D::Impulse);
    // The impulse changes the velocity at once, before a step runs; 3 units of impulse giving a
    // speed of 3 means the body has a mass of 1.
    EXPECT_NEAR(rb->Velocity().y, 3, 1e-4f);
    // The hop lasts about 2 * 3 / 9.81 = 0.6 seconds, so 2 seconds cover one exit and one new
    // landing.
    Steps(100);
    EXPECT_EQ(onBox->collisionExit, 1);
    EXPECT_EQ(onBox->collisionEnter, 2);
}

TEST_F(Physics2DTest, LayersThatIgnoreEachOtherPassThrough) {
    Physics2D::IgnoreLayerCollision(0, 9);
    Make<EdgeCollider2D>("Ground", {0, 0})->SetPoints({{-50, 0}, {50, 0}});
    auto* ball = Make<CircleCollider2D>("Ball", {0, 2}, 9);
    ball->GetSceneObject()->AddComponent<Rigidbody2D>();
    Steps(60);
    // In 1.2 seconds a free fall covers about 7 units, from 2 to about -5; a ball held by the
    // ground would have stayed above 0.
    EXPECT_LT(ball->GetTransform()->Position().y, -1);
}

TEST_F(Physics2DTest, HooksThatDestroyTheirObjectAreSafe) {
    Make<EdgeCollider2D>("Ground", {0, 0})->SetPoints({{-50, 0}, {50, 0}});
    auto* box = Make<BoxCollider2D>("Crate", {0, 2});
    box->GetSceneObject()->AddComponent<Rigidbody2D>();
    auto* rec = box->GetSceneObject()->AddComponent<Recorder2D>();
    // A second listener on the same object, so the contact still has a receiver listed when the
    // first one's hook destroys them both.
    box->GetSceneObject()->AddComponent<Recorder2D>();
    SceneObject* o = box->GetSceneObject();
    // The object's pointer is captured by value, so the callback need not go through the recorder
    // that it destroys.
    rec->onEnter = [o] { DestroyImmediate(o); };
    Steps(100);
    // The crate had the one body in the scene, so finding none shows that the hook ran.
    EXPECT_EQ(World::Get().FindObjectsOfType<Rigidbody2D>().size(), 0u);
}

TEST_F(Physics2DTest, JointsHoldAChain) {
    std::vector<Rigidbody2D*> links;
    for (int i = 0; i < 6; ++i) {
        auto* c = Make<CircleCollider2D>("Link" + std::to_string(i), {0, 10 - 0.5f * i});
        c->SetRadius(0.2f);
        auto* rb = c->GetSceneObject()->AddComponent<Rigidbody2D>();
        auto* hinge = c->GetSceneObject()->AddComponent<HingeJoint2D>();
        // The pivot sits 0.25 above the centre, halfway to the link above, as links are 0.5 apart.
        // The first link has no connected body and so hangs from the fixed point (0, 10.25).
        hinge->SetAnchor({0, 0.25f});
        if (i > 0) hinge->SetConnectedBody(links.back());
        links.push_back(rb);
    }
    links.back()->SetVelocity({4, 0});
    Steps(150);
    EXPECT_NEAR(glm::distance(links[0]->Position() + Vector2(0, 0.25f), Vector2(0, 10.25f)), 0, 0.05f);
    // Neighbouring centres are 0.5 apart when the chain is straight and slightly closer when it
    // bends at a pivot, which the tolerance allows for.
    for (size_t i = 1; i < links.size(); ++i) EXPECT_NEAR(glm::distance(links[i]->Position(), links[i - 1]->Position()), 0.5f, 0.05f);

    // A rope link at most 2 apart, a rod exactly 2 apart, a weld.
    auto* a = Make<CircleCollider2D>("RopeEnd", {10, 8});
    a->GetSceneObject()->AddComponent<Rigidbody2D>();
    auto* rope = a->GetSceneObject()->AddComponent<DistanceJoint2D>();
    rope->autoConfigureDistance = false;
    rope->distance = 2;
    rope->maxDistanceOnly = true;
    // With no connected body this anchor is a point in the world. The ball starts exactly 2 below
    // it and gravity keeps the rope taut, so an upper limit of 2 can be checked as a distance of
    // 2.
    rope->SetConnectedAnchor({10, 10});
    auto* welded = Make<BoxCollider2D>("Welded", {20, 10});
    welded->GetSceneObject()->AddComponent<Rigidbody2D>();
    // Joined to no other body, the weld holds the box to the world, so it must stay at y = 10
    // against gravity.
    welded->GetSceneObject()->AddComponent<FixedJoint2D>();
    Steps(100);
    EXPECT_NEAR(glm::distance(a->GetSceneObject()->GetComponent<Rigidbody2D>()->Position(), Vector2(10, 10)), 2, 0.05f);
    EXPECT_NEAR(welded->GetSceneObject()->GetComponent<Rigidbody2D>()->Position().y, 10, 0.05f);
}

TEST_F(Physics2DTest, AKinematicBodyFollowsItsParentAndMovePositionTravels) {
    SceneObject* parent = SceneObject::Create("Hand");
    auto* box = Make<BoxCollider2D>("Carried", {0, 5});
    box->GetTransform()->SetParent(parent->GetTransform());
    box->GetSceneObject()->AddComponent<Rigidbody2D>()->SetBodyType(RigidbodyType2D::Kinematic);
    for (int i = 1; i <= 10; ++i) {
        parent->GetTransform()->SetPosition({static_cast<float>(i), 0, 0});
        Steps(1);
        // Compared exactly: stepping the body must not write a rounded pose back into the child's
        // local offset.
        EXPECT_EQ(box->GetTransform()->LocalPosition(), Vector3(0, 5, 0));
    }
    // The collider has to follow as well as the transform: the parent ended at x = 10 and the box
    // hangs 5 above it.
    EXPECT_TRUE(Physics2D::OverlapPoint({10, 5}));
    auto* mover = Make<BoxCollider2D>("Mover", {0, 20});
    auto* rb = mover->GetSceneObject()->AddComponent<Rigidbody2D>();
    rb->SetBodyType(RigidbodyType2D::Kinematic);
    rb->MovePosition({1, 20});
    Steps(1);
    // The whole unit is covered in a single step. That is a speed of 50 for 0.02 seconds, and the
    // next check makes sure none of it remains afterwards.
    EXPECT_NEAR(rb->Position().x, 1, 1e-4f);
    EXPECT_NEAR(rb->Velocity().x, 0, 1e-4f);
}

// A kinematic body's trigger meets static and kinematic colliders as it meets dynamic ones
// (Box2D itself makes contacts only where a dynamic body takes part), and a static trigger
// meets a kinematic body: once on entering, once on leaving, on both sides, layers respected.
TEST_F(Physics2DTest, KinematicTriggersMeetStaticAndKinematicColliders) {
    struct Row {
        const char* what;
        bool moverTrigger;   // the moving kinematic body's collider is the trigger
        bool standKinematic; // what it passes is a kinematic body (else a static collider)
        bool standTrigger;
        int standLayer;
        int expected;
    };
    const Row rows[] = {
        {"kinematic trigger, static box", true, false, false, 0, 1},
        {"kinematic trigger, kinematic box", true, true, false, 0, 1},
        {"kinematic box, static trigger", false, false, true, 0, 1},
        {"kinematic trigger, kinematic trigger", true, true, true, 0, 1},
        {"kinematic box, static box: no trigger", false, false, false, 0, 0},
        {"kinematic trigger, a layer it ignores", true, false, false, 9, 0},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.what);
        Restart();
        Physics2D::IgnoreLayerCollision(0, 9);
        auto* mover = Make<BoxCollider2D>("Mover", {-5, 0});
        mover->SetTrigger(row.moverTrigger);
        auto* moverBody = mover->GetSceneObject()->AddComponent<Rigidbody2D>();
        moverBody->SetBodyType(RigidbodyType2D::Kinematic);
        auto* onMover = mover->GetSceneObject()->AddComponent<Recorder2D>();
        auto* stand = Make<BoxCollider2D>("Stand", {0, 0}, row.standLayer);
        stand->SetTrigger(row.standTrigger);
        if (row.standKinematic) stand->GetSceneObject()->AddComponent<Rigidbody2D>()->SetBodyType(RigidbodyType2D::Kinematic);
        auto* onStand = stand->GetSceneObject()->AddComponent<Recorder2D>();
        moverBody->SetVelocity({5, 0});  // through the stand and out in 2 s
        Steps(100);
        EXPECT_GT(mover->GetTransform()->Position().x, 2);
        EXPECT_EQ(onMover->triggerEnter, row.expected);
        EXPECT_EQ(onMover->triggerExit, row.expected);
        EXPECT_EQ(onStand->triggerEnter, row.expected);
        EXPECT_EQ(onStand->triggerExit, row.expected);
        EXPECT_EQ(onMover->collisionEnter, 0);
    }
    // A hook that destroys the kinematic trigger it came from: the other side hears no more.
    Restart();
    auto* mover = Make<BoxCollider2D>("Mover", {-2, 0});
    mover->SetTrigger(true);
    auto* body = mover->GetSceneObject()->AddComponent<Rigidbody2D>();
    body->SetBodyType(RigidbodyType2D::Kinematic);
    SceneObject* moving = mover->GetSceneObject();
    int moverEnters = 0;
    moving->AddComponent<Recorder2D>()->onEnter = [&moverEnters, moving] {
        ++moverEnters;
        DestroyImmediate(moving);
    };
    auto* onStand = Make<BoxCollider2D>("Stand", {0, 0})->GetSceneObject()->AddComponent<Recorder2D>();
    body->SetVelocity({5, 0});
    Steps(60);
    EXPECT_EQ(moverEnters, 1);
    EXPECT_LE(onStand->triggerEnter, 1);
    EXPECT_EQ(onStand->triggerExit, 0);
    EXPECT_EQ(World::Get().FindObjectsOfType<Rigidbody2D>().size(), 0u);
}
