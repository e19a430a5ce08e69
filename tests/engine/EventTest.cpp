/*
 * Checks who gets called when an event is raised, and what happens when the list of subscribers
 * changes before, during or after a raise. Counter objects subscribe by object and member
 * function, and some of their handlers change the same event while it is being raised. The later
 * tests tie subscriptions to a lifetime: a behaviour that is destroyed, and a static event that
 * outlives the world it was filled in.
 */
#include <gtest/gtest.h>

#include "engine/Behaviour.h"
#include "engine/Event.h"
#include "support/EngineFixture.h"

using namespace hearth;

namespace {

class EventTest : public EngineTest {};

struct Counter {
    int calls = 0;
    // Must point to the event being raised before HandleAndLeave or HandleAndJoin is subscribed,
    // because both use it unchecked.
    Event<int>* event = nullptr;
    void Handle(int) { ++calls; }
    void HandleAndLeave(int) {
        ++calls;
        event->Remove(this, &Counter::HandleAndLeave);
    }
    void HandleAndJoin(int) {
        ++calls;
        event->Add(this, &Counter::Handle);
    }
};

TEST_F(EventTest, HandlersAreAddedAndRemovedByIdentityAndMayRunTwice) {
    Event<int> event;
    event.Raise(1);  // no subscriber: nothing happens
    Counter a, b;
    event.Add(&a, &Counter::Handle);
    event.Add(&a, &Counter::Handle);
    event.Add(&b, &Counter::Handle);
    event.Raise(1);
    EXPECT_EQ(a.calls, 2);
    EXPECT_EQ(b.calls, 1);
    // Takes away one of a's two subscriptions, so the next raise brings a from 2 to 3 and two of
    // the three entries remain.
    event.Remove(&a, &Counter::Handle);
    event.Remove(&b, &Counter::HandleAndLeave);  // not subscribed: nothing
    event.Raise(1);
    EXPECT_EQ(a.calls, 3);
    EXPECT_EQ(b.calls, 2);
    EXPECT_EQ(event.Count(), 2u);
}

TEST_F(EventTest, SubscribingAndUnsubscribingWhileRaising) {
    Event<int> event;
    Counter leaver, joiner, later;
    leaver.event = joiner.event = &event;
    event.Add(&leaver, &Counter::HandleAndLeave);
    event.Add(&joiner, &Counter::HandleAndJoin);
    event.Add(&later, &Counter::Handle);
    event.Raise(0);
    EXPECT_EQ(leaver.calls, 1);
    EXPECT_EQ(joiner.calls, 1) << "a handler added during a raise waits for the next";
    EXPECT_EQ(later.calls, 1);
    event.Raise(0);
    EXPECT_EQ(leaver.calls, 1);
    // The second raise adds two calls to the first one. It also subscribes Handle once more, which
    // again has to wait for a later raise.
    EXPECT_EQ(joiner.calls, 3);  // HandleAndJoin + the Handle it added
    EXPECT_EQ(later.calls, 2);

    // A handler that removes a later one: the later one is not called in that raise.
    Event<int> second;
    Counter victim;
    int seen = 0;
    // The callable is added before victim, so the removal happens while victim is still waiting
    // for its turn.
    second.AddCallable([&](int) {
        ++seen;
        second.Remove(&victim, &Counter::Handle);
    });
    second.Add(&victim, &Counter::Handle);
    second.Raise(0);
    EXPECT_EQ(seen, 1);
    EXPECT_EQ(victim.calls, 0);
}

class Listener : public Behaviour {
    HEARTH_COMPONENT(Listener)
public:
    int calls = 0;
    void Handle(int) { ++calls; }
};

TEST_F(EventTest, DestroyedSubscriberIsNeverCalled) {
    Event<int> event;
    auto* o = SceneObject::Create("o");
    auto* listener = o->AddComponent<Listener>();
    event.Add(listener, &Listener::Handle);
    event.Raise(1);
    EXPECT_EQ(listener->calls, 1);
    DestroyImmediate(o);
    event.Raise(1);  // would touch freed memory if the handler were kept
    // Count is read after the raise, so the test accepts a handler dropped at destruction as well
    // as one dropped by the raise that finds its owner gone.
    EXPECT_EQ(event.Count(), 0u);
}

// It lives at namespace scope and so outlasts every world; without the clearing at a reset,
// handlers of an old world would still be called in the next.
StaticEvent<> g_static;
int g_staticCalls = 0;
void CountStatic() { ++g_staticCalls; }

TEST_F(EventTest, StaticEventsAreClearedWhenTheWorldResets) {
    g_staticCalls = 0;  // repeatable under --gtest_repeat
    g_static.Add(&CountStatic);
    g_static.Raise();
    EXPECT_EQ(g_staticCalls, 1);
    Restart();
    g_static.Raise();
    EXPECT_EQ(g_staticCalls, 1);
}

}  // namespace
