#include "engine/SceneLoading.h"

#if defined(__linux__)
#include <sched.h>
#endif

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cmath>
#include <condition_variable>
#include <deque>
#include <exception>
#include <mutex>
#include <thread>
#include <unordered_map>

#include "engine/Engine.h"
#include "engine/Log.h"
#include "engine/Reset.h"
#include "engine/Scene.h"
#include "engine/World.h"

namespace hearth {

namespace {

struct LoadJob {
    ScenePreparation::Step step;
    std::atomic<bool> cancelled{false};
};
using JobPtr = std::shared_ptr<LoadJob>;

// Runs one part of a step; a throw is one log line and the step still counts as done.
void RunLoadPart(const std::string& scene, const std::string& step, const std::function<void()>& part) {
    if (!part) return;
    try {
        part();
    } catch (const std::exception& e) {
        Log::Error("Scene " + scene + ": loading " + step + " failed: " + e.what());
    } catch (...) {
        Log::Error("Scene " + scene + ": loading " + step + " failed");
    }
}

// The worker threads and what they hand back. Everything here is under the mutex.
struct LoadWorkerPool {
    std::mutex mutex;
    std::condition_variable wake;
    std::deque<std::pair<std::string, JobPtr>> queue;  // (scene, job)
    std::deque<JobPtr> finished;                       // background parts done, for the main thread
    std::vector<std::thread> threads;
    bool stopping = false;

    ~LoadWorkerPool() { Stop(); }
    void Start() {
        if (!threads.empty()) return;
        stopping = false;
        const int count = SceneLoading::WorkerCount();
        for (int i = 0; i < count; ++i) threads.emplace_back([this] { Work(); });
    }
    void Work() {
        for (;;) {
            std::pair<std::string, JobPtr> item;
            {
                std::unique_lock lock(mutex);
                wake.wait(lock, [this] { return stopping || !queue.empty(); });
                if (stopping) return;
                item = std::move(queue.front());
                queue.pop_front();
            }
            if (!item.second->cancelled) RunLoadPart(item.first, item.second->step.name, item.second->step.background);
            std::lock_guard lock(mutex);
            if (!item.second->cancelled) finished.push_back(std::move(item.second));
        }
    }
    void Stop() {
        {
            std::lock_guard lock(mutex);
            stopping = true;
            for (auto& [scene, job] : queue) job->cancelled = true;
            queue.clear();
        }
        wake.notify_all();
        for (std::thread& t : threads) t.join();
        threads.clear();
        finished.clear();
        stopping = false;
    }
};

LoadWorkerPool& LoadWorkers() {
    static LoadWorkerPool pool;
    return pool;
}

struct LoadingState {
    std::unordered_map<std::string, SceneManager::Preparer> preparers;
    float budgetMs = 6.0f;
    AsyncOperationPtr pending;
    std::vector<JobPtr> jobs;       // every job of the pending load
    std::deque<JobPtr> mainQueue;   // waiting for their main-thread part
    bool resetRegistered = false;
};

LoadingState& Loading() {
    static LoadingState s;
    return s;
}

void RegisterLoadingReset() {
    LoadingState& s = Loading();
    if (s.resetRegistered) return;
    s.resetRegistered = true;
    OnWorldReset([] {
        LoadWorkers().Stop();
        LoadingState& st = Loading();
        st.preparers.clear();
        st.pending.reset();
        st.jobs.clear();
        st.mainQueue.clear();
        st.budgetMs = 6.0f;
        st.resetRegistered = false;
    });
}

}  // namespace

// Drives the pending load once a frame: the main-thread parts within the budget, the
// progress, and the activation.
class SceneLoadingSystem final : public Subsystem {
public:
    PhaseSet Phases() const override { return {Phase::Tweens}; }
    void OnPhase(Phase) override { Tick(); }
    std::string Name() const override { return "SceneLoading"; }

    static void Cancel() {
    LoadingState& s = Loading();
    if (!s.pending) return;
    for (const JobPtr& job : s.jobs) job->cancelled = true;
    s.pending->_cancelled = true;
    s.pending->_done = true;
    s.pending.reset();
    s.jobs.clear();
    s.mainQueue.clear();
    }
    static AsyncOperationPtr Start(std::string_view name);

