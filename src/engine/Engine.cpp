#include "engine/Engine.h"

#include <algorithm>
#include <chrono>
#include <thread>

#include "engine/Application.h"
#include "engine/Dispatcher.h"
#include "engine/Log.h"
#include "engine/PlayerPrefs.h"
#include "engine/Reset.h"
#include "engine/Routine.h"
#include "engine/Time.h"
#include "engine/World.h"

namespace hearth {

namespace {

using Clock = std::chrono::steady_clock;

struct EngineState {
    bool running = false;
    bool manualClock = true;
    Clock::time_point started;
    Clock::time_point lastFrame;
};

EngineState& State() {
    static EngineState state;
    return state;
}

double RealSeconds(Clock::time_point since) { return std::chrono::duration<double>(Clock::now() - since).count(); }

}  // namespace

std::vector<std::shared_ptr<Subsystem>>& Engine::Subsystems() {
    static std::vector<std::shared_ptr<Subsystem>> subsystems;
    return subsystems;
}

void Engine::Startup(const EngineOptions& options) {
    if (State().running) Shutdown();
    if (!options.dataDir.empty()) Application::SetPersistentDataPath(options.dataDir);
    EngineState& s = State();
    s.running = true;
    s.manualClock = options.manualClock;
    s.started = s.lastFrame = Clock::now();
    MutableTime() = TimeState();
    World::Get();
}

void Engine::Shutdown() {
    auto& subsystems = Subsystems();
    for (auto it = subsystems.rbegin(); it != subsystems.rend(); ++it) (*it)->OnShutdown();
    World::Reset();
    RoutineScheduler::Reset();
    subsystems.clear();
    RunWorldResets();
    MutableTime() = TimeState();
    State().running = false;
}

bool Engine::IsRunning() { return State().running; }
bool Engine::IsManualClock() { return State().manualClock; }

void Engine::AddSubsystem(std::shared_ptr<Subsystem> subsystem) {
    if (subsystem) Subsystems().push_back(std::move(subsystem));
}

void Engine::RemoveSubsystem(const Subsystem* subsystem) {
    std::erase_if(Subsystems(), [subsystem](const auto& s) { return s.get() == subsystem; });
}

void Engine::Step(float dt) {
    TimeState& t = MutableTime();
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
        auto due = s.lastFrame + frameTime;
        if (Clock::now() < due) std::this_thread::sleep_until(due);
    }
    auto now = Clock::now();
    float dt = std::chrono::duration<float>(now - s.lastFrame).count();
    s.lastFrame = now;
    Frame(dt, RealSeconds(s.started));
}

void Engine::Frame(float unscaledDt, double realNow) {
    if (!State().running) Startup();
    World& world = World::Get();
    RoutineScheduler& routines = RoutineScheduler::Get();
    auto& subsystems = Subsystems();
    TimeState& t = MutableTime();
    world.SetInFrame(true);

    // 1. clock
    unscaledDt = std::max(unscaledDt, 0.0f);
    t.unscaledDeltaTime = unscaledDt;
    t.deltaTime = std::min(unscaledDt, Time::MaximumDeltaTime()) * t.timeScale;
    t.time += t.deltaTime;
    t.unscaledTime += unscaledDt;
    t.realtime = realNow;
    ++t.frameCount;

    // 2. platform events
    for (bool paused : Application::TakePauseNotifications()) world.RunApplicationPaused(paused);
    for (size_t i = 0; i < subsystems.size(); ++i) subsystems[i]->OnPlatformEvents();

    // 3. starts
    world.RunStarts();

    // 4. physics steps
    if (t.deltaTime > 0) {
        t.fixedAccumulator += t.deltaTime;
        const double epsilon = 1e-6;
        while (t.fixedAccumulator + epsilon >= t.fixedDeltaTime) {
            t.fixedAccumulator -= t.fixedDeltaTime;
            t.inFixedStep = true;
            world.RunFixedUpdates();
            for (size_t i = 0; i < subsystems.size(); ++i) subsystems[i]->OnFixedStep();
            ++t.fixedStepCount;
            routines.RunFixedStep();
            t.inFixedStep = false;
        }
        if (t.fixedAccumulator < 0) t.fixedAccumulator = 0;
    }

    // 5. updates, routines, tweens
    world.RunUpdates();
    routines.RunFrame();
    for (size_t i = 0; i < subsystems.size(); ++i) subsystems[i]->OnFrameUpdate();

    // 6. late updates
    world.RunLateUpdates();

    // 7. rendering and captures
    for (size_t i = 0; i < subsystems.size(); ++i) subsystems[i]->OnRender();

    // 8. end of frame
    world.SetInFrame(false);
    world.EndOfFrame();
    Dispatcher::Drain();
    for (size_t i = 0; i < subsystems.size(); ++i) subsystems[i]->OnEndFrame();
}

}  // namespace hearth
