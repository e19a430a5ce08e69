#include <gtest/gtest.h>

#include <atomic>
#include <functional>
#include <thread>
#include <utility>
#include <vector>

#include "engine/Behaviour.h"
#include "engine/Dispatcher.h"
#include "engine/Time.h"
#include "support/EngineFixture.h"

using namespace hearth;

namespace {

class RoutineTest : public EngineTest {};

class Runner : public Behaviour {
    HEARTH_COMPONENT(Runner)
public:
    std::vector<std::string> log;

    Routine Frames() {
        log.push_back("begin");
        co_await NextFrame();
        log.push_back("frame " + std::to_string(Time::FrameCount()));
        co_await NextFrame();
        log.push_back("frame " + std::to_string(Time::FrameCount()));
    }
    Routine Scaled(double s) {
        co_await WaitSeconds(s);
        log.push_back("scaled");
    }
    Routine Real(double s) {
        co_await WaitRealSeconds(s);
        log.push_back("real");
    }
    Routine Steps(int n) {
        co_await WaitFixedSteps(n);
        log.push_back("steps " + std::to_string(Time::FixedStepCount()));
    }
    // The flag is read through the pointer at each check, so the caller's bool has to live until
    // the routine ends.
    Routine Until(bool* flag) {
        co_await WaitUntil([flag] { return *flag; });
        log.push_back("until");
    }
    // This never finishes by itself. Its guard lives in the coroutine's own storage, so "locals
    // destroyed" appears just when a stop destroys the coroutine.
    Routine Forever() {
        struct Guard {
            std::vector<std::string>* log;
            ~Guard() { log->push_back("locals destroyed"); }
        } guard{&log};
        while (true) co_await NextFrame();
    }
    Routine Inner() {
        // On a normal end this logs after "inner ends"; on a stop during the wait it logs without
        // it.
        struct Guard {
            std::vector<std::string>* log;
            ~Guard() { log->push_back("inner locals destroyed"); }
        } guard{&log};
        log.push_back("inner begins");
        co_await WaitSeconds(0.1);
        log.push_back("inner ends");
    }
    Routine Outer() {
        log.push_back("outer begins");
        co_await Inner();
        log.push_back("outer goes on");
        co_await Inner();
        log.push_back("outer ends");
    }
    // Waiting first makes the exception arise inside a later frame, not inside the StartRoutine
    // call.
    Routine Throws() {
        co_await NextFrame();
        throw std::runtime_error("boom");
    }
    Routine AwaitsAFailure() {
        log.push_back("outer begins");
        co_await Throws();
        log.push_back("outer goes on");
    }
    Routine UntilWith(std::function<bool()> predicate) {
        co_await WaitUntil(std::move(predicate));
        log.push_back("until");
    }
};

// Starts a routine from its creation hook, as managers do their set-up.
class SelfStarter : public Behaviour {
    HEARTH_COMPONENT(SelfStarter)
public:
    RoutineHandle handle;
    int ticks = 0;
    // OnCreated reads this, so it has to be set before that hook runs.
    bool disableAfterStart = false;

protected:
    void OnCreated() override {
        handle = StartRoutine(Tick());
        if (disableAfterStart) SetEnabled(false);
    }
    Routine Tick() {
        while (true) {
            co_await NextFrame();
            ++ticks;
        }
    }
};

TEST_F(RoutineTest, RoutineWaitsResumeAtTheirMoment) {
    auto* r = SceneObject::Create("r")->AddComponent<Runner>();
    r->StartRoutine(r->Frames());
    EXPECT_EQ(r->log, (std::vector<std::string>{"begin"})) << "runs at once up to its first wait";
    // Each wait takes one frame, so the routine ends in the second; the third shows that an ended
    // routine adds nothing.
    StepFrames(3);
    EXPECT_EQ(r->log, (std::vector<std::string>{"begin", "frame 1", "frame 2"}));

    r->log.clear();
    r->StartRoutine(r->Scaled(0.5));
    StepFrames(29);  // 29/60 s
    EXPECT_TRUE(r->log.empty());
    // 29 frames make 0.483 s and 31 make 0.517 s. The checks fall on both sides of 0.5 s, since
    // frame 30 lands on it and could go either way by rounding.
    StepFrames(2);
    EXPECT_EQ(r->log, (std::vector<std::string>{"scaled"}));

    r->log.clear();
    bool flag = false;
    r->StartRoutine(r->Until(&flag));
    StepFrames(5);
    EXPECT_TRUE(r->log.empty());
    flag = true;
    Step();
    EXPECT_EQ(r->log, (std::vector<std::string>{"until"}));
}

TEST_F(RoutineTest, TimeScaleZeroFreezesScaledWaitsAndPhysicsStepsButNotRealTime) {
    auto* r = SceneObject::Create("r")->AddComponent<Runner>();
    Step(0.02f);
    int64_t steps = Time::FixedStepCount();
    r->StartRoutine(r->Scaled(0.1));
    r->StartRoutine(r->Real(0.1));
    r->StartRoutine(r->Steps(2));
    Time::SetTimeScale(0);
    // 20 frames of 0.02 s are 0.4 s of real time, well past the 0.1 s real wait, while scaled time
    // gains nothing.
    StepFrames(20, 0.02f);
    EXPECT_EQ(r->log, (std::vector<std::string>{"real"}));
    EXPECT_EQ(Time::FixedStepCount(), steps);
    EXPECT_EQ(Time::DeltaTime(), 0.0f);
    EXPECT_FLOAT_EQ(Time::UnscaledDeltaTime(), 0.02f);
    Time::SetTimeScale(1);
    // Two frames of 0.02 s give two physics steps but bring the scaled wait only to 0.04 s of its
    // 0.1 s. The four frames after that take it to 0.12 s.
    StepFrames(2, 0.02f);
    EXPECT_EQ(r->log, (std::vector<std::string>{"real", "steps " + std::to_string(steps + 2)}));
    StepFrames(4, 0.02f);
    EXPECT_EQ(r->log.back(), "scaled");
}

TEST_F(RoutineTest, FrameStepIsCappedAtAThirdOfASecondAndFeedsPhysicsSteps) {
    // The scaled step is cut to 1/3 s, and 0.333 / 0.02 = 16.67 leaves 16 whole steps. The
    // unscaled delta and the real-time clock keep the full 2.5 s.
    Step(2.5f);
    EXPECT_FLOAT_EQ(Time::DeltaTime(), 1.0f / 3.0f);
    EXPECT_FLOAT_EQ(Time::UnscaledDeltaTime(), 2.5f);
    EXPECT_EQ(Time::FixedStepCount(), 16);  // 0.333 s of 0.02 s steps
    EXPECT_NEAR(Time::RealtimeSinceStartup(), 2.5, 1e-9);
}

TEST_F(RoutineTest, DeactivatingOrDisablingTheOwnerStopsItsRoutines) {
    auto* o = SceneObject::Create("o");
    auto* r = o->AddComponent<Runner>();
    RoutineHandle h = r->StartRoutine(r->Forever());
    Step();
    EXPECT_TRUE(h.IsRunning());
    o->SetActive(false);
    // No frame is stepped in between: the coroutine is destroyed within the SetActive call.
    EXPECT_FALSE(h.IsRunning());
    EXPECT_EQ(r->log, (std::vector<std::string>{"locals destroyed"}));

    o->SetActive(true);
    r->log.clear();
    h = r->StartRoutine(r->Forever());
    r->SetEnabled(false);
    EXPECT_FALSE(h.IsRunning());
    r->SetEnabled(true);
    h = r->StartRoutine(r->Forever());
    r->StopRoutine(h);
    EXPECT_FALSE(h.IsRunning());
    // One entry comes from SetEnabled(false) and one from StopRoutine, so each stop destroys its
    // coroutine's locals once.
    EXPECT_EQ(r->log.size(), 2u);

    r->SetEnabled(false);
    EXPECT_FALSE(r->StartRoutine(r->Forever()).IsRunning());
    EXPECT_EQ(Logs().Count(LogLevel::Warning), 1);
}

TEST_F(RoutineTest, ARoutineAwaitingAnotherGoesOnWhenItEndsAndStopsWithIt) {
    auto* r = SceneObject::Create("r")->AddComponent<Runner>();
    RoutineHandle h = r->StartRoutine(r->Outer());
    EXPECT_EQ(r->log, (std::vector<std::string>{"outer begins", "inner begins"}));
    // Six frames would land on 0.1 s exactly, so a seventh makes sure the wait is over. The inner
    // locals go before the outer routine resumes, and the second Inner then begins its own 0.1 s
    // wait in the same frame.
    StepFrames(7);  // 0.117 s
    EXPECT_EQ(r->log, (std::vector<std::string>{"outer begins", "inner begins", "inner ends", "inner locals destroyed",
                                                "outer goes on", "inner begins"}));
    r->StopRoutine(h);
    EXPECT_EQ(r->log.back(), "inner locals destroyed") << "stopping the outer stops the inner";
    EXPECT_FALSE(h.IsRunning());

    r->log.clear();
    h = r->StartRoutine(r->Outer());
    // 20 frames are 0.333 s, enough for both 0.1 s waits in turn.
    StepFrames(20);
    EXPECT_EQ(r->log.back(), "outer ends");
    EXPECT_FALSE(h.IsRunning());
}

TEST_F(RoutineTest, AFailingRoutineLogsAndEnds) {
    auto* r = SceneObject::Create("r")->AddComponent<Runner>();
    RoutineHandle h = r->StartRoutine(r->Throws());
    StepFrames(2);
    EXPECT_FALSE(h.IsRunning());
    EXPECT_TRUE(Logs().Contains(LogLevel::Error, "Routine failed: boom"));
}

TEST_F(RoutineTest, AWaitUntilPredicateMayDeactivateItsOwnerOrThrow) {
    // Each stops this very routine while its predicate runs and then answers "due": the
    // routine must end there, its body never going on past the wait.
    RoutineHandle h;
    const std::vector<std::pair<const char*, std::function<void(Runner*)>>> stops = {
        {"deactivates its object", [](Runner* r) { r->GetSceneObject()->SetActive(false); }},
        {"disables its owner", [](Runner* r) { r->SetEnabled(false); }},
        {"stops its own routine", [&h](Runner* r) { r->StopRoutine(h); }},
        {"stops every routine of its owner", [](Runner* r) { r->StopAllRoutines(); }},
    };
    for (const auto& [what, stop] : stops) {
        SCOPED_TRACE(what);
        auto* r = SceneObject::Create("r")->AddComponent<Runner>();
        h = r->StartRoutine(r->UntilWith([r, stop = stop] {
            stop(r);
            return true;
        }));
        Step();
        EXPECT_FALSE(h.IsRunning());
        EXPECT_TRUE(r->log.empty());
        Step();
        EXPECT_TRUE(r->log.empty());
    }

    auto* other = SceneObject::Create("other")->AddComponent<Runner>();
    h = other->StartRoutine(other->UntilWith([]() -> bool { throw std::runtime_error("bad predicate"); }));
    RoutineHandle later = other->StartRoutine(other->Frames());
    const std::string nextFrame = "frame " + std::to_string(Time::FrameCount() + 1);
    Step();  // must not escape the frame
    EXPECT_FALSE(h.IsRunning());
    EXPECT_TRUE(later.IsRunning());  // the other routines of the frame still ran
    EXPECT_EQ(other->log, (std::vector<std::string>{"begin", nextFrame}));
    EXPECT_TRUE(Logs().Contains(LogLevel::Error, "Routine failed: bad predicate"));
    EXPECT_FALSE(World::Get().InFrame());
    Step();

    // A predicate that destroys its owner outright.
    auto* doomed = SceneObject::Create("doomed")->AddComponent<Runner>();
    Ref<Runner> ref = doomed;
    doomed->StartRoutine(doomed->UntilWith([doomed] {
        DestroyImmediate(doomed->GetSceneObject());
        return true;
    }));
    Step();
    EXPECT_FALSE(ref);
}

TEST_F(RoutineTest, AnAwaitedRoutineThatFailsStopsTheOuterOneAndIsLoggedOnce) {
    auto* r = SceneObject::Create("r")->AddComponent<Runner>();
    RoutineHandle h = r->StartRoutine(r->AwaitsAFailure());
    StepFrames(3);
    EXPECT_FALSE(h.IsRunning());
    EXPECT_EQ(r->log, (std::vector<std::string>{"outer begins"}));
    // The exception passes from the inner routine to the outer one, so a log call at both levels
    // would give 2.
    EXPECT_EQ(Logs().Count(LogLevel::Error), 1);
    EXPECT_TRUE(Logs().Contains(LogLevel::Error, "Routine failed: boom"));
}

TEST_F(RoutineTest, ABehaviourMayStartARoutineFromItsCreationHook) {
    auto* s = SceneObject::Create("manager")->AddComponent<SelfStarter>();
    EXPECT_TRUE(s->handle.IsRunning());
    StepFrames(3);
    EXPECT_EQ(s->ticks, 3);
    EXPECT_EQ(Logs().Count(LogLevel::Warning), 0);

    // Disabled by its own creation hook: the routine stops with it.
    auto* o = SceneObject::Create("second");
    o->SetActive(false);
    // The component goes onto an inactive object so that its creation hook waits for the
    // activation below, which leaves time to set the flag.
    auto* t = o->AddComponent<SelfStarter>();
    t->disableAfterStart = true;
    o->SetActive(true);
    EXPECT_FALSE(t->handle.IsRunning());

    // Still refused on an inactive object and on a disabled behaviour.
    auto* idle = SceneObject::Create("idle")->AddComponent<Runner>();
    idle->SetEnabled(false);
    EXPECT_FALSE(idle->StartRoutine(idle->Frames()).IsRunning());
    EXPECT_TRUE(Logs().Contains(LogLevel::Warning, "Routine not started: Runner on idle is not active"));
}

// A free function with no behaviour behind it. It loops until stopped and writes through the
// pointer, so the counter has to exist whenever it is resumed.
Routine DispatcherOwned(int* ticks) {
    while (true) {
        co_await WaitSeconds(0.1);
        ++*ticks;
    }
}

TEST_F(RoutineTest, DispatcherRunsPostsFromOtherThreadsAtTheEndOfTheFrameAndOwnsRoutines) {
    Dispatcher::Init();
    std::atomic<int> posted{0};
    std::vector<std::thread> threads;
    for (int i = 0; i < 4; ++i)
        threads.emplace_back([&] {
            for (int j = 0; j < 100; ++j) Dispatcher::Post([&] { ++posted; });
        });
    for (auto& t : threads) t.join();
    // The threads have ended, so all 4 x 100 posts are queued by now; a zero shows that Post
    // itself runs nothing.
    EXPECT_EQ(posted, 0);
    Step();
    EXPECT_EQ(posted, 400);

    int ticks = 0;
    RoutineHandle h = Dispatcher::StartRoutine(DispatcherOwned(&ticks));
    // 13 frames come to about 0.217 s, enough for two waits of 0.1 s and short of a third.
    StepFrames(13, 0.0166667f);
    EXPECT_EQ(ticks, 2);
    EXPECT_TRUE(h.IsRunning());
}

}  // namespace
