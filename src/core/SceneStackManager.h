#pragma once
// Navigation between the application's scenes like a stack of screens: Push loads a scene and
// remembers it, Pop goes back to the one below. Either move may go through the loading scene,
// whose LoadingScene component loads the real target in the background, shows the progress and
// switches to it when it is ready.
//
// A move asked for while a background load is under way replaces it: the loading scene is
// loaded again for the newer target and the older target is never built, so two scenes never
// open at once. A scene name nobody registered logs "Scene not registered: <name>" and changes
// nothing: the current scene stays and the stack is left as it was.
#include <string>
#include <vector>

#include "core/MonoSingleton.h"

namespace chimney {

class SceneStackManager final : public MonoSingleton<SceneStackManager> {
    HEARTH_COMPONENT(SceneStackManager)

public:
    void Push(const std::string& sceneName, bool isAsync);
    void Pop(bool isAsync);

    const std::string& CurrentSceneName() const { return _currentSceneName; }
    const std::string& PreviousSceneName() const { return _previousSceneName; }
    // Empty: no loading scene; every move loads its scene directly.
    const std::string& LoadingSceneName() const { return _loadingSceneName; }
    void SetLoadingSceneName(std::string name) { _loadingSceneName = std::move(name); }
    // The pushed scenes, the current one last.
    const std::vector<std::string>& Stack() const { return _stack; }

    void DeclareFields(hearth::FieldList& f) override {
        MonoInitializer::DeclareFields(f);
        f("_loadingSceneName", _loadingSceneName);
    }

private:
    void Load(const std::string& sceneName, bool isAsync);

    std::string _loadingSceneName = "LoadingScene";
    std::string _currentSceneName, _previousSceneName;
    std::vector<std::string> _stack;
};

}  // namespace chimney
