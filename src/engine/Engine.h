#pragma once
// The engine's entry points and the frame. One frame:
//   1. clock: unscaled step; scaled step = min(unscaled, 1/3 s) × time scale
//   2. platform events: pause and resume (OnApplicationPaused), subsystems' events
//   3. OnStart of behaviours that have not started
//   4. physics steps of the fixed step while the accumulated scaled time allows:
//      OnFixedUpdate, subsystems' OnFixedStep (physics world, triggers), routines waiting
//      for a physics step
//   5. OnUpdate; routines waiting for a frame, seconds or a predicate; subsystems'
//      OnFrameUpdate (tweens, audio)
//   6. OnLateUpdate
//   7. subsystems' OnRender
//   8. deferred destroys and scene loads, the dispatcher's queue, subsystems' OnEndFrame
#include <memory>
#include <string>
#include <vector>

namespace hearth {

// A part of the engine driven by the frame (physics, tweens, audio, rendering).
class Subsystem {
public:
    virtual ~Subsystem() = default;
    virtual void OnPlatformEvents() {}
    virtual void OnFixedStep() {}
    virtual void OnFrameUpdate() {}
    virtual void OnRender() {}
    virtual void OnEndFrame() {}
    virtual void OnShutdown() {}
};

struct EngineOptions {
    // The clock is stepped by hand (Step, StepFrames) instead of following real time.
    bool manualClock = true;
    // The persistent data folder; empty keeps the current one.
    std::string dataDir;
};

class Engine {
public:
    static void Startup(const EngineOptions& options = {});
    // Tears the whole world down and runs every registered reset; Startup may follow.
    static void Shutdown();
    static bool IsRunning();
    static bool IsManualClock();

    // One frame with an unscaled step of dt seconds (hand-stepped clock).
    static void Step(float dt);
    static void StepFrames(int frames, float dt);
    // One frame on the real clock, waiting for the target frame rate if one is set.
    static void RunFrame();

    static void AddSubsystem(std::shared_ptr<Subsystem> subsystem);
    static void RemoveSubsystem(const Subsystem* subsystem);
    template <typename T>
    static std::shared_ptr<T> GetSubsystem() {
        for (auto& s : Subsystems())
            if (auto t = std::dynamic_pointer_cast<T>(s)) return t;
        return nullptr;
    }

private:
    static std::vector<std::shared_ptr<Subsystem>>& Subsystems();
    static void Frame(float unscaledDt, double realNow);
};

}  // namespace hearth
