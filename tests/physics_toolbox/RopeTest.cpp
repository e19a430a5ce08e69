#include <gtest/gtest.h>

#include <cmath>

#include "engine/Engine.h"
#include "engine/SceneObject.h"
#include "engine/Transform.h"
#include "engine/World.h"
#include "engine/physics/Collider.h"
#include "engine/physics/Joint.h"
#include "engine/physics/Rigidbody.h"
#include "engine/physics2d/Collider2D.h"
#include "engine/physics2d/Joint2D.h"
#include "engine/physics2d/Rigidbody2D.h"
#include "support/EngineFixture.h"
#include "toolbox/physics/RopeBasic.h"
#include "toolbox/physics/RopeSetup.h"
#include "toolbox/physics/RopeSetup2D.h"

using namespace hearth;
using namespace chimney;

namespace {

constexpr float ROPE_STEP = 0.02f;

class RopeTest : public EngineTest {
protected:
    void Steps(int n) {
        for (int i = 0; i < n; ++i) Engine::Step(ROPE_STEP);
    }
    // A fixed hook at (0, 10, 0) and a rope object under it, not yet built.
    Rigidbody* Hook() {
        SceneObject* hook = SceneObject::Create("Hook");
        hook->GetTransform()->SetPosition({0, 10, 0});
        auto* body = hook->AddComponent<Rigidbody>();
        body->SetKinematic(true);
        return body;
    }
    RopeSetup* Rope(Rigidbody* anchor, int count, float radius, const Vector3& at = {0, 9.6f, 0}) {
        SceneObject* o = SceneObject::Create("Rope");
        o->GetTransform()->SetPosition(at);
        auto* rope = o->AddComponent<RopeSetup>();
        rope->SetAnchor(anchor);
        rope->SetCount(count);
        rope->SetRadius(radius);
        return rope;
    }
    static std::vector<Transform*> Links(Component* rope) {
        std::vector<Transform*> out;
        for (Transform* t : rope->GetTransform()->Children())
            if (t->GetSceneObject()->GetName().starts_with("Joint")) out.push_back(t);
        return out;
    }
    static bool Finite(const Vector3& v) { return std::isfinite(v.x) && std::isfinite(v.y) && std::isfinite(v.z); }
};

}  // namespace

TEST_F(RopeTest, LinksHangOneDiameterApartEachHingedToTheOneAboveAndApplyingAgainReplacesThem) {
    Rigidbody* hook = Hook();
    RopeSetup* rope = Rope(hook, 3, 0.2f);
    SceneObject* keep = SceneObject::Create("Lantern");  // not a link: stays
    keep->GetTransform()->SetParent(rope->GetTransform(), false);
    rope->Apply();
    rope->Apply();
    auto links = Links(rope);
    ASSERT_EQ(links.size(), 3u);
    EXPECT_EQ(rope->GetTransform()->ChildCount(), 4);
    const char* names[] = {"Joint_00", "Joint_01", "Joint_02"};
    const Rigidbody* above = hook;
    for (size_t i = 0; i < 3; ++i) {
        SceneObject* o = links[i]->GetSceneObject();
        EXPECT_EQ(o->GetName(), names[i]);
        EXPECT_NEAR(links[i]->LocalPosition().y, -0.4f * static_cast<float>(i), 1e-6f);
        EXPECT_EQ(o->GetComponent<HingeJoint>()->ConnectedBody(), above);
        EXPECT_EQ(o->GetComponent<SpringJoint>()->ConnectedBody(), above);
        EXPECT_FALSE(o->GetComponent<HingeJoint>()->EnablePreprocessing());
        EXPECT_FLOAT_EQ(o->GetComponent<SphereCollider>()->Radius(), 0.2f);
        above = o->GetComponent<Rigidbody>();
    }
    EXPECT_EQ(RopeLinkName("Joint", 123), "Joint_123");
}