    static void Tick() {
        LoadingState& s = Loading();
        AsyncOperationPtr op = s.pending;
        if (!op) return;
        if (op->_activating) {
            // The scene was built at the end of the last frame.
            op->_progress = 1.0f;
            op->_done = true;
            s.pending.reset();
            s.jobs.clear();
            return;
        }
        {
            LoadWorkerPool& pool = LoadWorkers();
            std::lock_guard lock(pool.mutex);
            while (!pool.finished.empty()) {
                s.mainQueue.push_back(std::move(pool.finished.front()));
                pool.finished.pop_front();
            }
        }
        using Clock = std::chrono::steady_clock;
        const auto start = Clock::now();
        bool ranOne = false;
        while (!s.mainQueue.empty() && s.pending == op) {
            if (ranOne && std::chrono::duration<float, std::milli>(Clock::now() - start).count() >= s.budgetMs) break;
            JobPtr job = std::move(s.mainQueue.front());
            s.mainQueue.pop_front();
            if (job->cancelled) continue;
            RunLoadPart(op->_scene, job->step.name, job->step.mainThread);
            job->step = {};  // what the step held (decoded data) goes now
            ++op->_stepsDone;
            ranOne = true;
        }
        if (s.pending != op) return;  // a main-thread part started another load
        op->_progress = 0.9f * (op->_stepCount > 0 ? static_cast<float>(op->_stepsDone) / op->_stepCount : 1.0f);
        if (op->_stepsDone >= op->_stepCount) {
            op->_progress = 0.9f;
            if (op->_allowActivation && World::Get().RequestLoad(op->_scene)) op->_activating = true;
        }
    }
};

namespace detail {

// Cancels the pending background load (a synchronous load or a newer background load
// takes its place).
void CancelBackgroundLoad() { SceneLoadingSystem::Cancel(); }

// Runs a scene's preparation at once in the calling thread (a synchronous load).
void PrepareNow(const std::string& scene) {
    LoadingState& s = Loading();
    auto it = s.preparers.find(scene);
    if (it == s.preparers.end()) return;
    ScenePreparation preparation;
    SceneManager::Preparer preparer = it->second;
    RunLoadPart(scene, "its preparation", [&] { preparer(preparation); });
    for (auto& step : preparation.Steps()) {
        RunLoadPart(scene, step.name, step.background);
        RunLoadPart(scene, step.name, step.mainThread);
    }
}

}  // namespace detail

void SceneManager::RegisterPreparer(std::string name, Preparer preparer) {
    RegisterLoadingReset();
    Loading().preparers[std::move(name)] = std::move(preparer);
}

AsyncOperationPtr SceneManager::LoadSceneAsync(std::string_view name) { return SceneLoadingSystem::Start(name); }

AsyncOperationPtr SceneLoadingSystem::Start(std::string_view name) {
    if (!SceneManager::IsRegistered(name)) {
        Log::Error("Scene not registered: " + std::string(name));
        return nullptr;
    }
    RegisterLoadingReset();
    LoadingState& s = Loading();
    if (s.pending && s.pending->_scene == name && !s.pending->_activating) return s.pending;
    Cancel();
    auto op = std::make_shared<AsyncOperation>();
    op->_scene = std::string(name);
    s.pending = op;
    ScenePreparation preparation;
    if (auto it = s.preparers.find(op->_scene); it != s.preparers.end()) {
        SceneManager::Preparer preparer = it->second;
        RunLoadPart(op->_scene, "its preparation", [&] { preparer(preparation); });
    }
    op->_stepCount = static_cast<int>(preparation.Steps().size());
    LoadWorkerPool& pool = LoadWorkers();
    bool queued = false;
    for (auto& step : preparation.Steps()) {
        auto job = std::make_shared<LoadJob>();
        job->step = std::move(step);
        s.jobs.push_back(job);
        if (job->step.background) {
            std::lock_guard lock(pool.mutex);
            pool.queue.emplace_back(op->_scene, job);
            queued = true;
        } else {
            s.mainQueue.push_back(job);
        }
    }
    if (queued) {
        {
            std::lock_guard lock(pool.mutex);
            pool.Start();
        }
        pool.wake.notify_all();
    }
    Engine::RequireSubsystem<SceneLoadingSystem>();
    return op;
}

namespace SceneLoading {

void SetFrameBudget(float milliseconds) {
    RegisterLoadingReset();
    Loading().budgetMs = std::isfinite(milliseconds) ? std::max(0.0f, milliseconds) : 6.0f;
}
float FrameBudget() { return Loading().budgetMs; }

int WorkerCount() {
    // The cores this process may run on (a container or `taskset` may give it fewer than the
    // machine has).
    unsigned cores = std::thread::hardware_concurrency();
#if defined(__linux__)
    cpu_set_t set;
    CPU_ZERO(&set);
    if (sched_getaffinity(0, sizeof set, &set) == 0 && CPU_COUNT(&set) > 0) cores = static_cast<unsigned>(CPU_COUNT(&set));
#endif
    return static_cast<int>(std::clamp(cores > 1 ? cores - 1 : 1u, 1u, 4u));
}

AsyncOperationPtr Pending() { return Loading().pending; }

}  // namespace SceneLoading

}  // namespace hearth
