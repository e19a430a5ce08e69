#include "core/LoadingScene.h"

#include <algorithm>
#include <cmath>

#if defined(__GLIBC__)
#include <malloc.h>
#endif

#include "engine/Format.h"
#include "engine/Log.h"
#include "engine/Scene.h"

namespace chimney {

float LoadingScene::FillFor(float progress) {
    if (!std::isfinite(progress)) return 0;
    return std::clamp(progress / 0.9f, 0.0f, 1.0f);
}

int LoadingScene::PercentFor(float progress) {
    // Whole percent, halves to the even neighbour (the default rounding mode).
    return static_cast<int>(std::nearbyint(FillFor(progress) * 100.0f));
}

void LoadingScene::OnCreated() {
    if (NextSceneName.empty()) {
        hearth::Log::Error("LoadingScene: no scene to load");
        return;
    }
    _operation = hearth::SceneManager::LoadSceneAsync(NextSceneName);
    if (_operation) _operation->SetAllowSceneActivation(false);
}

void LoadingScene::OnEnabled() {
    // One routine per load: enabled again after a pause of the object, it goes on where it was.
    if (!_operation || _operation->IsDone()) return;
    StartRoutine(Track());
}

void LoadingScene::Show(float fill, int percent) {
    if (hearth::Image* image = _percentImage.Get()) image->SetFillAmount(fill);
    if (hearth::Image* image = _percentImage2.Get()) image->SetFillAmount(fill);
    if (hearth::Label* text = _text.Get()) text->SetText(hearth::Format(_format, percent));
}

hearth::Routine LoadingScene::Track() {
    hearth::AsyncOperationPtr op = _operation;
    // The engine's progress stops at 0.9 while the activation is held back.
    while (op->Progress() < 0.9f && !op->IsCancelled()) {
        Show(FillFor(op->Progress()), PercentFor(op->Progress()));
        co_await hearth::NextFrame();
    }
    if (op->IsCancelled()) co_return;
    Show(1.0f, 100);
#if defined(__GLIBC__)
    // What the load freed (file bytes, decode buffers) goes back to the system.
    malloc_trim(0);
#endif
    op->SetAllowSceneActivation(true);
}

}  // namespace chimney
