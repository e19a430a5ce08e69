#pragma once
// A small pool of worker threads for blocking work (file reads and writes, image encoding).
// Work runs on a worker; its answer is handed to the main thread through the dispatcher and
// runs there during a later frame. No worker ever calls game code: the work function touches
// only what it was given, and the completion is what runs on the main thread.
//
// A request made on behalf of an object (`owner`) is dropped, unanswered, when the owner is
// destroyed before the answer arrives.
#include <condition_variable>
#include <cstddef>
#include <deque>
#include <functional>
#include <memory>
#include <mutex>
#include <thread>
#include <vector>

#include "engine/Dispatcher.h"
#include "engine/Object.h"

namespace chimney {

class WorkerPool {
public:
    // The process's shared pool (two threads), started on first use.
    static WorkerPool& Shared();

    explicit WorkerPool(int threads);
    ~WorkerPool();  // finishes the queued work, then joins
    WorkerPool(const WorkerPool&) = delete;
    WorkerPool& operator=(const WorkerPool&) = delete;

    // Runs work on a worker.
    void Run(std::function<void()> work);

    // Runs work on a worker, then complete(result) on the main thread. With an owner, the
    // completion is dropped when the owner is gone by then.
    template <typename R>
    void Run(std::function<R()> work, std::function<void(R)> complete, const hearth::Object* owner = nullptr) {
        // The token is only read on the main thread; workers merely carry it.
        std::shared_ptr<hearth::ObjectToken> watch = owner ? owner->Token() : nullptr;
        Run([work = std::move(work), complete = std::move(complete), watch]() mutable {
            auto result = std::make_shared<R>(work());
            hearth::Dispatcher::Post([complete = std::move(complete), result, watch]() {
                if (watch && watch->object == nullptr) return;
                if (complete) complete(std::move(*result));
            });
        });
    }

    // Work queued or running.
    size_t Pending() const;
    // Blocks until every queued job has run (the completions may still be waiting for the
    // dispatcher).
    void WaitIdle();

private:
    void Loop();
    mutable std::mutex _mutex;
    std::condition_variable _wake, _idle;
    std::deque<std::function<void()>> _queue;
    size_t _running = 0;
    bool _stopping = false;
    std::vector<std::thread> _threads;
};

}  // namespace chimney
