#include <gtest/gtest.h>

#include "PhysicsFixture.h"
#include "engine/Random.h"

#include <algorithm>

using namespace physics_test;

// A falling ball passes through a static box, one of them (or both) a trigger: for every
// cell of the layer matrix both objects hear of the overlap once, or neither does.
TEST_F(PhysicsTest, TriggersFireOncePerEntryForEachLayerMatrixCell) {
    struct Cell {
        int giftLayer, houseLayer;
        bool ignored;
        int enters;
        // Rows that leave these out get two triggers. {8, 9, false, 1, false} makes only the
        // chimney a trigger, and {8, 9, false, 1, true, false} only the gift.
        bool giftTrigger = true, chimneyTrigger = true;
    };
    const Cell cells[] = {{8, 9, false, 1},        {8, 9, true, 0},          {8, 8, false, 1}, {8, 8, true, 0},
                          {0, 9, false, 1},        {8, 9, false, 1, false},  {8, 9, false, 1, true, false},
                          {8, 9, true, 0, false}};
    for (const Cell& cell : cells) {
        SCOPED_TRACE(std::to_string(cell.giftLayer) + "/" + std::to_string(cell.houseLayer) + (cell.ignored ? " ignored" : "") +
                     (cell.giftTrigger ? " gift trigger" : "") + (cell.chimneyTrigger ? " chimney trigger" : ""));
        Restart();
        // Passes the flag either way rather than only when ignoring: layers 8 and 9 are ignored in
        // the second row and have to meet again in the sixth.
        Physics::IgnoreLayerCollision(cell.giftLayer, cell.houseLayer, cell.ignored);
        SceneObject* gift = Ball("Gift", {0, 5, 0}, 0.25f, true, cell.giftLayer);
        gift->GetComponent<Collider>()->SetTrigger(cell.giftTrigger);
        SceneObject* chimney = Box("Chimney", {0, 0, 0}, {2, 1, 2}, false, cell.houseLayer);
        chimney->GetComponent<Collider>()->SetTrigger(cell.chimneyTrigger);
        chimney->SetTag("Chimney");
        auto* a = gift->AddComponent<Recorder>();
        auto* b = chimney->AddComponent<Recorder>();
        // Three seconds. In free fall the gift has sunk 5.75 units and cleared the chimney's
        // underside after about 54 steps, so the exit falls well inside the run.
        Steps(150);  // falls through and out below
        EXPECT_EQ(a->triggerEnter, cell.enters);
        EXPECT_EQ(b->triggerEnter, cell.enters);
        // An entry must be matched by one exit, so the same number serves for both; an ignored
        // pair gets neither.
        EXPECT_EQ(a->triggerExit, cell.enters);
        EXPECT_EQ(b->triggerExit, cell.enters);
        if (cell.enters) {
            EXPECT_GT(a->triggerStay, 0);
            EXPECT_EQ(a->entered.front(), "Chimney");
            EXPECT_EQ(b->entered.front(), "Gift");
        }
        // With at least one trigger in the pair, no row may report a solid collision, whichever
        // side is the trigger.
        EXPECT_EQ(a->collisionEnter + b->collisionEnter, 0);
    }
}

TEST_F(PhysicsTest, TwoStaticCollidersNeverMeet) {
    SceneObject* a = Box("A", {0, 0, 0}, {1, 1, 1}, false);
    // The boxes overlap by 0.8 and one is a trigger, so the lack of a Rigidbody on either is what
    // keeps the hook silent.
    SceneObject* b = Box("B", {0.2f, 0, 0}, {1, 1, 1}, false);
    b->GetComponent<Collider>()->SetTrigger(true);
    auto* ra = a->AddComponent<Recorder>();
    Steps(5);
    EXPECT_EQ(ra->triggerEnter, 0);
}

