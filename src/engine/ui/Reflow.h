#pragma once
// Two placements of an element, one for wide canvases and one for narrow ones (portrait
// phones, where a canvas scaled from a landscape reference is about 720 units wide): the
// element takes the one its root canvas calls for, and takes it again whenever the canvas
// crosses the width. Panels lay out as rows on a wide screen and as columns on a narrow one.
#include "engine/Behaviour.h"
#include "engine/Math.h"
#include "engine/ui/RectTransform.h"

namespace hearth {

struct RectPlacement {
    Vector2 anchorMin{0.5f}, anchorMax{0.5f}, position{0}, size{100}, pivot{0.5f};
    void DeclareFields(FieldList& f) {
        f("anchorMin", anchorMin)("anchorMax", anchorMax)("position", position)("size", size)("pivot", pivot);
    }
    // The placement the element has now.
    static RectPlacement Of(const RectTransform& rect);
    void ApplyTo(RectTransform& rect) const;
};

class Reflow final : public Behaviour {
    HEARTH_COMPONENT(Reflow)

public:
    // Canvases narrower than this (in canvas units) use the narrow placement.
    static constexpr float NARROW_WIDTH = 1000.0f;
    RectPlacement _wide, _narrow;

    void DeclareFields(FieldList& f) override { f("_wide", _wide)("_narrow", _narrow); }
    // Keeps the element's present placement for wide canvases and `narrow` for narrow ones.
    static Reflow* Add(SceneObject& object, const RectPlacement& narrow);
    // Whether the element's root canvas is narrow now.
    bool IsNarrow() const;
    // Places the element for its canvas now.
    void Apply();

protected:
    void OnEnabled() override { Apply(); }
    void OnUpdate() override;

private:
    int _shown = -1;  // 0 wide, 1 narrow, -1 not yet
};

}  // namespace hearth
