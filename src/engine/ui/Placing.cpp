#include "engine/ui/Placing.h"

namespace hearth {

RectTransform* Place(SceneObject* o, Vector2 anchorMin, Vector2 anchorMax, Vector2 position, Vector2 size, Vector2 pivot) {
    auto* rt = o->GetComponent<RectTransform>();
    rt->SetAnchors(anchorMin, anchorMax);
    rt->SetPivot(pivot);
    rt->SetSizeDelta(size);
    rt->SetAnchoredPosition(position);
    return rt;
}

RectTransform* Fill(SceneObject* o, float inset) { return Place(o, {0, 0}, {1, 1}, {0, 0}, {-2 * inset, -2 * inset}); }

}  // namespace hearth
