#include <gtest/gtest.h>

#include <cmath>
#include <memory>

#include "engine/Behaviour.h"
#include "engine/SceneObject.h"
#include "engine/World.h"
#include "engine/anim/Animator.h"
#include "engine/anim/IK.h"
#include "support/EngineFixture.h"

using namespace hearth;

namespace {

// A leg: hip at the origin, knee 1 below, foot 1 below that (slightly bent forward).
struct Leg {
    SceneObject* root;
    Transform *hip, *knee, *foot;
};

// The default knee sits 0.05 forward and the foot 0.05 back again, so the foot is straight below
// the hip at (0, -2, 0) while the limb has a slight bend that defines its plane.
Leg MakeLeg(const Vector3& kneeOffset = Vector3(0, -1, 0.05f)) {
    Leg leg;
    leg.root = SceneObject::Create("Character");
    auto child = [](SceneObject* parent, const char* name, const Vector3& local) {
        SceneObject* o = SceneObject::Create(name);
        o->GetTransform()->SetParent(parent->GetTransform(), false);
        o->GetTransform()->SetLocalPosition(local);
        return o;
    };
    // The names matter to the animator test below, where the foot is found by its name with no
    // explicit mapping.
    SceneObject* hip = child(leg.root, "LeftUpperLeg", Vector3(0));
    SceneObject* knee = child(hip, "LeftLowerLeg", kneeOffset);
    SceneObject* foot = child(knee, "LeftFoot", Vector3(0, -1, -0.05f));
    leg.hip = hip->GetTransform();
    leg.knee = knee->GetTransform();
    leg.foot = foot->GetTransform();
    return leg;
}

class IKTest : public EngineTest {};

TEST_F(IKTest, TwoBoneReachesReachableGoals) {
    // Each goal is closer than the leg's full length of about 2.0025. The third is only about 0.36
    // from the hip and needs a strong fold.
    const Vector3 goals[] = {Vector3(0, -1.5f, 0.3f), Vector3(0.4f, -1.2f, -0.5f), Vector3(0, -0.3f, 0.2f),
                             Vector3(0.9f, -0.9f, 0)};
    for (const Vector3& goal : goals) {
        Leg leg = MakeLeg();
        // Measured before solving, because the solver should turn joints and never stretch a bone.
        float upper = glm::length(leg.knee->Position() - leg.hip->Position());
        float lower = glm::length(leg.foot->Position() - leg.knee->Position());
        IK::SolveTwoBone(*leg.hip, *leg.knee, *leg.foot, goal, Vector3(0, 0, 1));
        EXPECT_LT(glm::length(leg.foot->Position() - goal), 0.001f) << goal.x << "," << goal.y << "," << goal.z;
        // The bones keep their lengths.
        EXPECT_NEAR(glm::length(leg.knee->Position() - leg.hip->Position()), upper, 1e-4f);
        EXPECT_NEAR(glm::length(leg.foot->Position() - leg.knee->Position()), lower, 1e-4f);
    }
}

TEST_F(IKTest, TwoBonePointsAtUnreachableGoalsAndBendsAStraightLimbByTheHint) {
    Leg leg = MakeLeg();
    // About 4.24 away, more than twice the leg's length, so the direction to the goal is checked
    // instead of the distance to it.
    Vector3 goal(3, -3, 0);
    IK::SolveTwoBone(*leg.hip, *leg.knee, *leg.foot, goal, Vector3(0, 0, 1));
    Vector3 reach = leg.foot->Position() - leg.hip->Position();
    EXPECT_GT(glm::dot(glm::normalize(reach), glm::normalize(goal)), 0.99999f);
    EXPECT_NEAR(glm::length(reach), 2.0f, 0.01f);  // straightened

    Leg straight = MakeLeg(Vector3(0, -1, 0));
    // Takes out the backward offset MakeLeg gives the foot. The three joints then lie on one line,
    // no bend plane can be derived from them, and the hint has to supply it.
    straight.foot->SetLocalPosition(Vector3(0, -1, 0));
    IK::SolveTwoBone(*straight.hip, *straight.knee, *straight.foot, Vector3(0, -1.2f, 0), Vector3(0, 0, 1));
    EXPECT_LT(glm::length(straight.foot->Position() - Vector3(0, -1.2f, 0)), 0.001f);
    // With both bones of length 1 and the goal at 1.2, the knee lies 0.6 along the way and sqrt(1
    // - 0.36) = 0.8 to the side, here along +z.
    EXPECT_GT(straight.knee->Position().z, 0.5f);  // the knee went forward
}

TEST_F(IKTest, LookAtTurnsByWeightWithinTheClamp) {
    // expectedDegrees is the angle still left to the target. Weight 0.5 covers half of the 90
    // degrees. A clamp of 0.75 stops the turn at 45 degrees, a quarter of 180, even at full
    // weight.
    struct Case {
        float weight, clamp, expectedDegrees;
    };
    // The target is 90 degrees to the right of the head's forward (+z).
    for (Case c : {Case{1, 0, 0}, Case{0.5f, 0, 45}, Case{0, 0, 90}, Case{1, 0.75f, 45}}) {
        SceneObject* head = SceneObject::Create("Head");
        IK::LookAt(*head->GetTransform(), Vector3(0, 0, 1), Vector3(5, 0, 0), c.weight, c.clamp);
        Vector3 f = head->GetTransform()->Forward();
        // Rounding can carry the dot product just past 1, where acos returns NaN. Close to 1 the
        // angle is also sensitive to rounding, hence the tolerance of 0.05 degrees.
        float angle = glm::degrees(std::acos(std::clamp(glm::dot(f, Vector3(1, 0, 0)), -1.0f, 1.0f)));
        EXPECT_NEAR(angle, c.expectedDegrees, 0.05f) << "weight " << c.weight << " clamp " << c.clamp;
    }
}

// Puts the left foot on a goal and looks at a point, from the IK pass.
class FootPlanter : public Behaviour {
    HEARTH_COMPONENT(FootPlanter)
public:
    Vector3 goal{0, -1.5f, 0.2f};
    float weight = 1;
    int calls = 0;
    int lastLayer = -1;
    bool destroy = false;
    // Called after the clip has posed the bones and before the goals are solved, so what it sets
    // takes effect in the same step.
    void OnAnimatorIK(int layer) override {
        ++calls;
        lastLayer = layer;
        auto* a = GetComponent<Animator>();
        // Before any set, the goal sits on the animated foot.
        animatedFoot = a->GetIKPosition(AvatarIKGoal::LeftFoot);
        a->SetIKPosition(AvatarIKGoal::LeftFoot, goal);
        a->SetIKPositionWeight(AvatarIKGoal::LeftFoot, weight);
        a->SetIKRotation(AvatarIKGoal::LeftFoot, glm::angleAxis(glm::radians(30.0f), Vector3(1, 0, 0)));
        a->SetIKRotationWeight(AvatarIKGoal::LeftFoot, 1);
        // Has to stay last: the component is gone after this, and the animator returns into a pass
        // whose object no longer exists.
        if (destroy) DestroyImmediate(GetSceneObject());
    }
    Vector3 animatedFoot{0};
};

TEST_F(IKTest, TheIKPassCallsBehavioursAndSolvesTheirGoals) {
    Leg leg = MakeLeg();
    auto clip = std::make_shared<AnimationClip>("stand");
    // Keys only the hip, at its own place. Knee and foot keep the pose MakeLeg gave them, so the
    // animated foot can be compared with its position before the step.
    clip->AddPositionKeys("LeftUpperLeg", {{0, Vector3(0)}, {1, Vector3(0)}});
    auto c = std::make_shared<AnimatorController>();
    c->AddLayer("Base").AddState("Stand", clip);
    // Switches the pass on for this layer, whose index 0 is the number the hook is expected to
    // receive.
    c->Layer(0).ikPass = true;
    // May be added before the Animator, since the hook looks the animator up when it is called.
    auto* planter = leg.root->AddComponent<FootPlanter>();
    auto* a = leg.root->AddComponent<Animator>();
    a->SetController(c);
    ASSERT_EQ(a->GetBoneTransform(HumanBone::LeftFoot), leg.foot);  // found by name
    Vector3 before = leg.foot->Position();
    Step(0.1f);
    EXPECT_EQ(planter->calls, 1);
    EXPECT_EQ(planter->lastLayer, 0);
    EXPECT_LT(glm::length(planter->animatedFoot - before), 1e-5f);
    EXPECT_LT(glm::length(leg.foot->Position() - planter->goal), 0.001f);
    // The foot's own frame now carries the goal rotation (its bind rotation was identity).
    Quaternion q = leg.foot->Rotation();
    // A quaternion and its negative describe the same rotation, so the sign of the dot product is
    // dropped.
    EXPECT_GT(std::abs(glm::dot(q, glm::angleAxis(glm::radians(30.0f), Vector3(1, 0, 0)))), 0.9999f);

    planter->destroy = true;
    Ref<Animator> ref(a);
    Step(0.1f);  // a behaviour destroying the character inside the pass
    EXPECT_FALSE(ref.Get());
}

TEST_F(IKTest, LookAtWeightOfTheAnimatorTurnsTheHead) {
    SceneObject* root = SceneObject::Create("Character");
    SceneObject* head = SceneObject::Create("Head");
    head->GetTransform()->SetParent(root->GetTransform(), false);
    // The head is at the height of the look target, so the full turn is 90 degrees about the
    // vertical axis, with no pitch.
    head->GetTransform()->SetLocalPosition(Vector3(0, 1.6f, 0));

    class Looker : public Behaviour {
        HEARTH_COMPONENT(Looker)
    public:
        float weight = 0.5f;
        void OnAnimatorIK(int) override {
            auto* a = GetComponent<Animator>();
            a->SetLookAtPosition(Vector3(10, 1.6f, 0));
            a->SetLookAtWeight(weight, 0, 1, 0, 0);
        }
    };
    auto* looker = root->AddComponent<Looker>();
    auto clip = std::make_shared<AnimationClip>("still");
    // Writes the head's rotation back to identity on each step before the look is applied. Without
    // it the turns would add up from one case to the next, and the last case, weight 0, could not
    // return to 0 degrees.
    clip->AddRotationKeys("Head", {{0, IdentityRotation()}, {1, IdentityRotation()}});
    auto c = std::make_shared<AnimatorController>();
    c->AddLayer("Base").AddState("Still", clip);
    c->Layer(0).ikPass = true;
    root->AddComponent<Animator>()->SetController(c);
    for (auto [w, degrees] : {std::pair{0.5f, 45.0f}, std::pair{1.0f, 90.0f}, std::pair{0.0f, 0.0f}}) {
        // The weight is changed on the live component and read by the hook in the following step.
        looker->weight = w;
        Step(0.1f);
        Vector3 f = head->GetTransform()->Forward();
        // The z of a unit forward vector is the cosine of its angle to +z, where the head started,
        // so this measures the turn made and not the angle left.
        EXPECT_NEAR(glm::degrees(std::acos(std::clamp(f.z, -1.0f, 1.0f))), degrees, 0.05f) << w;
    }
}

// A model built facing +x keeps its look axis in its copies (a template instantiated for each
// character), so their heads turn their faces, not their cheeks, to what they look at.
TEST_F(IKTest, AnInstantiatedAnimatorKeepsItsLookAxis) {
    SceneObject* original = SceneObject::Create("Deer");
    original->AddComponent<Animator>()->SetLookAxis(Vector3(2, 0, 0));
    SceneObject* copy = Instantiate(*original);
    ASSERT_NE(copy, nullptr);
    EXPECT_EQ(copy->GetComponent<Animator>()->LookAxis(), Vector3(1, 0, 0));
}

}  // namespace
