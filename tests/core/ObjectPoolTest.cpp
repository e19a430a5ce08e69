#include "core/ObjectPool.h"

#include "engine/Routine.h"
#include "engine/SceneObject.h"
#include "engine/Time.h"
#include "engine/World.h"
#include "support/EngineFixture.h"

#include <gtest/gtest.h>

#include <functional>
#include <limits>
#include <string>
#include <vector>

namespace chimney {
namespace {

// A pooled object that despawns itself, counting its hooks.
class PooledGift final : public ObjectPoolBehaviour {
    HEARTH_COMPONENT(PooledGift)
public:
    int enabled = 0;
    // What Pool() gave at the latest activation. A copy switched on before it was told its pool
    // would leave this null.
    IObjectPool* poolWhenEnabled = nullptr;

protected:
    void OnEnabled() override {
        ++enabled;
        poolWhenEnabled = Pool();
    }
};

// A pooled object that sends itself back to its pool whenever it is switched off, so a despawn
// re-enters the pool from inside its own deactivation.
class SelfReturningGift final : public ObjectPoolBehaviour {
    HEARTH_COMPONENT(SelfReturningGift)
protected:
    // Runs inside SetActive(false), including the one made by the pool's own Despawn, so the pool
    // sees a nested call for a copy it is still returning.
    void OnDisabled() override { Despawn(this); }
};

// A pooled object whose hooks do what a test asks: return itself when switched on, or
// destroy its own object when switched off.
class UnrulyGift final : public ObjectPoolBehaviour {
    HEARTH_COMPONENT(UnrulyGift)
public:
    static inline bool returnWhenEnabled = false;
    static inline bool destroyWhenDisabled = false;
    static inline std::function<void()> onDisabled;

protected:
    void OnEnabled() override {
        if (returnWhenEnabled) Despawn(this);
    }
    void OnDisabled() override {
        if (destroyWhenDisabled) hearth::DestroyImmediate(GetSceneObject());
        if (onDisabled) onDisabled();
    }
};

// Another component type, for pools that handle copies by something else.
class Marker final : public hearth::Behaviour {
    HEARTH_COMPONENT(Marker)
};

// Gives each test a new "Gift" template and an empty dictionary. The template has a distinct
// layer, tag, position and rotation so that tests can tell what a copy or holder took over from
// it, and it carries a Marker beside the PooledGift for the wrong-type case.
class ObjectPoolTest : public EngineTest {
protected:
    void SetUp() override {
        EngineTest::SetUp();
        hearth::SceneObject* templateObject = hearth::SceneObject::CreateTemplate("Gift");
        templateObject->SetLayer(5);
        templateObject->SetTag("Gift");
        templateObject->GetTransform()->SetPosition({1, 2, 3});
        templateObject->GetTransform()->SetEulerAngles({0, 90, 0});
        gift = templateObject->AddComponent<PooledGift>();
        templateObject->AddComponent<Marker>();
        pools = ObjectPoolDictionary::Create("Test");
    }
    std::vector<std::string> Warnings() { return Logs().Texts(hearth::LogLevel::Warning); }
    // Compares with a tolerance because positions and Euler angles pass through float transforms
    // and rotations and need not come back bit for bit.
    static bool Near(const hearth::Vector3& a, const hearth::Vector3& b) { return glm::length(a - b) < 1e-4f; }

