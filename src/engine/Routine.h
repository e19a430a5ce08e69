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
// A routine may also co_await another routine directly (`co_await Fly();`): the inner one
// runs at once, its waits hold the outer one, and the outer goes on when it ends; stopping
// the outer stops both.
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
    struct promise_type;
    using Handle = std::coroutine_handle<promise_type>;
    struct FinalAwaiter {
        bool await_ready() const noexcept { return false; }
        // An inner routine hands control back to the routine awaiting it, unless it failed:
        // then every routine awaiting it fails too (the failure is logged once) and the
        // scheduler ends the outermost.
        std::coroutine_handle<> await_suspend(Handle h) noexcept {
            Handle parent = h.promise().parent;
            if (!parent) return std::noop_coroutine();
            if (h.promise().failed) {
                for (Handle p = parent; p; p = p.promise().parent) p.promise().failed = true;
                return std::noop_coroutine();
            }
            return parent;
        }
        void await_resume() const noexcept {}
    };
    struct promise_type {
        WaitState wait;
        Handle child;   // the routine this one awaits, if any
        Handle parent;  // the routine awaiting this one, if any
        bool failed = false;  // an exception escaped this routine or one it awaited
        Routine get_return_object() { return Routine(Handle::from_promise(*this)); }
        std::suspend_always initial_suspend() noexcept { return {}; }
        FinalAwaiter final_suspend() noexcept { return {}; }
        void return_void() noexcept {}
        void unhandled_exception() noexcept;
    };

    // co_await on a routine runs it as an inner routine of the awaiting one.
    auto operator co_await() && noexcept {
        struct Awaiter {
            Handle inner;
            Handle outer{};
            bool await_ready() const noexcept { return !inner || inner.done(); }
            Handle await_suspend(Handle awaiting) noexcept {
                outer = awaiting;
                awaiting.promise().child = inner;
                inner.promise().parent = awaiting;
                return inner;
            }
            void await_resume() noexcept {
                if (outer) outer.promise().child = nullptr;
            }
        };
        return Awaiter{_handle};
    }
    // The routine whose wait holds this one: the innermost awaited routine.
    static Handle Innermost(Handle h) {
        while (h && h.promise().child) h = h.promise().child;
        return h;
    }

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
    // Due, evaluating a predicate safely; a routine stopped or failed meanwhile is finished.
    bool Check(size_t index, bool fixedPhase);

    std::vector<Entry> _entries;
    size_t _holes = 0;
    uint64_t _nextId = 1;
    int _passDepth = 0;
};

}  // namespace hearth
