#pragma once
// Timed routines as C++20 coroutines. A routine is a function returning Routine that waits
// with co_await:
//
//   hearth::Routine Blink() {
//       while (true) {
//           co_await hearth::WaitSeconds(0.5f);   // scaled time
//           Toggle();
//       }
//   }
//   StartRoutine(Blink());
//
// Waits: NextFrame() (the next frame's update), WaitSeconds (scaled: frozen while the time
// scale is 0), WaitRealSeconds (real time), WaitFixedSteps(n) (after n physics steps),
// WaitUntil(predicate) (checked once a frame), WaitRoutine(handle) (until another ends).
// A routine started by a behaviour stops when the behaviour is disabled, deactivated or
// destroyed; stopping destroys the coroutine, so its locals are destroyed.
#include <coroutine>
#include <cstdint>
#include <functional>
#include <vector>

namespace hearth {

class Behaviour;

enum class WaitKind : uint8_t { None, Frame, ScaledTime, RealTime, FixedSteps, Predicate };

struct WaitState {
    WaitKind kind = WaitKind::None;
    int64_t frameOrStep = 0;
    double until = 0;
    std::function<bool()> predicate;
};

class Routine {
public:
    struct promise_type {
        WaitState wait;
        Routine get_return_object() { return Routine(std::coroutine_handle<promise_type>::from_promise(*this)); }
        std::suspend_always initial_suspend() noexcept { return {}; }
        std::suspend_always final_suspend() noexcept { return {}; }
        void return_void() noexcept {}
        void unhandled_exception() noexcept;
    };
    using Handle = std::coroutine_handle<promise_type>;

    Routine(Routine&& other) noexcept : _handle(other._handle) { other._handle = nullptr; }
    Routine& operator=(Routine&& other) noexcept;
    Routine(const Routine&) = delete;
    Routine& operator=(const Routine&) = delete;
    ~Routine();

    Handle Release() {
        Handle h = _handle;
        _handle = nullptr;
        return h;
    }

private:
    explicit Routine(Handle handle) : _handle(handle) {}
    Handle _handle;
};

// Identifies a started routine; reads as finished once it ends or is stopped.
class RoutineHandle {
public:
    RoutineHandle() = default;
    explicit RoutineHandle(uint64_t id) : _id(id) {}
    bool IsRunning() const;
    uint64_t Id() const { return _id; }
    explicit operator bool() const { return IsRunning(); }

private:
    uint64_t _id = 0;
};

namespace detail {
struct WaitAwaiter {
    WaitState state;
    bool ready = false;
    bool await_ready() const noexcept { return ready; }
    void await_suspend(Routine::Handle h) noexcept { h.promise().wait = std::move(state); }
    void await_resume() const noexcept {}
};
}  // namespace detail

detail::WaitAwaiter NextFrame();
detail::WaitAwaiter WaitSeconds(double seconds);
detail::WaitAwaiter WaitRealSeconds(double seconds);
detail::WaitAwaiter WaitFixedSteps(int64_t steps);
detail::WaitAwaiter WaitUntil(std::function<bool()> predicate);
detail::WaitAwaiter WaitRoutine(RoutineHandle handle);

// Runs every started routine. One per world; the frame drives it.
class RoutineScheduler {
public:
    static RoutineScheduler& Get();
    static void Reset();

    // Starts a routine: it runs at once up to its first wait. owner may be null (the
    // dispatcher's routines).
    RoutineHandle Start(Routine routine, const Behaviour* owner);
    void Stop(const RoutineHandle& handle);
    void StopOwnedBy(const Behaviour* owner);
    bool IsRunning(uint64_t id) const;
    size_t Count() const { return _entries.size() - _holes; }

    // Step 4 of the frame: routines waiting for physics steps.
    void RunFixedStep();
    // Step 5 of the frame: routines waiting for a frame, seconds or a predicate.
    void RunFrame();

private:
    struct Entry {
        Routine::Handle handle;
        const Behaviour* owner;
        uint64_t id;
        bool running;
        bool stopRequested;
    };
    RoutineScheduler() { _entries.reserve(1024); }
    void Resume(size_t index);
    void Finish(size_t index);
    void Compact();
    bool Due(const WaitState& wait, bool fixedPhase) const;

    std::vector<Entry> _entries;
    size_t _holes = 0;
    uint64_t _nextId = 1;
    int _passDepth = 0;
};

}  // namespace hearth