    // Points at the component on the template, not at a spawned copy. It is the key by which the
    // dictionary finds the pool.
    PooledGift* gift = nullptr;
    ObjectPoolDictionary* pools = nullptr;
};

// With a preload of 3 the holder has three hidden children, and its name joins the template's name
// and the pooled type. The holder also takes its layer and tag from the template.
TEST_F(ObjectPoolTest, PreloadParksInactiveCopiesUnderANamedHolderAndSpawnsTheLastFirst) {
    ObjectPool<PooledGift>* pool = pools->GetOrCreate(gift, 3, 0);
    hearth::SceneObject* holder = pool->Holder();
    ASSERT_NE(holder, nullptr);
    EXPECT_EQ(holder->GetName(), "Pool_Gift_PooledGift");
    EXPECT_EQ(holder->GetLayer(), 5);
    EXPECT_EQ(holder->GetTag(), "Gift");
    EXPECT_EQ(holder->GetTransform()->GetParent(), pools->GetTransform());
    EXPECT_EQ(pools->GetSceneObject()->GetName(), "PoolDictionary_Test");
    ASSERT_EQ(holder->GetTransform()->ChildCount(), 3);
    for (hearth::Transform* child : holder->GetTransform()->Children()) {
        EXPECT_FALSE(child->GetSceneObject()->IsActiveSelf());
        EXPECT_TRUE(pool->Contain(child->GetSceneObject()->GetComponent<PooledGift>()));
    }
    // Children are in creation order, so index 2 is the newest of the three and lies on top of the
    // stack.
    PooledGift* lastMade = holder->GetTransform()->GetChild(2)->GetSceneObject()->GetComponent<PooledGift>();

    PooledGift* first = pool->Spawn();
    EXPECT_EQ(first, lastMade);
    EXPECT_TRUE(first->GetSceneObject()->IsActiveInHierarchy());
    EXPECT_EQ(first->poolWhenEnabled, pool) << "activated only after it knows its pool";
    EXPECT_EQ(first->enabled, 1) << "no hooks ran while it was made and parked";
    // These two spawns use up the remaining preloaded copies, so the next one has to make a
    // fourth.
    pool->Spawn();
    pool->Spawn();
    PooledGift* fresh = pool->Spawn(); // the stack is empty: a new copy
    EXPECT_EQ(fresh->enabled, 1);
    EXPECT_EQ(fresh->poolWhenEnabled, pool);
    pool->Despawn(fresh);
    // Returning the fresh copy must not change the state of another one that is still out.
    EXPECT_TRUE(pool->CanDespawn(first));
    EXPECT_EQ(pools->GetOrCreate(gift, 9, 9), pool) << "later requests ignore their settings";
    EXPECT_EQ(pool->Preload, 3);
    EXPECT_TRUE(Warnings().empty());
}

// The return order a, c, b differs from the spawn order a, b, c, so only a true last-in, first-out
// stack gives b, c, a.
TEST_F(ObjectPoolTest, IdleCopiesFormAStack) {
    ObjectPool<PooledGift>* pool = pools->GetOrCreate(gift, 0, 0);
    PooledGift* a = pool->Spawn();
    PooledGift* b = pool->Spawn();
    PooledGift* c = pool->Spawn();
    pool->Despawn(a);
    pool->Despawn(c);
    pool->Despawn(b);
    EXPECT_EQ(pool->Spawn(), b);
    EXPECT_EQ(pool->Spawn(), c);
    EXPECT_EQ(pool->Spawn(), a);
    EXPECT_EQ(pool->AvailableCount(), 0);
    EXPECT_EQ(pool->UnavailableCount(), 3);
}

TEST_F(ObjectPoolTest, SpawnFormsPlaceAndParentTheCopy) {
    ObjectPool<PooledGift>* pool = pools->GetOrCreate(gift, 0, 0);
    hearth::SceneObject* parent = hearth::SceneObject::Create("Street");
    parent->GetTransform()->SetPosition({10, 0, 0});
    hearth::Transform* holder = pool->Holder()->GetTransform();
    const hearth::Vector3 where{4, 5, 6};
    const hearth::Quaternion turn = hearth::Euler(0, 0, 45);
    struct Case {
        PooledGift* copy;
        hearth::Vector3 position;
        hearth::Transform* parent;
    };
    // The pool starts empty and nothing is returned before the checks, so the four calls give four
    // different copies. Without an explicit place the template's world position holds even under a
    // parent: the street stands at x = 10, yet the copy is expected at x = 1, not 11.
    const Case cases[] = {
        {pool->Spawn(), {1, 2, 3}, holder},
        {pool->Spawn(parent->GetTransform()), {1, 2, 3}, parent->GetTransform()},
        {pool->Spawn(where, turn), where, holder},
        {pool->Spawn(where, turn, parent->GetTransform()), where, parent->GetTransform()},
    };
    for (const Case& c : cases) {
        EXPECT_TRUE(Near(c.copy->GetTransform()->Position(), c.position));
        EXPECT_EQ(c.copy->GetTransform()->GetParent(), c.parent);
    }
    EXPECT_TRUE(Near(cases[0].copy->GetTransform()->EulerAngles(), {0, 90, 0}));
    // A given rotation replaces the template's 90 degree turn about y instead of adding to it.
    EXPECT_TRUE(Near(cases[3].copy->GetTransform()->EulerAngles(), {0, 0, 45}));
    // Returned copies go back under the holder, hidden.
    pool->Despawn(cases[1].copy);
    EXPECT_EQ(cases[1].copy->GetTransform()->GetParent(), holder);
    EXPECT_FALSE(cases[1].copy->GetSceneObject()->IsActiveSelf());
}

// The limit is applied on return and counts idle copies and those in use together. With a limit of
// 2 and four copies out, the first return finds 4 and the second finds 3, so both are destroyed;
// the last two returns fit and are kept.
TEST_F(ObjectPoolTest, SoftLimitDestroysReturnsBeyondItAndZeroKeepsAll) {
    for (const int limit : {2, 0}) {
        SCOPED_TRACE(limit);
        // Each limit needs its own dictionary, because a pool that exists already ignores the
        // settings of later requests.
        ObjectPoolDictionary* dictionary = ObjectPoolDictionary::Create("Limit");
        ObjectPool<PooledGift>* pool = dictionary->GetOrCreate(gift, 0, limit);
        std::vector<PooledGift*> copies;
        for (int i = 0; i < 4; ++i) {
            copies.push_back(pool->Spawn()); // the limit never refuses a spawn
        }
        // Refs turn false when their object is destroyed, which the raw pointers in copies cannot
        // show.
        std::vector<hearth::Ref<PooledGift>> refs(copies.begin(), copies.end());
        for (PooledGift* copy : copies) {
            pool->Despawn(copy);
        }
        // Asked before the frame ends, while the destroyed copy's memory can still be used as a
        // key. It shows that the registration goes at once, not together with the object.
        EXPECT_EQ(dictionary->FindByInstance(copies[0]) != nullptr, limit == 0) << "destroyed copies are unregistered";
        Step(); // destroys take effect at the end of the frame
        const int kept = limit == 0 ? 4 : limit;
        EXPECT_EQ(pool->AvailableCount(), kept);
        for (int i = 0; i < 4; ++i) {
            // With a limit of 2, kept is 2 and the expected survivors are indices 2 and 3; with 0,
            // kept is 4 and index 0 onwards survives.
            EXPECT_EQ(static_cast<bool>(refs[static_cast<std::size_t>(i)]), i >= 4 - kept) << i;
        }
    }
    EXPECT_TRUE(Warnings().empty());
}

// Each wrong call is refused with exactly one warning and leaves the pool's state alone. The
// expected list below follows the order of the calls.
TEST_F(ObjectPoolTest, MisusedDespawnsWarnWithTheObjectName) {
    ObjectPool<PooledGift>* pool = pools->GetOrCreate(gift, 1, 0);
    PooledGift* copy = pool->Spawn();
    pool->Despawn(copy);
    pool->Despawn(copy);
    hearth::SceneObject* stranger = hearth::SceneObject::Create("Stranger");
    // Added straight to an object instead of being spawned, so no pool or dictionary knows this
    // component and it remembers no pool.
    PooledGift* strangerGift = stranger->AddComponent<PooledGift>();
    pool->Despawn(strangerGift);
    pools->Despawn(strangerGift);
    pools->RemoveInstance(stranger);
    // The copy was registered when the pool made it, so adding it by hand is a duplicate.
    pools->AddInstance(copy->GetSceneObject(), pool);
    strangerGift->Despawn(strangerGift);
    // Despawning itself as another type than its pool handles.
    PooledGift* out = pool->Spawn();
    // The marker sits on a pooled object, but the pool handles PooledGift, so the request is
    // refused and the copy stays in use.
    out->Despawn(out->GetSceneObject()->GetComponent<Marker>());
    const std::string copyName = copy->GetSceneObject()->GetName();
    EXPECT_EQ(Warnings(), (std::vector<std::string>{
                              "Despawn instance 2 times: " + copyName,
                              "Unknown instance: Stranger",
                              "Unknown instance: Stranger",
                              "Unknown instance: Stranger",
                              "Add instance 2 times: " + copyName,
                              "Null pool: Stranger",
                              "Unknown pool: " + copyName,
                          }));
    // Being returned twice did not spoil the single idle entry: the preloaded copy came out again
    // and is still in use here.
    EXPECT_EQ(out, copy);
    EXPECT_TRUE(pool->CanDespawn(copy));
}

TEST_F(ObjectPoolTest, DelayedDespawnWaitsScaledTimeAndTheFirstOrAnImmediateOneWins) {
    ObjectPool<PooledGift>* pool = pools->GetOrCreate(gift, 0, 0);
    // 1 s then 3 s: back after about 1 second.
    PooledGift* copy = pool->Spawn();
    // The second request is ignored while the first is pending. After 55 frames 0.92 seconds have
    // passed and the copy is out; after 65 frames 1.08 seconds have passed and it is back.
    pool->Despawn(copy, 1.0f);
    pool->Despawn(copy, 3.0f);
    StepFrames(55, 1.0f / 60);
    EXPECT_TRUE(pool->CanDespawn(copy));
    StepFrames(10, 1.0f / 60);
    EXPECT_FALSE(pool->CanDespawn(copy));
    // A zero here shows that the 3 second request was never queued behind the first.
    EXPECT_EQ(pool->PendingCount(), 0);

    // 2 s then at once: back at once; respawned, it stays out when the 2 s pass.
    pool->Spawn();
    pool->Despawn(copy, 2.0f);
    pool->Despawn(copy, 0.0f);
    EXPECT_FALSE(pool->CanDespawn(copy));
    EXPECT_EQ(pool->Spawn(), copy);
    // 150 frames are 2.5 seconds, beyond the 2 second wait. If the immediate return had left that
    // wait alive, it would now pull back a copy that belongs to a new user.
    StepFrames(150, 1.0f / 60);
    EXPECT_TRUE(pool->CanDespawn(copy));

    // 1 s, returned at once, respawned and sent back in 3 s: the first wait is dropped, so the
    // copy stays out until the 3 s pass.
    pool->Despawn(copy, 1.0f);
    pool->Despawn(copy, 0.0f);
    EXPECT_EQ(pool->Spawn(), copy);
    pool->Despawn(copy, 3.0f);
    // After 2.5 seconds the dropped 1 second wait would have fired, while the 3 second one is
    // still the single pending entry.
    StepFrames(150, 1.0f / 60);
    EXPECT_TRUE(pool->CanDespawn(copy));
    EXPECT_EQ(pool->PendingCount(), 1);
    // Brings the total to 190 frames, or 3.17 seconds, just past the second wait.
    StepFrames(40, 1.0f / 60);
    EXPECT_FALSE(pool->CanDespawn(copy));
    EXPECT_EQ(pool->PendingCount(), 0);
    EXPECT_EQ(pool->Spawn(), copy);

    // Scaled time: nothing happens while the game is paused.
    pool->Despawn(copy, 0.5f);
    hearth::Time::SetTimeScale(0.0f);
    // Two seconds of frames pass at time scale 0, four times the wait, and the copy must still be
    // out.
    StepFrames(120, 1.0f / 60);
    EXPECT_TRUE(pool->CanDespawn(copy));
    hearth::Time::SetTimeScale(1.0f);
    // 40 frames at normal scale are 0.67 seconds, enough for the whole 0.5 second wait to run
    // after the pause.
    StepFrames(40, 1.0f / 60);
    EXPECT_FALSE(pool->CanDespawn(copy));
    EXPECT_TRUE(Warnings().empty());
}

// Delayed returns are watched by one routine per pool, not one per return; a return whose hook
// asks for another delayed return, or whose hook destroys the pool, is handled on the way.
TEST_F(ObjectPoolTest, DelayedDespawnsShareOneRoutineAndSurviveTheirHooks) {
    ObjectPool<PooledGift>* pool = pools->GetOrCreate(gift, 0, 0);
    std::vector<PooledGift*> copies;
    for (int i = 0; i < 20; ++i) copies.push_back(pool->Spawn());
    const std::size_t routinesBefore = hearth::RoutineScheduler::Get().Count();
    for (std::size_t i = 0; i < copies.size(); ++i) pool->Despawn(copies[i], 0.1f * static_cast<float>(1 + i % 4));
    EXPECT_EQ(hearth::RoutineScheduler::Get().Count(), routinesBefore + 1);
    StepFrames(9, 1.0f / 60);
    EXPECT_EQ(pool->PendingCount(), 15);
    StepFrames(30, 1.0f / 60);
    EXPECT_EQ(pool->PendingCount(), 0);
    EXPECT_EQ(pool->AvailableCount(), 20);
    // Used again: still the same routine.
    for (std::size_t i = 0; i < copies.size(); ++i) pool->Spawn();
    for (PooledGift* copy : copies) pool->Despawn(copy, 0.2f);
    EXPECT_EQ(hearth::RoutineScheduler::Get().Count(), routinesBefore + 1);
    StepFrames(20, 1.0f / 60);
    EXPECT_EQ(pool->AvailableCount(), 20);

    // A disable hook that sends another copy back later, then one that destroys its pool.
    hearth::SceneObject* templateObject = hearth::SceneObject::CreateTemplate("Chain");
    UnrulyGift* unruly = templateObject->AddComponent<UnrulyGift>();
    ObjectPool<UnrulyGift>* chain = pools->GetOrCreate(unruly, 0, 0);
    UnrulyGift* first = chain->Spawn();
    UnrulyGift* second = chain->Spawn();
    UnrulyGift::onDisabled = [&] {
        UnrulyGift::onDisabled = nullptr;
        chain->Despawn(second, 0.1f);
    };
    chain->Despawn(first, 0.1f);
    StepFrames(8, 1.0f / 60);
    EXPECT_FALSE(chain->CanDespawn(first));
    EXPECT_TRUE(chain->CanDespawn(second));
    EXPECT_EQ(chain->PendingCount(), 1);
    UnrulyGift::onDisabled = [&] {
        UnrulyGift::onDisabled = nullptr;
        hearth::DestroyImmediate(pools->GetSceneObject());
    };
    UnrulyGift* third = chain->Spawn();
    chain->Despawn(third, 0.5f);
    StepFrames(10, 1.0f / 60); // `second`'s return destroys the pools while `third` still waits
    UnrulyGift::onDisabled = nullptr;
    StepFrames(2, 1.0f / 60);
    EXPECT_EQ(hearth::RoutineScheduler::Get().Count(), routinesBefore);
}

TEST_F(ObjectPoolTest, SelfDespawnGoesThroughTheRememberedPool) {
    PooledGift* copy = pools->Spawn(gift);
    // The copy is given no pool here; it uses the one it was told about when spawned. The 20
    // frames that follow are 0.33 seconds, past the 0.25 second wait.
    copy->Despawn(copy, 0.25f);
    StepFrames(20, 1.0f / 60);
    ObjectPool<PooledGift>* pool = pools->FindByPrefab(gift);
    ASSERT_NE(pool, nullptr);
    EXPECT_FALSE(pool->CanDespawn(copy));
    EXPECT_TRUE(pool->Contain(copy));
}

// Three copies exist against a preload of 2, so one idle copy must go. Copies a and b are idle
// with b on top, which leaves a idle and c untouched in use.
TEST_F(ObjectPoolTest, CleanUpShrinksTheTotalToThePreloadAndKeepsCopiesInUse) {
    ObjectPool<PooledGift>* pool = pools->GetOrCreate(gift, 2, 0);
    PooledGift* a = pool->Spawn();
    PooledGift* b = pool->Spawn();
    PooledGift* c = pool->Spawn();
    pool->Despawn(a);
    pool->Despawn(b);
    hearth::Ref<PooledGift> lastReturned(b);
    pools->CleanUp();
    Step();
    EXPECT_EQ(pool->AvailableCount(), 1);
    EXPECT_FALSE(lastReturned) << "the top of the stack goes first";
    EXPECT_TRUE(pool->CanDespawn(c));
    EXPECT_TRUE(c->GetSceneObject()->IsActiveSelf());
    // With every copy in use nothing is destroyed, however far above the preload.
    pool->Spawn();
    pool->Spawn();
    pool->CleanUp();
    Step();
    EXPECT_EQ(pool->UnavailableCount(), 3);
}

// Spawning through the dictionary makes the missing pool with a preload of 1 and no limit, then
// hands out that preloaded copy, so the total stays 1.
TEST_F(ObjectPoolTest, DictionarySpawnOfANewTemplatePreloadsOneAndSpawnsIt) {
    PooledGift* copy = pools->Spawn(gift, hearth::Vector3{7, 0, 0}, hearth::IdentityRotation());
    ObjectPool<PooledGift>* pool = pools->FindByInstance(copy);
    ASSERT_NE(pool, nullptr);
    EXPECT_EQ(pool, pools->FindByPrefab(gift));
    EXPECT_EQ(pool->Preload, 1);
    EXPECT_EQ(pool->SoftLimit, 0);
    EXPECT_EQ(pool->AvailableCount() + pool->UnavailableCount(), 1) << "the spawned copy is the preloaded one";
    // A delay of zero returns the copy within the call, so the count can be checked without
    // stepping a frame.
    pools->Despawn(copy, 0.0f);
    EXPECT_EQ(pool->AvailableCount(), 1);

    // Bare scene objects pool too.
    hearth::SceneObject* tree = hearth::SceneObject::CreateTemplate("Tree");
    hearth::SceneObject* treeCopy = pools->Spawn(tree);
    ASSERT_NE(treeCopy, nullptr);
    // For a bare object the type part of the holder's name is SceneObject, since there is no
    // component type to name.
    EXPECT_EQ(pools->FindByPrefab(tree)->Holder()->GetName(), "Pool_Tree_SceneObject");
    pools->DespawnAll();
    EXPECT_FALSE(treeCopy->IsActiveSelf());
    EXPECT_EQ(pools->PoolCount(), 2u);
}

TEST_F(ObjectPoolTest, CopiesAndPoolsDestroyedElsewhereAreNeverReached) {
    ObjectPool<PooledGift>* pool = pools->GetOrCreate(gift, 0, 0);
    hearth::SceneObject* parent = hearth::SceneObject::Create("Doomed");
    // Parented outside the holder so that the copy can be destroyed without the pool taking part.
    // The pointer must not be followed after the parent is gone.
    PooledGift* lost = pool->Spawn(parent->GetTransform());
    PooledGift* kept = pool->Spawn();
    pool->Despawn(kept);
    hearth::DestroyImmediate(parent); // takes the spawned copy with it
    PooledGift* again = pool->Spawn();
    EXPECT_EQ(again, kept);
    // The pool still has to cope with its record of the lost copy; only the living one is returned
    // and the count drops to zero.
    pool->DespawnAll();
    EXPECT_EQ(pool->UnavailableCount(), 0);
    (void)lost;

    // A delayed despawn whose dictionary is destroyed meanwhile does nothing when it fires.
    PooledGift* pending = pools->Spawn(gift, hearth::Vector3{}, hearth::IdentityRotation(),
                                       hearth::SceneObject::Create("Elsewhere")->GetTransform());
    pools->Despawn(pending, 0.5f);
    hearth::DestroyImmediate(pools->GetSceneObject());
    StepFrames(60, 1.0f / 60);
    // The timer ran out during the 60 frames without a word. This call is the source of the one
    // expected warning, because the remembered pool no longer exists.
    pending->Despawn(pending);
    EXPECT_EQ(Warnings(), std::vector<std::string>{"Null pool: " + pending->GetSceneObject()->GetName()});
}

TEST_F(ObjectPoolTest, ACopyThatDespawnsItselfWhileSwitchedOffIsReturnedOnce) {
    hearth::SceneObject* templateObject = hearth::SceneObject::CreateTemplate("Returner");
    SelfReturningGift* returner = templateObject->AddComponent<SelfReturningGift>();
    ObjectPool<SelfReturningGift>* pool = pools->GetOrCreate(returner, 0, 0);
    SelfReturningGift* copy = pool->Spawn();
    // Switching the copy off calls Despawn again from inside this call. The counts of one idle and
    // none in use show that the nested call added no second entry.
    pool->Despawn(copy);
    EXPECT_EQ(pool->AvailableCount(), 1);
    EXPECT_EQ(pool->UnavailableCount(), 0);
    SelfReturningGift* first = pool->Spawn();
    SelfReturningGift* second = pool->Spawn();
    // Had the copy been pushed twice, both spawns would have handed out the same object to two
    // users.
    EXPECT_NE(first, second);
    EXPECT_EQ(first, copy);

    // Switched off by someone else, the copy goes back through its own hook, also once.
    second->GetSceneObject()->SetActive(false);
    EXPECT_FALSE(pool->CanDespawn(second));
    EXPECT_EQ(pool->AvailableCount(), 1);
    EXPECT_EQ(pool->Spawn(), second);
    // The other copy is still in use and the stack held one entry, so this spawn has to make a new
    // copy.
    EXPECT_NE(pool->Spawn(), second);
    EXPECT_TRUE(Warnings().empty()) << "the return from its own hook is expected";
}

TEST_F(ObjectPoolTest, HooksThatReturnOrDestroyTheirCopyLeaveThePoolWhole) {
    hearth::SceneObject* templateObject = hearth::SceneObject::CreateTemplate("Unruly");
    UnrulyGift* unruly = templateObject->AddComponent<UnrulyGift>();
    ObjectPool<UnrulyGift>* pool = pools->GetOrCreate(unruly, 0, 0);

    // Returned from its own enable hook: the spawn hands it out, and it is already idle.
    UnrulyGift::returnWhenEnabled = true;
    // The copy goes back to the stack during its activation, before Spawn returns. The caller
    // therefore holds a pointer that the next spawn will hand out too.
    UnrulyGift* bounced = pool->Spawn();
    UnrulyGift::returnWhenEnabled = false;
    EXPECT_FALSE(pool->CanDespawn(bounced));
    EXPECT_EQ(pool->AvailableCount(), 1);
    EXPECT_EQ(pool->Spawn(), bounced);
    EXPECT_EQ(pool->AvailableCount(), 0);

    // Destroyed by its own disable hook while it is being returned.
    UnrulyGift::destroyWhenDisabled = true;
    // Afterwards the pointer is dead, so the checks go through the pool's counts. The destroyed
    // copy must appear neither as idle nor as in use.
    pool->Despawn(bounced);
    UnrulyGift::destroyWhenDisabled = false;
    EXPECT_EQ(pool->AvailableCount(), 0);
    EXPECT_EQ(pool->UnavailableCount(), 0);
    UnrulyGift* fresh = pool->Spawn();
    ASSERT_NE(fresh, nullptr);
    EXPECT_TRUE(pool->CanDespawn(fresh));
    pool->Despawn(fresh);
    EXPECT_EQ(pool->Spawn(), fresh);
    EXPECT_TRUE(Warnings().empty());
}

// NaN compares false with everything and infinity would never run out, so a plain test for a delay
// of zero or less would not catch them. Each round ends with the copy idle again for the next
// value.
TEST_F(ObjectPoolTest, ADelayThatIsNotAFinitePositiveNumberReturnsTheCopyAtOnce) {
    ObjectPool<PooledGift>* pool = pools->GetOrCreate(gift, 0, 0);
    constexpr float inf = std::numeric_limits<float>::infinity();
    for (const float delay : {std::numeric_limits<float>::quiet_NaN(), inf, -inf, -0.0f, -1.0f}) {
        SCOPED_TRACE(delay);
        PooledGift* copy = pool->Spawn();
        pool->Despawn(copy, delay);
        EXPECT_FALSE(pool->CanDespawn(copy));
        EXPECT_EQ(pool->PendingCount(), 0);
        // A later delayed despawn is not blocked by the first.
        EXPECT_EQ(pool->Spawn(), copy);
        pool->Despawn(copy, 0.25f);
        StepFrames(20, 1.0f / 60);
        EXPECT_FALSE(pool->CanDespawn(copy));
    }
    EXPECT_TRUE(Warnings().empty());
}

TEST_F(ObjectPoolTest, ReserveFillsToATotalThatSpawnsUseAndCleanUpKeeps) {
    ObjectPool<PooledGift>* pool = pools->GetOrCreate(gift, 1, 0);
    PooledGift* inUse = pool->Spawn();
    EXPECT_EQ(pool->Reserve(4), 4) << "copies in use count towards the total";
    EXPECT_EQ(pool->AvailableCount(), 3);
    EXPECT_EQ(pool->Reserve(2), 4) << "a smaller total destroys nothing";
    EXPECT_EQ(pool->Reserve(0), 4);
    std::vector<PooledGift*> spawned{inUse};
    for (int i = 0; i < 3; ++i) spawned.push_back(pool->Spawn());
    EXPECT_EQ(pool->AvailableCount(), 0);
    EXPECT_EQ(pool->UnavailableCount(), 4);
    for (PooledGift* g : spawned) pool->Despawn(g);
    pool->CleanUp();
    Step();
    EXPECT_EQ(pool->AvailableCount(), 4) << "the reserved total is the new floor";
    // Without a template nothing more can be made: the count says what the pool holds.
    hearth::DestroyImmediate(gift->GetSceneObject());
    EXPECT_EQ(pool->Reserve(6), 4);
}

TEST_F(ObjectPoolTest, SpawnWithoutATemplateOrIdleCopiesLogsOnceAndGivesNoCopy) {
    ObjectPool<PooledGift>* pool = pools->GetOrCreate(gift, 1, 0);
    // From here on gift dangles. The pool can still hand out its one idle copy but can make no
    // more.
    hearth::DestroyImmediate(gift->GetSceneObject());
    PooledGift* last = pool->Spawn();
    EXPECT_NE(last, nullptr) << "the idle copy outlives its template";
    EXPECT_EQ(pool->Spawn(), nullptr);
    EXPECT_EQ(pool->Spawn(hearth::Vector3{1, 0, 0}, hearth::IdentityRotation()), nullptr);
    // Two spawns failed but one error is expected, so a game that spawns every frame does not
    // flood the log. Neither failure counts as a copy in use.
    EXPECT_EQ(Logs().Count(hearth::LogLevel::Error), 1);
    EXPECT_EQ(pool->UnavailableCount(), 1);
    pool->Despawn(last);
    EXPECT_EQ(pool->Spawn(), last) << "a returned copy can still be spawned";
}

// Three copies are made against a limit of 2 and one is destroyed with its parent. Counting the
// lost one would give 3 on the first return and wrongly destroy a copy.
TEST_F(ObjectPoolTest, SoftLimitCountsOnlyCopiesThatStillExist) {
    ObjectPool<PooledGift>* pool = pools->GetOrCreate(gift, 0, 2);
    hearth::SceneObject* parent = hearth::SceneObject::Create("Doomed");
    PooledGift* lost = pool->Spawn(parent->GetTransform());
    PooledGift* a = pool->Spawn();
    PooledGift* b = pool->Spawn();
    (void)lost;
    hearth::DestroyImmediate(parent); // takes one copy in use with it
    hearth::Ref<PooledGift> refA(a), refB(b);
    pool->Despawn(a);
    pool->Despawn(b);
    Step();
    EXPECT_TRUE(refA && refB) << "two copies exist, which the limit allows";
    EXPECT_EQ(pool->AvailableCount(), 2);
    EXPECT_EQ(pool->UnavailableCount(), 0);
}

TEST_F(ObjectPoolTest, ManyCopiesInUseReturnInAnyOrder) {
    ObjectPool<PooledGift>* pool = pools->GetOrCreate(gift, 0, 0);
    std::vector<PooledGift*> copies;
    for (int i = 0; i < 40; ++i) {
        copies.push_back(pool->Spawn());
    }
    // Every third from the front, then the rest from the back, with respawns in between.
    for (std::size_t i = 0; i < copies.size(); i += 3) {
        pool->Despawn(copies[i]);
        EXPECT_FALSE(pool->CanDespawn(copies[i]));
        EXPECT_TRUE(pool->Contain(copies[i]));
    }
    EXPECT_EQ(pool->UnavailableCount(), 26);
    PooledGift* again = pool->Spawn();
    EXPECT_EQ(again, copies[39]);
    pool->Despawn(again);
    // Tests the unsigned index before lowering it, so the loop visits 39 down to 0 and stops
    // without wrapping round.
    for (std::size_t i = copies.size(); i-- > 0;) {
        // Multiples of three are idle already; returning them again would log a warning and fail
        // the last check.
        if (i % 3 != 0) {
            pool->Despawn(copies[i]);
        }
    }
    EXPECT_EQ(pool->UnavailableCount(), 0);
    EXPECT_EQ(pool->AvailableCount(), 40);
    EXPECT_TRUE(Warnings().empty());
}

} // namespace
} // namespace chimney
