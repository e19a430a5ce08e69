#include "engine/render/LODGroup.h"

#include <algorithm>
#include <cmath>

#include "engine/Transform.h"
#include "engine/render/Camera.h"
#include "engine/render/RenderSystem.h"
#include "engine/render/Renderer.h"

namespace hearth {

void LODGroup::SetLODs(std::vector<LOD> lods) {
    float previous = 1e30f;
    for (LOD& l : lods) {
        l.screenRelativeHeight = std::clamp(std::isfinite(l.screenRelativeHeight) ? l.screenRelativeHeight : 0.0f, 0.0f, previous);
        previous = l.screenRelativeHeight;
    }
    _lods = std::move(lods);
}

// Each level's renderers are references: a copy's levels name the copy's renderers.
void LODGroup::DeclareFields(FieldList& f) { f("_lods", _lods); }

Bounds LODGroup::GroupBounds(bool& any) const {
    Bounds out;
    any = false;
    for (const LOD& l : _lods)
        for (const Ref<Renderer>& ref : l.renderers) {
            const Renderer* r = ref.Get();
            if (!r) continue;
            const Bounds b = r->WorldBounds();
            if (!any)
                out = b;
            else
                out.Encapsulate(b);
            any = true;
        }
    return out;
}

float LODGroup::ScreenRelativeHeight(const Camera& camera) const {
    bool any = false;
    const Bounds b = GroupBounds(any);
    if (!any) return 0;
    const float size = 2.0f * std::max({b.extents.x, b.extents.y, b.extents.z});
    if (camera.Orthographic()) return size / std::max(2.0f * camera.OrthographicSize(), 1e-6f);
    const float distance = glm::length(b.center - camera.GetTransform()->Position());
    const float halfFov = glm::radians(camera.FieldOfView()) * 0.5f;
    return size / std::max(2.0f * distance * std::tan(halfFov), 1e-6f);
}

int LODGroup::LevelFor(const Camera& camera) const {
    if (_lods.empty()) return -1;
    const float h = ScreenRelativeHeight(camera);
    for (size_t i = 0; i < _lods.size(); ++i)
        if (h >= _lods[i].screenRelativeHeight) return static_cast<int>(i);
    return -1;
}

void LODGroup::OnEnabled() { RenderSystem::Get().Register(this); }
void LODGroup::OnDisabled() {
    if (RenderSystem* r = RenderSystem::Instance()) r->Unregister(this);
}

}  // namespace hearth
