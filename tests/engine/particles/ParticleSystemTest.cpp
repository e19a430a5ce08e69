#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "engine/Behaviour.h"
#include "engine/SceneObject.h"
#include "engine/World.h"
#include "engine/particles/ParticleSubsystem.h"
#include "engine/particles/ParticleSystem.h"
#include "engine/particles/VisualEffect.h"
#include "ParticleFixture.h"
#include "support/EngineFixture.h"

using namespace hearth;

namespace {

// One frame, shared with the fixture, so that a span such as 0.5f - DT ends exactly one step short
// of a deadline.
constexpr float DT = hearth::testing::PARTICLE_DT;
using hearth::testing::ParticleTest;

// Brackets the death of a burst to a single frame: all 37 are there one step before 0.5 s and none
// are one step later.
TEST_F(ParticleTest, ABurstGivesExactlyItsCountAndEachParticleEndsOnTime) {
    ParticleSystem* ps = Make("burst");
    ps->emission.bursts.push_back(ParticleBurst{0, 37.0f});
    ps->main.startLifetime = 0.5f;
    // The cycle ends long before the particles do, so the last death decides when the system
    // stops. With a cycle longer than the lifetime, IsStopped would still be false at the end.
    ps->main.duration = 0.1f;
    ps->Play();
    Step(DT);  // born at the end of this frame
    EXPECT_EQ(ps->ParticleCount(), 37);
    // The birth frame does not age the new particles, so this brings them to one step short of 0.5
    // s.
    Run(0.5f - DT);
    EXPECT_EQ(ps->ParticleCount(), 37);  // one step before the end of their lives
    EXPECT_TRUE(ps->IsAlive());
    Step(DT);
    EXPECT_EQ(ps->ParticleCount(), 0);
    EXPECT_FALSE(ps->IsAlive());
    EXPECT_TRUE(ps->IsStopped());
}

// Lifetimes of 10 s outlast the whole test, so no particle dies and each count equals what was
// emitted, up to the budget.
TEST_F(ParticleTest, BurstCyclesRatesAndTheBudget) {
    ParticleSystem* ps = Make("rate");
    ps->main.duration = 1;
    ps->main.maxParticles = 25;
    ps->main.startLifetime = 10.0f;
    // Five particles, three times over, 0.2 s apart.
    ps->emission.bursts.push_back(ParticleBurst{0.1f, 5.0f, 3, 0.2f});  // at 0.1, 0.3, 0.5
    ps->Play();
    // At 0.4 s two of the three cycles have fired: 2 * 5 = 10. By 1.0 s the third has too, which
    // makes 15.
    Run(0.4f);
    EXPECT_EQ(ps->ParticleCount(), 10);
    Run(0.6f);
    EXPECT_EQ(ps->ParticleCount(), 15);
    // Together with the 15 still alive, 100 a second and the repeated bursts would give about 130
    // after another second, far over the 25 allowed.
    ps->emission.rateOverTime = 100.0f;
    ps->main.looping = true;
    ps->Play();  // a finished system starts again
    Run(1.0f);
    EXPECT_EQ(ps->ParticleCount(), 25);  // the budget caps it
    // The result is the number copied, not the number alive: with room for none it is 0 while 25
    // live, and the null buffer is not written to.
    EXPECT_EQ(ps->GetParticles(nullptr, 0), 0);
}

// Each loop of a looping system fires its bursts again, played frame by frame or simulated
// ahead in one call.
TEST_F(ParticleTest, ALoopingSystemReArmsItsBurstsEveryLoop) {
    for (const bool simulated : {false, true}) {
        SCOPED_TRACE(simulated ? "simulated" : "played");
        ParticleSystem* ps = Make("loop");
        ps->main.looping = true;
        ps->main.duration = 1;
        ps->main.startLifetime = 10.0f;
        ps->emission.bursts.push_back(ParticleBurst{0.25f, 4.0f});           // once a loop
        ps->emission.bursts.push_back(ParticleBurst{0.0f, 3.0f, 2, 0.5f});   // at 0 and 0.5
        // 3.2 s: three whole loops and the start of a fourth.
        if (simulated) {
            ps->Simulate(3.2f);
        } else {
            ps->Play();
            Run(3.2f);
        }
        EXPECT_EQ(ps->ParticleCount(), 3 * 4 + (3 * 2 + 1) * 3);
        DestroyImmediate(ps->GetSceneObject());
    }
}

// The long lifetime keeps deaths out of the count. One particle of slack allows for where the last
// frame falls between two emissions.
TEST_F(ParticleTest, RateOverTimeEmitsItsRateOverASecond) {
    ParticleSystem* ps = Make("rate");
    ps->main.looping = true;
    ps->main.startLifetime = 100.0f;
    ps->emission.rateOverTime = 20.0f;
    ps->Play();
    Run(1.0f);
    EXPECT_NEAR(ps->ParticleCount(), 20, 1);
}

TEST_F(ParticleTest, StartDelayHoldsTheFirstBurstAndRateOverDistanceFollowsTheEmitter) {
    ParticleSystem* delayed = Make("delayed");
    delayed->main.startDelay = 0.5f;
    delayed->emission.bursts.push_back(ParticleBurst{0, 4.0f});
    delayed->Play();
    EXPECT_TRUE(delayed->IsAlive());  // waiting counts as alive
    // The two runs sit on either side of the delay: 0.46 s is too early, 0.52 s in total is past
    // it.
    Run(0.46f);
    EXPECT_EQ(delayed->ParticleCount(), 0);
    Run(0.06f);
    EXPECT_EQ(delayed->ParticleCount(), 4);

    ParticleSystem* trail = Make("trail");
    trail->main.looping = true;
    trail->main.startLifetime = 100.0f;
    // In world space the particles stay where the emitter dropped them, which the check on their
    // spread needs.
    trail->main.simulationSpace = ParticleSimulationSpace::World;
    trail->emission.rateOverDistance = 2.0f;
    trail->Play();
    // One frame at the origin before the first move, so that the way covered is the full 10 units.
    Step(DT);
    for (int i = 1; i <= 10; ++i) {
        trail->GetTransform()->SetPosition(Vector3(static_cast<float>(i), 0, 0));
        Step(DT);
    }
    // 10 units at 2 particles a unit.
    EXPECT_EQ(trail->ParticleCount(), 20);
    Run(0.5f);  // standing still makes none
    EXPECT_EQ(trail->ParticleCount(), 20);
    // Spread along the way it came, not heaped at the end.
    std::vector<Particle> ps(20);
    trail->GetParticles(ps.data(), 20);
    float minX = 100, maxX = -100;
    for (const Particle& p : ps) minX = std::min(minX, p.position.x), maxX = std::max(maxX, p.position.x);
    // Each frame moves one unit and gives two particles. If both were placed where the frame
    // ended, the lowest x would be around 1 rather than clearly under it.
    EXPECT_LT(minX, 1.0f);
    EXPECT_GT(maxX, 9.0f);
}

// Runs the same system through both ways of stopping. They share the final checks, but only
// StopEmitting needs time to get there.
TEST_F(ParticleTest, StopEmittingLetsParticlesFinishAndStopAndClearRemovesThem) {
    for (auto behavior : {ParticleStopBehavior::StopEmitting, ParticleStopBehavior::StopEmittingAndClear}) {
        ParticleSystem* ps = Make("stop");
        ps->main.looping = true;
        ps->emission.rateOverTime = 50.0f;
        ps->Play();
        Run(0.5f);
        int live = ps->ParticleCount();
        // The rate gives about 25 in half a second. The bound only makes sure there are plenty to
        // lose, or the checks below would prove nothing.
        ASSERT_GT(live, 10);
        ps->Stop(true, behavior);
        // Both flags drop at once, even while particles are still alive; IsAlive is the one that
        // waits for them.
        EXPECT_FALSE(ps->IsEmitting());
        EXPECT_FALSE(ps->IsPlaying());
        if (behavior == ParticleStopBehavior::StopEmitting) {
            EXPECT_TRUE(ps->IsAlive());
            Step(DT);
            EXPECT_LE(ps->ParticleCount(), live);  // no new ones
            EXPECT_GT(ps->ParticleCount(), 0);
            // Long enough for the youngest particle, born just before the stop, to reach the end
            // of the lifetime this test leaves at its default.
            Run(1.0f);
        }
        // After StopEmittingAndClear no step has run since the stop, so the clearing has to be
        // immediate.
        EXPECT_EQ(ps->ParticleCount(), 0);
        EXPECT_FALSE(ps->IsAlive());
        EXPECT_TRUE(ps->IsStopped());
    }
}

// The child's particles live 0.6 s and the parent's 0.2 s, so there is a span in which only the
// child keeps the effect alive.
TEST_F(ParticleTest, IsAliveCountsChildrenUntilTheirLastParticleDies) {
    SceneObject* root = SceneObject::Create("effect");
    SceneObject* child = SceneObject::Create("child");
    // The link has to exist before Play, which starts the systems below the parent as well.
    child->GetTransform()->SetParent(root->GetTransform(), false);
    ParticleSystem* parent = Make(root);
    ParticleSystem* kid = Make(child);
    parent->emission.bursts.push_back(ParticleBurst{0, 3.0f});
    parent->main.startLifetime = 0.2f;
    parent->main.duration = kid->main.duration = 0.1f;
    kid->emission.bursts.push_back(ParticleBurst{0, 3.0f});
    kid->main.startLifetime = 0.6f;
    parent->Play();  // with its children
    // At 0.4 s the parent's particles are gone and the child's are not. At 0.7 s both are.
    Run(0.4f);
    EXPECT_EQ(parent->ParticleCount(), 0);
    EXPECT_FALSE(parent->IsAlive(false));
    EXPECT_TRUE(parent->IsAlive(true));
    Run(0.3f);
    EXPECT_FALSE(parent->IsAlive(true));
}

// A two-rocket system with one sub-emitter for births and one for deaths. The sub-emitters' own
// burst counts say how many particles each birth or death gives.
TEST_F(ParticleTest, SubEmittersFireOnDeathAndBirth) {
    SceneObject* root = SceneObject::Create("rocket");
    SceneObject* sparks = SceneObject::Create("sparks");
    SceneObject* smoke = SceneObject::Create("smoke");
    sparks->GetTransform()->SetParent(root->GetTransform(), false);
    smoke->GetTransform()->SetParent(root->GetTransform(), false);
    ParticleSystem* rocket = Make(root);
    ParticleSystem* burst = Make(sparks, true);
    ParticleSystem* trail = Make(smoke, true);
    rocket->emission.bursts.push_back(ParticleBurst{0, 2.0f});
    rocket->main.startLifetime = 0.3f;
    rocket->main.duration = 0.1f;
    rocket->main.startSpeed = 10.0f;
    rocket->main.simulationSpace = ParticleSimulationSpace::World;
    // No spread and no radius: both rockets fly straight along +z, so the place where they die is
    // known.
    rocket->shape.angle = 0;
    rocket->shape.radius = 0;
    burst->emission.bursts.push_back(ParticleBurst{0, 40.0f});
    // World space leaves the sparks where the rocket died instead of tying them to the emitter's
    // transform.
    burst->main.simulationSpace = ParticleSimulationSpace::World;
    // Sparks and smoke outlive the test, so their counts are totals of what was emitted.
    burst->main.startLifetime = 5.0f;
    burst->main.maxParticles = 1000;
    trail->emission.bursts.push_back(ParticleBurst{0, 1.0f});
    trail->main.simulationSpace = ParticleSimulationSpace::World;
    trail->main.startLifetime = 5.0f;
    rocket->subEmitters.enabled = true;
    // Only the death entry asks for the rocket's colour. The sparks' own start colour is not set
    // here, so red sparks show that it was inherited.
    rocket->subEmitters.subEmitters.push_back(SubEmitter{Ref<ParticleSystem>(burst), SubEmitterType::Death, InheritColor});
    rocket->subEmitters.subEmitters.push_back(SubEmitter{Ref<ParticleSystem>(trail), SubEmitterType::Birth});
    rocket->main.startColor = Color(1, 0, 0, 1);
    rocket->Play();
    Step(DT);
    EXPECT_EQ(rocket->ParticleCount(), 2);
    EXPECT_EQ(trail->ParticleCount(), 2);  // one per birth
    EXPECT_EQ(burst->ParticleCount(), 0);  // its own burst never runs: it is a sub-emitter
    // Past the rockets' 0.3 s, so both deaths have happened.
    Run(0.4f);
    EXPECT_EQ(rocket->ParticleCount(), 0);
    // Asserted rather than expected, because the loop below reads 80 entries and would otherwise
    // check default ones.
    ASSERT_EQ(burst->ParticleCount(), 80);  // 40 at each death
    std::vector<Particle> ps(80);
    burst->GetParticles(ps.data(), 80);
    for (const Particle& p : ps) {
        // A rocket covers about 10 * 0.3 = 3 units before it dies. The bound of 2 leaves slack for
        // the sparks' own movement.
        EXPECT_GT(p.position.z, 2.0f);  // where the rockets died (up their cone, +z)
        EXPECT_EQ(p.startColor, Color(1, 0, 0, 1));
    }
    // The rocket's own particles are gone, but sparks and smoke still live below it.
    EXPECT_TRUE(rocket->IsAlive(true));
    EXPECT_FALSE(rocket->IsAlive(false));
}

// One particle in each simulation space under a shared parent. Moving the parent has to carry the
// local one along and leave the world one at the origin.
TEST_F(ParticleTest, LocalParticlesMoveWithTheirParentAndWorldOnesStayBehind) {
    SceneObject* sleigh = SceneObject::Create("sleigh");
    SceneObject* a = SceneObject::Create("local");
    SceneObject* b = SceneObject::Create("world");
    a->GetTransform()->SetParent(sleigh->GetTransform(), false);
    b->GetTransform()->SetParent(sleigh->GetTransform(), false);
    ParticleSystem* local = Make(a);
    ParticleSystem* world = Make(b);
    world->main.simulationSpace = ParticleSimulationSpace::World;
    for (ParticleSystem* ps : {local, world}) {
        // Without a shape a particle is born exactly at its emitter, so the expected places are
        // simply the old and the new origin.
        ps->shape.enabled = false;
        ps->main.startLifetime = 10.0f;
        ps->emission.bursts.push_back(ParticleBurst{0, 1.0f});
        ps->Play();
    }
    // The particles must be born before the sleigh moves, or the world one would start at the new
    // place as well.
    Step(DT);
    sleigh->GetTransform()->SetPosition(Vector3(10, 0, 0));
    sleigh->GetTransform()->SetRotation(Euler(0, 90, 0));
    Step(DT);
    // GetParticles gives positions in the system's own simulation space. They have to go through
    // SimulationToWorld before the two systems can be compared.
    auto worldPos = [](ParticleSystem* ps) {
        Particle p;
        ps->GetParticles(&p, 1);
        return Vector3(ps->SimulationToWorld() * Vector4(p.position, 1));
    };
    EXPECT_LT(glm::length(worldPos(local) - Vector3(10, 0, 0)), 1e-4f);
    EXPECT_LT(glm::length(worldPos(world) - Vector3(0, 0, 0)), 1e-4f);
}

// Looks at one particle at exactly half of its 2 s life, so each over-lifetime value should stand
// at its midpoint.
TEST_F(ParticleTest, GravityColourAndSizeOverLifetime) {
    ParticleSystem* ps = Make("g");
    ps->shape.enabled = false;
    ps->main.gravityModifier = 1.0f;
    ps->main.startLifetime = 2.0f;
    ps->main.startSize = 2.0f;
    ps->main.startColor = Color(1, 1, 1, 1);
    ps->colorOverLifetime.enabled = true;
    ps->colorOverLifetime.color = Gradient::Between(Color(1, 1, 1, 1), Color(1, 0, 0, 0));
    ps->sizeOverLifetime.enabled = true;  // 1 to 0 over the life
    ps->Emit(1);
    Run(1.0f);
    Particle p;
    ASSERT_EQ(ps->GetParticles(&p, 1), 1);
    EXPECT_NEAR(p.velocity.y, -9.81f, 1e-3f);
    // Velocity is updated before position, so the sum over the steps is g * t * (t + DT) / 2,
    // slightly more than the exact g * t * t / 2. With t = 1 that gives the (1 + DT) factor.
    EXPECT_NEAR(p.position.y, -0.5f * 9.81f * (1.0f + DT), 0.02f);  // stepped: v then x
    // Green and alpha run from 1 to 0, so both are 0.5 here.
    EXPECT_NEAR(p.color.g, 0.5f, 1e-3f);
    EXPECT_NEAR(p.color.a, 0.5f, 1e-3f);
    // The start size of 2 times the curve's 0.5 at half life.
    EXPECT_NEAR(p.size, 1.0f, 1e-3f);
}

// The first argument of Evaluate is the time, the second the blend between the two ends. Modes
// without a curve ignore the time.
TEST(MinMaxTest, ValuesByModeAndScaling) {
    // A blend of 0.5 between 2 and 4 gives 3, whatever the time.
    MinMaxCurve two = MinMaxCurve::Between(2, 4);
    EXPECT_FLOAT_EQ(two.Evaluate(0.3f, 0.5f), 3.0f);
    // The curve reaches 1 at time 0.5, and the multiplier of 3 scales that to 3.
    MinMaxCurve curve = MinMaxCurve::Of(AnimationCurve::Linear(0, 0, 1, 2), 3);
    EXPECT_FLOAT_EQ(curve.Evaluate(0.5f), 3.0f);
    // A quarter of the way from 1 to 3 is 1.5.
    MinMaxCurve curves = MinMaxCurve::BetweenCurves(AnimationCurve::Constant(1), AnimationCurve::Constant(3));
    EXPECT_FLOAT_EQ(curves.Evaluate(0.9f, 0.25f), 1.5f);
    // Scaling moves both ends of a range, here to 4 and 8, and for a curve its multiplier, here
    // from 3 to 1.5. At time 1 the curve's 2 then gives 3.
    two *= 2;
    curve *= 0.5f;
    EXPECT_FLOAT_EQ(two.Evaluate(0, 1), 8.0f);
    EXPECT_FLOAT_EQ(curve.Evaluate(1), 3.0f);
    // Time 0.25 is already past the red key at 0, so the next key, blue at 0.5, applies.
    Gradient fixed({{Color(1, 0, 0), 0}, {Color(0, 0, 1), 0.5f}}, {{1, 0}}, Gradient::Mode::Fixed);
    EXPECT_EQ(fixed.Evaluate(0.25f), Color(0, 0, 1, 1));  // fixed: each key's colour up to its time
    EXPECT_EQ(Gradient().Evaluate(0.5f), Color(1, 1, 1, 1));
    EXPECT_EQ(MinMaxGradient::Between(Color(0, 0, 0, 0), Color(1, 1, 1, 1)).Evaluate(0, 0.5f), Color(0.5f, 0.5f, 0.5f, 0.5f));
}

// Sends one hand-made particle into a floor and checks both parts of its velocity after the
// bounce.
TEST_F(ParticleTest, CollisionPlanesBounceParticles) {
    SceneObject* floor = SceneObject::Create("floor");
    ParticleSystem* ps = Make("c");
    ps->shape.enabled = false;
    ps->main.startLifetime = 5.0f;
    ps->main.startSize = 0.0f;
    ps->collision.enabled = true;
    // The plane is taken from the transform. Left where it was created, the floor's surface is y =
    // 0.
    ps->collision.planes.push_back(Ref<Transform>(floor->GetTransform()));
    ps->collision.bounce = 0.5f;
    Particle p;
    p.position = Vector3(0, 0.05f, 0);
    p.velocity = Vector3(1, -10, 0);
    // Both lifetimes are set to the same value, so the particle counts as newborn.
    p.remainingLifetime = p.startLifetime = 5;
    ps->SetParticles(&p, 1);
    // Starting 0.05 above the floor at 10 units a second, the particle meets it within this one
    // step.
    Step(DT);
    ps->GetParticles(&p, 1);
    EXPECT_GE(p.position.y, 0.0f);
    // Bounce 0.5 turns -10 into +5. The speed along the plane stays as it was.
    EXPECT_NEAR(p.velocity.y, 5.0f, 1e-4f);
    EXPECT_NEAR(p.velocity.x, 1.0f, 1e-4f);
}

// Each run makes a new system, so equal results can only come from the seed. The values are
// compared exactly, without a tolerance.
TEST_F(ParticleTest, ASeededSystemRepeatsItself) {
    auto run = [&](uint32_t seed) {
        ParticleSystem* ps = Make("seeded");
        // The seed goes in before Play, ahead of the first random draw.
        ps->randomSeed = seed;
        ps->main.startSpeed = MinMaxCurve::Between(1, 5);
        ps->shape.shape = ParticleShapeType::Sphere;
        ps->emission.bursts.push_back(ParticleBurst{0, 10.0f});
        ps->Play();
        Step(DT);
        std::vector<Particle> out(10);
        ps->GetParticles(out.data(), 10);
        std::vector<float> xs;
        // Adds a position and a velocity into one number, so a difference in either one shows.
        for (const Particle& p : out) xs.push_back(p.position.x + p.velocity.y);
        return xs;
    };
    EXPECT_EQ(run(3), run(3));
    EXPECT_NE(run(3), run(4));
}

// Simulate moves a system forward without engine frames and leaves it paused; Play then lets it go
// on from there.
TEST_F(ParticleTest, SimulateRunsAheadAndPauses) {
    ParticleSystem* ps = Make("sim");
    ps->main.looping = true;
    ps->main.startLifetime = 10.0f;
    ps->emission.rateOverTime = 10.0f;
    // Ten a second over 2 s, with lifetimes long enough that none die.
    ps->Simulate(2.0f);
    EXPECT_NEAR(ps->ParticleCount(), 20, 1);
    EXPECT_TRUE(ps->IsPaused());
    int n = ps->ParticleCount();
    Run(0.5f);
    EXPECT_EQ(ps->ParticleCount(), n);  // paused
    ps->Play();
    Run(0.5f);
    EXPECT_GT(ps->ParticleCount(), n);
    ps->Simulate(1e30f);  // a huge span ends (it is capped), the budget holds
    EXPECT_LE(ps->ParticleCount(), ps->main.maxParticles);
    ps->main.prewarm = true;
    // Cleared first, so that the particles counted below come from the prewarm alone.
    ps->Stop(false, ParticleStopBehavior::StopEmittingAndClear);
    Step(DT);
    ps->Play();  // starts as if it had run a cycle
    // Counted right after Play, with no step between: one cycle of 1 s at 10 a second is already
    // there.
    EXPECT_NEAR(ps->ParticleCount(), 10, 1);
}

// Listens for the Callback stop action; may destroy its own object from it.
class StopListener : public Behaviour, public ParticleSystemStopListener {
    HEARTH_COMPONENT(StopListener)
public:
    int calls = 0;
    bool destroy = false;
    void OnParticleSystemStopped(ParticleSystem&) override {
        // Counted before the destroy, which takes this listener down with its object. No member
        // may be touched after that call.
        ++calls;
        if (destroy) DestroyImmediate(GetSceneObject());
    }
};

// Runs each stop action through a full cycle, checking once before the system has finished and
// once after.
TEST_F(ParticleTest, StopActionsRunOnceTheSystemHasFinished) {
    struct Case {
        ParticleStopAction action;
        bool destroy;
    };
    std::vector<std::string> warnings;
    for (Case c : {Case{ParticleStopAction::Disable, false}, Case{ParticleStopAction::Callback, false},
                   Case{ParticleStopAction::Callback, true}, Case{ParticleStopAction::ReturnToPool, false}}) {
        SceneObject* o = SceneObject::Create("fx");
        auto* listener = o->AddComponent<StopListener>();
        listener->destroy = c.destroy;
        ParticleSystem* ps = Make(o);
        ps->main.stopAction = c.action;
        ps->main.startLifetime = 0.1f;
        ps->emission.bursts.push_back(ParticleBurst{0, 2.0f});
        // Turns null when the object is destroyed, which the raw pointer o cannot show.
        Ref<SceneObject> ref(o);
        ps->Play();
        // The particles died after 0.1 s, but an empty system has not finished while its cycle
        // runs, so no action may have fired yet.
        Run(0.5f);  // cycle 1 s, so still emitting
        EXPECT_TRUE(o->IsActiveSelf());
        // 1.2 s in total, past the end of the cycle.
        Run(0.7f);
        // In this case o and listener are gone, so the loop has to move on before the checks below
        // use them.
        if (c.action == ParticleStopAction::Callback && c.destroy) {
            EXPECT_FALSE(ref.Get());
            continue;
        }
        // Disable switches the object off, and so does ReturnToPool while no handler is set.
        // Callback leaves it active.
        EXPECT_EQ(o->IsActiveSelf(), c.action == ParticleStopAction::Callback);
        EXPECT_EQ(listener->calls, c.action == ParticleStopAction::Callback ? 1 : 0);
    }
    EXPECT_TRUE(Logs().Contains(LogLevel::Warning,
                                "Particle system on 'fx' returns to a pool, but no pool takes effects; it is disabled instead"));
    // With a handler installed, the pool gets the object.
    SceneObject* pooled = nullptr;
    Engine::RequireSubsystem<ParticleSubsystem>().SetPoolReturnHandler([&](SceneObject& o) { pooled = &o; });
    ParticleSystem* ps = Make("pooled");
    ps->main.stopAction = ParticleStopAction::ReturnToPool;
    ps->Emit(1);
    ps->Play();
    ps->Stop(true, ParticleStopBehavior::StopEmittingAndClear);
    Step(DT);
    // The handler only records the object and destroys nothing, so ps can still be used here.
    EXPECT_EQ(pooled, ps->GetSceneObject());
}

// Binds event names to actions on a system and checks that sending an event acts at once, without
// waiting for a frame.
TEST_F(ParticleTest, AVisualEffectBurstsOnNamedEvents) {
    SceneObject* o = SceneObject::Create("vfx");
    ParticleSystem* ps = Make(o);
    auto* vfx = o->AddComponent<VisualEffect>();
    vfx->Bind("OnManualSpawn", ps, VisualEffect::Action::Burst, 12);
    vfx->Bind(VisualEffect::STOP_EVENT, ps, VisualEffect::Action::StopAndClear);
    // SendEvent takes either an id looked up beforehand, as here, or the name itself, as further
    // down.
    const int SPAWN = VisualEffect::EventId("OnManualSpawn");
    vfx->SendEvent(SPAWN);
    vfx->SendEvent(SPAWN);
    // Two events of 12 each, counted before any step.
    EXPECT_EQ(vfx->AliveParticleCount(), 24);
    Step(DT);
    EXPECT_EQ(ps->ParticleCount(), 24);  // they live on whatever the system's state
    // An unbound name is sent twice but warned about once, so a repeated event does not flood the
    // log.
    vfx->SendEvent("Nothing");
    vfx->SendEvent("Nothing");
    EXPECT_EQ(Logs().Count(LogLevel::Warning), 1);
    // Takes effect through the binding of STOP_EVENT to StopAndClear, which is why the count is 0
    // straight away.
    vfx->Stop();
    EXPECT_EQ(vfx->AliveParticleCount(), 0);
    EXPECT_FALSE(vfx->IsAlive());
}

// The reference to the sub-emitter must be redirected to the matching child of the copy. Left as
// it was, the copy's deaths would set off the original's sparks.
TEST_F(ParticleTest, ACopyOfAnEffectKeepsItsSubEmittersInsideTheCopy) {
    SceneObject* root = SceneObject::Create("rocket");
    SceneObject* sparks = SceneObject::Create("sparks");
    sparks->GetTransform()->SetParent(root->GetTransform(), false);
    ParticleSystem* rocket = Make(root);
    ParticleSystem* burst = Make(sparks);
    rocket->subEmitters.enabled = true;
    rocket->subEmitters.subEmitters.push_back(SubEmitter{Ref<ParticleSystem>(burst), SubEmitterType::Death});
    SceneObject* copy = Instantiate(*root);
    auto* copied = copy->GetComponent<ParticleSystem>();
    // Asserted, because the next check indexes the first entry.
    ASSERT_EQ(copied->subEmitters.subEmitters.size(), 1u);
    EXPECT_EQ(copied->subEmitters.subEmitters[0].system.Get(),
              copy->GetTransform()->GetChild(0)->GetSceneObject()->GetComponent<ParticleSystem>());
}

// Disabling takes a system out of the subsystem's count and freezes its particles without removing
// them.
TEST_F(ParticleTest, DisabledSystemsLeaveTheRegistryAndHoldStill) {
    ParticleSystem* ps = Make("d");
    // A moving particle, so that a system which kept running would change its position in the 0.2
    // s below.
    ps->main.startSpeed = 1.0f;
    ps->shape.enabled = false;
    ps->Emit(1);
    EXPECT_EQ(Engine::GetSubsystem<ParticleSubsystem>()->Count(), 1);
    ps->SetEnabled(false);
    EXPECT_EQ(Engine::GetSubsystem<ParticleSubsystem>()->Count(), 0);
    Particle before, after;
    ps->GetParticles(&before, 1);
    Run(0.2f);
    ps->GetParticles(&after, 1);
    EXPECT_EQ(before.position, after.position);
    EXPECT_EQ(before.remainingLifetime, after.remainingLifetime);
}

}  // namespace

