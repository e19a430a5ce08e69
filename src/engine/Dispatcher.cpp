#include "engine/Dispatcher.h"

#include <exception>
#include <mutex>
#include <string>
#include <vector>

#include "engine/Log.h"
#include "engine/Reset.h"

namespace hearth {
namespace {

// Everything a worker thread reaches is under the mutex; the state itself lives for the
// process and is reset in place (detail::ResetDispatcher), so nothing is registered lazily.
struct DispatcherState {
    std::mutex mutex;
    std::vector<std::function<void()>> queue;
    std::vector<std::function<void()>> running;  // main thread only
    std::thread::id mainThread = std::this_thread::get_id();
    bool initialized = false;
    bool draining = false;  // main thread only
};

DispatcherState& State() {
    static DispatcherState state;
    return state;
}

}  // namespace

void detail::ResetDispatcher() {
    DispatcherState& s = State();
    std::vector<std::function<void()>> dropped;
    {
        std::lock_guard lock(s.mutex);
        dropped.swap(s.queue);
        s.initialized = false;
    }
    // Destroyed outside the lock: a capture's destructor may post.
}

void Dispatcher::Init() {
    DispatcherState& s = State();
    std::lock_guard lock(s.mutex);
    s.mainThread = std::this_thread::get_id();
    s.initialized = true;
}

bool Dispatcher::IsInitialized() {
    DispatcherState& s = State();
    std::lock_guard lock(s.mutex);
    return s.initialized;
}

bool Dispatcher::IsMainThread() {
    DispatcherState& s = State();
    std::lock_guard lock(s.mutex);
    return std::this_thread::get_id() == s.mainThread;
}

void Dispatcher::Post(std::function<void()> action) {
    if (!action) return;
    DispatcherState& s = State();
    std::lock_guard lock(s.mutex);
    s.queue.push_back(std::move(action));
}

RoutineHandle Dispatcher::StartRoutine(Routine routine) { return RoutineScheduler::Get().Start(std::move(routine), nullptr); }

void Dispatcher::StopRoutine(const RoutineHandle& handle) { RoutineScheduler::Get().Stop(handle); }

void Dispatcher::Drain() {
    DispatcherState& s = State();
    if (s.draining) return;  // from within an action: what it posted runs next time
    {
        std::lock_guard lock(s.mutex);
        if (s.queue.empty()) return;
        s.running.swap(s.queue);
    }
    s.draining = true;
    // Every action runs once, whatever it throws; the batch is cleared even so.
    for (size_t i = 0; i < s.running.size(); ++i) {
        try {
            s.running[i]();
        } catch (const std::exception& e) {
            Log::Error(std::string("Dispatched action failed: ") + e.what());
        } catch (...) {
            Log::Error("Dispatched action failed");
        }
    }
    s.running.clear();
    s.draining = false;
}

size_t Dispatcher::PendingCount() {
    DispatcherState& s = State();
    std::lock_guard lock(s.mutex);
    return s.queue.size();
}

}  // namespace hearth
