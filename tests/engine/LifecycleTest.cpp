#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <vector>

#include "engine/Application.h"
#include "engine/Behaviour.h"
#include "engine/Engine.h"
#include "engine/SceneObject.h"
#include "engine/World.h"
#include "support/EngineFixture.h"

using namespace hearth;

namespace {

// Lives outside the world, so entries outlast the behaviours that wrote them; that is how a test
// can still read what a destroyed behaviour did.
std::vector<std::string> g_calls;

class Recorder : public Behaviour {
    HEARTH_COMPONENT(Recorder)
public:
    std::string id = "r";
    void DeclareFields(FieldList& f) override { f("id", id); }

protected:
    void OnCreated() override { g_calls.push_back(id + ".created"); }
    void OnEnabled() override { g_calls.push_back(id + ".enabled"); }
    void OnStart() override { g_calls.push_back(id + ".start"); }
    void OnUpdate() override { g_calls.push_back(id + ".update"); }
    void OnFixedUpdate() override { g_calls.push_back(id + ".fixed"); }
    void OnLateUpdate() override { g_calls.push_back(id + ".late"); }
    void OnDisabled() override { g_calls.push_back(id + ".disabled"); }
    void OnDestroyed() override { g_calls.push_back(id + ".destroyed"); }
    void OnApplicationPaused(bool paused) override { g_calls.push_back(id + (paused ? ".paused" : ".resumed")); }
};

// Restores the object's own flag and not its state in the hierarchy, so a child under an inactive
// parent keeps its flag. Switching an active object off and on also fires the disabled and enabled
// hooks of behaviours it already has, so a test that adds a second recorder should clear the list
// afterwards.
Recorder* AddRecorder(SceneObject* o, const std::string& id) {
    // Settings are set before the object is active so the creation hook sees them.
    bool wasActive = o->IsActiveSelf();
    o->SetActive(false);
    auto* r = o->AddComponent<Recorder>();
    r->id = id;
    o->SetActive(wasActive);
    return r;
}

class LifecycleTest : public EngineTest {
protected:
    void SetUp() override {
        EngineTest::SetUp();
        // Comes after the base SetUp so that anything logged while the engine is brought up is
        // dropped as well.
        g_calls.clear();
    }
};

// Pins the whole sequence: the start hook precedes the first physics step, and it does not come
// again in the second frame.
TEST_F(LifecycleTest, HooksFollowTheFrameOrder) {
    auto* o = SceneObject::Create("o");
    AddRecorder(o, "a");
    EXPECT_EQ(g_calls, (std::vector<std::string>{"a.created", "a.enabled"}));
    g_calls.clear();
    Step(0.02f);  // exactly one physics step
    EXPECT_EQ(g_calls, (std::vector<std::string>{"a.start", "a.fixed", "a.update", "a.late"}));
    g_calls.clear();
    Step(0.0f);  // no physics step in a zero-length frame
    EXPECT_EQ(g_calls, (std::vector<std::string>{"a.update", "a.late"}));
    g_calls.clear();
    DestroyImmediate(o);
    EXPECT_EQ(g_calls, (std::vector<std::string>{"a.disabled", "a.destroyed"}));
}

// Creation waits for the first activation along with the enabled hook, and start waits for a frame
// after that. Switching the parent off and on later repeats the enabled and disabled hooks but not
// the creation.
TEST_F(LifecycleTest, ComponentOnInactiveObjectWaitsForItsFirstActivation) {
    auto* parent = SceneObject::Create("parent");
    auto* child = SceneObject::Create("child");
    child->GetTransform()->SetParent(parent->GetTransform());
    parent->SetActive(false);
    AddRecorder(child, "c");
    EXPECT_TRUE(g_calls.empty());
    Step();
    EXPECT_TRUE(g_calls.empty()) << "no start or update while inactive";

    parent->SetActive(true);
    EXPECT_EQ(g_calls, (std::vector<std::string>{"c.created", "c.enabled"}));
    g_calls.clear();
    parent->SetActive(false);
    parent->SetActive(true);
    EXPECT_EQ(g_calls, (std::vector<std::string>{"c.disabled", "c.enabled"})) << "created only once";
    g_calls.clear();
    Step();
    EXPECT_EQ(g_calls.front(), "c.start");
}

TEST_F(LifecycleTest, DisabledBehaviourIsCreatedButNotEnabledAndStartsWhenEnabled) {
    auto* o = SceneObject::Create("o");
    o->SetActive(false);
    // Added directly and not through AddRecorder, since the behaviour must be disabled before the
    // object becomes active for the first time. The entries therefore carry the default id "r".
    auto* r = o->AddComponent<Recorder>();
    r->SetEnabled(false);
    o->SetActive(true);
    EXPECT_EQ(g_calls, (std::vector<std::string>{"r.created"}));
    Step(0.0f);
    EXPECT_EQ(g_calls.size(), 1u);
    r->SetEnabled(true);
    Step(0.0f);
    EXPECT_EQ(g_calls, (std::vector<std::string>{"r.created", "r.enabled", "r.start", "r.update", "r.late"}));
}

TEST_F(LifecycleTest, DestroyWaitsForTheEndOfTheFrameAndEmptiesRefs) {
    auto* o = SceneObject::Create("o");
    auto* r = AddRecorder(o, "a");
    Ref<Recorder> ref = r;
    Ref<SceneObject> objectRef = o;
    // Called between frames, so the end of the frame is that of the next Step. Until then the
    // object is fully alive, and its start, update and late hooks still run before it is disabled
    // and destroyed.
    Destroy(o);
    EXPECT_TRUE(ref) << "still present until the end of the frame";
    g_calls.clear();
    Step();
    EXPECT_FALSE(ref);
    EXPECT_FALSE(objectRef);
    EXPECT_EQ(g_calls, (std::vector<std::string>{"a.start", "a.update", "a.late", "a.disabled", "a.destroyed"}));

    auto* other = SceneObject::Create("other");
    // DestroyImmediate does not wait: a reference to one of the object's components is empty as
    // soon as the call returns.
    Ref<Transform> transformRef = other->GetTransform();
    DestroyImmediate(other);
    EXPECT_FALSE(transformRef);
    EXPECT_TRUE(World::Get().FindObjectsOfType<Recorder>().empty());
}

TEST_F(LifecycleTest, DestroyingAParentDisablesAndDestroysItsChildren) {
    auto* parent = SceneObject::Create("parent");
    auto* child = SceneObject::Create("child");
    child->GetTransform()->SetParent(parent->GetTransform());
    AddRecorder(parent, "p");
    AddRecorder(child, "c");
    g_calls.clear();
    Ref<SceneObject> childRef = child;
    DestroyImmediate(parent);
    EXPECT_FALSE(childRef);
    // Disabling goes from the parent down before anything is destroyed, and destruction goes from
    // the child up. A parent's destroyed hook therefore runs when its child's already has.
    EXPECT_EQ(g_calls, (std::vector<std::string>{"p.disabled", "c.disabled", "c.destroyed", "p.destroyed"}));
}

class SelfRemoving : public Behaviour {
    HEARTH_COMPONENT(SelfRemoving)
protected:
    void OnCreated() override { DestroyImmediate(this); }
};

// SelfRemoving is added first and leaves the component list while the activation is going through
// it. The recorder behind it must be neither skipped nor created twice.
TEST_F(LifecycleTest, ComponentThatDestroysItselfInItsCreationHookLeavesTheOthers) {
    auto* o = SceneObject::Create("o");
    o->SetActive(false);
    o->AddComponent<SelfRemoving>();
    auto* r = o->AddComponent<Recorder>();
    o->SetActive(true);
    EXPECT_EQ(o->GetComponent<SelfRemoving>(), nullptr);
    EXPECT_EQ(o->GetComponent<Recorder>(), r);
    EXPECT_EQ(g_calls, (std::vector<std::string>{"r.created", "r.enabled"}));
}

// Leaves the world when the application goes to the background.
class LeavesOnPause : public Behaviour {
    HEARTH_COMPONENT(LeavesOnPause)
protected:
    void OnApplicationPaused(bool paused) override {
        g_calls.push_back(paused ? "leaver.paused" : "leaver.resumed");
        // Destroy waits for the end of the frame, so the object is still there while the pause is
        // being passed on to the others.
        if (paused) Destroy(GetSceneObject());
    }
};

// Toggles another behaviour (or its object) off and on again in its own update.
class Toggler : public Behaviour {
    HEARTH_COMPONENT(Toggler)
public:
    // Must be set before the first frame, since OnUpdate uses it unchecked.
    Behaviour* target = nullptr;
    bool wholeObject = false;

protected:
    void OnUpdate() override {
        g_calls.push_back("toggler.update");
        if (wholeObject) {
            target->GetSceneObject()->SetActive(false);  // a pooled copy despawned and spawned again
            target->GetSceneObject()->SetActive(true);
        } else {
            target->SetEnabled(false);
            target->SetEnabled(true);
        }
    }
};

// The recorder is made before the toggler and so updates first. It is then switched off and on
// within the same frame, after its turn. Joining the update list again must neither give it a
// second update in that frame nor put it behind the toggler in later ones.
TEST_F(LifecycleTest, ToggledOffAndOnAfterItsUpdateABehaviourUpdatesOnceAndKeepsItsPlace) {
    for (bool wholeObject : {false, true}) {
        // Gives each variant a world of its own. The list is cleared afterwards because the
        // teardown of the previous world logs its disabled and destroyed hooks.
        Restart();
        g_calls.clear();
        auto* a = AddRecorder(SceneObject::Create("a"), "a");
        auto* toggler = SceneObject::Create("t")->AddComponent<Toggler>();
        toggler->target = a;
        toggler->wholeObject = wholeObject;
        for (int frame = 0; frame < 2; ++frame) {
            g_calls.clear();
            Step(0.0f);
            EXPECT_EQ(std::count(g_calls.begin(), g_calls.end(), "a.update"), 1) << "whole object: " << wholeObject;
        }
        g_calls.clear();
        Step(0.0f);
        std::vector<std::string> order;
        for (auto& c : g_calls)
            if (c == "a.update" || c == "toggler.update") order.push_back(c);
        EXPECT_EQ(order, (std::vector<std::string>{"a.update", "toggler.update"})) << "whole object: " << wholeObject;
    }
}

// Per-frame hooks reach only types that override them; overrides inherited from a base
// without the macro, or made in a subclass without its own, are still found.
class UpdatesInBase : public Behaviour {
protected:
    void OnUpdate() override { g_calls.push_back("base.update"); }
};
// Its update hook comes from a base that lacks the macro, while its late hook is its own; both
// must be found.
class InheritsUpdate : public UpdatesInBase {
    HEARTH_COMPONENT(InheritsUpdate)
protected:
    void OnLateUpdate() override { g_calls.push_back("inherits.late"); }
};
// The override sits private in a base: the concrete type cannot name it, so it counts.
class PrivateInBase : public Behaviour {
private:
    void OnFixedUpdate() override { g_calls.push_back("private.fixed"); }
};
class UsesPrivateBase : public PrivateInBase {
    HEARTH_COMPONENT(UsesPrivateBase)
};
// Carries the macro of Recorder, not one of its own. Its update hook replaces the recorder's,
// while the late hook is inherited and logs under the default id "r".
class NoOwnMacro : public Recorder {
protected:
    void OnUpdate() override { g_calls.push_back("sub.update"); }
};

class LateOnly : public Behaviour {
    HEARTH_COMPONENT(LateOnly)
protected:
    void OnLateUpdate() override { g_calls.push_back("lateonly.late"); }
};

TEST_F(LifecycleTest, FrameHooksReachOverridesWhereverTheyAreDeclaredAndOnlyThem) {
    World& world = World::Get();
    const detail::FrameHook hooks[] = {detail::UpdateHook, detail::FixedUpdateHook, detail::LateUpdateHook,
                                       detail::PausedHook};
    size_t before[4];
    for (int h = 0; h < 4; ++h) before[h] = world.HookListeners(hooks[h]);
    auto added = [&](int h) { return world.HookListeners(hooks[h]) - before[h]; };

    SceneObject::Create("a")->AddComponent<InheritsUpdate>();
    auto* o = SceneObject::Create("b");
    o->AddComponent<NoOwnMacro>();
    SceneObject::Create("c")->AddComponent<UsesPrivateBase>();
    for (int i = 0; i < 10; ++i) SceneObject::Create("late")->AddComponent<LateOnly>();
    Step(0.02f);
    EXPECT_EQ(std::count(g_calls.begin(), g_calls.end(), "private.fixed"), 1);
    EXPECT_EQ(std::count(g_calls.begin(), g_calls.end(), "base.update"), 1);
    EXPECT_EQ(std::count(g_calls.begin(), g_calls.end(), "inherits.late"), 1);
    EXPECT_EQ(std::count(g_calls.begin(), g_calls.end(), "sub.update"), 1);
    EXPECT_EQ(std::count(g_calls.begin(), g_calls.end(), "r.late"), 1);
    EXPECT_EQ(std::count(g_calls.begin(), g_calls.end(), "lateonly.late"), 10);

    // The passes walk only the overriding types: the ten late-only behaviours are in no other
    // list; the subclass without a macro of its own is in every one.
    EXPECT_EQ(added(0), 2u);  // InheritsUpdate, NoOwnMacro
    EXPECT_EQ(added(1), 2u);  // UsesPrivateBase, NoOwnMacro
    EXPECT_EQ(added(2), 12u);
    EXPECT_EQ(added(3), 1u);
    // Disabled, a behaviour keeps its place; destroyed, it leaves.
    o->SetActive(false);
    EXPECT_EQ(added(0), 2u);
    Destroy(o);
    Step(0.0f);
    EXPECT_EQ(added(0), 1u);
    EXPECT_EQ(added(3), 0u);
}

// Its teardown makes a replacement, which makes another when it goes (bounded for the test).
class Phoenix : public Behaviour {
    HEARTH_COMPONENT(Phoenix)
public:
    // Counts the teardowns across worlds, since a static member is not reset with them. Each test
    // that uses it sets it to 0 first.
    static inline int made = 0;

protected:
    void OnDestroyed() override {
        // The limit makes a teardown that chases every replacement fail on the count instead of
        // running forever.
        if (made++ < 1000) SceneObject::Create("phoenix")->AddComponent<Phoenix>();
    }
};

TEST_F(LifecycleTest, AWorldResetEndsEvenWhenTeardownHooksKeepCreatingObjects) {
    Phoenix::made = 0;
    SceneObject::Create("phoenix")->AddComponent<Phoenix>();
    Restart();
    // Some rounds of replacements are tolerated, but the reset has to stop the chain long before
    // the limit of 1000, and it must leave no phoenix and no root object behind.
    EXPECT_LE(Phoenix::made, 10);
    EXPECT_EQ(World::Get().FindObjectOfType<Phoenix>(), nullptr);
    EXPECT_TRUE(World::Get().ActiveScene().Roots().empty());
}

// The builder throws an int after it has already made an object. The load must catch it, log it
// and still run the hooks of what was built, because hooks are held back during a build and would
// otherwise stay held back for later objects too.
TEST_F(LifecycleTest, ASceneLoadSurvivesABuilderThatThrowsAnythingAndTeardownsThatCreate) {
    SceneManager::Register("bad", [] {
        AddRecorder(SceneObject::Create("built"), "built");
        throw 42;
    });
    SceneManager::Register("next", [] {});
    ASSERT_NO_THROW(SceneManager::LoadScene("bad"));
    EXPECT_TRUE(Logs().Contains(LogLevel::Error, "Scene bad failed to build"));
    EXPECT_NE(std::find(g_calls.begin(), g_calls.end(), "built.created"), g_calls.end());
    g_calls.clear();
    AddRecorder(SceneObject::Create("after"), "after");  // hooks are no longer held back
    EXPECT_EQ(g_calls, (std::vector<std::string>{"after.created", "after.enabled"}));

    // Leaving a scene whose objects make replacements as they go ends.
    Phoenix::made = 0;
    SceneObject::Create("phoenix")->AddComponent<Phoenix>();
    SceneManager::LoadScene("next");
    // Stricter than for a world reset: at most one replacement may be torn down after the
    // original.
    EXPECT_LE(Phoenix::made, 2);
}

// NotifyPaused only queues the message, so nothing is heard before the next Step. The objects
// cover the ways one could be missed: a second behaviour on one object, a child, one behind an
// object that is leaving, and one that has not yet been through a frame.
TEST_F(LifecycleTest, PauseReachesEveryLiveBehaviourInTheNextFrame) {
    auto* a = SceneObject::Create("a");
    AddRecorder(a, "a");
    AddRecorder(a, "a2");  // a second behaviour on the same object
    auto* child = SceneObject::Create("child");
    child->GetTransform()->SetParent(a->GetTransform(), false);
    AddRecorder(child, "child");
    SceneObject::Create("leaver")->AddComponent<LeavesOnPause>();
    AddRecorder(SceneObject::Create("b"), "b");
    Step();
    AddRecorder(SceneObject::Create("late"), "late");  // made after the last frame
    g_calls.clear();
    Application::NotifyPaused(true);
    EXPECT_TRUE(g_calls.empty());
    Step(0.0f);
    auto heard = [](const std::string& what) { return std::count(g_calls.begin(), g_calls.end(), what); };
    for (const char* id : {"a", "a2", "child", "leaver", "b", "late"}) {
        // Expects exactly one, so a behaviour reached twice, for example through its parent and
        // again by itself, would fail as well.
        EXPECT_EQ(heard(std::string(id) + ".paused"), 1) << id;
    }
    g_calls.clear();
    Application::NotifyPaused(false);
    Step(0.0f);
    for (const char* id : {"a", "a2", "child", "b", "late"}) {
        EXPECT_EQ(heard(std::string(id) + ".resumed"), 1) << id;
    }
    EXPECT_EQ(heard("leaver.resumed"), 0) << "the one that left hears nothing more";
}

// Three recorders exist but one is found: the second sits on an inactive object and the third on a
// template.
TEST_F(LifecycleTest, SearchesFindActiveObjectsOnlyAndNeverTemplates) {
    AddRecorder(SceneObject::Create("active"), "a");
    auto* inactive = SceneObject::Create("inactive");
    AddRecorder(inactive, "i");
    inactive->SetActive(false);
    AddRecorder(SceneObject::CreateTemplate("template"), "t");
    auto found = World::Get().FindObjectsOfType<Recorder>();
    ASSERT_EQ(found.size(), 1u);
    EXPECT_EQ(found[0]->id, "a");
    EXPECT_EQ(std::count(g_calls.begin(), g_calls.end(), "t.created"), 0) << "templates run no hooks";
}

// ---- scenes ---------------------------------------------------------------------------

class Finder : public Behaviour {
    HEARTH_COMPONENT(Finder)
public:
    size_t seenAtCreation = 0;

protected:
    // Records how much of the scene is there when the first creation hook runs. The finder is the
    // first object the builder makes, so a hook that ran during the build would count 0 recorders.
    void OnCreated() override { seenAtCreation = World::Get().FindObjectsOfType<Recorder>().size(); }
};

TEST_F(LifecycleTest, SceneLoadBuildsEverythingBeforeHooksAndKeepsSurvivors) {
    SceneManager::Register("first", [] {
        SceneObject::Create("finder")->AddComponent<Finder>();
        AddRecorder(SceneObject::Create("later"), "later");
        auto* survivor = SceneObject::Create("survivor");
        AddRecorder(survivor, "s");
        // Marks the object to outlive the next load. Its missing entries in the final comparison
        // show that it is not even switched off and on during the change.
        DontDestroyOnLoad(survivor);
    });
    SceneManager::Register("second", [] { SceneObject::Create("second-only"); });
    ASSERT_TRUE(SceneManager::LoadScene("first"));
    auto* finder = World::Get().FindObjectOfType<Finder>();
    ASSERT_NE(finder, nullptr);
    // The two are "later" and "s", both built after the finder.
    EXPECT_EQ(finder->seenAtCreation, 2u) << "objects later in the scene exist before the first hook";
    g_calls.clear();

    ASSERT_TRUE(SceneManager::LoadScene("second"));
    EXPECT_EQ(SceneManager::ActiveSceneName(), "second");
    auto recorders = World::Get().FindObjectsOfType<Recorder>();
    ASSERT_EQ(recorders.size(), 1u);
    EXPECT_EQ(recorders[0]->id, "s");
    EXPECT_EQ(World::Get().FindObjectOfType<Finder>(), nullptr);
    // Leaving the first scene tears down its own recorder and not the survivor's, so just the two
    // entries of "later" appear.
    EXPECT_EQ(g_calls, (std::vector<std::string>{"later.disabled", "later.destroyed"}));

    EXPECT_FALSE(SceneManager::LoadScene("missing"));
    EXPECT_TRUE(Logs().Contains(LogLevel::Error, "Scene not registered: missing"));
}

// The load is requested from an update hook, while the frame is still going through the
// behaviours, and is carried out before Step returns. By then the loader's reference is empty and
// the object built by the new scene can be found.
TEST_F(LifecycleTest, SceneLoadAskedInsideAFrameHappensAtItsEnd) {
    struct Loader : Behaviour {
        HEARTH_COMPONENT(Loader)
    public:
        bool stillHere = false;

    protected:
        void OnUpdate() override {
            SceneManager::LoadScene("next");
            stillHere = World::Get().FindObjectOfType<Loader>() == this;
        }
    };
    SceneManager::Register("next", [] { SceneObject::Create("next"); });
    auto* loader = SceneObject::Create("loader")->AddComponent<Loader>();
    Ref<Loader> ref = loader;
    Step();
    EXPECT_FALSE(ref);
    EXPECT_NE(World::Get().FindByName("next"), nullptr);
}

}  // namespace
