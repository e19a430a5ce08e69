/*
 * Builds small animator controllers in code, advances them by known times and checks the pose,
 * state, log or callbacks that result. The fixture makes a Character with a child Bone, and most
 * tests read the bone's local x, which the clips are built to make predictable. Time comes either
 * from Step, which runs the engine's phases, or from a direct Update on the animator. Controllers
 * are filled with parameters, layers, states and transitions before Make hands them over. Warnings
 * are checked through the fixture's log.
 */
#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "engine/Behaviour.h"
#include "engine/SceneObject.h"
#include "engine/World.h"
#include "engine/anim/Animator.h"
#include "engine/anim/AnimatorSystem.h"
#include "engine/render/Renderer.h"
#include "support/EngineFixture.h"

using namespace hearth;

namespace {

// A clip that moves "Bone" along x from `from` to `to` over `length` seconds.
AnimationClipPtr MoveClip(const std::string& name, float from, float to, float length = 1.0f,
                          WrapMode wrap = WrapMode::Loop) {
    // Two keys are enough for a straight ramp. With equal ends the clip holds one x at any time,
    // so the bone's x then tells which state is playing, or how far two states are blended.
    auto clip = std::make_shared<AnimationClip>(name);
    clip->AddPositionKeys("Bone", {{0, Vector3(from, 0, 0)}, {length, Vector3(to, 0, 0)}});
    clip->SetWrapMode(wrap);
    return clip;
}

// Shared by the recorders of different states, so it keeps the order of calls across states and
// not just within one. SetUp clears it, since a global outlives a single test.
std::vector<std::string> g_log;

// Logs its name with the hook that was called, so a whole transition can be compared as one list
// of strings.
class Recorder : public StateMachineBehaviour {
public:
    explicit Recorder(std::string name) : _name(std::move(name)) {}
    void OnStateEnter(Animator&, const AnimatorStateInfo&, int) override { g_log.push_back(_name + ".enter"); }
    void OnStateUpdate(Animator&, const AnimatorStateInfo&, int) override { g_log.push_back(_name + ".update"); }
    void OnStateExit(Animator&, const AnimatorStateInfo&, int) override { g_log.push_back(_name + ".exit"); }

private:
    std::string _name;
};

class AnimatorTest : public EngineTest {
protected:
    // The base setup comes first because the objects are created in the engine it prepares. Bone
    // must be a child of the character with exactly this name: clips address it as "Bone" from the
    // object that carries the animator.
    void SetUp() override {
        EngineTest::SetUp();
        g_log.clear();
        root = SceneObject::Create("Character");
        bone = SceneObject::Create("Bone");
        bone->GetTransform()->SetParent(root->GetTransform(), false);
    }
    // Adds a further Animator to the current root on each call. The pointer is not owning; it is
    // valid while root lives.
    Animator* Make(std::shared_ptr<AnimatorController> controller) {
        auto* a = root->AddComponent<Animator>();
        a->SetController(std::move(controller));
        return a;
    }
    // Reads the local position, the value the clips write, so the placement of the character does
    // not matter.
    float BoneX() const { return bone->GetTransform()->LocalPosition().x; }

