#include "core/SceneStackManager.h"

#include "core/LoadingScene.h"
#include "engine/Log.h"
#include "engine/Scene.h"

namespace chimney {

void SceneStackManager::Push(const std::string& sceneName, bool isAsync) {
    if (sceneName == _loadingSceneName) return;
    if (!hearth::SceneManager::IsRegistered(sceneName)) {
        hearth::Log::Error("Scene not registered: " + sceneName);
        return;
    }
    _previousSceneName = _currentSceneName;
    _currentSceneName = sceneName;
    _stack.push_back(sceneName);
    Load(sceneName, isAsync);
}

void SceneStackManager::Pop(bool isAsync) {
    // The first pushed scene is never left by going back.
    if (_stack.size() < 2) return;
    _stack.pop_back();
    _previousSceneName = _currentSceneName;
    _currentSceneName = _stack.back();
    Load(_currentSceneName, isAsync);
}

void SceneStackManager::Load(const std::string& sceneName, bool isAsync) {
    if (isAsync && !_loadingSceneName.empty() && hearth::SceneManager::IsRegistered(_loadingSceneName)) {
        LoadingScene::NextSceneName = sceneName;
        hearth::SceneManager::LoadScene(_loadingSceneName);
        return;
    }
    if (isAsync && !_loadingSceneName.empty())
        hearth::Log::Warning("Scene not registered: " + _loadingSceneName + "; loading " + sceneName + " directly");
    hearth::SceneManager::LoadScene(sceneName);
}

}  // namespace chimney
