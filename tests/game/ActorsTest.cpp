// The reindeer's state table and speed curve, Santa's aim / throw cycle and the arc.
#include <gtest/gtest.h>

#include <cmath>

#include "engine/anim/Animator.h"
#include "engine/input/ScriptedInput.h"
#include "game/GameFixture.h"
#include "game/Reindeer.h"
#include "game/Santa.h"
#include "game/TouchChecker.h"
#include "game/WaitForSecondsFixedUpdate.h"

namespace chimney::testing {
namespace {

// The rounding cases are the ones that tell half-to-even apart from other rules. 0.03 / 0.02 is
// 1.5 and goes up to 2, while 0.05 / 0.02 is 2.5 and goes down to 2, where rounding halves up
// would give 3. 0.01 / 0.02 is 0.5 and gives no step. A zero or negative wait, a zero step and NaN
// must all come out as 0 steps.
TEST(WaitForSecondsFixedUpdateTest, StepsAreTheNearestWholeNumberWithHalvesToEven) {
    struct Case {
        double seconds, step;
        std::int64_t steps;
    };
    for (Case c : {Case{0.5, 0.02, 25}, Case{2.0, 0.02, 100}, Case{0.03, 0.02, 2}, Case{0.05, 0.02, 2}, Case{0.01, 0.02, 0},
                   Case{0.0, 0.02, 0}, Case{-1.0, 0.02, 0}, Case{1.0, 0.0, 0}, Case{NAN, 0.02, 0}}) {
        SCOPED_TRACE(c.seconds);
        EXPECT_EQ(WaitForSecondsFixedUpdate::Steps(c.seconds, c.step), c.steps);
    }
}

// Gives each test an uninitialised Reindeer and a log of the announced maximum speeds. Tests call
// Init themselves, since some check what happens before or without it.
class ReindeerTest : public GameTest {
protected:
    void SetUp() override {
        GameTest::SetUp();
        hearth::SceneObject* sleigh = hearth::SceneObject::Create("Sleigh");
        reindeer = sleigh->AddComponent<Reindeer>();
        // The callable captures this fixture, so it may run only while the fixture is alive.
        Reindeer::OnMaxSpeedChanged.AddCallable([this](float s) { speeds.push_back(s); });
    }
    Reindeer* reindeer = nullptr;
    std::vector<float> speeds;
};

TEST_F(ReindeerTest, PlayStartsTheRunAndTheSpeedClimbsToTheMaximum) {
    reindeer->Init();
    FixedSteps(5);
    EXPECT_EQ(reindeer->State(), Reindeer::EState::Idle) << "waits at Home";
    EXPECT_FLOAT_EQ(reindeer->GetTransform()->Position().x, 0);
    Play();
    // The step that enters Move still reads speed 0; the ramp counts from the step after it.
    FixedSteps(1);
    EXPECT_EQ(reindeer->State(), Reindeer::EState::Move);
    EXPECT_FLOAT_EQ(reindeer->CurrentSpeed(), 0);
    // 50 steps of 0.02 s at 5 units/s² give 5. The next 100 steps would bring the ramp to 15, but
    // it reaches 10 after two seconds and is held there.
    FixedSteps(50);  // one second: 5 units/s
    EXPECT_NEAR(reindeer->CurrentSpeed(), 5.0f, 1e-4f);
    FixedSteps(100);
    EXPECT_FLOAT_EQ(reindeer->CurrentSpeed(), 10.0f) << "clamped at the maximum";
    // distance: 2 s of ramp (10 units) then 1 s at 10
    EXPECT_NEAR(reindeer->GetTransform()->Position().x, 10.0f + 10.0f, 0.3f);
}

TEST_F(ReindeerTest, MaxSpeedAnnouncesOnlyChanges) {
    // 10 is already the maximum, so this call announces nothing. The first 12 is a change and the
    // second is not, which leaves one entry in the log.
    reindeer->SetMaxSpeed(10);
    reindeer->SetMaxSpeed(12);
    reindeer->SetMaxSpeed(12);
    ASSERT_EQ(speeds.size(), 1u);
    EXPECT_FLOAT_EQ(speeds[0], 12);
}

TEST_F(ReindeerTest, PauseFreezesWinDancesLossIsSadAndReviveStepsBack) {
    reindeer->Init();
    Play();
    // 200 steps are four seconds, well past the two-second ramp, so the pause falls at full speed.
    FixedSteps(200);
    const float x = reindeer->GetTransform()->Position().x;
    levels->Pause(true);
    StepFrames(30);
    EXPECT_FLOAT_EQ(reindeer->GetTransform()->Position().x, x) << "a paused game stands still";
    levels->Pause(false);
    // A single step would show a ramp restarted from 0, because one step adds only 0.1.
    FixedSteps(1);
    EXPECT_FLOAT_EQ(reindeer->CurrentSpeed(), 10.0f) << "resumes at the kept speed";
    levels->Complete(false, 0);
    // The state follows the lost level at the next step, and that step may still move the sleigh.
    // The position is therefore read after it, as the base for the 60 units that Revive takes
    // back.
    FixedSteps(1);
    EXPECT_EQ(reindeer->State(), Reindeer::EState::Sad);
    const float atLoss = reindeer->GetTransform()->Position().x;
    reindeer->Revive();
    EXPECT_EQ(reindeer->State(), Reindeer::EState::Idle);
    EXPECT_NEAR(reindeer->GetTransform()->Position().x, atLoss - 60.0f, 1e-3f);
    reindeer->ResetAll();
    EXPECT_FLOAT_EQ(reindeer->GetTransform()->Position().x, 0) << "back at the start";
    EXPECT_FALSE(reindeer->IsInitialized());
}

TEST_F(ReindeerTest, LoweringTheMaximumWhileRunningKeepsTheSpeed) {
    reindeer->Init();
    Play();
    FixedSteps(150);
    // The limit bounds acceleration and does not brake: a sleigh already at 10 stays at 10 under a
    // maximum of 6.
    reindeer->SetMaxSpeed(6);
    FixedSteps(10);
    EXPECT_FLOAT_EQ(reindeer->CurrentSpeed(), 10.0f);
}

TEST(TrajectoryTest, LaunchVelocityFollowsTheForceMode) {
    const hearth::Vector3 dir(0.5f, 0.8660254f, 0);
    struct Case {
        hearth::ForceMode mode;
        float mass;
        float speed;
    };
    // Impulse divides by the mass, so 25 / 2 is 12.5. VelocityChange ignores the mass and keeps
    // 25. Force and Acceleration act for one 0.02 s step, giving 25 * 0.02 = 0.5, and Acceleration
    // does so whatever the mass, here 4.
    for (Case c : {Case{hearth::ForceMode::Impulse, 1, 25}, Case{hearth::ForceMode::Impulse, 2, 12.5f},
                   Case{hearth::ForceMode::VelocityChange, 2, 25}, Case{hearth::ForceMode::Force, 1, 25 * 0.02f},
                   Case{hearth::ForceMode::Acceleration, 4, 25 * 0.02f}}) {
        hearth::Vector3 v = TrajectorySimulationSimple::LaunchVelocity(dir, 25, c.mass, c.mode, 0.02f);
        EXPECT_NEAR(glm::length(v), c.speed, 1e-4f);
        // The direction has length 1, so its x share of 0.5 must survive in every mode.
        EXPECT_NEAR(v.x / glm::length(v), 0.5f, 1e-5f);
    }
}

class SantaTest : public GameTest {};

TEST_F(SantaTest, TheArcHasItsPointsAboutOneUnitApartAndAZeroThrowStaysPut) {
    hearth::SceneObject* object = hearth::SceneObject::Create("Arc");
    object->AddComponent<hearth::LineRenderer>();
    auto* arc = object->AddComponent<TrajectorySimulationSimple>();
    arc->Simulate({0, 0, 0}, {0.5f, 0.8660254f, 0}, 25, 1, hearth::ForceMode::Impulse);
    const auto& points = arc->Segments();
    ASSERT_EQ(points.size(), 20u);
    for (size_t i = 1; i < points.size(); ++i) EXPECT_NEAR(glm::length(points[i] - points[i - 1]), 1.0f, 0.01f);
    arc->Simulate({3, 4, 5}, {1, 0, 0}, 0, 1, hearth::ForceMode::Impulse);
    for (const auto& p : arc->Segments()) EXPECT_EQ(p, hearth::Vector3(3, 4, 5));
}

TEST_F(SantaTest, HoldingAimsReleasingThrowsWithTheImpulseAndHalfASecondLaterIdles) {
    hearth::SceneObject* giftTemplate = hearth::SceneObject::CreateTemplate("Gift");
    auto* body = giftTemplate->AddComponent<hearth::Rigidbody>();
    body->SetMass(1);
    giftTemplate->AddComponent<hearth::BoxCollider>()->SetTrigger(true);
    Gift* gift = giftTemplate->AddComponent<Gift>();

    hearth::SceneObject* santaObject = hearth::SceneObject::Create("Santa");
    hearth::SceneObject* hand = hearth::SceneObject::Create("Hand");
    // The hand is a child of Santa with a local offset, and the gift is parented to the hand while
    // he aims.
    hand->GetTransform()->SetParent(santaObject->GetTransform(), false);
    hand->GetTransform()->SetLocalPosition({0.5f, 2, 0});
    auto* checker = santaObject->AddComponent<TouchChecker>();
    auto* arcObject = hearth::SceneObject::Create("Arc");
    arcObject->AddComponent<hearth::LineRenderer>();
    auto* arc = arcObject->AddComponent<TrajectorySimulationSimple>();
    auto* santa = santaObject->AddComponent<SantaClaus>();
    santa->SetTouchChecker(checker);
    santa->AddGiftPrefab(gift);
    santa->SetGiftContainer(hand);
    santa->SetTrajectory(arc);
    santa->Init();
    Play();

    auto& input = hearth::ScriptedInput::Install();
    // The press is seen when the next frame runs, so the state is checked after a step.
    input.Press({100, 100});
    FixedSteps(1);
    EXPECT_EQ(santa->State(), SantaClaus::EState::Aim);
    ASSERT_NE(santa->GiftInHand(), nullptr);
    EXPECT_EQ(santa->GiftInHand()->GetTransform()->GetParent(), hand->GetTransform());
    // While the aim is held, the arc has to start exactly where the held gift is.
    FixedSteps(3);
    EXPECT_EQ(arc->Segments().front(), santa->GiftInHand()->GetTransform()->Position());

    // Keep the pointer now, because GiftInHand becomes null as soon as the gift is thrown.
    Gift* thrown = santa->GiftInHand();
    input.Release();
    FixedSteps(1);
    EXPECT_EQ(santa->State(), SantaClaus::EState::Throw);
    EXPECT_EQ(santa->GiftInHand(), nullptr);
    EXPECT_TRUE(thrown->IsReleased());
    hearth::Vector3 v = thrown->Body()->Velocity();
    // A force of 25 on a mass of 1 at 60 degrees gives 25 * 0.5 = 12.5 across and 25 * 0.866 =
    // 21.65 up.
    EXPECT_NEAR(v.x, 12.5f, 0.05f);
    EXPECT_NEAR(v.y, 21.65f, 0.3f) << "one step of gravity at most";
    // The step that entered Throw does not count towards the wait: 24 more steps stay in Throw and
    // the 25th, at 25 * 0.02 = 0.5 s, leaves it.
    FixedSteps(24);
    EXPECT_EQ(santa->State(), SantaClaus::EState::Throw);
    FixedSteps(1);
    EXPECT_EQ(santa->State(), SantaClaus::EState::Idle) << "0.5 s in Throw";
    // a gift that hits nothing goes back to its pool five seconds after the throw
    StepFrames(60 * 5, 1.0f / 60.0f);
    // The 300 frames add five seconds to the half second already spent, so the return is due. The
    // gift is switched off and not destroyed, which keeps the pointer usable here.
    EXPECT_FALSE(thrown->GetSceneObject()->IsActiveInHierarchy());
}

}  // namespace
}  // namespace chimney::testing