    SceneObject* root = nullptr;
    SceneObject* bone = nullptr;
};

TEST_F(AnimatorTest, RunsInTheAnimationPhaseWhileEnabled) {
    auto c = std::make_shared<AnimatorController>();
    // The ramp covers one unit in one second, so the bone's x equals the time played in the
    // current cycle.
    c->AddLayer("Base").AddState("Move", MoveClip("move", 0, 1));
    Animator* a = Make(c);
    EXPECT_EQ(Engine::GetSubsystem<AnimatorSystem>()->Count(), 1);
    Step(0.25f);
    EXPECT_NEAR(BoneX(), 0.25f, 1e-4f);
    a->SetEnabled(false);
    Step(0.25f);
    EXPECT_NEAR(BoneX(), 0.25f, 1e-4f);  // a disabled animator holds the pose
    // Play goes on from 0.25 and does not catch up the quarter second spent disabled: the next
    // step gives 0.5, not 0.75.
    a->SetEnabled(true);
    Step(0.25f);
    EXPECT_NEAR(BoneX(), 0.5f, 1e-4f);
    AnimatorStateInfo info = a->GetCurrentAnimatorStateInfo(0);
    EXPECT_TRUE(info.IsName("Move"));
    EXPECT_NEAR(info.normalizedTime, 0.5f, 1e-4f);
    EXPECT_FLOAT_EQ(info.length, 1.0f);
    EXPECT_TRUE(info.loop);
}

TEST_F(AnimatorTest, TriggerIsConsumedByTheTransitionThatTakesIt) {
    auto c = std::make_shared<AnimatorController>();
    c->AddTrigger("Jump");
    c->AddTrigger("Unused");
    auto& layer = c->AddLayer("Base");
    layer.AddState("Idle", MoveClip("idle", 0, 0));
    layer.AddState("Jump", MoveClip("jump", 5, 5));
    // Both directions test the same trigger with no fade. If taking the first transition left the
    // trigger set, the following update would go straight back to Idle.
    layer.states[0].AddTransition(1).When("Jump", ConditionMode::If).Duration(0);
    layer.states[1].AddTransition(0).When("Jump", ConditionMode::If).Duration(0);
    Animator* a = Make(c);
    a->Update(0.1f);
    a->SetTrigger("Jump");
    a->SetTrigger("Unused");
    a->Update(0.1f);
    EXPECT_TRUE(a->GetCurrentAnimatorStateInfo(0).IsName("Jump"));
    EXPECT_FALSE(a->GetBool("Jump"));   // taken once: the way back does not fire
    a->Update(0.1f);
    EXPECT_TRUE(a->GetCurrentAnimatorStateInfo(0).IsName("Jump"));
    EXPECT_TRUE(a->GetBool("Unused"));  // nobody tests it: it stays set
    a->ResetTrigger("Unused");
    EXPECT_FALSE(a->GetBool("Unused"));
}

TEST_F(AnimatorTest, ExitTimeAndCrossFadeBlendThePoses) {
    auto c = std::make_shared<AnimatorController>();
    auto& layer = c->AddLayer("Base");
    layer.AddState("A", MoveClip("a", 0, 0));
    layer.AddState("B", MoveClip("b", 10, 10));
    // No condition is given, so the exit time alone starts the fade. The update that reaches 0.6
    // begins it with nothing elapsed yet; the next two use up the 0.2 seconds. After 0.1 the
    // weight is 0.1 / 0.2, which gives 5 between 0 and 10, and after 0.2 only B is left.
    layer.states[0].AddTransition(1).ExitTime(0.5f).Duration(0.2f);
    Animator* a = Make(c);
    a->Update(0.4f);
    EXPECT_FALSE(a->IsInTransition(0));
    a->Update(0.2f);  // passes 0.5 of A: the fade starts
    ASSERT_TRUE(a->IsInTransition(0));
    EXPECT_TRUE(a->GetNextAnimatorStateInfo(0).IsName("B"));
    a->Update(0.1f);  // halfway through the fade
    EXPECT_NEAR(BoneX(), 5.0f, 1e-3f);
    a->Update(0.1f);
    EXPECT_FALSE(a->IsInTransition(0));
    EXPECT_TRUE(a->GetCurrentAnimatorStateInfo(0).IsName("B"));
    EXPECT_NEAR(BoneX(), 10.0f, 1e-4f);
}

TEST_F(AnimatorTest, LoopingExitTimeWaitsForTheNextCycleWhenConditionsCameLate) {
    auto c = std::make_shared<AnimatorController>();
    c->AddBool("Go");
    auto& layer = c->AddLayer("Base");
    layer.AddState("A", MoveClip("a", 0, 0));
    layer.AddState("B", MoveClip("b", 1, 1));
    // The exit time and the condition must both hold in the same update.
    layer.states[0].AddTransition(1).ExitTime(0.5f).Duration(0).When("Go", ConditionMode::If);
    Animator* a = Make(c);
    a->Update(0.6f);
    // Set at 0.6, when this cycle's exit point is already behind. The exit time counts as crossed
    // within an update, not as merely exceeded: 0.6 to 0.9 contains no crossing, while 0.9 to 1.6
    // contains 1.5.
    a->SetBool("Go", true);
    a->Update(0.3f);  // 0.9: past this cycle's exit point
    EXPECT_TRUE(a->GetCurrentAnimatorStateInfo(0).IsName("A"));
    a->Update(0.7f);  // 1.6: next cycle's exit point passed
    EXPECT_TRUE(a->GetCurrentAnimatorStateInfo(0).IsName("B"));
}

TEST_F(AnimatorTest, StateBehavioursRunEnterUpdateExitAcrossATransition) {
    auto c = std::make_shared<AnimatorController>();
    c->AddTrigger("Go");
    auto& layer = c->AddLayer("Base");
    layer.AddState("A", MoveClip("a", 0, 0)).AddBehaviour<Recorder>(std::string("A"));
    layer.AddState("B", MoveClip("b", 1, 1)).AddBehaviour<Recorder>(std::string("B"));
    // The fade lasts 0.1 seconds so that it spans more than one update, which lets both states be
    // seen running together.
    layer.states[0].AddTransition(1).When("Go", ConditionMode::If).Duration(0.1f);
    Animator* a = Make(c);
    a->Update(0.05f);
    a->SetTrigger("Go");
    a->Update(0.05f);
    a->Update(0.1f);
    a->Update(0.05f);
    // During the fade the state being left updates before the one being entered. A's exit waits
    // until the fade is over and follows the last updates of both, so an exit hook may rely on no
    // further update of its state.
    EXPECT_EQ(g_log, (std::vector<std::string>{"A.enter", "A.update",                 // first update
                                               "B.enter", "A.update", "B.update",     // the fade starts
                                               "A.update", "B.update", "A.exit",      // and ends
                                               "B.update"}));
}

// A state behaviour that plays another state or destroys the character from its hooks.
class Meddler : public StateMachineBehaviour {
public:
    explicit Meddler(int mode) : _mode(mode) {}
    // Runs while the animator is in the middle of an update, so each mode changes the state
    // machine, or removes it, beneath the code that called the hook.
    void OnStateEnter(Animator& a, const AnimatorStateInfo&, int) override {
        if (_mode == 0) a.Play("B");
        if (_mode == 1) DestroyImmediate(a.GetSceneObject());
        if (_mode == 2) {
            auto other = std::make_shared<AnimatorController>();
            other->AddLayer("Base").AddState("C", MoveClip("c", 7, 7));
            a.SetController(other);
            // If the rebind freed the old controller's behaviours at once, this write would land
            // in freed memory. The replaced behaviour has to last until its hook returns.
            _seen = 1;  // touches this behaviour after the rebind
        }
    }
    int _seen = 0;

private:
    int _mode;
};

TEST_F(AnimatorTest, HooksMayPlayOtherStatesDestroyTheirObjectOrSwapTheController) {
    for (int mode : {0, 1, 2}) {
        // Each mode gets its own character, because mode 1 destroys the one it runs on and the
        // animator of an earlier mode must not drive the bone being read.
        root = SceneObject::Create("Character");
        bone = SceneObject::Create("Bone");
        bone->GetTransform()->SetParent(root->GetTransform(), false);
        auto c = std::make_shared<AnimatorController>();
        auto& layer = c->AddLayer("Base");
        layer.AddState("A", MoveClip("a", 0, 0)).AddBehaviour<Meddler>(mode);
        layer.AddState("B", MoveClip("b", 3, 3));
        Animator* a = Make(c);
        // The raw pointer dangles once mode 1 has destroyed the character. The Ref turns null
        // instead, so that branch asks nothing but the Ref.
        Ref<Animator> ref(a);
        // The first step enters A and runs the hook; the second shows the state the hook asked
        // for.
        Step(0.1f);
        Step(0.1f);
        if (mode == 0) {
            ASSERT_TRUE(ref.Get());
            EXPECT_TRUE(a->GetCurrentAnimatorStateInfo(0).IsName("B"));  // the Play took effect next update
            EXPECT_NEAR(BoneX(), 3.0f, 1e-4f);
        } else if (mode == 1) {
            EXPECT_FALSE(ref.Get());
        } else {
            EXPECT_TRUE(a->GetCurrentAnimatorStateInfo(0).IsName("C"));
            EXPECT_NEAR(BoneX(), 7.0f, 1e-4f);
        }
    }
}

TEST_F(AnimatorTest, BlendTreeBlendsNeighboursOnItsParameter) {
    auto c = std::make_shared<AnimatorController>();
    c->AddFloat("Speed");
    auto tree = std::make_shared<BlendTree1D>();
    tree->parameter = Animator::StringToHash("Speed");
    // The numbers after the clips are their places on the parameter: 0, 1 and 3. Uneven spacing
    // shows that weights follow the distance between neighbours. The clips hold their x, so the
    // time played does not disturb the result.
    tree->Add(MoveClip("idle", 0, 0, 2.0f), 0).Add(MoveClip("walk", 2, 2, 1.0f), 1).Add(MoveClip("run", 6, 6, 0.5f), 3);
    c->AddLayer("Base").AddBlendTreeState("Locomotion", tree);
    Animator* a = Make(c);
    const int SPEED = Animator::StringToHash("Speed");
    struct Case {
        float speed, x, length;
    };
    // Speed 2 lies halfway between walk at 1 and run at 3, so x is (2 + 6) / 2 = 4 and the length
    // (1 + 0.5) / 2 = 0.75. Speeds of -1 and 9 lie outside the range and take the first and the
    // last clip whole.
    for (Case k : {Case{-1, 0, 2}, Case{0.5f, 1, 1.5f}, Case{1, 2, 1}, Case{2, 4, 0.75f}, Case{9, 6, 0.5f}}) {
        a->SetFloat(SPEED, k.speed);
        a->Update(0.01f);
        EXPECT_NEAR(BoneX(), k.x, 1e-4f) << "speed " << k.speed;
        EXPECT_NEAR(a->GetCurrentAnimatorStateInfo(0).length, k.length, 1e-4f) << "speed " << k.speed;
    }
}

TEST_F(AnimatorTest, StateSpeedTimesItsParameter) {
    auto c = std::make_shared<AnimatorController>();
    c->AddFloat("Mult", 2);
    auto& s = c->AddLayer("Base").AddState("Move", MoveClip("move", 0, 1, 1.0f, WrapMode::Once));
    // The rate is the product of both factors. At 0.5 * 2 = 1, a quarter second moves x to 0.25.
    // With the parameter at 4 the rate is 2, and the next quarter second adds 0.5, which gives
    // 0.75. The new rate applies from then on and does not rescale time already played.
    s.speed = 0.5f;
    s.speedParameter = Animator::StringToHash("Mult");
    Animator* a = Make(c);
    a->Update(0.25f);
    EXPECT_NEAR(BoneX(), 0.25f, 1e-4f);
    a->SetFloat("Mult", 4);
    a->Update(0.25f);
    EXPECT_NEAR(BoneX(), 0.75f, 1e-4f);
    a->Update(5);
    EXPECT_NEAR(BoneX(), 1.0f, 1e-4f);  // a clip played once holds its end
}

TEST_F(AnimatorTest, LayersOverrideByWeightWithinTheirMask) {
    auto other = SceneObject::Create("Other");
    other->GetTransform()->SetParent(root->GetTransform(), false);
    auto base = std::make_shared<AnimationClip>("base");
    base->AddPositionKeys("Bone", {{0, Vector3(0)}, {1, Vector3(0)}});
    base->AddPositionKeys("Other", {{0, Vector3(0)}, {1, Vector3(0)}});
    auto top = std::make_shared<AnimationClip>("top");
    top->AddPositionKeys("Bone", {{0, Vector3(4, 0, 0)}, {1, Vector3(4, 0, 0)}});
    top->AddPositionKeys("Other", {{0, Vector3(4, 0, 0)}, {1, Vector3(4, 0, 0)}});
    auto c = std::make_shared<AnimatorController>();
    c->AddLayer("Base").AddState("Base", base);
    // At weight 0.25 the upper layer pulls the bone a quarter of the way from 0 to 4, which gives
    // 1. At weight 1 it replaces the base value.
    auto& upper = c->AddLayer("Upper", 0.25f);
    // The top clip also writes 4 to Other, so the zero found there can come only from the mask
    // holding that curve back.
    upper.mask = {"Bone"};
    upper.AddState("Top", top);
    Animator* a = Make(c);
    a->Update(0.1f);
    EXPECT_NEAR(BoneX(), 1.0f, 1e-4f);
    EXPECT_NEAR(other->GetTransform()->LocalPosition().x, 0.0f, 1e-4f);  // outside the mask
    a->SetLayerWeight(a->GetLayerIndex("Upper"), 1);
    a->SetLayerWeight(0, 0.0f);  // the first layer always weighs 1
    a->Update(0.1f);
    EXPECT_NEAR(BoneX(), 4.0f, 1e-4f);
    EXPECT_FLOAT_EQ(a->GetLayerWeight(0), 1.0f);
}

TEST_F(AnimatorTest, PlayAndCrossFadeByName) {
    auto c = std::make_shared<AnimatorController>();
    auto& layer = c->AddLayer("Base");
    layer.AddState("A", MoveClip("a", 0, 0));
    layer.AddState("B", MoveClip("b", 8, 8));
    Animator* a = Make(c);
    a->Update(0.1f);
    // The fade is given in seconds. The two updates after the call make 0.2 of 0.4, so B has
    // weight 0.5 and x is half of 8.
    a->CrossFadeInFixedTime("B", 0.4f);
    a->Update(0.1f);  // the fade asked for between updates runs from this one
    a->Update(0.1f);
    EXPECT_NEAR(BoneX(), 4.0f, 1e-3f);
    // Play drops the fade that is still running and puts A at its start. The update of zero
    // seconds then writes that pose without advancing time.
    a->Play("A", 0, 0.0f);
    a->Update(0.0f);
    EXPECT_FALSE(a->IsInTransition(0));
    EXPECT_NEAR(BoneX(), 0.0f, 1e-4f);
    // The warning shows the hash of the name, so the expected text is built with the same hash
    // function.
    a->Play("Nowhere");
    EXPECT_TRUE(Logs().Contains(LogLevel::Warning, "Animator on 'Character': no state " +
                                                       std::to_string(Animator::StringToHash("Nowhere"))));
}

TEST_F(AnimatorTest, UnknownParametersWarnOnceAndReadAsZero) {
    auto c = std::make_shared<AnimatorController>();
    c->AddFloat("Speed");
    c->AddLayer("Base").AddState("A", MoveClip("a", 0, 0));
    Animator* a = Make(c);
    // The three uses of "Nope" share one warning; repeated ones would push the total past the two
    // expected at the end. Values are read back after each refused write to show that nothing was
    // stored.
    a->SetFloat("Nope", 1);
    a->SetFloat("Nope", 2);
    EXPECT_EQ(a->GetFloat("Nope"), 0.0f);
    a->SetInteger("Speed", 3);  // wrong type
    EXPECT_EQ(a->GetFloat("Speed"), 0.0f);
    a->SetFloat("Speed", NAN);  // not finite: ignored
    EXPECT_EQ(a->GetFloat("Speed"), 0.0f);
    EXPECT_EQ(Logs().Count(LogLevel::Warning), 2);
}

// Receives clip events by name through a table of member functions. The result of the lookup is
// passed back to the caller, which is how an event with no matching method comes to be reported.
class Footsteps : public Behaviour, public AnimationEventReceiver {
    HEARTH_COMPONENT(Footsteps)
public:
    // The table holds member pointers and no object. The instance is passed in at each call, so
    // the entries are not tied to the object that filled them.
    Footsteps() { _methods.Add("Step", &Footsteps::Step).Add("Vanish", &Footsteps::Vanish); }
    bool OnAnimationEvent(const AnimationEvent& e) override { return _methods.Call(*this, e); }
    void Step(const AnimationEvent& e) { steps.push_back(e.intParameter); }
    // Destroys the component while the table's Call is still on the stack, so nothing of this
    // object may be used once it returns.
    void Vanish(const AnimationEvent&) { DestroyImmediate(GetSceneObject()); }
    std::vector<int> steps;

private:
    AnimationEventMethods<Footsteps> _methods;
};

TEST_F(AnimatorTest, ClipEventsCallNamedMethodsOncePerCycle) {
    auto clip = std::make_shared<AnimationClip>("walk");
    clip->AddPositionKeys("Bone", {{0, Vector3(0)}, {1, Vector3(1)}});
    // The number is set through the reference AddEvent returns, before another event is added,
    // because events are kept in time order and may be moved by a later insertion.
    clip->AddEvent(0.0f, "Step").intParameter = 1;
    clip->AddEvent(0.5f, "Step").intParameter = 2;
    clip->AddEvent(0.75f, "Missing");
    auto c = std::make_shared<AnimatorController>();
    c->AddLayer("Base").AddState("Walk", clip);
    auto* feet = root->AddComponent<Footsteps>();
    Animator* a = Make(c);
    // The first update includes its starting point, or the event at 0 would be missed. Later
    // updates include their end and not their start: the step ending at 0.75 fires the event
    // there. The last one, up to 1.75, meets "Missing" a second time without a second warning.
    a->Update(0.25f);  // the start: event at 0
    a->Update(0.5f);   // 0.75: the one at 0.5 and the missing one
    a->Update(1.0f);   // 1.75: the next cycle's 0 and 0.5
    EXPECT_EQ(feet->steps, (std::vector<int>{1, 2, 1, 2}));
    // Four steps are recorded so far, and two "Step" events at no more than two calls each add at
    // most four, hence the limit of 8. Without a cap this update would make millions of calls.
    a->Update(1e7f);  // ten million cycles in one step: each event fires at most twice
    EXPECT_LE(feet->steps.size(), 8u);
    EXPECT_EQ(Logs().Count(LogLevel::Warning), 1);  // the receiver-less event warns once
    EXPECT_TRUE(Logs().Contains(LogLevel::Warning,
                                "AnimationEvent 'Missing' of clip 'walk' on 'Character' has no receiver"));
}

TEST_F(AnimatorTest, AnEventThatDestroysItsObjectEndsTheUpdate) {
    auto clip = std::make_shared<AnimationClip>("vanish");
    clip->AddPositionKeys("Bone", {{0, Vector3(0)}, {1, Vector3(1)}});
    // Both events fall within the first step of 0.5. Once the first has destroyed the character,
    // the second has no receiver left to call, so the update must stop between them.
    clip->AddEvent(0.1f, "Vanish");
    clip->AddEvent(0.2f, "Step");
    auto c = std::make_shared<AnimatorController>();
    c->AddLayer("Base").AddState("S", clip);
    root->AddComponent<Footsteps>();
    // Held by Ref from the start, since the animator is gone after the first step.
    Ref<Animator> a(Make(c));
    Step(0.5f);
    EXPECT_FALSE(a.Get());
    Step(0.5f);  // nothing left to run
    EXPECT_EQ(Engine::GetSubsystem<AnimatorSystem>()->Count(), 0);
}

// Offers one field for each type the clip curves below are tried on. Clips find a field by the
// component's type name and the name given in DeclareFields, not by the C++ member.
class Lamp : public Component {
    HEARTH_COMPONENT(Lamp)
public:
    float intensity = 0;
    int level = 0;
    bool on = false;
    Color tint;
    Vector3 notAnimatable{0};
    void DeclareFields(FieldList& f) override {
        f("intensity", intensity)("level", level)("on", on)("tint", tint)("notAnimatable", notAnimatable);
    }
};

TEST_F(AnimatorTest, ClipsAnimateComponentSettingsByTypeAndName) {
    auto* lamp = bone->AddComponent<Lamp>();
    auto clip = std::make_shared<AnimationClip>("glow");
    clip->AddFieldCurve("Bone", "Lamp", "intensity", AnimationCurve::Linear(0, 0, 1, 2));
    clip->AddFieldCurve("Bone", "Lamp", "level", AnimationCurve::Linear(0, 0, 1, 10));
    clip->AddFieldCurve("Bone", "Lamp", "on", AnimationCurve::Linear(0, 0, 1, 1));
    // A colour needs one curve with four channels, so each key takes an array of four floats in
    // the order r, g, b, a.
    Curve tint(4);
    float c0[4] = {0, 0, 0, 1}, c1[4] = {1, 0.5f, 0, 1};
    tint.AddKey(0, c0);
    tint.AddKey(1, c1);
    clip->AddCurve("Bone", CurveTarget::ComponentField, tint, "Lamp", "tint");
    // This curve and the next find nothing they can drive. Each costs one warning, and the other
    // curves of the clip still apply.
    clip->AddFieldCurve("Bone", "Lamp", "notAnimatable", AnimationCurve::Linear(0, 0, 1, 1));
    clip->AddFieldCurve("Bone", "Lamp", "absent", AnimationCurve::Linear(0, 0, 1, 1));
    clip->SetWrapMode(WrapMode::Once);
    auto c = std::make_shared<AnimatorController>();
    c->AddLayer("Base").AddState("Glow", clip);
    Animator* a = Make(c);
    // At 0.75 the ramps give 2 * 0.75 = 1.5 for intensity, 10 * 0.75 = 7.5 for level and 0.5 *
    // 0.75 = 0.375 for green.
    a->Update(0.75f);
    EXPECT_NEAR(lamp->intensity, 1.5f, 1e-4f);
    EXPECT_EQ(lamp->level, 8);  // 7.5 rounds away from zero
    EXPECT_TRUE(lamp->on);
    EXPECT_NEAR(lamp->tint.r, 0.75f, 1e-4f);
    EXPECT_NEAR(lamp->tint.g, 0.375f, 1e-4f);
    EXPECT_EQ(Logs().Count(LogLevel::Warning), 2);  // the vector and the absent field
}

TEST_F(AnimatorTest, ClipsAnimateTheRenderersOwnMaterialNeverTheShared) {
    auto shared = std::make_shared<Material>();
    bone->AddComponent<MeshFilter>()->SetSharedMesh(CreatePrimitiveMesh(PrimitiveType::Cube));
    auto* renderer = bone->AddComponent<MeshRenderer>();
    renderer->SetSharedMaterial(shared);
    auto clip = std::make_shared<AnimationClip>("flash");
    clip->AddMaterialColor("Bone", "_Color", {{0, Color(1, 1, 1, 1)}, {1, Color(1, 0, 0, 1)}});
    clip->AddMaterialFloat("Bone", "_Glossiness", AnimationCurve::Linear(0, 0, 1, 1));
    // An empty path means the object that carries the animator. Character has no renderer, so this
    // curve accounts for the single warning.
    clip->AddMaterialFloat("", "_Glossiness", AnimationCurve::Linear(0, 0, 1, 1));  // no renderer there
    auto c = std::make_shared<AnimatorController>();
    c->AddLayer("Base").AddState("Flash", clip);
    Animator* a = Make(c);
    a->Update(0.5f);
    // Animating made the renderer switch to a material of its own, and SharedMaterial now returns
    // that one. The test keeps the original to show that its colour did not change, as other
    // renderers may use it.
    EXPECT_NE(renderer->SharedMaterial(), shared);
    EXPECT_NEAR(renderer->SharedMaterial()->GetColor().g, 0.5f, 1e-4f);
    EXPECT_NEAR(renderer->SharedMaterial()->GetFloat("_Glossiness"), 0.5f, 1e-4f);
    EXPECT_EQ(shared->GetColor(), Color(1, 1, 1, 1));
    EXPECT_EQ(Logs().Count(LogLevel::Warning), 1);
}

TEST_F(AnimatorTest, AnimatePhysicsRunsInTheFixedStep) {
    auto c = std::make_shared<AnimatorController>();
    c->AddLayer("Base").AddState("Move", MoveClip("move", 0, 1, 10.0f, WrapMode::Once));
    Animator* a = Make(c);
    a->SetUpdateMode(AnimatorUpdateMode::AnimatePhysics);
    // Two fixed steps advance the clip by 0.04 of its 10 seconds, which gives x = 0.004. Driven by
    // the frame time it would be 0.005, and the tolerance is small enough to tell the two apart.
    Step(0.05f);  // two physics steps of 0.02
    EXPECT_NEAR(BoneX(), 0.004f, 1e-5f);
}

TEST_F(AnimatorTest, ACopyRunsItsOwnStateMachine) {
    auto c = std::make_shared<AnimatorController>();
    c->AddLayer("Base").AddState("Move", MoveClip("move", 0, 1, 1.0f, WrapMode::Once));
    Make(c);
    Step(0.25f);
    Step(0.25f);
    // Copied when the original stands at 0.5. One step later the copy is at 0.25 and the original
    // at 0.75, so play time belongs to the animator: it is neither copied nor kept in the
    // controller.
    SceneObject* copy = Instantiate(*root);
    Step(0.25f);
    EXPECT_NEAR(BoneX(), 0.75f, 1e-4f);
    EXPECT_NEAR(copy->GetTransform()->Find("Bone")->LocalPosition().x, 0.25f, 1e-4f);
}

}  // namespace
