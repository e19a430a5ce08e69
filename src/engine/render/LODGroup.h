#pragma once
// Levels of detail: a group of renderers of which one level draws at a time, chosen per camera
// by how tall the group stands on the screen (its bounds' size over the view's height at its
// distance). Level 0 is the most detailed; each level draws while the group is at least its
// screen height; below the last level's, nothing draws. Shadows follow the level the camera
// chose. Distant scenery drawn with a handful of triangles instead of its full mesh.
#include <vector>

#include "engine/Component.h"
#include "engine/Ref.h"
#include "engine/render/Bounds.h"

namespace hearth {

class Camera;
class Renderer;

struct LOD {
    float screenRelativeHeight = 0;  // 0..1 of the view's height
    std::vector<Ref<Renderer>> renderers;
    void DeclareFields(FieldList& f) { f("screenRelativeHeight", screenRelativeHeight)("renderers", renderers); }
};

class LODGroup final : public Component {
    HEARTH_COMPONENT(LODGroup)

public:
    // Levels from the most detailed; heights are made to fall from level to level.
    void SetLODs(std::vector<LOD> lods);
    const std::vector<LOD>& GetLODs() const { return _lods; }
    // The level the camera sees now (-1: none, the group is too small or has no renderers).
    int LevelFor(const Camera& camera) const;
    // How tall the group stands in the camera's view (0..).
    float ScreenRelativeHeight(const Camera& camera) const;

    void DeclareFields(FieldList& f) override;
    int _registryIndex = -1;

private:
    void OnEnabled() override;
    void OnDisabled() override;
    Bounds GroupBounds(bool& any) const;
    std::vector<LOD> _lods;
};

}  // namespace hearth