TEST_F(RopeTest, BadCountsAndRadiiBuildNothingOrAtMostTheLargestRopeAndSaySo) {
    struct Case {
        int count;
        float radius;
        size_t links;
        bool error;
    };
    const Case cases[] = {
        {0, 0.2f, 0, false},  {-5, 0.2f, 0, false},       {4, 0, 0, true},
        {4, -1, 0, true},     {4, std::nanf(""), 0, true}, {4, INFINITY, 0, true},
        {RopeSetup::MAX_LINKS + 1, 0.05f, static_cast<size_t>(RopeSetup::MAX_LINKS), true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(::testing::Message() << c.count << " links of radius " << c.radius);
        Restart();
        RopeSetup* rope = Rope(Hook(), c.count, c.radius);
        rope->Apply();
        EXPECT_EQ(Links(rope).size(), c.links);
        EXPECT_EQ(Logs().Count(LogLevel::Error) > 0, c.error);
        Steps(3);
        for (Transform* t : Links(rope)) ASSERT_TRUE(Finite(t->Position()));
    }
}

TEST_F(RopeTest, AHangingRopeKeepsItsSpacingAtRestAndHoldsTogetherWhileItSwings) {
    RopeSetup* rope = Rope(Hook(), 10, 0.2f);
    rope->Apply();
    auto links = Links(rope);
    auto spacing = [&](float tolerance) {
        // The first link at its place under the hook; every link one diameter from the last.
        EXPECT_NEAR(glm::distance(links[0]->Position(), Vector3(0, 9.6f, 0)), 0, tolerance);
        for (size_t i = 1; i < links.size(); ++i)
            EXPECT_NEAR(glm::distance(links[i]->Position(), links[i - 1]->Position()), 0.4f, tolerance) << i;
    };
    Steps(200);
    spacing(0.004f);  // 1 % of the spacing, at rest under gravity
    for (Transform* t : links) EXPECT_NEAR(t->Position().x, 0, 1e-3f);
    links.back()->GetSceneObject()->GetComponent<Rigidbody>()->AddForce({4, 0, 0}, ForceMode::VelocityChange);
    float swing = 0;
    for (int s = 0; s < 100; ++s) {
        Steps(1);
        swing = std::max(swing, std::fabs(links.back()->Position().x));
    }
    EXPECT_GT(swing, 0.5f);  // it bent and swung
    spacing(0.1f);  // a hard swing stretches it a little, never apart
}

TEST_F(RopeTest, ARopeFallsFreeWithoutAnAnchorHangsOnAGivenOneAndResetsToItsStartPose) {
    Rigidbody* hook = Hook();
    RopeSetup* setup = Rope(hook, 5, 0.2f);
    setup->Apply();
    auto* rope = setup->GetSceneObject()->AddComponent<RopeBasic>();
    ASSERT_EQ(rope->LinkCount(), 5);
    EXPECT_EQ(rope->DefaultAnchor(), hook);
    EXPECT_EQ(rope->FirstTransform()->GetSceneObject()->GetName(), "Joint_00");
    EXPECT_EQ(rope->LastTransform()->GetSceneObject()->GetName(), "Joint_04");
    EXPECT_EQ(rope->LastHingeJoint()->ConnectedBody(), rope->LinkBody(3));

    rope->ConnectAnchor(nullptr);
    Rigidbody* holder = rope->PlaceHolderBody();
    ASSERT_NE(holder, nullptr);
    EXPECT_TRUE(holder->GetSceneObject()->IsActiveSelf());
    EXPECT_EQ(holder->GetSceneObject()->GetName(), "RopeBasicPlaceHolder");
    EXPECT_EQ(rope->FirstHingeJoint()->ConnectedBody(), holder);
    EXPECT_EQ(rope->FirstSpringJoint()->ConnectedBody(), holder);
    Steps(50);
    EXPECT_LT(rope->FirstTransform()->Position().y, 9.6f - 3);  // one second of free fall: about 4.9

    // A second hook elsewhere: the rope hangs there, the placeholder is put away.
    SceneObject* other = SceneObject::Create("OtherHook");
    other->GetTransform()->SetPosition(rope->FirstTransform()->Position() + Vector3(0, 0.4f, 0));
    auto* otherBody = other->AddComponent<Rigidbody>();
    otherBody->SetKinematic(true);
    rope->ConnectAnchor(otherBody);
    EXPECT_FALSE(holder->GetSceneObject()->IsActiveSelf());
    const float hungAt = rope->FirstTransform()->Position().y;
    Steps(50);
    EXPECT_NEAR(rope->FirstTransform()->Position().y, hungAt, 0.05f);

    rope->ResetAll();
    EXPECT_EQ(rope->Anchor(), hook);
    EXPECT_EQ(rope->FirstHingeJoint()->ConnectedBody(), hook);
    for (int i = 0; i < rope->LinkCount(); ++i) {
        EXPECT_NEAR(glm::distance(rope->LinkTransform(i)->Position(), Vector3(0, 9.6f - 0.4f * static_cast<float>(i), 0)), 0, 1e-4f);
        EXPECT_EQ(rope->LinkBody(i)->Velocity(), Vector3(0));
    }
    Steps(20);
    EXPECT_NEAR(rope->FirstTransform()->Position().y, 9.6f, 0.01f);
}

TEST_F(RopeTest, ARopeWhoseAnchorIsDestroyedFallsFreeAndItsPlaceholderGoesWithIt) {
    Rigidbody* hook = Hook();
    RopeSetup* setup = Rope(hook, 4, 0.2f);
    setup->Apply();
    auto* rope = setup->GetSceneObject()->AddComponent<RopeBasic>();
    Steps(5);
    DestroyImmediate(hook->GetSceneObject());
    Steps(50);
    EXPECT_LT(rope->FirstTransform()->Position().y, 9.6f - 3);
    EXPECT_EQ(rope->FirstHingeJoint()->ConnectedBody(), rope->PlaceHolderBody());
    SceneObject* holder = rope->PlaceHolderBody()->GetSceneObject();
    Ref<SceneObject> holderRef = holder;
    DestroyImmediate(rope->GetSceneObject());
    Steps(1);
    EXPECT_FALSE(holderRef);
}

TEST_F(RopeTest, A2DRopeHangsFromItsAnchorAndFallsFreeWhenTheAnchorGoes) {
    SceneObject* hookObject = SceneObject::Create("Hook2D");
    hookObject->GetTransform()->SetPosition({0, 10, 0});
    auto* hook = hookObject->AddComponent<Rigidbody2D>();
    hook->SetBodyType(RigidbodyType2D::Kinematic);
    SceneObject* o = SceneObject::Create("Rope2D");
    o->GetTransform()->SetPosition({0, 9.6f, 0});
    auto* setup = o->AddComponent<RopeSetup2D>();
    setup->SetAnchor(hook);
    setup->SetCount(6);
    setup->SetFrequency(5);
    setup->Apply();
    auto links = Links(setup);
    ASSERT_EQ(links.size(), 6u);
    EXPECT_NEAR(links[2]->LocalPosition().y, -0.8f, 1e-6f);
    EXPECT_EQ(links[0]->GetSceneObject()->GetComponent<HingeJoint2D>()->ConnectedBody(), hook);
    EXPECT_EQ(links[3]->GetSceneObject()->GetComponent<SpringJoint2D>()->ConnectedBody(),
              links[2]->GetSceneObject()->GetComponent<Rigidbody2D>());
    auto* rope = o->AddComponent<RopeBasic2D>();
    links.back()->GetSceneObject()->GetComponent<Rigidbody2D>()->SetVelocity({3, 0});
    Steps(300);
    for (size_t i = 1; i < links.size(); ++i)
        EXPECT_NEAR(glm::distance(links[i]->Position(), links[i - 1]->Position()), 0.4f, 0.004f) << i;
    DestroyImmediate(hookObject);
    Steps(50);
    EXPECT_LT(rope->FirstTransform()->Position().y, 9.6f - 3);
    EXPECT_EQ(rope->PlaceHolderBody()->GetSceneObject()->GetName(), "RopeBasic2DPlaceHolder");
}
