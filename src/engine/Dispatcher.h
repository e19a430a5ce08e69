#pragma once
// The main-thread dispatcher: actions posted from any thread run on the main thread at the
// end of the frame (step 8), in the order posted. It can own routines too (they stop only
// when the world is reset).
#include <functional>
#include <thread>

#include "engine/Routine.h"

namespace hearth {

class Dispatcher {
public:
    // Records the calling thread as the main thread.
    static void Init();
    static bool IsInitialized();
    static bool IsMainThread();
    // Thread-safe.
    static void Post(std::function<void()> action);
    static RoutineHandle StartRoutine(Routine routine);
    static void StopRoutine(const RoutineHandle& handle);
    // Runs what has been posted so far (the engine calls this at the end of each frame).
    static void Drain();
    static size_t PendingCount();
};

}  // namespace hearth
