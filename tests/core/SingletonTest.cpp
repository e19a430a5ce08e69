/*
 * Checks how single-copy managers come into being, survive scene changes and refuse duplicates,
 * and how a registry manager creates and closes its children. Instance() finds or makes the one
 * copy and sets it up, while a copy placed in a scene does the same from its creation hook;
 * whichever comes first, InitCore runs once. The test managers write their names to a shared list
 * when set up, so that both the number and the order of set-ups can be compared.
 */
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "core/HelperInitializeOrder.h"
#include "core/MonoManager.h"
#include "core/MonoSingleton.h"
#include "support/EngineFixture.h"

using namespace hearth;
using namespace chimney;

namespace {

// Names in the order the InitCore calls began. It outlives a test, so the fixture empties it
// before each one.
std::vector<std::string> g_inits;

// A manager that counts its set-ups and opens the protected flags and SetDontDestroy to the tests.
// The flags matter at activation, so tests set them while the object is still inactive.
class Alpha : public MonoSingleton<Alpha> {
    HEARTH_COMPONENT(Alpha)
public:
    int initCount = 0;
    void SetInitOnAwake(bool v) { _initOnAwake = v; }
    void SetDontDestroyFlag(bool v) { _dontDestroy = v; }
    void CallSetDontDestroy() { SetDontDestroy(); }

protected:
    void InitCore() override {
        ++initCount;
        g_inits.push_back("Alpha");
    }
};

class Beta : public MonoSingleton<Beta> {
    HEARTH_COMPONENT(Beta)
protected:
    void InitCore() override {
        // Recorded before reaching for Alpha, whose own set-up runs inside the next call, so the
        // list reads Beta, Alpha.
        g_inits.push_back("Beta");
        Alpha::Instance();  // reaches a manager that sits later in the order
    }
};

class Plain : public Behaviour {
    HEARTH_COMPONENT(Plain)
};

class SingletonTest : public EngineTest {
protected:
    void SetUp() override {
        EngineTest::SetUp();
        g_inits.clear();
    }
};

// A manager made on demand is a root object in the survivor scene, which is what lets it outlast a
// scene load.
TEST_F(SingletonTest, InstanceWithNoCopyInAnySceneCreatesASurvivingInitialisedRoot) {
    Alpha* a = Alpha::Instance();
    ASSERT_NE(a, nullptr);
    EXPECT_EQ(a->GetSceneObject()->GetName(), "(singleton) Alpha");
    EXPECT_EQ(a->GetTransform()->GetParent(), nullptr);
    EXPECT_EQ(a->initCount, 1);
    EXPECT_EQ(Alpha::Instance(), a);
    EXPECT_EQ(a->GetSceneObject()->GetScene(), &World::Get().SurvivorScene());
    a->Init();
    EXPECT_EQ(a->initCount, 1) << "InitCore runs once";
}

TEST_F(SingletonTest, SecondCopyRemovesItsOwnComponentAtCreation) {
    auto* first = SceneObject::Create("first")->AddComponent<Alpha>();
    auto* secondObject = SceneObject::Create("second");
    secondObject->AddComponent<Plain>();
    // The duplicate removes itself before AddComponent returns, so the result is held as a Ref,
    // which can tell that, and not as a raw pointer.
    Ref<Alpha> second = secondObject->AddComponent<Alpha>();
    EXPECT_FALSE(second) << "the duplicate component is gone";
    EXPECT_FALSE(secondObject->IsDestroyed()) << "its object and other components stay";
    EXPECT_NE(secondObject->GetComponent<Plain>(), nullptr);
    EXPECT_EQ(secondObject->GetScene(), &World::Get().ActiveScene()) << "the duplicate is not marked to survive";
    EXPECT_EQ(Alpha::Instance(), first);
    EXPECT_EQ(first->initCount, 1);
}

// During a scene build the components exist but their creation hooks have not run, so two copies
// are present when Instance() is asked and it has to choose.
TEST_F(SingletonTest, InstanceReadBeforeTheCreationHooksPicksOneAndDestroysTheOthers) {
    Ref<Alpha> a, b;
    Alpha* resolvedDuringBuild = nullptr;
    SceneManager::Register("start", [&] {
        a = SceneObject::Create("a")->AddComponent<Alpha>();
        b = SceneObject::Create("b")->AddComponent<Alpha>();
        resolvedDuringBuild = Alpha::Instance();
    });
    SceneManager::LoadScene("start");
    ASSERT_NE(resolvedDuringBuild, nullptr);
    EXPECT_EQ(resolvedDuringBuild->initCount, 1) << "initialised at resolution, before its own hook";
    // Adds the two Refs as 0 or 1, so the test demands one survivor without fixing which of the
    // two it is.
    EXPECT_EQ(static_cast<int>(static_cast<bool>(a)) + static_cast<int>(static_cast<bool>(b)), 1);
    EXPECT_EQ(Alpha::Instance(), resolvedDuringBuild);
    // One entry means that neither the survivor's later hook nor the discarded copy ran InitCore
    // again.
    EXPECT_EQ(g_inits.size(), 1u);
}

TEST_F(SingletonTest, SurvivingManagerKeepsItsStateWhenTheSceneBringsAnotherCopy) {
    SceneManager::Register("start", [] { SceneObject::Create("manager")->AddComponent<Alpha>(); });
    SceneManager::LoadScene("start");
    Alpha* a = Alpha::Instance();
    // The second load builds another manager object while the first has survived, so the newcomer
    // is the one that must give way.
    SceneManager::LoadScene("start");
    EXPECT_EQ(Alpha::Instance(), a);
    EXPECT_EQ(World::Get().FindObjectsOfType<Alpha>().size(), 1u);
    EXPECT_EQ(a->initCount, 1);
}

TEST_F(SingletonTest, InitOnAwakeClearedWaitsForAnExplicitInit) {
    auto* o = SceneObject::Create("o");
    // An inactive object holds back the creation hook, which gives the test time to clear the flag
    // before it is read.
    o->SetActive(false);
    auto* a = o->AddComponent<Alpha>();
    a->SetInitOnAwake(false);
    o->SetActive(true);
    EXPECT_EQ(a->initCount, 0);
    // The manager is registered as the instance although it has not been set up yet.
    EXPECT_TRUE(Alpha::HasInstance(false));
    a->Init();
    EXPECT_EQ(a->initCount, 1);
}

TEST_F(SingletonTest, HasInstanceNeverCreatesAndChecksActivityWhenAsked) {
    EXPECT_FALSE(Alpha::HasInstance(false));
    EXPECT_FALSE(Alpha::HasInstance(true));
    // Checked before Instance() is called, to show that asking twice made nothing.
    EXPECT_TRUE(World::Get().FindObjectsOfType<Alpha>().empty());
    Alpha* a = Alpha::Instance();
    EXPECT_TRUE(Alpha::HasInstance(true));
    // A disabled component and an inactive object each fail the activity check, but the copy still
    // counts as present when activity is not asked for.
    a->SetEnabled(false);
    EXPECT_FALSE(Alpha::HasInstance(true));
    EXPECT_TRUE(Alpha::HasInstance(false));
    a->SetEnabled(true);
    a->GetSceneObject()->SetActive(false);
    EXPECT_FALSE(Alpha::HasInstance(true));
    EXPECT_TRUE(Alpha::HasInstance(false));
}

TEST_F(SingletonTest, SetDontDestroyMarksOnceAndNeverWhenCleared) {
    auto* o = SceneObject::Create("o");
    o->SetActive(false);
    auto* a = o->AddComponent<Alpha>();
    a->SetDontDestroyFlag(false);
    o->SetActive(true);
    // With the flag cleared even a direct call leaves the object in the active scene.
    a->CallSetDontDestroy();
    EXPECT_EQ(o->GetScene(), &World::Get().ActiveScene());

    // Marked once: a second call does nothing, even once the object sits in the scene again
    // (under a parent that must not be taken along).
    auto* kept = SceneObject::Create("kept");
    kept->SetActive(false);
    auto* k = kept->AddComponent<Alpha>();
    k->SetDontDestroyFlag(true);
    kept->SetActive(true);
    k->CallSetDontDestroy();
    ASSERT_NE(kept->GetScene(), &World::Get().ActiveScene());
    auto* parent = SceneObject::Create("parent");
    // Parenting pulls the object back into the active scene. If the next call marked it again, the
    // parent would be moved to the survivors with it.
    kept->GetTransform()->SetParent(parent->GetTransform(), false);
    ASSERT_EQ(kept->GetScene(), &World::Get().ActiveScene());
    k->CallSetDontDestroy();
    EXPECT_EQ(parent->GetScene(), &World::Get().ActiveScene());
}

TEST_F(SingletonTest, DestroyedInstanceResolvesAgain) {
    Alpha* a = Alpha::Instance();
    DestroyImmediate(a->GetSceneObject());
    // The remembered instance is dead, so a new manager is made and set up from the start, with
    // its own count of 1.
    Alpha* again = Alpha::Instance();
    ASSERT_NE(again, nullptr);
    EXPECT_NE(again, a);
    EXPECT_EQ(again->initCount, 1);
}

TEST_F(SingletonTest, StartUpTableRunsInItsOrderAndEarlyReachesAreNoOps) {
    // Binding a type without a row fails and logs an error instead of adding a row.
    EXPECT_TRUE(HelperInitializeOrder::Bind<Alpha>() == false) << "not a row of the table";
    EXPECT_TRUE(Logs().Contains(LogLevel::Error, "Not in the start-up table: Alpha"));
    // Bind two stand-ins to rows 1 and 4: Beta's set-up reaches Alpha early.
    HelperInitializeOrder::BindRow("LevelManager", [] { return static_cast<MonoInitializer*>(Alpha::Instance()); });
    HelperInitializeOrder::BindRow("UserDataManager", [] { return static_cast<MonoInitializer*>(Beta::Instance()); });
    // Adding the component runs the table. Alpha was bound first, yet Beta comes first in the
    // list, so the table's order decides; when Alpha's row is reached it is set up already and its
    // count stays at 1.
    SceneObject::Create("start")->AddComponent<HelperInitializeOrder>();
    EXPECT_EQ(g_inits, (std::vector<std::string>{"Beta", "Alpha"}));
    EXPECT_EQ(Alpha::Instance()->initCount, 1);
}

// ---- registries -----------------------------------------------------------------------

class Popups : public MonoManager<Popups> {
    HEARTH_COMPONENT(Popups)
};
class PanelA : public Behaviour {
    HEARTH_COMPONENT(PanelA)
public:
    int value = 0;
    // Declares value as a field so that a copy made from the template carries it; the registry
    // test expects the 7 set on the template.
    void DeclareFields(FieldList& f) override { f("value", value); }
};
class PanelB : public Behaviour {
    HEARTH_COMPONENT(PanelB)
};

TEST_F(SingletonTest, ManagerCreatesFromTemplatesOrBareObjectsAndClosesNewestFirst) {
    Popups* popups = Popups::Instance();
    auto* templateObject = SceneObject::CreateTemplate("PanelA template");
    // An offset that the created child must not keep: the manager places it at local zero.
    templateObject->GetTransform()->SetLocalPosition({5, 5, 5});
    auto* templatePanel = templateObject->AddComponent<PanelA>();
    templatePanel->value = 7;
    // Only PanelA has a template, so creating a PanelB takes the bare-object path.
    popups->SetPrefabs({Ref<Component>(templatePanel)});

    PanelA* a1 = popups->Create<PanelA>();
    EXPECT_EQ(a1->value, 7);
    EXPECT_EQ(a1->GetTransform()->GetParent(), popups->GetTransform());
    EXPECT_EQ(a1->GetTransform()->LocalPosition(), Vector3(0));
    EXPECT_EQ(popups->Create<PanelA>(), a1) << "unique type returns the live child";

    PanelB* b = popups->Create<PanelB>();
    EXPECT_EQ(b->GetSceneObject()->GetName(), "PanelB") << "bare object named by the type";
    // While types are unique a second Create gives back the living child, so this must be cleared
    // before another PanelA can be made.
    popups->SetUniqueType(false);
    PanelA* a2 = popups->Create<PanelA>();
    EXPECT_NE(a2, a1);
    EXPECT_EQ(popups->Current(), a2);
    EXPECT_EQ(popups->Find<PanelA>(), a2);
    EXPECT_EQ(popups->FindAll<PanelA>(), (std::vector<PanelA*>{a1, a2}));

    // The children are now a1, b, a2 from oldest to newest, so this closes a2 and b becomes
    // current. The object itself goes at the end of the frame, hence the step.
    popups->Close();
    Ref<PanelA> a2Ref = a2;
    Step();
    EXPECT_FALSE(a2Ref);
    EXPECT_EQ(popups->Current(), b);

    // Destroyed without telling the manager, which has to skip the dead entry and fall back to a1.
    DestroyImmediate(b->GetSceneObject());
    EXPECT_EQ(popups->Current(), a1) << "absent entries are dropped";

    popups->CloseAll<PanelA>();
    Step();
    EXPECT_EQ(popups->Current(), nullptr);
    popups->Create<PanelB>();
    popups->CloseAll();
    Step();
    EXPECT_EQ(popups->GetTransform()->ChildCount(), 0);
}

// Reaches a manager from its teardown, as a listener unsubscribing would.
class Farewell : public Behaviour {
    HEARTH_COMPONENT(Farewell)
public:
    // Static so that the result can be read after the component is gone.
    static inline Alpha* reached = nullptr;
    // Tells a hook that ran and got null from one that never ran, since reached is null in both
    // cases.
    static inline bool called = false;

protected:
    void OnDestroyed() override {
        called = true;
        reached = Alpha::Instance();
    }
};

TEST_F(SingletonTest, AnAccessorUsedDuringShutdownBuildsNoManager) {
    Farewell::called = false;
    Farewell::reached = nullptr;
    SceneObject::Create("listener")->AddComponent<Farewell>();
    // Tears the world down, which runs the listener's hook while managers may no longer be made.
    Restart();
    EXPECT_TRUE(Farewell::called);
    EXPECT_EQ(Farewell::reached, nullptr);
    EXPECT_TRUE(g_inits.empty()) << "no manager was built and initialised";
}

}  // namespace