// A firework kept as a template and handed out as copies (as an effects pool does): the copy's
// rocket dies into the copy's sparks.
TEST_F(ParticleTest, ACopiedFireworkBurstsIntoItsOwnSparks) {
    // Built with AddComponent instead of the fixture's Make, so looping and the emission rate are
    // set by hand to leave the burst as the only source.
    SceneObject* root = SceneObject::CreateTemplate("firework");
    auto* rocket = root->AddComponent<ParticleSystem>();
    rocket->main.looping = false;
    rocket->main.duration = 0.2f;
    rocket->main.startLifetime = 0.5f;
    rocket->main.startSpeed = 10.0f;
    rocket->main.simulationSpace = ParticleSimulationSpace::World;
    rocket->emission.rateOverTime = 0.0f;
    rocket->emission.bursts.push_back(ParticleBurst{0, 1.0f, 1, 0.01f, 1});
    SceneObject* sparksObject = SceneObject::CreateTemplate("sparks");
    sparksObject->GetTransform()->SetParent(root->GetTransform(), false);
    auto* sparks = sparksObject->AddComponent<ParticleSystem>();
    sparks->main.looping = false;
    sparks->main.startLifetime = 2.0f;
    sparks->main.simulationSpace = ParticleSimulationSpace::World;
    sparks->emission.rateOverTime = 0.0f;
    sparks->emission.bursts.push_back(ParticleBurst{0, 50.0f, 1, 0.01f, 1});
    rocket->subEmitters.enabled = true;
    rocket->subEmitters.subEmitters.push_back(SubEmitter{Ref<ParticleSystem>(sparks), SubEmitterType::Death, InheritNothing, 1});
    // The second round shows that the first copy left the template as it was.
    for (int round = 0; round < 2; ++round) {
        SCOPED_TRACE(round);
        SceneObject* copy = Instantiate(*root);
        // Reparented while inactive and then switched on, the way a pool hands out an object. The
        // link to the sparks has to survive this.
        copy->SetActive(false);
        copy->GetTransform()->SetParent(nullptr, false);
        copy->SetActive(true);
        auto* copiedRocket = copy->GetComponent<ParticleSystem>();
        auto* copiedSparks = copy->GetTransform()->GetChild(0)->GetSceneObject()->GetComponent<ParticleSystem>();
        copiedRocket->Play();
        // Play on the rocket must not set off the burst of the sparks below it, since they act as
        // its sub-emitter.
        Step(DT);
        EXPECT_EQ(copiedRocket->ParticleCount(), 1);
        EXPECT_EQ(copiedSparks->ParticleCount(), 0) << "the sparks wait for the rocket";
        // Past the rocket's 0.5 s of life but well within the sparks' 2 s, so the full burst of 50
        // is still there.
        Run(0.6f);
        EXPECT_EQ(copiedRocket->ParticleCount(), 0);
        EXPECT_EQ(copiedSparks->ParticleCount(), 50);
        EXPECT_EQ(sparks->ParticleCount(), 0) << "the template's own sparks stay out of it";
    }
}
