#pragma once
// A crisp coloured outline around the meshes of an object and its children, a few pixels
// wide on the screen whatever the distance, drawn after the scene's opaque objects and never
// fogged. Set the colour and raise the needs-update flag; the outline takes the new colour
// (and looks for its meshes again) at the next frame.
#include <vector>

#include "engine/Component.h"
#include "engine/Math.h"
#include "engine/Ref.h"

namespace hearth {

class MeshRenderer;

class Outline final : public Component {
    HEARTH_COMPONENT(Outline)

public:
    const Color& OutlineColor() const { return _outlineColor; }
    void SetOutlineColor(const Color& c) { _outlineColor = c; }
    // In pixels at the current screen (clamped to 0..16).
    float OutlineWidth() const { return _outlineWidth; }
    void SetOutlineWidth(float w) { _outlineWidth = w < 0 ? 0 : (w > 16 ? 16 : w); }
    bool NeedsUpdate() const { return _needsUpdate; }
    void SetNeedsUpdate(bool v) { _needsUpdate = v; }

    // The colour in effect (taken from OutlineColor when the flag was last raised).
    const Color& AppliedColor() const { return _applied; }
    // Renderers outlined (refreshed with the flag and when the hierarchy changes).
    const std::vector<Ref<MeshRenderer>>& Targets();

    void DeclareFields(FieldList& f) override {
        f("_outlineColor", _outlineColor)("_outlineWidth", _outlineWidth);
    }
    int _registryIndex = -1;

private:
    void OnEnabled() override;
    void OnDisabled() override;
    void OnTransformChildrenChanged() override { _stale = true; }
    Color _outlineColor{1, 1, 1, 1};
    float _outlineWidth = 3.5f;
    bool _needsUpdate = true;
    Color _applied{1, 1, 1, 1};
    bool _stale = true;
    std::vector<Ref<MeshRenderer>> _targets;
};

}  // namespace hearth
