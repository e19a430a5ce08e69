/*
 * Keeps an outline registered with the render system while it is enabled, and rebuilds its cached
 * list of child renderers only when Targets is called with a mark set.
 */
#include "engine/render/Outline.h"

#include "engine/SceneObject.h"
#include "engine/render/RenderSystem.h"

namespace hearth {

void Outline::OnEnabled() {
    _stale = true;
    RenderSystem::Get().Register(this);
}

void Outline::OnDisabled() {
    // Instance gives null once the render system is gone.
    if (RenderSystem* r = RenderSystem::Instance()) r->Unregister(this);
}

const std::vector<Ref<MeshRenderer>>& Outline::Targets() {
    if (_needsUpdate) {
        _applied = _outlineColor;
        _needsUpdate = false;
        _stale = true;
    }
    if (_stale) {
        _stale = false;
        _targets.clear();
        if (SceneObject* o = GetSceneObject())
            for (MeshRenderer* r : o->GetComponentsInChildren<MeshRenderer>()) _targets.emplace_back(r);
    }
    return _targets;
}

}  // namespace hearth
