// Character and scenery helpers: state behaviours, the IK pass's feet and head, followers and
// motions, and the texture-coordinate utilities.
#include <gtest/gtest.h>

#include <cmath>
#include <map>
#include <string>

#include "engine/Random.h"
#include "engine/SceneObject.h"
#include "engine/World.h"
#include "engine/anim/Animator.h"
#include "engine/anim/IK.h"
#include "engine/physics/Collider.h"
#include "engine/render/LineRenderer.h"
#include "support/EngineFixture.h"
#include "toolbox/motion/AnimatorStateBehaviours.h"
#include "toolbox/motion/HelperMesh.h"
#include "toolbox/motion/IKHelpers.h"
#include "toolbox/motion/Movement.h"
#include "toolbox/motion/TrailAndEffects.h"

using namespace hearth;
using namespace chimney;

namespace {

bool Finite(const Vector3& v) { return std::isfinite(v.x) && std::isfinite(v.y) && std::isfinite(v.z); }

// Counts the triggers a state's behaviour sets: each state entry sets one.
TEST_F(EngineTest, RandomTriggerPlaysEachTriggerOncePerCycle) {
    Random::InitState(7);
    auto controller = std::make_shared<AnimatorController>("Random");
    for (const char* t : {"A", "B", "C", "Again"}) controller->AddTrigger(t);
    AnimatorLayer& layer = controller->AddLayer("Base");
    layer.AddState("Idle").AddBehaviour<AnimatorRandomTrigger>(std::vector<std::string>{"A", "B", "C"});
    layer.AddState("Out");
    layer.AddAnyStateTransition(0).When("Again", ConditionMode::If).Duration(0);
    SceneObject* o = SceneObject::Create("Actor");
    auto* animator = o->AddComponent<Animator>();
    animator->SetController(controller);
    std::map<std::string, int> seen;
    for (int cycle = 0; cycle < 3; ++cycle) {
        seen.clear();
        for (int entry = 0; entry < 3; ++entry) {
            for (const char* t : {"A", "B", "C"}) animator->ResetTrigger(t);
            animator->Play("Idle", 0, 0);
            Step();
            for (const char* t : {"A", "B", "C"})
                if (animator->GetBool(t)) ++seen[t];
            animator->Play("Out", 0, 0);
            Step();
        }
        EXPECT_EQ(seen, (std::map<std::string, int>{{"A", 1}, {"B", 1}, {"C", 1}})) << "cycle " << cycle;
    }
}

TEST_F(EngineTest, TimeToFloatFollowsTheCurveAndAMissingParameterIsOneWarning) {
    auto controller = std::make_shared<AnimatorController>("Curve");
    controller->AddFloat("Blend");
    AnimatorLayer& layer = controller->AddLayer("Base");
    auto clip = std::make_shared<AnimationClip>("Second");
    clip->SetLength(1.0f);
    layer.AddState("Run", clip).AddBehaviour<AnimatorTimeToFloat>(std::vector<std::string>{"Blend", "Missing"},
                                                                  AnimationCurve::Linear(0, 0, 1, 2));
    auto* animator = SceneObject::Create("Actor")->AddComponent<Animator>();
    animator->SetController(controller);
    StepFrames(30, 1.0f / 60.0f);
    EXPECT_NEAR(animator->GetFloat("Blend"), 1.0f, 0.08f);
    int warnings = 0;
    for (const auto& line : Logs().Lines())
        if (line.text.find("Missing") != std::string::npos || line.text.find("parameter") != std::string::npos) ++warnings;
    EXPECT_EQ(warnings, 1);
    EXPECT_TRUE(Logs().Contains(LogLevel::Warning, "AnimatorTimeToFloat on 'Actor': the controller has no float parameter 'Missing'"));
}

// ---- IK: a two-bone leg over a step ----------------------------------------------------

// A character facing +z with one bent leg: hips at 1.0, foot at 0.5 (it reaches down to 0.14).
struct Leg {
    SceneObject* root;
    Animator* animator;
    Transform* foot;
};

Leg MakeLeg(Vector3 at) {
    SceneObject* root = SceneObject::Create("Walker");
    root->GetTransform()->SetPosition(at);
    auto bone = [](const char* name, Transform* parent, Vector3 local) {
        SceneObject* o = SceneObject::Create(name);
        o->GetTransform()->SetParent(parent, false);
        o->GetTransform()->SetLocalPosition(local);
        return o->GetTransform();
    };
    Transform* hips = bone("Hips", root->GetTransform(), {0, 1.0f, 0});
    Transform* upper = bone("LeftUpperLeg", hips, {-0.1f, 0, 0});
    Transform* lower = bone("LeftLowerLeg", upper, {0, -0.25f, 0.35f});
    Transform* foot = bone("LeftFoot", lower, {0, -0.25f, -0.35f});
    Transform* head = bone("Head", hips, {0, 0.7f, 0});
    (void)head;
    auto controller = std::make_shared<AnimatorController>("Leg");
    controller->AddLayer("Base").ikPass = true;
    controller->Layer(0).AddState("Stand");
    auto* animator = root->AddComponent<Animator>();
    animator->SetController(controller);
    return {root, animator, foot};
}

SceneObject* Ground(float top) {
    SceneObject* g = SceneObject::Create("Ground");
    g->GetTransform()->SetPosition(Vector3(0, top - 0.5f, 0));
    g->AddComponent<BoxCollider>()->SetSize(Vector3(10, 1, 10));
    return g;
}

TEST_F(EngineTest, AFootGoesDownOntoAStepWithinReachAndStaysAboveOneBeyondIt) {
    struct Case {
        float drop;  // ground below the animated foot
        bool placed;
    };
    for (Case c : {Case{0.3f, true}, Case{0.6f, false}}) {
        SCOPED_TRACE(c.drop);
        Leg leg = MakeLeg(Vector3(0));
        SceneObject* ground = Ground(0.5f - c.drop);
        leg.root->AddComponent<IKFootRaycast>();
        Step();
        const float footY = leg.foot->Position().y;
        EXPECT_TRUE(Finite(leg.foot->Position()));
        if (c.placed) EXPECT_NEAR(footY, 0.5f - c.drop, 0.01f);
        else EXPECT_NEAR(footY, 0.5f, 1e-4f);
        DestroyImmediate(leg.root);
        DestroyImmediate(ground);
    }
}

TEST_F(EngineTest, FeetIKWithNoGroundTurnedOffOrUnreachableKeepsAFinitePose) {
    Leg leg = MakeLeg(Vector3(0));
    auto* feet = leg.root->AddComponent<IKFootRaycast>();
    Step();  // no ground at all
    EXPECT_NEAR(leg.foot->Position().y, 0.5f, 1e-4f);
    // Ground far above the hips (the foot cannot reach), then exactly at the hip joint.
    SceneObject* ground = Ground(0.4f);
    feet->_findDistanceUp = 5;
    Step();
    EXPECT_TRUE(Finite(leg.foot->Position()));
    ground->GetTransform()->SetPosition(Vector3(-0.1f, 0.5f, 0));
    Physics::SyncTransforms();
    Step();
    EXPECT_TRUE(Finite(leg.foot->Position()));
    // A goal on the hip joint itself, and one out of any reach: the leg stays finite.
    Transform* upper = leg.root->GetTransform()->Find("Hips/LeftUpperLeg");
    Transform* lower = upper->Find("LeftLowerLeg");
    for (Vector3 goal : {upper->Position(), upper->Position() + Vector3(0, -50, 0)}) {
        IK::SolveTwoBone(*upper, *lower, *leg.foot, goal, Vector3(0, 0, 1));
        EXPECT_TRUE(Finite(leg.foot->Position()));
        EXPECT_TRUE(Finite(lower->Position()));
    }
    feet->SetInternalEnable(false);
    Step();
    EXPECT_EQ(leg.animator->GetIKPositionWeight(AvatarIKGoal::LeftFoot), 0.0f);
    // Weights from the controller, which lacks them: one line, and the feet stay animated.
    feet->SetInternalEnable(true);
    feet->_useAnimatorWeight = true;
    StepFrames(3);
    EXPECT_EQ(leg.animator->GetIKPositionWeight(AvatarIKGoal::LeftFoot), 0.0f);
    int lines = 0;
    for (const auto& line : Logs().Lines()) lines += line.text.find("IKLeftFootWeight") != std::string::npos;
    EXPECT_EQ(lines, 1);
}

TEST_F(EngineTest, TheHeadLooksAtTargetsAheadAndLetsGoOfOnesToTheSideOrBehind) {
    Leg leg = MakeLeg(Vector3(0));
    auto* look = leg.root->AddComponent<IKLookAtForward>();
    SceneObject* target = SceneObject::Create("Target");
    look->SetTarget(target->GetTransform());
    // Ahead and a little up: within -30..60 degrees, the weight rises to 1 in a second.
    target->GetTransform()->SetPosition(Vector3(0, 1.5f, 5));
    StepFrames(70);
    EXPECT_NEAR(look->Weight(), 1.0f, 1e-4f);
    EXPECT_NEAR(look->LookAtPosition().z, 5.0f, 0.01f);  // jumped onto it on the first pass
    // 90 degrees to the side, then behind: the weight falls to 0 within a second.
    for (Vector3 at : {Vector3(0, 7, 0), Vector3(0, 1.7f, -5)}) {
        look->SetTarget(nullptr);
        Step();
        look->SetTarget(target->GetTransform());
        target->GetTransform()->SetPosition(at);
        StepFrames(60);
        EXPECT_FLOAT_EQ(look->Weight(), 0.0f);
        EXPECT_TRUE(Finite(leg.root->GetTransform()->Find("Hips/Head")->Rotation() * Vector3(0, 0, 1)));
    }
    // A target on the head itself gives no NaN.
    look->SetTarget(leg.root->GetTransform()->Find("Hips/Head"));
    StepFrames(5);
    EXPECT_TRUE(Finite(look->LookAtPosition()));
}

// ---- motions ---------------------------------------------------------------------------

TEST_F(EngineTest, RotateAround2DStartsAtItsAngleAndTurnsClockwise) {
    auto* r = SceneObject::Create("Moon")->AddComponent<RotateAround2D>();
    (void)r;
    SceneObject* o = SceneObject::Create("Orbiter");
    o->SetActive(false);
    auto* orbit = o->AddComponent<RotateAround2D>();
    orbit->_center = Vector3(1, 2, 0);
    orbit->_radius = 3;
    orbit->_startAngle = 90;
    orbit->_speed = glm::half_pi<float>();  // a quarter turn a second
    o->SetActive(true);
    EXPECT_NEAR(glm::distance(o->GetTransform()->Position(), Vector3(4, 2, 0)), 0, 1e-4f);
    StepFrames(60);
    // A quarter turn clockwise from the right of the centre is below it.
    EXPECT_NEAR(glm::distance(o->GetTransform()->Position(), Vector3(1, -1, 0)), 0, 1e-3f);
}

TEST_F(EngineTest, FollowObjectJumpsOnceThenClosesItsRatioOnTheFollowedAxesOnly) {
    SceneObject* target = SceneObject::Create("Target");
    target->GetTransform()->SetPosition(Vector3(10, 5, 3));
    SceneObject* o = SceneObject::Create("Follower");
    o->GetTransform()->SetPosition(Vector3(0, 1, 0));
    o->SetActive(false);
    auto* f = o->AddComponent<FollowObject>();
    f->SetTarget(target->GetTransform());
    f->_offset = Vector3(1, 0, 0);
    f->_followY = false;
    f->_lerpRatio = 0.5f;
    o->SetActive(true);
    Step();
    EXPECT_EQ(o->GetTransform()->Position(), Vector3(11, 1, 3));
    target->GetTransform()->SetPosition(Vector3(21, 9, 3));
    Step();
    EXPECT_EQ(o->GetTransform()->Position(), Vector3(16.5f, 1, 3));
    DestroyImmediate(target);  // a target gone leaves it where it is
    Step();
    EXPECT_EQ(o->GetTransform()->Position(), Vector3(16.5f, 1, 3));
}

TEST_F(EngineTest, LinearMovementDriftsAndSpinsWithAnglesKeptInHalfTurns) {
    SceneObject* o = SceneObject::Create("Flake");
    o->SetActive(false);
    auto* m = o->AddComponent<LinearMovement>();
    m->_minMoveSpeed = m->_maxMoveSpeed = Vector3(1, 0, 0);
    m->_minRotateSpeed = m->_maxRotateSpeed = Vector3(0, 0, 90);
    m->_minScale = m->_maxScale = Vector3(2);
    o->SetActive(true);
    EXPECT_EQ(o->GetTransform()->LocalScale(), Vector3(2));
    StepFrames(180);  // three seconds: 270 degrees, which reads as -90
    EXPECT_NEAR(o->GetTransform()->LocalPosition().x, 3.0f, 1e-3f);
    const Vector3 up = o->GetTransform()->Rotation() * Vector3(0, 1, 0);
    EXPECT_NEAR(glm::distance(up, Vector3(1, 0, 0)), 0, 1e-3f);
}

TEST_F(EngineTest, ManualTrailLagsBehindItsObjectAndCatchesUp) {
    SceneObject* o = SceneObject::Create("Sparkle");
    o->SetActive(false);
    auto* line = o->AddComponent<LineRenderer>();
    auto* trail = o->AddComponent<ManualTrail>();
    trail->_trailResolution = 4;
    trail->_offset = -0.5f;
    trail->_lagTime = 0.1f;
    o->SetActive(true);
    ASSERT_EQ(line->PositionCount(), 4);
    EXPECT_NEAR(line->GetPosition(3).z, -1.5f, 1e-5f);
    o->GetTransform()->SetPosition(Vector3(5, 0, 0));
    Step();
    EXPECT_EQ(line->GetPosition(0), Vector3(5, 0, 0));
    EXPECT_LT(line->GetPosition(3).x, 4.0f);  // lagging
    StepFrames(120);
    EXPECT_NEAR(glm::distance(line->GetPosition(3), Vector3(5, 0, -1.5f)), 0, 1e-3f);
}

TEST(HelperMeshTest, RotateAndEnsureUV) {
    std::vector<Vector2> uv{{0, 0}, {0.5f, 0.5f}};
    HelperMesh::RotateUV(uv, glm::pi<float>());
    EXPECT_NEAR(uv[0].x, 1, 1e-6f);
    EXPECT_NEAR(uv[0].y, 1, 1e-6f);
    EXPECT_EQ(uv[1], Vector2(0.5f, 0.5f));
    std::vector<Vector2> e{{0.05f, 0.95f}, {-1, 2}, {0.5f, 0.5f}};
    EXPECT_EQ(&HelperMesh::EnsureUV(e, 0.1f), &e);
    EXPECT_EQ(e, (std::vector<Vector2>{{0.1f, 0.9f}, {0.1f, 0.9f}, {0.5f, 0.5f}}));
    std::vector<Vector2> z{{-1, 2}};
    HelperMesh::EnsureUV(z, 0);
    EXPECT_EQ(z[0], Vector2(0, 1));
}

}  // namespace
