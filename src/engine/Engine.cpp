/*
 * Drives the main loop: it keeps the list of subsystems, starts and stops the engine, and runs
 * each frame in a fixed order. Step and RunFrame differ only in where the time step comes from;
 * both go through Frame, which advances the clock and then alternates world callbacks, routines
 * and RunPhase. RunPhase and the event pump call subsystem hooks through Call, which logs
 * exceptions instead of letting them end the frame. Two function-local statics hold the shared
 * state: EngineState for run flags and clock points, Registry for the subsystems. Startup and
 * Shutdown requested at awkward moments are refused or postponed by means of those flags.
 */
#include "engine/Engine.h"

#include <SDL.h>
#include <cxxabi.h>

#include <algorithm>
#include <chrono>
#include <cmath>
#include <cstdlib>
#include <exception>
#include <thread>
#include <typeinfo>

#include "engine/Application.h"
#include "engine/Dispatcher.h"
#include "engine/Log.h"
#include "engine/PlayerPrefs.h"
#include "engine/Reset.h"
#include "engine/Routine.h"
#include "engine/Time.h"
#include "engine/World.h"

namespace hearth {

const char* ToString(Phase phase) {
    switch (phase) {
        case Phase::PlatformEvents: return "PlatformEvents";
        case Phase::Input: return "Input";
        case Phase::InterfaceEvents: return "InterfaceEvents";
        case Phase::PhysicsPreStep: return "PhysicsPreStep";
        case Phase::PhysicsStep: return "PhysicsStep";
        case Phase::ContactDispatch: return "ContactDispatch";
        case Phase::Animation: return "Animation";
        case Phase::Particles: return "Particles";
        case Phase::Tweens: return "Tweens";
        case Phase::Render: return "Render";
        case Phase::Capture: return "Capture";
        case Phase::Present: return "Present";
        case Phase::EndOfFrame: return "EndOfFrame";
        case Phase::Count: break;
    }
    // Reached for Phase::Count and for values outside the enum; the switch has no default, so
    // compilers can warn when a new phase lacks a case.
    return "?";
}

Subsystem::~Subsystem() = default;

// typeid on *this gives the most derived type, so a subclass gets its own name without overriding
// this.
std::string Subsystem::Name() const {
    const char* mangled = typeid(*this).name();
    int status = 0;
    char* demangled = abi::__cxa_demangle(mangled, nullptr, nullptr, &status);
    // Copied into a string before the buffer is freed; if demangling fails, the mangled name is
    // used instead.
    std::string name = status == 0 && demangled ? demangled : mangled;
    std::free(demangled);
    // The bare class name: "hearth::(anonymous namespace)::AudioSubsystem" reads "AudioSubsystem".
    if (size_t colons = name.rfind("::"); colons != std::string::npos) name = name.substr(colons + 2);
    return name;
}

namespace {

using Clock = std::chrono::steady_clock;

struct EngineState {
    bool running = false;
    bool shuttingDown = false;
    bool inFrame = false;
    // Set by Shutdown while inFrame holds, and acted on by FrameEnd in Frame.
    bool shutdownAfterFrame = false;  // asked for during a frame
    bool manualClock = true;
    Clock::time_point started;
    Clock::time_point lastFrame;
};

EngineState& State() {
    static EngineState state;
    return state;
}

double RealSeconds(Clock::time_point since) { return std::chrono::duration<double>(Clock::now() - since).count(); }

// The subsystems. Entries are only erased while no subsystem hook runs: a removal from within
// a hook leaves a hole and parks the subsystem until the outermost hook returns.
struct Registry {
    // A null subsystem marks a hole. The phases and the events flag are copies taken in
    // AddSubsystem.
    struct Entry {
        std::shared_ptr<Subsystem> subsystem;
        PhaseSet phases;
        bool events = false;
    };
    std::vector<Entry> entries;
    std::vector<Subsystem*> list;  // live ones, in order (GetSubsystem)
    std::vector<std::shared_ptr<Subsystem>> parked;
    // Nesting depth, raised by the loops over entries as well as by Call, so it is above zero for
    // a whole walk and not just inside a hook.
    int calling = 0;
    bool holes = false;
    uint32_t joined = 0;  // the union of every entry's phases
    bool anyWantsEvents = false;

