#include "toolbox/helpers/WorkerPool.h"

#include <exception>
#include <string>

#include "engine/Log.h"

namespace chimney {

WorkerPool& WorkerPool::Shared() {
    static WorkerPool pool(2);
    return pool;
}

WorkerPool::WorkerPool(int threads) {
    if (threads < 1) threads = 1;
    for (int i = 0; i < threads; ++i) _threads.emplace_back([this] { Loop(); });
}

WorkerPool::~WorkerPool() {
    {
        std::lock_guard lock(_mutex);
        _stopping = true;
    }
    _wake.notify_all();
    for (std::thread& t : _threads) t.join();
}

void WorkerPool::Run(std::function<void()> work) {
    {
        std::lock_guard lock(_mutex);
        _queue.push_back(std::move(work));
    }
    _wake.notify_one();
}

size_t WorkerPool::Pending() const {
    std::lock_guard lock(_mutex);
    return _queue.size() + _running;
}

void WorkerPool::WaitIdle() {
    std::unique_lock lock(_mutex);
    _idle.wait(lock, [this] { return _queue.empty() && _running == 0; });
}

void WorkerPool::Loop() {
    for (;;) {
        std::function<void()> job;
        {
            std::unique_lock lock(_mutex);
            _wake.wait(lock, [this] { return _stopping || !_queue.empty(); });
            if (_queue.empty()) return;  // stopping, and everything queued has run
            job = std::move(_queue.front());
            _queue.pop_front();
            ++_running;
        }
        try {
            job();
        } catch (const std::exception& e) {
            hearth::Log::Error(std::string("Worker job failed: ") + e.what());
        } catch (...) {
            hearth::Log::Error("Worker job failed");
        }
        {
            std::lock_guard lock(_mutex);
            --_running;
            if (_queue.empty() && _running == 0) _idle.notify_all();
        }
    }
}

}  // namespace chimney
