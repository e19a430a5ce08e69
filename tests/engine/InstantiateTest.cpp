/*
 * Checks what a copied or reparented scene object keeps: its declared settings, its references and
 * its placement in the world. Templates and live objects are copied with Instantiate, with or
 * without a parent, and the results are compared in both local and world terms. In between, pure
 * rotation tests check the Euler conversions that such placement relies on. The last tests cover
 * when the placement is settled relative to the hooks, and the refusal of a destroyed parent.
 */
#include <gtest/gtest.h>

#include "engine/Behaviour.h"
#include "support/EngineFixture.h"

using namespace hearth;

namespace {

class InstantiateTest : public EngineTest {};

class Link : public Behaviour {
    HEARTH_COMPONENT(Link)
public:
    float speed = 1.0f;
    Ref<Transform> target;
    Ref<Link> partner;
    std::vector<Ref<SceneObject>> list;
    int runtimeCounter = 0;  // not a setting: a copy starts from the default
    int createdCount = 0;
    // This list decides what a copy takes over. A member that is not named here, such as
    // runtimeCounter, starts from its default in the copy, so a new setting has to be added here
    // too.
    void DeclareFields(FieldList& f) override {
        Behaviour::DeclareFields(f);
        f("speed", speed)("target", target)("partner", partner)("list", list);
    }

protected:
    void OnCreated() override { ++createdCount; }
};

// The template's references are set up in both directions: to objects inside the copied hierarchy,
// which must lead to their counterparts in the copy, and to an object outside it, which the copy
// must share with the original.
TEST_F(InstantiateTest, InstantiateRemapsInsideReferencesAndKeepsOutsideOnes) {
    auto* outside = SceneObject::Create("outside");
    auto* root = SceneObject::CreateTemplate("root");
    auto* child = SceneObject::CreateTemplate("child");
    child->GetTransform()->SetParent(root->GetTransform());
    child->GetTransform()->SetLocalPosition({1, 2, 3});
    child->SetLayer(7);
    child->SetTag("Chimney");
    auto* rootLink = root->AddComponent<Link>();
    auto* childLink = child->AddComponent<Link>();
    rootLink->speed = 4.5f;
    rootLink->target = child->GetTransform();
    rootLink->partner = childLink;
    // One list holds both kinds of reference, so the remapping has to decide per element rather
    // than per field.
    rootLink->list = {Ref<SceneObject>(child), Ref<SceneObject>(outside)};
    rootLink->runtimeCounter = 99;
    childLink->target = outside->GetTransform();
    EXPECT_EQ(rootLink->createdCount, 0) << "templates run no hooks";

    SceneObject* copy = Instantiate(*root);
    ASSERT_NE(copy, root);
    auto* copyLink = copy->GetComponent<Link>();
    Transform* copyChild = copy->GetTransform()->Find("child");
    ASSERT_NE(copyChild, nullptr);
    auto* copyChildLink = copyChild->GetSceneObject()->GetComponent<Link>();

    EXPECT_EQ(copyLink->speed, 4.5f);
    EXPECT_EQ(copyLink->runtimeCounter, 0);
    EXPECT_EQ(copyLink->target.Get(), copyChild) << "inside reference remapped";
    EXPECT_EQ(copyLink->partner.Get(), copyChildLink);
    EXPECT_EQ(copyLink->list[0].Get(), copyChild->GetSceneObject());
    EXPECT_EQ(copyLink->list[1].Get(), outside) << "outside reference kept";
    EXPECT_EQ(copyChildLink->target.Get(), outside->GetTransform());
    EXPECT_EQ(copyChild->LocalPosition(), Vector3(1, 2, 3));
    EXPECT_EQ(copyChild->GetSceneObject()->GetLayer(), 7);
    EXPECT_TRUE(copyChild->GetSceneObject()->CompareTag("Chimney"));
    // The hook ran once on the copy. The counter is not a declared field, so nothing from the
    // template is added to it.
    EXPECT_EQ(copyLink->createdCount, 1);
    EXPECT_EQ(copyChildLink->createdCount, 1);
    EXPECT_FALSE(copy->IsTemplate());
    // The two found are the copy's root link and child link; the two in the template do not count.
    EXPECT_EQ(World::Get().FindObjectsOfType<Link>().size(), 2u) << "the template is not found";
}

TEST_F(InstantiateTest, InstantiateUnderAParentKeepsLocalOrWorldPlacement) {
    auto* parent = SceneObject::Create("parent");
    parent->GetTransform()->SetPosition({10, 0, 0});
    auto* original = SceneObject::CreateTemplate("original");
    original->GetTransform()->SetPosition({1, 0, 0});

    // With false the original's (1,0,0) is taken as local and lands at 10 + 1 = 11. With true the
    // world position stays at 1, which makes the local x -9 under the same parent.
    SceneObject* local = Instantiate(*original, parent->GetTransform(), false);
    EXPECT_EQ(local->GetTransform()->Position(), Vector3(11, 0, 0));
    SceneObject* world = Instantiate(*original, parent->GetTransform(), true);
    EXPECT_EQ(world->GetTransform()->Position(), Vector3(1, 0, 0));
    EXPECT_EQ(world->GetTransform()->GetParent(), parent->GetTransform());
}

// Needs no engine and so uses no fixture. The last case is the one that tells the order apart:
// with x before z, the vector (1,0,0) would end at (0,1,0).
TEST(TransformMath, EulerAnglesApplyZThenXThenY) {
    struct Case {
        Vector3 euler;
        Vector3 in, out;
    };
    const Case cases[] = {
        {{0, 90, 0}, {0, 0, 1}, {1, 0, 0}},
        {{90, 0, 0}, {0, 0, 1}, {0, -1, 0}},
        {{0, 0, 90}, {1, 0, 0}, {0, 1, 0}},
        // z first, then x: (1,0,0) -z90-> (0,1,0) -x90-> (0,0,1)
        {{90, 0, 90}, {1, 0, 0}, {0, 0, 1}},
    };
    for (const Case& c : cases) {
        Vector3 got = Euler(c.euler) * c.in;
        EXPECT_NEAR(got.x, c.out.x, 1e-5f);
        EXPECT_NEAR(got.y, c.out.y, 1e-5f);
        EXPECT_NEAR(got.z, c.out.z, 1e-5f);
        // Compares the rotated vectors and not the angles, since different angle triples can
        // describe the same rotation.
        Vector3 back = ToEuler(Euler(c.euler));
        Vector3 again = Euler(back) * c.in;
        EXPECT_NEAR(glm::length(again - c.out), 0.0f, 1e-4f) << "round trip of " << c.euler.x << "," << c.euler.y << "," << c.euler.z;
    }
    // Angles come back in the range from 0 upwards, so -45 is read as 360 - 45 = 315.
    Vector3 e = ToEuler(Euler(30, -45, 10));
    EXPECT_NEAR(e.x, 30, 1e-3f);
    EXPECT_NEAR(e.y, 315, 1e-3f);
    EXPECT_NEAR(e.z, 10, 1e-3f);
}

TEST_F(InstantiateTest, EulerAnglesRoundTripUpToThePole) {
    // Near x = ±90 y and z nearly coincide; the rotation they give back must stay the same.
    for (float x : {89.0f, 89.5f, 89.745f, 89.9f, 89.99f, 89.999f, 90.0f, -89.745f, -89.99f, -90.0f, 270.3f}) {
        for (Vector3 yz : {Vector3(0, 30, 20), Vector3(0, -120, 75), Vector3(0, 0, 0), Vector3(0, 179, -179)}) {
            Quaternion q = Euler(x, yz.y, yz.z);
            Quaternion back = Euler(ToEuler(q));
            Quaternion d = glm::conjugate(q) * back;  // the error rotation
            // The angle comes from atan2 because an arc cosine of w is too coarse here: at 0.02
            // degrees the cosine of the half angle differs from 1 by about 1.5e-8, less than a
            // float can show. The absolute value of w is taken because a quaternion and its
            // negative are the same rotation.
            float angle = glm::degrees(2.0f * std::atan2(glm::length(Vector3(d.x, d.y, d.z)), std::abs(d.w)));
            EXPECT_LT(angle, 0.02f) << "x " << x << " y " << yz.y << " z " << yz.z;
        }
    }
}

TEST_F(InstantiateTest, ReparentingKeepsWorldPlacementWhenAsked) {
    auto* parent = SceneObject::Create("parent");
    parent->GetTransform()->SetPosition({5, 0, 0});
    parent->GetTransform()->SetEulerAngles({0, 90, 0});
    parent->GetTransform()->SetLocalScale({2, 2, 2});
    auto* child = SceneObject::Create("child");
    child->GetTransform()->SetPosition({5, 0, 2});

    // The world scale of 1 is kept by giving the child a local scale of 0.5 under the parent's 2.
    child->GetTransform()->SetParent(parent->GetTransform(), true);
    EXPECT_NEAR(glm::length(child->GetTransform()->Position() - Vector3(5, 0, 2)), 0, 1e-5f);
    EXPECT_NEAR(glm::length(child->GetTransform()->LossyScale() - Vector3(1)), 0, 1e-5f);

    auto* other = SceneObject::Create("other");
    other->GetTransform()->SetLocalPosition({1, 0, 0});
    other->GetTransform()->SetParent(parent->GetTransform(), false);
    EXPECT_EQ(other->GetTransform()->LocalPosition(), Vector3(1, 0, 0));
    // Local (1,0,0) is doubled to (2,0,0), turned by 90 degrees about y to (0,0,-2), then moved by
    // the parent's (5,0,0).
    EXPECT_NEAR(glm::length(other->GetTransform()->Position() - Vector3(5, 0, -2)), 0, 1e-5f);
    // other is already a child of parent, so the call would close a loop; it is refused and
    // returns false.
    EXPECT_FALSE(parent->GetTransform()->SetParent(other->GetTransform())) << "no cycles";

    // World setters under the rotated, scaled parent read back what they were given.
    Transform* t = child->GetTransform();
    t->SetPositionAndRotation({-3, 4, 7}, Euler(10, 20, 30));
    EXPECT_NEAR(glm::length(t->Position() - Vector3(-3, 4, 7)), 0, 1e-4f);
    // A dot product of 1 or -1 means the same rotation, hence the absolute value.
    EXPECT_NEAR(std::abs(glm::dot(t->Rotation(), Euler(10, 20, 30))), 1, 1e-5f);
    t->SetPosition({1, 1, 1});
    EXPECT_NEAR(glm::length(t->Position() - Vector3(1, 1, 1)), 0, 1e-4f);
}

class PlacementProbe : public Behaviour {
    HEARTH_COMPONENT(PlacementProbe)
public:
    // The start value of -1 in every component is a position the test does not use, so it shows
    // that OnEnabled has not run yet.
    Vector3 seenAtEnable{-1};

protected:
    void OnEnabled() override { seenAtEnable = GetTransform()->Position(); }
};

TEST_F(InstantiateTest, KeepingTheWorldPlacementKeepsScaleAndIsInPlaceBeforeHooksRun) {
    auto* original = SceneObject::Create("original");
    original->GetTransform()->SetPosition({1, 2, 3});
    original->GetTransform()->SetLocalScale({2, 2, 2});
    auto* parent = SceneObject::Create("parent");
    parent->GetTransform()->SetPosition({10, 0, 0});
    parent->GetTransform()->SetLocalScale({0.5f, 0.5f, 0.5f});
    parent->GetTransform()->SetEulerAngles({0, 90, 0});

    // To keep a world scale of 2 under a parent scaled by 0.5, the copy needs a local scale of 4.
    // Carrying over the position and rotation alone would leave it at 1.
    SceneObject* copy = Instantiate(*original, parent->GetTransform(), true);
    EXPECT_NEAR(glm::length(copy->GetTransform()->Position() - Vector3(1, 2, 3)), 0, 1e-4f);
    EXPECT_NEAR(glm::length(copy->GetTransform()->LossyScale() - Vector3(2, 2, 2)), 0, 1e-4f);

    // From under an inactive parent to an active one: OnEnabled sees the kept placement.
    auto* hidden = SceneObject::Create("hidden");
    hidden->GetTransform()->SetPosition({5, 0, 0});
    hidden->SetActive(false);
    auto* child = SceneObject::Create("child");
    child->GetTransform()->SetParent(hidden->GetTransform(), false);
    auto* probe = child->AddComponent<PlacementProbe>();
    ASSERT_EQ(probe->seenAtEnable, Vector3(-1));
    // This move also activates the child, so the order inside SetParent matters. If the hooks ran
    // before the local placement was recomputed, the probe would see (10,0,0), the parent's own
    // position, instead of (5,0,0).
    child->GetTransform()->SetParent(parent->GetTransform(), true);
    EXPECT_NEAR(glm::length(probe->seenAtEnable - Vector3(5, 0, 0)), 0, 1e-4f);
}

// A refusal must leave everything as it was: the child stays a root in the active scene, and
// Instantiate returns null and not a copy without a parent.
TEST_F(InstantiateTest, ADestroyedParentIsRefused) {
    auto* doomed = SceneObject::Create("doomed");
    Transform* dead = doomed->GetTransform();
    DestroyImmediate(doomed);
    auto* child = SceneObject::Create("child");
    EXPECT_FALSE(child->GetTransform()->SetParent(dead));
    EXPECT_TRUE(Logs().Contains(LogLevel::Error, "Cannot parent child to a destroyed object"));
    EXPECT_EQ(child->GetTransform()->GetParent(), nullptr);
    EXPECT_EQ(child->GetScene(), &World::Get().ActiveScene());
    auto* original = SceneObject::Create("original");
    EXPECT_EQ(Instantiate(*original, dead), nullptr);
    EXPECT_TRUE(Logs().Contains(LogLevel::Error, "Cannot instantiate original under a destroyed parent"));
    StepFrames(2);  // nothing reads the freed parent
    EXPECT_EQ(World::Get().FindByName("child"), child);
}

}  // namespace
