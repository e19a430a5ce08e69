// Subsystem phases, the event pump, shutdown halves and the physics step cap.
#include <SDL.h>
#include <gtest/gtest.h>

#include <functional>
#include <string>
#include <vector>

#include "engine/Application.h"
#include "engine/Behaviour.h"
#include "engine/Engine.h"
#include "engine/Time.h"
#include "engine/Window.h"
#include "support/EngineFixture.h"

using namespace hearth;

namespace {

// Records every hook it sees into a shared log; an optional action runs inside OnPhase.
class Probe : public Subsystem {
public:
    // The defaults allow RequireSubsystem to build a Probe without arguments. Such a probe has no
    // log and an empty phase set, and records nothing but events.
    Probe(std::vector<std::string>* log = nullptr, std::string id = "p", PhaseSet phases = {})
        : log(log), id(std::move(id)), phases(phases) {}
    // Not owned, and null means no recording. The shutdown hooks write here too, so the vector has
    // to outlive the engine's shutdown and not just the test body.
    std::vector<std::string>* log;
    std::string id;
    PhaseSet phases;
    std::function<void(Phase)> action;
    int events = 0;
    bool wantsEvents = false;

    PhaseSet Phases() const override { return phases; }
    void OnPhase(Phase phase) override {
        // The entry is written before the action runs, so the phase is on record even when the
        // action throws or removes this probe.
        if (log) log->push_back(id + "." + ToString(phase));
        if (action) action(phase);
    }
    bool WantsPlatformEvents() const override { return wantsEvents; }
    void OnPlatformEvent(const SDL_Event&) override { ++events; }
    void OnShutdownBeforeWorld() override {
        if (log) log->push_back(id + ".beforeWorld");
    }
    void OnShutdownAfterWorld() override {
        if (log) log->push_back(id + ".afterWorld");
    }
};

class FrameRecorder : public Behaviour {
    HEARTH_COMPONENT(FrameRecorder)
public:
    // The update and pause hooks use this without a null check, so set it before the first Step.
    std::vector<std::string>* log = nullptr;
    Probe* probe = nullptr;  // OnDestroyed talks to it during shutdown

protected:
    void OnFixedUpdate() override { log->push_back("fixed"); }
    void OnUpdate() override { log->push_back("update"); }
    void OnLateUpdate() override { log->push_back("late"); }
    void OnApplicationPaused(bool paused) override { log->push_back(paused ? "paused" : "resumed"); }
    void OnDestroyed() override {
        // The probe pointer is compared with null and not called through. What a test relies on is
        // where this entry falls between the probe's two shutdown entries.
        if (log && probe) log->push_back("destroyed, probe still there");
    }
};

// The log outlives the subsystems: the fixture's members are still there during TearDown's shutdown.
class SubsystemTest : public EngineTest {
protected:
    std::vector<std::string> log;
};

// Counts from 0 up to Phase::Count, so a new phase is covered as long as the values stay
// contiguous and Count stays last.
PhaseSet AllPhases() {
    PhaseSet all;
    for (int p = 0; p < static_cast<int>(Phase::Count); ++p) all.Add(static_cast<Phase>(p));
    return all;
}

TEST_F(SubsystemTest, PhasesRunInFrameOrderAndSubsystemsInTheOrderTheyWereAdded) {
    Engine::AddSubsystem(std::make_shared<Probe>(&log, "a", AllPhases()));
    // With just two phases, this probe shows both rules: it comes after "a" within a shared phase
    // and is not called in the others.
    Engine::AddSubsystem(std::make_shared<Probe>(&log, "b", PhaseSet{Phase::Tweens, Phase::PhysicsStep}));
    auto* r = SceneObject::Create("r")->AddComponent<FrameRecorder>();
    r->log = &log;
    Step(0.0f);  // starts; no physics step
    log.clear();
    Step(0.02f);  // exactly one physics step
    std::vector<std::string> expected{
        "a.PlatformEvents", "a.Input", "a.InterfaceEvents",
        "fixed", "a.PhysicsPreStep", "a.PhysicsStep", "b.PhysicsStep", "a.ContactDispatch",
        "update", "a.Animation", "a.Particles", "a.Tweens", "b.Tweens",
        "late", "a.Render", "a.Capture", "a.Present", "a.EndOfFrame"};
    EXPECT_EQ(log, expected);
}

TEST_F(SubsystemTest, SubsystemsCanBeAddedAndRemovedFromWithinTheirHooks) {
    // The three roles: "self" makes the changes from its Tweens hook, "later" stands behind it in
    // the same phase and must no longer be called, and "added" must miss the phase under way but
    // get Render in the same frame.
    auto self = std::make_shared<Probe>(&log, "self", PhaseSet{Phase::Tweens, Phase::Render});
    auto later = std::make_shared<Probe>(&log, "later", PhaseSet{Phase::Tweens});
    auto added = std::make_shared<Probe>(&log, "added", PhaseSet{Phase::Tweens, Phase::Render});
    Probe* raw = self.get();
    std::weak_ptr<Probe> watch = added;
    // The raw pointer avoids a cycle, since a shared pointer to the probe stored in its own action
    // would keep it alive for good. The copy of "added" is moved into the engine, which is why the
    // lambda is mutable.
    self->action = [&, raw, added](Phase phase) mutable {
        if (phase != Phase::Tweens) return;
        Engine::AddSubsystem(std::move(added));
        Engine::RemoveSubsystem(later.get());
        // Drops the test's own reference, so nothing here keeps the removed subsystem alive.
        later.reset();
        Engine::RemoveSubsystem(raw);  // its own hook is running: it must outlive the call
        log.push_back("self still readable: " + raw->id);
    };
    // Moved, not copied: the test must hold no reference, or it would hide a removal that destroys
    // the probe in the middle of its hook.
    Engine::AddSubsystem(std::move(self));
    Engine::AddSubsystem(later);
    // From here the action's copy is the one strong reference, and it passes to the engine during
    // the frame; "watch" observes the object without owning it.
    added.reset();
    Step();
    EXPECT_EQ(log, (std::vector<std::string>{"self.Tweens", "self still readable: self", "added.Render"}));
    EXPECT_EQ(Engine::GetSubsystem<Probe>(), watch.lock().get());  // only the added one is left
    log.clear();
    Step();
    EXPECT_EQ(log, (std::vector<std::string>{"added.Tweens", "added.Render"}));
}

TEST_F(SubsystemTest, AFailingSubsystemHookIsLoggedAndTheFrameGoesOn) {
    auto thrower = std::make_shared<Probe>(&log, "t", PhaseSet{Phase::Tweens});
    thrower->action = [](Phase) { throw std::runtime_error("boom"); };
    Engine::AddSubsystem(thrower);
    Engine::AddSubsystem(std::make_shared<Probe>(&log, "next", PhaseSet{Phase::Tweens, Phase::EndOfFrame}));
    auto* r = SceneObject::Create("r")->AddComponent<FrameRecorder>();
    r->log = &log;
    Step(0.0f);
    EXPECT_TRUE(Logs().Contains(LogLevel::Error, "Probe.OnPhase(Tweens) failed: boom"));
    // "next.Tweens" shows that the exception costs only the failing call and not the rest of the
    // phase. A frame of length zero has no physics step, hence no "fixed".
    EXPECT_EQ(log, (std::vector<std::string>{"update", "t.Tweens", "next.Tweens", "late", "next.EndOfFrame"}));
    Step(0.0f);  // the frame is not left marked as running
    EXPECT_FALSE(World::Get().InFrame());
}

TEST_F(SubsystemTest, GetSubsystemFindsByTypeAndRequireSubsystemMakesOneOnce) {
    EXPECT_EQ(Engine::GetSubsystem<Probe>(), nullptr);
    Probe& first = Engine::RequireSubsystem<Probe>();
    EXPECT_EQ(&Engine::RequireSubsystem<Probe>(), &first);
    EXPECT_EQ(Engine::GetSubsystem<Subsystem>(), &first);  // a base type finds it too
    EXPECT_EQ(Engine::GetSubsystem<Window>(), nullptr);
    Engine::RemoveSubsystem(&first);
    EXPECT_EQ(Engine::GetSubsystem<Probe>(), nullptr);
    Restart();  // a fresh world has no subsystems
    Engine::RequireSubsystem<Probe>();
    Restart();
    EXPECT_EQ(Engine::GetSubsystem<Probe>(), nullptr);
}

TEST_F(SubsystemTest, ShutdownCallsTheHalfBeforeTheWorldGoesAndTheHalfAfter) {
    // The local shared pointer keeps the probe in existence past the shutdown, so the raw pointer
    // given to the recorder stays valid.
    auto probe = std::make_shared<Probe>(&log, "p");
    Engine::AddSubsystem(probe);
    auto* r = SceneObject::Create("r")->AddComponent<FrameRecorder>();
    r->log = &log;
    r->probe = probe.get();
    Restart();
    // The recorder is destroyed between the two halves: the first still sees a living world, the
    // second runs when its behaviours are gone.
    EXPECT_EQ(log, (std::vector<std::string>{"p.beforeWorld", "destroyed, probe still there", "p.afterWorld"}));
}

// The pump needs only SDL's event subsystem, which works without a display.
class EventPumpTest : public SubsystemTest {
protected:
    void SetUp() override {
        SubsystemTest::SetUp();
        ASSERT_EQ(SDL_InitSubSystem(SDL_INIT_EVENTS), 0) << SDL_GetError();
    }
    void TearDown() override {
        // The reverse of SetUp: the engine shuts down first, while SDL's event subsystem is still
        // there.
        SubsystemTest::TearDown();
        SDL_QuitSubSystem(SDL_INIT_EVENTS);
    }
    static void PushWindowEvent(Uint8 kind, int data1 = 0, int data2 = 0) {
        SDL_Event e{};
        e.type = SDL_WINDOWEVENT;
        e.window.event = kind;
        e.window.data1 = data1;
        e.window.data2 = data2;
        // SDL copies the event into its queue, so a local is enough.
        SDL_PushEvent(&e);
    }
};

TEST_F(EventPumpTest, EveryEventReachesEachSubsystemThatAsksAndPauseArrivesInTheSameFrame) {
    Engine::AddSubsystem(std::make_shared<Window>());  // not opened: it still reads the events
    auto listener = std::make_shared<Probe>();
    listener->wantsEvents = true;
    auto deaf = std::make_shared<Probe>();
    Engine::AddSubsystem(listener);
    Engine::AddSubsystem(deaf);
    auto* r = SceneObject::Create("r")->AddComponent<FrameRecorder>();
    r->log = &log;
    // Gets the recorder's start out of the way, so the log below holds a plain frame.
    Step(0.0f);
    log.clear();

    PushWindowEvent(SDL_WINDOWEVENT_FOCUS_LOST);
    PushWindowEvent(SDL_WINDOWEVENT_SIZE_CHANGED, 800, 600);
    // Both events wait in the queue until this Step. The pump runs ahead of the updates, so
    // "paused" comes before "update" in the same frame.
    Step(0.0f);
    EXPECT_EQ(log, (std::vector<std::string>{"paused", "update", "late"}));
    EXPECT_TRUE(Application::IsPaused());
    EXPECT_EQ(Screen::Width(), 800);
    EXPECT_EQ(Screen::Height(), 600);
    EXPECT_EQ(listener->events, 2);
    // Zero because wantsEvents was left false: a subsystem has to ask for events to be handed
    // them.
    EXPECT_EQ(deaf->events, 0);

    log.clear();
    PushWindowEvent(SDL_WINDOWEVENT_MINIMIZED);  // already paused: no second notification
    PushWindowEvent(SDL_WINDOWEVENT_FOCUS_GAINED);
    Step(0.0f);
    EXPECT_EQ(log, (std::vector<std::string>{"resumed", "update", "late"}));

    SDL_Event quit{};
    quit.type = SDL_QUIT;
    SDL_PushEvent(&quit);
    Step(0.0f);
    EXPECT_TRUE(Application::IsQuitRequested());
}

TEST_F(SubsystemTest, PhysicsStepsPerFrameAreCappedAndTheBacklogIsDropped) {
    auto* r = SceneObject::Create("r")->AddComponent<FrameRecorder>();
    // This hides the fixture's log and is gone before TearDown shuts the engine down. OnDestroyed
    // writes only if probe is set as well, so leave probe null in this test.
    std::vector<std::string> log;
    r->log = &log;
    Step(0.0f);
    // Two limits are at work. A frame of 1 s is cut to 1/3 s, which holds 16 whole steps of 0.02
    // s. With time scale 100, a frame of 1/60 s asks for 1.67 s, and steps then run until
    // maxAllowed is used up: 0.333 / 0.02 = 16.67 rounds up to 17, and 0.1 / 0.02 gives 5. The
    // last case shows that even a tiny limit lets one step through.
    struct Case {
        float timeScale, frame, maxAllowed;
        int64_t steps;
    };
    // Fixed step 0.02 s; a frame step is itself capped at 1/3 s (16 steps), a time scale is not.
    for (const Case& c : {Case{1, 0.02f, 1.0f / 3, 1}, Case{1, 0.2f, 1.0f / 3, 10}, Case{1, 1.0f, 1.0f / 3, 16},
                          Case{100, 1.0f / 60, 1.0f / 3, 17}, Case{100, 1.0f / 60, 0.1f, 5},
                          Case{1e30f, 1.0f / 3, 1e-9f, 1}}) {
        Time::SetTimeScale(c.timeScale);
        Time::SetMaximumAllowedTimestep(c.maxAllowed);
        int64_t before = Time::FixedStepCount();
        Step(c.frame);
        EXPECT_EQ(Time::FixedStepCount() - before, c.steps) << c.timeScale << " " << c.frame << " " << c.maxAllowed;
        // Nothing is carried into the next frame beyond part of one step.
        Time::SetTimeScale(0);
        before = Time::FixedStepCount();
        // With the time scale at 0 this frame adds no scaled time, so any step it ran would be
        // backlog from the frame before.
        Step(1.0f / 60);
        EXPECT_EQ(Time::FixedStepCount(), before);
        Time::SetTimeScale(1);
        Step(0.0f);
        EXPECT_LT(MutableTime().fixedAccumulator, Time::FixedDeltaTime());
        Time::SetTimeScale(1);
        // Clears the remainder so that cases don't affect each other. The 1 s frame, for example,
        // leaves 0.333 - 0.32 = 0.013 s, which could tip the next case into an extra step.
        MutableTime().fixedAccumulator = 0;
    }
}

class Quitter : public Behaviour {
    HEARTH_COMPONENT(Quitter)
public:
    std::vector<std::string>* log = nullptr;

protected:
    void OnUpdate() override {
        // During a frame this only records the request and returns. The next line still uses a
        // member, so the behaviour must not be destroyed here.
        Engine::Shutdown();  // from within the frame: after it
        log->push_back("update goes on");
    }
    void OnLateUpdate() override { log->push_back("late"); }
};

TEST_F(SubsystemTest, AShutdownAskedDuringAFrameHappensAfterIt) {
    Engine::AddSubsystem(std::make_shared<Probe>(&log, "p", PhaseSet{Phase::EndOfFrame}));
    SceneObject::Create("q")->AddComponent<Quitter>()->log = &log;
    Step();
    // The frame runs to its last phase, EndOfFrame, before the first shutdown half is called.
    EXPECT_EQ(log, (std::vector<std::string>{"update goes on", "late", "p.EndOfFrame", "p.beforeWorld", "p.afterWorld"}));
    EXPECT_FALSE(Engine::IsRunning());
    // The Quitter went with the old world, so nothing asks for a shutdown this time and the engine
    // is still running afterwards.
    Step();  // a new world starts
    EXPECT_TRUE(Engine::IsRunning());
}

// Shutdown halves that throw, remove themselves or add subsystems do not stop the others.
class UnrulyShutdown : public Subsystem {
public:
    void OnShutdownBeforeWorld() override {
        // Changes the list of subsystems while shutdown is going through it, and the object has to
        // survive its own removal, as the hook goes on to throw.
        Engine::RemoveSubsystem(this);
        // This probe has no log, so it leaves no trace in the expected entries; the GetSubsystem
        // check after Restart shows whether it was dropped.
        Engine::AddSubsystem(std::make_shared<Probe>());
        throw std::runtime_error("before");
    }
    void OnShutdownAfterWorld() override { throw std::runtime_error("after"); }
};

TEST_F(SubsystemTest, UnrulyShutdownHalvesDoNotStopTheOthers) {
    Engine::AddSubsystem(std::make_shared<Probe>(&log, "first"));
    Engine::AddSubsystem(std::make_shared<UnrulyShutdown>());
    Restart();
    // "first" gets both of its halves even though the other subsystem throws between them.
    EXPECT_EQ(log, (std::vector<std::string>{"first.beforeWorld", "first.afterWorld"}));
    EXPECT_TRUE(Logs().Contains(LogLevel::Error, "UnrulyShutdown.OnShutdownBeforeWorld failed: before"));
    EXPECT_EQ(Engine::GetSubsystem<Probe>(), nullptr) << "nothing outlives its world";
    EXPECT_EQ(Engine::GetSubsystem<UnrulyShutdown>(), nullptr);
}

}  // namespace
