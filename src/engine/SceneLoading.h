#pragma once
// Loading a scene in the background. What a scene needs (models, textures, fonts, sounds,
// tables) is read and decoded on worker threads while the current scene keeps running and
// drawing; the steps that must run on the main thread (object creation, uploads) are spread
// over frames within a time budget; the scene itself is built when every step is done and its
// activation is allowed.
//
//   SceneManager::RegisterPreparer("Game", [](ScenePreparation& p) {
//       auto decoded = std::make_shared<DecodedModel>();
//       p.Add("House0", [=] { *decoded = DecodeModelFile(path); },     // worker thread
//                       [=] { cache["House0"] = BuildModel(*decoded); }); // main thread
//   });
//   AsyncOperationPtr op = SceneManager::LoadSceneAsync("Game");
//   op->SetAllowSceneActivation(false);  // progress stops at 0.9 until allowed
//
// A step whose work throws (a missing or damaged file) logs one line and counts as done: the
// scene opens with what it has and the progress never hangs.
//
// One background load at a time: a newer LoadSceneAsync of another scene, or any
// SceneManager::LoadScene, cancels the pending one (it never activates; its steps still
// running on a worker finish and are dropped). Asking again for the scene already pending
// returns the same operation. A synchronous SceneManager::LoadScene of a scene with a
// preparer runs the preparation at once, in the calling thread, before building.
#include <functional>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

namespace hearth {

class AsyncOperation {
public:
    // 0..1: the share of preparation steps done, times 0.9; it stays at 0.9 while activation
    // is held back, and is 1 once the scene is built.
    float Progress() const { return _progress; }
    // The scene was built (or the load was cancelled).
    bool IsDone() const { return _done; }
    bool IsCancelled() const { return _cancelled; }
    const std::string& SceneName() const { return _scene; }
    bool AllowSceneActivation() const { return _allowActivation; }
    void SetAllowSceneActivation(bool allow) { _allowActivation = allow; }
    // Steps done and steps in all.
    int StepsDone() const { return _stepsDone; }
    int StepCount() const { return _stepCount; }

private:
    friend class SceneLoadingSystem;
    std::string _scene;
    float _progress = 0;
    bool _done = false, _cancelled = false, _allowActivation = true, _activating = false;
    int _stepsDone = 0, _stepCount = 0;
};
using AsyncOperationPtr = std::shared_ptr<AsyncOperation>;

// The steps a scene's preparer adds. Each step has a part for a worker thread and a part
// for the main thread; either may be empty. The worker part must touch no scene object, no
// GL state and nothing the main thread changes meanwhile; the main-thread part runs after
// it, in a later frame with budget left.
class ScenePreparation {
public:
    struct Step {
        std::string name;
        std::function<void()> background;
        std::function<void()> mainThread;
    };
    void Add(std::string name, std::function<void()> background, std::function<void()> mainThread = {}) {
        _steps.push_back({std::move(name), std::move(background), std::move(mainThread)});
    }
    void AddMainThread(std::string name, std::function<void()> mainThread) {
        _steps.push_back({std::move(name), {}, std::move(mainThread)});
    }
    std::vector<Step>& Steps() { return _steps; }

private:
    std::vector<Step> _steps;
};

namespace SceneLoading {
// Main-thread time per frame given to preparation steps, in milliseconds (default 6). At
// least one step runs per frame, so a step longer than the budget still moves on.
void SetFrameBudget(float milliseconds);
float FrameBudget();
// The worker threads the background parts run on: one less than the cores the process may
// use, at least one, at most four. Started on first use, joined when the world is reset.
int WorkerCount();
// The pending background load, or null.
AsyncOperationPtr Pending();
}  // namespace SceneLoading

}  // namespace hearth