    // Does nothing until the outermost walk has ended, since erasing entries would shift the
    // indices the loops are using.
    void Settle() {
        if (calling > 0) return;
        if (holes) {
            std::erase_if(entries, [](const Entry& e) { return !e.subsystem; });
            holes = false;
            Recount();
        }
        if (!parked.empty()) {
            // A subsystem's destructor may add or remove subsystems: release outside the list.
            std::vector<std::shared_ptr<Subsystem>> releasing;
            // Swapped out first: a destructor that removes another subsystem comes back into
            // Settle and must find parked in a consistent state.
            releasing.swap(parked);
            releasing.clear();
        }
    }
    // Rebuilt from nothing because a removed entry's bits cannot just be cleared: another
    // subsystem may have joined the same phase.
    void Recount() {
        joined = 0;
        anyWantsEvents = false;
        for (const Entry& e : entries) {
            if (!e.subsystem) continue;
            joined |= e.phases.Bits();
            anyWantsEvents = anyWantsEvents || e.events;
        }
    }
};

Registry& Subsystems() {
    static Registry registry;
    return registry;
}

// Runs one subsystem hook under the exception guard; the frame goes on after a failure.
template <typename F>
void Call(Subsystem& subsystem, const char* hook, Phase phase, F&& call) {
    // Phase::Count stands for a hook outside the phases and keeps the brackets out of the log
    // line. A failing render hook reads like "AudioSubsystem.OnPhase(Render) failed: reason". Call
    // lowers the depth but leaves Settle to the loop that called it.
    Registry& r = Subsystems();
    ++r.calling;
    auto report = [&](const char* what) {
        std::string line = subsystem.Name() + "." + hook;
        if (phase != Phase::Count) line += std::string("(") + ToString(phase) + ")";
        line += " failed";
        if (what) line += std::string(": ") + what;
        Log::Error(line);
    };
    try {
        call();
    } catch (const std::exception& e) {
        report(e.what());
    } catch (...) {
        report(nullptr);
    }
    --r.calling;
}

// The joined mask lets a phase nobody wants return at once. Render has index 9, so its bit is 1 <<
// 9 = 512.
void RunPhase(Phase phase) {
    Registry& r = Subsystems();
    if ((r.joined & PhaseSet{phase}.Bits()) == 0) return;
    ++r.calling;
    // Subsystems added during the phase wait for the next phase they joined.
    const size_t count = r.entries.size();
    // Entries are looked up by index on each pass because a hook may add a subsystem and
    // reallocate the vector. The raw pointer stays valid through the call, as a removed subsystem
    // is kept alive in parked.
    for (size_t i = 0; i < count; ++i) {
        Subsystem* s = r.entries[i].subsystem.get();
        if (s && r.entries[i].phases.Contains(phase)) Call(*s, "OnPhase", phase, [&] { s->OnPhase(phase); });
    }
    --r.calling;
    r.Settle();
}

void PumpPlatformEvents() {
    Registry& r = Subsystems();
    if (!r.anyWantsEvents || SDL_WasInit(SDL_INIT_EVENTS) == 0) return;
    ++r.calling;
    SDL_Event event;
    while (SDL_PollEvent(&event)) {
        // Counted again for each event, so a subsystem added while one event is handled receives
        // the next one.
        const size_t count = r.entries.size();
        for (size_t i = 0; i < count; ++i) {
            Subsystem* s = r.entries[i].subsystem.get();
            if (s && r.entries[i].events)
                Call(*s, "OnPlatformEvent", Phase::Count, [&] { s->OnPlatformEvent(event); });
        }
    }
    --r.calling;
    r.Settle();
}

// Both shutdown halves, newest subsystem first.
template <typename F>
void ShutdownHalf(const char* hook, F&& half) {
    Registry& r = Subsystems();
    ++r.calling;
    // The decrement happens inside the test, so three entries are visited as 2, 1, 0 without the
    // unsigned index wrapping. Subsystems added by a hook lie past the starting index and are not
    // visited in this half.
    for (size_t i = r.entries.size(); i-- > 0;) {
        if (i >= r.entries.size()) continue;
        Subsystem* s = r.entries[i].subsystem.get();
        if (s) Call(*s, hook, Phase::Count, [&] { half(*s); });
    }
    --r.calling;
    r.Settle();
}

}  // namespace

const std::vector<Subsystem*>& Engine::SubsystemList() { return Subsystems().list; }

void Engine::Startup(const EngineOptions& options) {
    if (State().inFrame || State().shuttingDown) {
        Log::Error("Engine::Startup is ignored during a frame or a shutdown");
        return;
    }
    if (State().running) Shutdown();
    // Must follow the Shutdown above, which resets the application state.
    if (!options.dataDir.empty()) Application::SetPersistentDataPath(options.dataDir);
    EngineState& s = State();
    s.running = true;
    s.manualClock = options.manualClock;
    // Both points share one instant, so the first RunFrame measures its step from startup.
    s.started = s.lastFrame = Clock::now();
    MutableTime() = TimeState();
    World::Get();
}

void Engine::Shutdown() {
    EngineState& state = State();
    if (state.shuttingDown) return;  // asked again from a teardown hook
    if (state.inFrame) {
        // The frame holds the world it runs on: the world goes once the frame is over.
        state.shutdownAfterFrame = true;
        return;
    }
    // From here until the end, nested Shutdown calls return early and Startup is refused.
    state.shuttingDown = true;
    ShutdownHalf("OnShutdownBeforeWorld", [](Subsystem& s) { s.OnShutdownBeforeWorld(); });
    World::Reset();
    RoutineScheduler::Reset();
    ShutdownHalf("OnShutdownAfterWorld", [](Subsystem& s) { s.OnShutdownAfterWorld(); });
    // Destructors may add subsystems again; those belong to no world and go as well.
    Registry& r = Subsystems();
    // The limit of eight rounds keeps destructors that add a new subsystem each time from looping
    // forever.
    for (int round = 0; round < 8 && (!r.entries.empty() || !r.parked.empty()); ++round) {
        std::vector<Registry::Entry> entries;
        // The registry is emptied before anything is released, so destructors see a consistent,
        // empty list and whatever they add is picked up by the next round.
        entries.swap(r.entries);
        r.list.clear();
        r.holes = false;
        r.Recount();
        entries.clear();
        r.Settle();
    }
    RunWorldResets();
    detail::ResetPlayerPrefs();
    detail::ResetLayers();
    detail::ResetRandom();
    // Actions still queued are destroyed without being run.
    detail::ResetDispatcher();
    detail::ResetApplication();
    MutableTime() = TimeState();
    state.running = false;
    state.shuttingDown = false;
}

bool Engine::IsRunning() { return State().running; }
bool Engine::IsShuttingDown() { return State().shuttingDown || World::IsTearingDown(); }
bool Engine::IsManualClock() { return State().manualClock; }

void Engine::AddSubsystem(std::shared_ptr<Subsystem> subsystem) {
    if (!subsystem) return;
    Registry& r = Subsystems();
    // Checked against list, not entries: a subsystem removed within a hook can be added again at
    // once, and it then takes a new place at the end.
    for (const Subsystem* s : r.list)
        if (s == subsystem.get()) return;  // already added
    Registry::Entry entry;
    entry.phases = subsystem->Phases();
    entry.events = subsystem->WantsPlatformEvents();
    entry.subsystem = std::move(subsystem);
    r.list.push_back(entry.subsystem.get());
    r.joined |= entry.phases.Bits();
    r.anyWantsEvents = r.anyWantsEvents || entry.events;
    r.entries.push_back(std::move(entry));
}

void Engine::RemoveSubsystem(const Subsystem* subsystem) {
    if (!subsystem) return;
    Registry& r = Subsystems();
    auto it = std::find_if(r.entries.begin(), r.entries.end(),
                           [subsystem](const Registry::Entry& e) { return e.subsystem.get() == subsystem; });
    if (it == r.entries.end()) return;
    std::erase(r.list, subsystem);
    // Moving the pointer leaves null in the entry, which is the hole the loops skip. Outside any
    // hook, Settle erases it and drops the reference right away, so the caller's pointer may
    // dangle on return.
    r.parked.push_back(std::move(it->subsystem));
    r.holes = true;
    r.Settle();
}

void Engine::Step(float dt) {
    TimeState& t = MutableTime();
    // A negative dt leaves realtime where it was.
    Frame(dt, t.realtime + std::max(dt, 0.0f));
}

void Engine::StepFrames(int frames, float dt) {
    for (int i = 0; i < frames; ++i) Step(dt);
}

void Engine::RunFrame() {
    EngineState& s = State();
    int fps = Application::TargetFrameRate();
    if (fps > 0) {
        auto frameTime = std::chrono::duration_cast<Clock::duration>(std::chrono::duration<double>(1.0 / fps));
        // At 60 fps a frame is due about 16.7 ms after the last one began; if 10 ms have passed,
        // this sleeps for about 6.7 ms. A rate of zero or less means no waiting.
        auto due = s.lastFrame + frameTime;
        if (Clock::now() < due) std::this_thread::sleep_until(due);
    }
    auto now = Clock::now();
    float dt = std::chrono::duration<float>(now - s.lastFrame).count();
    // Taken after the sleep, so the step includes the wait, and a late frame is not made up for by
    // shorter ones.
    s.lastFrame = now;
    Frame(dt, RealSeconds(s.started));
}

void Engine::Frame(float unscaledDt, double realNow) {
    if (State().inFrame) {
        Log::Error("Engine::Step is ignored within a frame");
        return;
    }
    if (!State().running) Startup();
    State().inFrame = true;
    // Whatever escapes a hook (hooks are guarded; this is the last line), the frame ends.
    struct FrameEnd {
        ~FrameEnd() {
            EngineState& s = State();
            // Cleared before the postponed Shutdown below, which would otherwise see a running
            // frame and postpone itself again.
            s.inFrame = false;
            if (auto* w = World::Peek()) w->SetInFrame(false);
            if (s.shutdownAfterFrame) {
                s.shutdownAfterFrame = false;
                Engine::Shutdown();
            }
        }
    } frameEnd;
    World& world = World::Get();
    RoutineScheduler& routines = RoutineScheduler::Get();
    TimeState& t = MutableTime();
    world.SetInFrame(true);

    // 1. clock
    if (!std::isfinite(unscaledDt)) unscaledDt = 0;
    unscaledDt = std::max(unscaledDt, 0.0f);
    t.unscaledDeltaTime = unscaledDt;
    // The limit applies before the time scale: with a limit of 1/3 s, a 0.5 s frame at scale 2
    // advances game time by about 0.667 s, while unscaledTime gains the full 0.5 s.
    t.deltaTime = std::min(unscaledDt, Time::MaximumDeltaTime()) * t.timeScale;
    t.time += t.deltaTime;
    t.unscaledTime += unscaledDt;
    t.realtime = realNow;
    ++t.frameCount;

    // 2. platform events; pause and resume seen now reach the behaviours in this frame
    PumpPlatformEvents();
    for (bool paused : Application::TakePauseNotifications()) world.RunApplicationPaused(paused);
    RunPhase(Phase::PlatformEvents);
    RunPhase(Phase::Input);
    RunPhase(Phase::InterfaceEvents);

    // 3. starts
    world.RunStarts();

    // 4. physics steps, at most the maximum allowed step time's worth in one frame
    if (t.deltaTime > 0) {
        // The remainder carries over between frames: with a fixed step of 0.02 s, 0.05 s runs two
        // steps and keeps 0.01 s.
        t.fixedAccumulator += t.deltaTime;
        // Lets a step run when rounding leaves the accumulator a hair short of it; the tiny
        // negative remainder this can cause is set to zero after the loop.
        const double epsilon = 1e-6;
        const int64_t cap = Time::MaximumFixedStepsPerFrame();
        int64_t steps = 0;
        while (t.fixedAccumulator + epsilon >= t.fixedDeltaTime) {
            // Reached only when a further step is due. With a cap of 10 and 0.25 s accumulated at
            // 0.02 s, ten steps leave 0.05 s, which fmod cuts to 0.01 s.
            if (steps == cap) {
                // A long frame or a large time scale: drop the backlog instead of running it.
                t.fixedAccumulator = std::fmod(t.fixedAccumulator, static_cast<double>(t.fixedDeltaTime));
                break;
            }
            ++steps;
            t.fixedAccumulator -= t.fixedDeltaTime;
            t.inFixedStep = true;
            world.RunFixedUpdates();
            RunPhase(Phase::PhysicsPreStep);
            RunPhase(Phase::PhysicsStep);
            RunPhase(Phase::ContactDispatch);
            ++t.fixedStepCount;
            routines.RunFixedStep();
            t.inFixedStep = false;
        }
        if (t.fixedAccumulator < 0) t.fixedAccumulator = 0;
    }

    // 5. updates, routines, animation, particles, tweens
    world.RunUpdates();
    routines.RunFrame();
    RunPhase(Phase::Animation);
    RunPhase(Phase::Particles);
    RunPhase(Phase::Tweens);

    // 6. late updates
    world.RunLateUpdates();

    // 7. drawing, captures of what was drawn, the swap
    RunPhase(Phase::Render);
    RunPhase(Phase::Capture);
    RunPhase(Phase::Present);

    // 8. end of frame
    world.SetInFrame(false);
    // The engine's own inFrame flag is still set here, so a Shutdown requested by these last steps
    // waits for FrameEnd.
    world.EndOfFrame();
    // Actions posted by the EndOfFrame phase below miss this drain and wait for the next frame.
    Dispatcher::Drain();
    RunPhase(Phase::EndOfFrame);
}

}  // namespace hearth