TEST_F(PhysicsTest, ContactHooksThatDestroyOrDisableAreSafe) {
    Ground();
    // One gift destroys itself on entry, another destroys the chimney it met, a third disables
    // its own collider: no hook reaches anything that has left.
    struct Case {
        const char* what;
        // Runs inside the gift's trigger hook, that is, while the engine is still delivering the
        // contact.
        std::function<void(SceneObject& gift, Collider& other)> act;
    };
    const Case cases[] = {
        {"destroys itself", [](SceneObject& gift, Collider&) { DestroyImmediate(&gift); }},
        {"destroys the other", [](SceneObject&, Collider& other) { DestroyImmediate(other.GetSceneObject()); }},
        {"disables its collider", [](SceneObject& gift, Collider&) { gift.GetComponent<Collider>()->SetEnabled(false); }},
        {"deactivates the other", [](SceneObject&, Collider& other) { other.GetSceneObject()->SetActive(false); }},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        Restart();
        SceneObject* gift = Ball("Gift", {0, 3, 0}, 0.25f, true);
        gift->GetComponent<Collider>()->SetTrigger(true);
        SceneObject* chimney = Box("Chimney", {0, 0, 0}, {2, 1, 2}, false);
        chimney->GetComponent<Collider>()->SetTrigger(true);
        // Counted outside the recorders: a destroyed object's recorders are gone.
        int giftEnters = 0, chimneyEnters = 0;
        auto* rg = gift->AddComponent<Recorder>();
        // Gives the engine another receiver on the gift after the first one's hook has destroyed
        // or disabled something.
        gift->AddComponent<Recorder>();  // a second behaviour on the same object
        auto* rc = chimney->AddComponent<Recorder>();
        SceneObject* g = gift;
        rg->onTrigger = [&c, g, &giftEnters](Collider& other) {
            // Counted before acting, since the act may destroy the recorder that holds this
            // lambda. Nothing captured should be used after the call.
            ++giftEnters;
            c.act(*g, other);
        };
        rc->onTrigger = [&chimneyEnters](Collider&) { ++chimneyEnters; };
        Steps(80);
        // The gift's hook runs exactly once, even where it ends the overlap itself. The chimney
        // may hear of it once or not at all, as it can be gone or inactive before its turn comes.
        EXPECT_EQ(giftEnters, 1);
        EXPECT_LE(chimneyEnters, 1);
    }
}

TEST_F(PhysicsTest, CollisionsReachTheBodysObjectFromAChildCollider) {
    Ground();
    SceneObject* crate = SceneObject::Create("Crate");
    crate->GetTransform()->SetPosition({0, 3, 0});
    crate->AddComponent<Rigidbody>();
    // No Rigidbody of its own: once parented, its collider belongs to the crate's body. The crate
    // has no collider, so the contact can only come through the part.
    SceneObject* part = Box("Part", {0, 3, 0}, {1, 1, 1}, false);
    part->GetTransform()->SetParent(crate->GetTransform());
    auto* onBody = crate->AddComponent<Recorder>();
    auto* onPart = part->AddComponent<Recorder>();
    Steps(100);
    EXPECT_EQ(onBody->collisionEnter, 1);
    EXPECT_EQ(onPart->collisionEnter, 1);
    // The object with the body hears of the collision too, and thisCollider tells it which of its
    // shapes was touched.
    EXPECT_EQ(onBody->lastCollision.contacts[0].thisCollider, part->GetComponent<Collider>());
}

TEST_F(PhysicsTest, ChangingAnObjectsLayerTakesEffectAtTheNextStep) {
    Physics::IgnoreLayerCollision(0, 12);
    Ground();
    // Layer 12 is the one set to ignore layer 0, so the ball drops through the ground until its
    // layer changes.
    SceneObject* ball = Ball("Ball", {0, 2, 0}, 0.5f, true, 12);
    Steps(60);
    EXPECT_LT(ball->GetTransform()->Position().y, -1);  // fell through
    // The ignore rule for 0 and 12 stays in place; only the ball moves out of it.
    ball->SetLayer(0);
    ball->GetTransform()->SetPosition({0, 2, 0});
    // After 60 steps the ball falls at nearly 12 units a second. Clearing that makes the second
    // drop start from rest like the first.
    ball->GetComponent<Rigidbody>()->SetVelocity({0, 0, 0});
    Steps(100);
    // At rest the centre is one radius above the ground.
    EXPECT_NEAR(ball->GetTransform()->Position().y, 0.5f, 0.05f);
}

