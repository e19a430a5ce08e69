#pragma once
// The engine's entry points and the frame. One frame:
//   1. clock: unscaled step; scaled step = min(unscaled, 1/3 s) × time scale
//   2. PlatformEvents: SDL is polled once and every event handed to the subsystems that want
//      platform events (the window turns quit, focus, minimise and resize into application and
//      screen facts); pause and resume then reach OnApplicationPaused in this same frame.
//      Then the Input and InterfaceEvents phases.
//   3. OnStart of behaviours that have not started
//   4. physics steps of the fixed step while the accumulated scaled time allows (at most
//      Time::MaximumAllowedTimestep of game time per frame): OnFixedUpdate; PhysicsPreStep;
//      PhysicsStep; ContactDispatch; routines waiting for a physics step
//   5. OnUpdate; routines waiting for a frame, seconds or a predicate; Animation; Particles;
//      Tweens
//   6. OnLateUpdate
//   7. Render; Capture; Present
//   8. deferred destroys and scene loads, the dispatcher's queue, EndOfFrame
#include <cstdint>
#include <initializer_list>
#include <memory>
#include <string>
#include <vector>

union SDL_Event;

namespace hearth {

// The moments of the frame a subsystem can join, in frame order.
enum class Phase : uint8_t {
    PlatformEvents,
    Input,
    InterfaceEvents,
    PhysicsPreStep,
    PhysicsStep,
    ContactDispatch,
    Animation,
    Particles,
    Tweens,
    Render,
    Capture,
    Present,
    EndOfFrame,
    Count
};

const char* ToString(Phase phase);

// A set of phases: PhaseSet{Phase::Render, Phase::Present}.
class PhaseSet {
public:
    constexpr PhaseSet() = default;
    constexpr PhaseSet(std::initializer_list<Phase> phases) {
        for (Phase p : phases) _bits |= Bit(p);
    }
    constexpr bool Contains(Phase p) const { return (_bits & Bit(p)) != 0; }
    constexpr bool Empty() const { return _bits == 0; }
    constexpr PhaseSet& Add(Phase p) {
        _bits |= Bit(p);
        return *this;
    }
    constexpr PhaseSet& Remove(Phase p) {
        _bits &= ~Bit(p);
        return *this;
    }
    constexpr uint32_t Bits() const { return _bits; }
    constexpr bool operator==(const PhaseSet&) const = default;

private:
    static constexpr uint32_t Bit(Phase p) { return 1u << static_cast<uint32_t>(p); }
    uint32_t _bits = 0;
};

// A part of the engine driven by the frame (physics, input, tweens, audio, rendering).
// Phases() and WantsPlatformEvents() are read once, when the subsystem is added.
class Subsystem {
public:
    virtual ~Subsystem();
    virtual PhaseSet Phases() const { return {}; }
    virtual void OnPhase(Phase) {}
    virtual bool WantsPlatformEvents() const { return false; }
    virtual void OnPlatformEvent(const SDL_Event&) {}
    // Engine::Shutdown, before the world's objects are destroyed: they still exist, and
    // their OnDestroyed may still call this subsystem.
    virtual void OnShutdownBeforeWorld() {}
    // Engine::Shutdown, after the world's objects are gone: release GPU, physics and device
    // state here.
    virtual void OnShutdownAfterWorld() {}
    // The name in log lines; the class name by default.
    virtual std::string Name() const;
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
    // Shutdown (or a world reset) is under way: teardown hooks run, nothing should be built.
    static bool IsShuttingDown();
    static bool IsManualClock();

    // One frame with an unscaled step of dt seconds (hand-stepped clock).
    static void Step(float dt);
    static void StepFrames(int frames, float dt);
    // One frame on the real clock, waiting for the target frame rate if one is set.
    static void RunFrame();

    // Both are safe from within any hook, a subsystem's own included. Within a phase
    // subsystems run in the order they were added; one added during a phase first runs in
    // the next phase it joins. A removed subsystem is never called again and is released
    // once no hook of it is running.
    static void AddSubsystem(std::shared_ptr<Subsystem> subsystem);
    static void RemoveSubsystem(const Subsystem* subsystem);
    // The first subsystem of type T, or nullptr.
    template <typename T>
    static T* GetSubsystem() {
        for (const Subsystem* s : SubsystemList())
            if (auto* t = dynamic_cast<const T*>(s)) return const_cast<T*>(t);
        return nullptr;
    }
    // The first subsystem of type T; a default-made one is added on first use.
    template <typename T>
    static T& RequireSubsystem() {
        if (T* t = GetSubsystem<T>()) return *t;
        auto made = std::make_shared<T>();
        T& ref = *made;
        AddSubsystem(std::move(made));
        return ref;
    }

private:
    // The live subsystems in the order they were added (removed ones are skipped).
    static const std::vector<Subsystem*>& SubsystemList();
    static void Frame(float unscaledDt, double realNow);
};

}  // namespace hearth
