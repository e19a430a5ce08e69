// Components that are not behaviours: activation hooks, registries filled from them,
// hierarchy notifications, and events sent to behaviours.
#include <gtest/gtest.h>

#include <algorithm>
#include <functional>
#include <string>
#include <vector>

#include "engine/Behaviour.h"
#include "engine/Engine.h"
#include "engine/SceneObject.h"
#include "engine/World.h"
#include "support/EngineFixture.h"

using namespace hearth;

namespace hearth {
// OnTriggerEntered takes a Collider&, so the tests need a complete type to add as a component and
// pass along. It sits in namespace hearth, outside the anonymous one, so that it is the same type
// the hook's parameter names.
class Collider : public Component {
    HEARTH_COMPONENT(Collider)
};
}  // namespace hearth

namespace {

class ComponentTest : public EngineTest {};

// The pointers are not owned. A component that adds itself in OnEnabled has to take itself out in
// OnDisabled, or the list would keep a pointer to a destroyed object.
class Registry : public Subsystem {
public:
    std::vector<Component*> members;
};

// A renderer-like component: no frame hooks, registers while active and enabled.
class Marker : public Component {
    HEARTH_COMPONENT(Marker)
public:
    std::vector<std::string>* log = nullptr;
    // Each callable runs as the last statement of its hook, after the registry, the log or the
    // counter is up to date. A callable that destroys the marker therefore leaves no later
    // statement in that hook that would touch its members.
    std::function<void(Marker&)> onEnabled, onParentChanged, onChildrenChanged;
    int parentChanges = 0, childrenChanges = 0;

protected:
    void OnEnabled() override {
        Engine::RequireSubsystem<Registry>().members.push_back(this);
        if (log) log->push_back("enabled");
        if (onEnabled) onEnabled(*this);
    }
    void OnDisabled() override {
        // Disabling looks the registry up without requiring it, and skips the removal if there is
        // none. std::erase drops every entry equal to this and does nothing if there is none.
        if (auto* r = Engine::GetSubsystem<Registry>()) std::erase(r->members, this);
        if (log) log->push_back("disabled");
    }
    void OnTransformParentChanged() override {
        ++parentChanges;
        if (onParentChanged) onParentChanged(*this);
    }
    void OnTransformChildrenChanged() override {
        ++childrenChanges;
        if (onChildrenChanged) onChildrenChanged(*this);
    }
};

std::vector<Component*>& Members() { return Engine::RequireSubsystem<Registry>().members; }

// Walks one marker through the combinations of its own flag and its parent's active state,
// comparing the registry after the changes. The copies do not write to the log: Marker declares no
// fields, so their log pointer stays null and the three entries come from m alone.
TEST_F(ComponentTest, AComponentIsLiveWhileEnabledAndActiveAndItsRegistryFollows) {
    std::vector<std::string> log;
    auto* parent = SceneObject::Create("parent");
    auto* child = SceneObject::Create("child");
    child->GetTransform()->SetParent(parent->GetTransform());
    auto* m = child->AddComponent<Marker>();
    m->log = &log;
    EXPECT_TRUE(m->IsActiveAndEnabled());
    EXPECT_EQ(Members(), (std::vector<Component*>{m}));

    m->SetEnabled(false);
    EXPECT_FALSE(m->IsActiveAndEnabled());
    EXPECT_TRUE(Members().empty());
    parent->SetActive(false);
    // Neither the parent's deactivation nor this call fires a hook, because m is not live before
    // or after either of them. The next log entry comes when the parent is activated again.
    m->SetEnabled(true);  // enabled, but its hierarchy is inactive
    EXPECT_TRUE(m->IsEnabled());
    EXPECT_FALSE(m->IsActiveAndEnabled());
    parent->SetActive(true);
    EXPECT_EQ(Members(), (std::vector<Component*>{m}));

    auto* copy = Instantiate(*m);  // the copy keeps the enabled flag and registers itself
    EXPECT_EQ(Members().size(), 2u);
    // Disabling the first copy takes the count from 2 to 1. A copy of that copy takes over the
    // disabled flag and does not register, so m is the one member left.
    copy->SetEnabled(false);
    auto* disabledCopy = Instantiate(*copy);
    EXPECT_FALSE(disabledCopy->IsEnabled());
    EXPECT_EQ(Members().size(), 1u);

    DestroyImmediate(parent);
    EXPECT_TRUE(Members().empty());
    EXPECT_EQ(log, (std::vector<std::string>{"disabled", "enabled", "disabled"}));  // the log came after the first
}

TEST_F(ComponentTest, ATransformCannotBeDisabled) {
    auto* o = SceneObject::Create("o");
    o->GetTransform()->SetEnabled(false);
    EXPECT_TRUE(o->GetTransform()->IsEnabled());
    EXPECT_TRUE(o->GetTransform()->IsActiveAndEnabled());
    EXPECT_TRUE(Logs().Contains(LogLevel::Warning, "A Transform cannot be disabled (o)"));
}

// Both markers are added while the object is inactive, so that a single SetActive(true) has to
// enable them in turn. The first one destroys the object in the middle of that pass, while the
// second may still be waiting for its hook.
TEST_F(ComponentTest, AnActivationHookMayDestroyItsOwnObject) {
    auto* o = SceneObject::Create("o");
    o->SetActive(false);
    auto* m = o->AddComponent<Marker>();
    m->onEnabled = [](Marker& self) { DestroyImmediate(self.GetSceneObject()); };
    auto* after = o->AddComponent<Marker>();
    o->SetActive(true);
    EXPECT_TRUE(o->IsDestroyed());
    EXPECT_TRUE(after->IsDestroyed());
    EXPECT_TRUE(Members().empty());  // both registered and unregistered, or neither
    // Runs a whole frame after the destruction, so that an entry left behind in a list the frame
    // walks would be met here.
    Step();
}

// Counts the notifications on both sides of a move. SetParent tells the moved object and its
// descendants that their ancestry changed, and tells the old and the new parent that their
// children changed. A disabled marker hears nothing.
TEST_F(ComponentTest, ParentAndChildrenChangesReachTheComponentsConcerned) {
    auto* a = SceneObject::Create("a");
    auto* b = SceneObject::Create("b");
    auto* child = SceneObject::Create("child");
    auto* grandchild = SceneObject::Create("grandchild");
    grandchild->GetTransform()->SetParent(child->GetTransform());
    auto* ma = a->AddComponent<Marker>();
    auto* mb = b->AddComponent<Marker>();
    auto* mc = child->AddComponent<Marker>();
    auto* mg = grandchild->AddComponent<Marker>();
    auto* disabled = child->AddComponent<Marker>();
    disabled->SetEnabled(false);

    child->GetTransform()->SetParent(a->GetTransform());
    EXPECT_EQ(mc->parentChanges, 1);
    EXPECT_EQ(mg->parentChanges, 1);  // its ancestry changed too
    EXPECT_EQ(disabled->parentChanges, 0);
    EXPECT_EQ(ma->childrenChanges, 1);

    child->GetTransform()->SetParent(b->GetTransform());
    EXPECT_EQ(ma->childrenChanges, 2);  // lost a child
    EXPECT_EQ(mb->childrenChanges, 1);
    EXPECT_EQ(mc->parentChanges, 2);

    // From here b's counter rises by one per operation: 2 for the new child, 3 for the reordering,
    // 4 for the copy made under b and 5 for the destruction. The child was under b first, so
    // second starts behind it and SetAsFirstSibling really changes the order.
    auto* second = SceneObject::Create("second");
    second->GetTransform()->SetParent(b->GetTransform());
    EXPECT_EQ(mb->childrenChanges, 2);
    second->GetTransform()->SetAsFirstSibling();  // layouts follow the order
    EXPECT_EQ(mb->childrenChanges, 3);
    Instantiate(*second, b->GetTransform());
    EXPECT_EQ(mb->childrenChanges, 4);
    DestroyImmediate(second);
    EXPECT_EQ(mb->childrenChanges, 5);
    EXPECT_EQ(mc->childrenChanges, 0);  // a grandchild's move is not the child's concern
}

// The hooks nest. Moving child to a makes m move it to b, and that makes b's marker destroy b
// together with child, while both SetParent calls on child are still running. Neither call may go
// on to notify components that are gone.
TEST_F(ComponentTest, ANotificationHookMayReparentOrDestroyAgain) {
    auto* a = SceneObject::Create("a");
    auto* b = SceneObject::Create("b");
    auto* child = SceneObject::Create("child");
    auto* m = child->AddComponent<Marker>();
    // The first parent change sends it on to b; the move to b must not loop.
    m->onParentChanged = [&](Marker& self) {
        // The check ends the recursion: when the inner SetParent notifies this marker again, the
        // parent is already b and nothing more is moved.
        if (self.GetTransform()->GetParent() == a->GetTransform()) self.GetTransform()->SetParent(b->GetTransform());
    };
    auto* mb = b->AddComponent<Marker>();
    mb->onChildrenChanged = [](Marker& self) { DestroyImmediate(self.GetSceneObject()); };
    auto* sibling = child->AddComponent<Marker>();
    child->GetTransform()->SetParent(a->GetTransform());
    EXPECT_TRUE(b->IsDestroyed());
    EXPECT_TRUE(child->IsDestroyed());  // destroyed with b, before the sibling's turn
    EXPECT_TRUE(sibling->IsDestroyed());
    EXPECT_TRUE(Members().empty());
    Step();
}

// The log pointer must be set before an event is sent, as the hook uses it unchecked. The id is
// logged before onTrigger runs, so a listener that throws or destroys its object still shows up as
// reached.
class Listener : public Behaviour {
    HEARTH_COMPONENT(Listener)
public:
    std::vector<std::string>* log = nullptr;
    std::string id;
    std::function<void(Listener&)> onTrigger;
    void OnTriggerEntered(Collider&) override {
        log->push_back(id);
        if (onTrigger) onTrigger(*this);
    }
};

TEST_F(ComponentTest, SendToBehavioursReachesLiveBehavioursAndSurvivesWhatTheyDo) {
    std::vector<std::string> log;
    auto* o = SceneObject::Create("o");
    auto* collider = o->AddComponent<Collider>();
    auto* first = o->AddComponent<Listener>();
    auto* second = o->AddComponent<Listener>();
    auto* third = o->AddComponent<Listener>();
    auto* off = o->AddComponent<Listener>();
    // The first element fixes the list's type as a pair of Listener* and const char*; the braces
    // after it convert to that type.
    for (auto [l, id] : {std::pair{first, "first"}, {second, "second"}, {third, "third"}, {off, "off"}}) {
        l->log = &log;
        l->id = id;
    }
    off->SetEnabled(false);
    // Tests two things at once: second is destroyed before its turn and must be skipped, and the
    // exception must be logged without keeping the event from third.
    first->onTrigger = [&](Listener&) {
        DestroyImmediate(second);
        throw std::runtime_error("bad contact");
    };
    third->onTrigger = [&](Listener& self) { DestroyImmediate(self.GetSceneObject()); };
    auto send = [&] {
        // The name is used for the error message, which joins it to the type as
        // "Listener.OnTriggerEntered failed"; the call itself is made by the lambda.
        World::Get().SendToBehaviours(*o, "OnTriggerEntered", [&](Behaviour& b) { b.OnTriggerEntered(*collider); });
    };
    send();
    EXPECT_EQ(log, (std::vector<std::string>{"first", "third"}));
    EXPECT_TRUE(Logs().Contains(LogLevel::Error, "Listener.OnTriggerEntered failed: bad contact"));
    EXPECT_TRUE(o->IsDestroyed());
    send();  // a destroyed object: nothing, no crash
    EXPECT_EQ(log.size(), 2u);
    Step();
}

}  // namespace