// A static collider moved (or enabled) by hand onto a sleeping body: the body wakes, and the
// trigger or the collision is reported like any other.
TEST_F(PhysicsTest, AStaticColliderMovedOntoASleepingBodyIsNoticed) {
    struct Row {
        const char* what;
        bool trigger;
        bool enable;  // enabled in place instead of moved there
    };
    for (Row row : {Row{"a trigger moved", true, false}, Row{"a box moved", false, false},
                    Row{"a trigger enabled", true, true}, Row{"a box enabled", false, true}}) {
        SCOPED_TRACE(row.what);
        Restart();
        Ground();
        SceneObject* crate = Box("Crate", {0, 0.5f, 0}, {1, 1, 1}, true);
        auto* seen = crate->AddComponent<Recorder>();
        SceneObject* wall = Box("Wall", {10, 0.5f, 0}, {1, 1, 1}, false);
        wall->GetComponent<Collider>()->SetTrigger(row.trigger);
        if (row.enable) {
            wall->SetActive(false);
            wall->GetTransform()->SetPosition({0.8f, 0.5f, 0});
        }
        Steps(60);
        ASSERT_TRUE(crate->GetComponent<Rigidbody>()->IsSleeping());
        const int before = row.trigger ? seen->triggerEnter : seen->collisionEnter;
        if (row.enable)
            wall->SetActive(true);
        else
            wall->GetTransform()->SetPosition({0.8f, 0.5f, 0});
        Steps(3);
        EXPECT_EQ((row.trigger ? seen->triggerEnter : seen->collisionEnter) - before, 1);
        EXPECT_EQ(seen->entered.back(), "Wall");
    }
}

namespace {

// Checks that its object's collisions begin, last and end in order: a stay or an end only of a
// pair that began and has not ended, a beginning only of one that is not going on.
class PairLog final : public Behaviour {
    HEARTH_COMPONENT(PairLog)

public:
    std::vector<const Collider*> touching;
    int faults = 0, enters = 0, stays = 0;
    void OnCollisionEntered(const Collision& c) override {
        ++enters;
        if (std::count(touching.begin(), touching.end(), c.collider)) ++faults;
        touching.push_back(c.collider);
    }
    void OnCollisionStayed(const Collision& c) override {
        ++stays;
        if (!std::count(touching.begin(), touching.end(), c.collider)) ++faults;
    }
    void OnCollisionExited(const Collision& c) override {
        auto at = std::find(touching.begin(), touching.end(), c.collider);
        if (at == touching.end()) ++faults;
        else touching.erase(at);
    }
};

}  // namespace

// A pile of boxes settling: thousands of pairs begin, last and end, every one in order, and
// what each box touches at the end is what its hooks said.
TEST_F(PhysicsTest, ManyPairsBeginLastAndEndInOrder) {
    Ground();
    Random::InitState(9);
    std::vector<PairLog*> logs;
    for (int i = 0; i < 300; ++i) {
        SceneObject* box = Box("Box" + std::to_string(i), {(i % 10) * 1.2f, 0.6f + (i / 100) * 1.3f + Random::Range(0.0f, 0.3f), ((i / 10) % 10) * 1.2f}, {1, 1, 1}, true);
        box->GetTransform()->SetRotation(Euler(0, Random::Range(0.0f, 90.0f), Random::Range(0.0f, 20.0f)));
        logs.push_back(box->AddComponent<PairLog>());
    }
    Steps(150);
    int enters = 0, stays = 0;
    for (const PairLog* log : logs) {
        EXPECT_EQ(log->faults, 0);
        enters += log->enters;
        stays += log->stays;
        for (const Collider* other : log->touching) EXPECT_NE(other, nullptr);
    }
    EXPECT_GT(enters, 600);
    EXPECT_GT(stays, 20000);
}
