#include "engine/Dispatcher.h"

#include <exception>
#include <mutex>
#include <string>
#include <vector>

#include "engine/Log.h"
#include "engine/Reset.h"

namespace hearth {
namespace {

struct DispatcherState {
    std::mutex mutex;
    std::vector<std::function<void()>> queue;
    std::vector<std::function<void()>> running;
    std::thread::id mainThread = std::this_thread::get_id();
    bool initialized = false;
    bool registered = false;
};

DispatcherState& State() {
    static DispatcherState state;
    if (!state.registered) {
        state.registered = true;
        OnWorldReset([] {
            std::lock_guard lock(State().mutex);
            State().queue.clear();
            State().initialized = false;
            State().registered = false;
        });
    }
    return state;
}

}  // namespace

void Dispatcher::Init() {
    DispatcherState& s = State();
    std::lock_guard lock(s.mutex);
    s.mainThread = std::this_thread::get_id();
    s.initialized = true;
}

bool Dispatcher::IsInitialized() { return State().initialized; }

bool Dispatcher::IsMainThread() { return std::this_thread::get_id() == State().mainThread; }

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
    {
        std::lock_guard lock(s.mutex);
        if (s.queue.empty()) return;
        s.running.swap(s.queue);
    }
    for (auto& action : s.running) {
        try {
            action();
        } catch (const std::exception& e) {
            Log::Error(std::string("Dispatched action failed: ") + e.what());
        }
    }
    s.running.clear();
}

size_t Dispatcher::PendingCount() {
    DispatcherState& s = State();
    std::lock_guard lock(s.mutex);
    return s.queue.size();
}

}  // namespace hearth
