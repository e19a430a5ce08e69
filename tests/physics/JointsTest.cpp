/*
 * Checks joints by what they do to bodies over many steps: chains keep their spacing, a spring
 * settles at its balance point, overloaded joints break, and hinges follow their motor and limits.
 * A joint given no connected body holds its object to a fixed point of the world, which is how the
 * chains and the single weights hang. Tolerances allow for the solver's small drift.
 */
#include <gtest/gtest.h>

#include "PhysicsFixture.h"
#include "engine/physics/Joint.h"

using namespace physics_test;

namespace {

// A chain of links, each one below the last, hanging from a fixed point of the world.
template <typename J>
std::vector<SceneObject*> Chain(int count) {
    std::vector<SceneObject*> links;
    for (int i = 0; i < count; ++i) {
        SceneObject* link = SceneObject::Create("Link" + std::to_string(i));
        // Centres are 0.5 apart and the radius is 0.2, so neighbouring spheres leave a gap of 0.1
        // and only the joints act between them.
        link->GetTransform()->SetPosition({0, 10 - 0.5f * static_cast<float>(i), 0});
        link->AddComponent<SphereCollider>()->SetRadius(0.2f);
        auto* rb = link->AddComponent<Rigidbody>();
        auto* joint = link->AddComponent<J>();
        // Half the spacing, which puts the pivot midway between a link and the one above: link 1
        // at 9.5 pivots at 9.75.
        joint->SetAnchor({0, 0.25f, 0});
        joint->SetAxis({0, 0, 1});
        // links.back() is still the link above, because this one is added only at the end of the
        // loop. The first link skips this and stays tied to the world.
        if (i > 0) joint->SetConnectedBody(links.back()->GetComponent<Rigidbody>());
        (void)rb;
        links.push_back(link);
    }
    return links;
}

}  // namespace

TEST_F(PhysicsTest, JointsHoldAChain) {
    struct Kind {
        const char* name;
        std::function<std::vector<SceneObject*>()> make;
    };
    const Kind kinds[] = {
        {"hinge", [] { return Chain<HingeJoint>(6); }},
        {"character", [] { return Chain<CharacterJoint>(6); }},
        {"fixed", [] { return Chain<FixedJoint>(6); }},
    };
    for (const Kind& kind : kinds) {
        SCOPED_TRACE(kind.name);
        Restart();
        auto links = kind.make();
        // A sideways shove to the lowest link makes the joints work against a swing, not just
        // against weight.
        links.back()->GetComponent<Rigidbody>()->AddForce({3, 0, 0}, ForceMode::VelocityChange);
        Steps(150);
        // Links stay half a unit apart and the top one hangs from its point.
        EXPECT_NEAR(glm::distance(links[0]->GetTransform()->Position() + Vector3(0, 0.25f, 0), Vector3(0, 10.25f, 0)), 0,
                    0.05f);
        for (size_t i = 1; i < links.size(); ++i)
            EXPECT_NEAR(glm::distance(links[i]->GetTransform()->Position(), links[i - 1]->GetTransform()->Position()), 0.5f,
                        0.05f);
    }
}

TEST_F(PhysicsTest, ASpringPullsBackToItsRestLengthAndAJointBreaksUnderLoad) {
    SceneObject* weight = Ball("Weight", {0, 5, 0}, 0.25f, true);
    auto* spring = weight->AddComponent<SpringJoint>();
    spring->SetSpring(200);
    spring->SetDamper(5);
    spring->SetAnchor({0, 0, 0});
    Steps(1);
    // Hangs from where it was: it sinks until the spring carries its weight (9.81 / 200).
    Steps(300);
    // With a mass of 1 the sag is 9.81 / 200 = 0.049. The tolerance is under half of that, so a
    // weight that never sank would fail; the damper has six seconds to still the bounce.
    EXPECT_NEAR(weight->GetTransform()->Position().y, 5 - 9.81f / 200, 0.02f);

    SceneObject* held = Ball("Held", {5, 5, 0}, 0.25f, true);
    auto* weakJoint = held->AddComponent<FixedJoint>();
    weakJoint->SetBreakForce(1);  // less than its own weight
    // Taken while the joint exists, since the raw pointer must not be used once the break has
    // destroyed the component. The Ref then tests false.
    Ref<FixedJoint> weak(weakJoint);
    Steps(5);
    EXPECT_FALSE(weak);  // broken, and its component destroyed
    EXPECT_LT(held->GetTransform()->Position().y, 5);
    SceneObject* strong = Ball("Strong", {10, 5, 0}, 0.25f, true);
    strong->AddComponent<FixedJoint>()->SetBreakForce(1000);
    Steps(20);
    // The same set-up with a limit far above the weight of about 9.81 must hold, so the break
    // above came from the load.
    EXPECT_NEAR(strong->GetTransform()->Position().y, 5, 0.01f);
}

TEST_F(PhysicsTest, AHingeMotorTurnsAndLimitsHold) {
    Physics::SetGravity({0, 0, 0});
    SceneObject* wheel = Box("Wheel", {0, 0, 0}, {2, 0.2f, 0.2f}, true);
    auto* hinge = wheel->AddComponent<HingeJoint>();
    hinge->SetAxis({0, 0, 1});
    hinge->SetUseMotor(true);
    hinge->SetMotor({90, 100});
    Steps(50);
    // The motor's target is given in degrees a second, while the body reports radians: 90 becomes
    // about 1.571.
    EXPECT_NEAR(wheel->GetComponent<Rigidbody>()->AngularVelocity().z, glm::radians(90.0f), 0.05f);
    EXPECT_NEAR(glm::length(wheel->GetTransform()->Position()), 0, 0.01f);
    // The motor is switched off first so that it does not drive against the limits being tested.
    hinge->SetUseMotor(false);
    hinge->SetUseLimits(true);
    hinge->SetLimits({-10, 10});
    wheel->GetComponent<Rigidbody>()->SetAngularVelocity({0, 0, 5});
    Steps(50);
    // Left free, 5 radians a second would turn the wheel some 286 degrees in this second. The 12
    // allows 2 degrees of give beyond the limit.
    EXPECT_LE(std::fabs(hinge->Angle()), 12);
}

TEST_F(PhysicsTest, AJointWithoutABodyWarnsOnce) {
    SceneObject* o = SceneObject::Create("Loose");
    o->AddComponent<HingeJoint>();
    Steps(3);
    int warnings = 0;
    // Finds the warning by its wording, so rewording the message means changing this text too.
    // Three steps must leave one such line, not three.
    for (const auto& line : Logs().Texts(LogLevel::Warning)) warnings += line.find("needs an active Rigidbody") != std::string::npos;
    EXPECT_EQ(warnings, 1);
}
