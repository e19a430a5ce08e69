#include "engine/ui/Reflow.h"

#include "engine/SceneObject.h"
#include "engine/ui/Canvas.h"

namespace hearth {

RectPlacement RectPlacement::Of(const RectTransform& rect) {
    RectPlacement p;
    p.anchorMin = rect.AnchorMin();
    p.anchorMax = rect.AnchorMax();
    p.position = rect.AnchoredPosition();
    p.size = rect.SizeDelta();
    p.pivot = rect.Pivot();
    return p;
}

void RectPlacement::ApplyTo(RectTransform& rect) const {
    rect.SetAnchors(anchorMin, anchorMax);
    rect.SetPivot(pivot);
    rect.SetSizeDelta(size);
    rect.SetAnchoredPosition(position);
}

Reflow* Reflow::Add(SceneObject& object, const RectPlacement& narrow) {
    auto* rect = object.GetComponent<RectTransform>();
    if (!rect) return nullptr;
    // Taken before the component exists: it places the element as soon as it is enabled.
    const RectPlacement wide = RectPlacement::Of(*rect);
    Reflow* reflow = object.GetComponent<Reflow>();
    if (!reflow) {
        reflow = object.AddComponent<Reflow>();
        wide.ApplyTo(*rect);
    }
    reflow->_wide = wide;
    reflow->_narrow = narrow;
    reflow->_shown = -1;
    reflow->Apply();
    return reflow;
}

bool Reflow::IsNarrow() const {
    Canvas* canvas = GetSceneObject()->GetComponentInParent<Canvas>();
    canvas = canvas ? canvas->RootCanvas() : nullptr;
    RectTransform* rect = canvas ? canvas->GetRectTransform() : nullptr;
    return rect && rect->GetRect().width > 0 && rect->GetRect().width < NARROW_WIDTH;
}

void Reflow::Apply() {
    RectTransform* rect = GetComponent<RectTransform>();
    if (!rect) return;
    const int narrow = IsNarrow() ? 1 : 0;
    if (narrow == _shown) return;
    _shown = narrow;
    (narrow ? _narrow : _wide).ApplyTo(*rect);
}

void Reflow::OnUpdate() { Apply(); }

}  // namespace hearth
