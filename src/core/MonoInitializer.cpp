/*
 * Guards a manager's set-up and its scene-load survival with one flag each, so repeated calls do
 * nothing.
 */
#include "core/MonoInitializer.h"

namespace chimney {

void MonoInitializer::Init() {
    if (_isInitialized) return;
    _isInitialized = true;
    InitCore();
}

void MonoInitializer::SetDontDestroy() {
    if (!_dontDestroy || _isSetDontDestroy) return;
    _isSetDontDestroy = true;
    hearth::DontDestroyOnLoad(GetSceneObject());
}

}  // namespace chimney
