/*
 * Computes an element's rectangle from its parent's rectangle and its own anchors, pivot, position
 * and size delta, and writes the pivot's place into the Transform. The setters change the inputs
 * and call Recalculate, which reads the parent's rect through ParentRect and goes down through
 * ChildRects when its own rect has changed. A parent must therefore hold its new rect before its
 * children compute theirs. The lookups of parent, children and layout parts are cached, and each
 * cache is checked again on every call.
 */
#include "engine/ui/RectTransform.h"

#include <algorithm>

#include "engine/Engine.h"
#include "engine/SceneObject.h"
#include "engine/Transform.h"
#include "engine/ui/Layout.h"
#include "engine/ui/UiSystem.h"

namespace hearth {

UiRect UiRect::Intersect(const UiRect& a, const UiRect& b) {
    Vector2 min = glm::max(a.Min(), b.Min());
    // Raising the upper corner to min keeps the size from going negative: spans 0..10 and 20..30
    // give min 20 and max 20, so width 0.
    Vector2 max = glm::max(glm::min(a.Max(), b.Max()), min);
    return MinMax(min, max);
}

void RectTransform::SetAnchorMin(Vector2 v) {
    if (v == _anchorMin) return;
    _anchorMin = v;
    Recalculate();
}
void RectTransform::SetAnchorMax(Vector2 v) {
    if (v == _anchorMax) return;
    _anchorMax = v;
    Recalculate();
}
// Both anchors are stored before the single Recalculate, so no rect is computed from one new and
// one old anchor.
void RectTransform::SetAnchors(Vector2 min, Vector2 max) {
    if (min == _anchorMin && max == _anchorMax) return;
    _anchorMin = min;
    _anchorMax = max;
    Recalculate();
}
void RectTransform::SetAnchoredPosition(Vector2 v) {
    if (v == _anchoredPosition) return;
    _anchoredPosition = v;
    Recalculate();
}
void RectTransform::SetSizeDelta(Vector2 v) {
    if (v == _sizeDelta) return;
    _sizeDelta = v;
    Recalculate();
}
void RectTransform::SetPivot(Vector2 v) {
    if (v == _pivot) return;
    _pivot = v;
    Recalculate();
}

// Moves the lower-left corner and leaves the upper-right one in place. With pivot 0.5, size delta
// 100 and position 0, raising the offset from -50 to -30 gives size delta 80 and position 10, and
// OffsetMax stays 50.
void RectTransform::SetOffsetMin(Vector2 v) {
    Vector2 offset = v - OffsetMin();
    _sizeDelta -= offset;
    _anchoredPosition += offset * (Vector2(1) - _pivot);
    Recalculate();
}

// The mirror case: shifting the position by the pivot's share of the change keeps OffsetMin where
// it was.
void RectTransform::SetOffsetMax(Vector2 v) {
    Vector2 offset = v - OffsetMax();
    _sizeDelta += offset;
    _anchoredPosition += offset * _pivot;
    Recalculate();
}

RectTransform* RectTransform::ParentRect() const {
    Transform* t = GetTransform();
    Transform* parent = t ? t->GetParent() : nullptr;
    auto* self = const_cast<RectTransform*>(this);  // only the cache changes
    // A null result is looked up again on each call, so a parent that gains a RectTransform later
    // is still found.
    if (!_parentKnown || parent != _parentTransform || (_parentRect && _parentRect->IsDestroyed()) || !_parentRect) {
        self->_parentTransform = parent;
        self->_parentRect = parent ? parent->GetSceneObject()->GetComponent<RectTransform>() : nullptr;
        self->_parentKnown = true;
    }
    return _parentRect;
}

// Solves the size formula of Recalculate for the size delta. With a parent 400 wide and anchors
// 0.25 and 0.75, a size of 300 needs a delta of 300 - 200 = 100.
void RectTransform::SetSizeWithCurrentAnchors(RectAxis axis, float size) {
    int i = static_cast<int>(axis);
    RectTransform* parent = ParentRect();
    float parentSize = parent ? parent->GetRect().Size()[i] : 0.0f;
    Vector2 delta = _sizeDelta;
    delta[i] = size - parentSize * (_anchorMax[i] - _anchorMin[i]);
    SetSizeDelta(delta);
}

void RectTransform::SetInsetAndSizeFromParentEdge(RectEdge edge, float inset, float size) {
    int i = (edge == RectEdge::Top || edge == RectEdge::Bottom) ? 1 : 0;
    bool end = edge == RectEdge::Top || edge == RectEdge::Right;
    float anchor = end ? 1.0f : 0.0f;
    _anchorMin[i] = anchor;
    _anchorMax[i] = anchor;
    _sizeDelta[i] = size;
    // The position is that of the pivot, so its distance to the near side is added to the inset.
    // Right edge, inset 10, size 50, pivot 0.5: -10 - 25 = -35.
    _anchoredPosition[i] = end ? -inset - size * (1.0f - _pivot[i]) : inset + size * _pivot[i];
    Recalculate();
}

std::array<Vector3, 4> RectTransform::GetLocalCorners() const {
    const UiRect& r = _rect;
    return {Vector3(r.x, r.y, 0), Vector3(r.x, r.YMax(), 0), Vector3(r.XMax(), r.YMax(), 0), Vector3(r.XMax(), r.y, 0)};
}

std::array<Vector3, 4> RectTransform::GetWorldCorners() const {
    auto corners = GetLocalCorners();
    Matrix4 m = GetTransform()->LocalToWorldMatrix();
    for (auto& c : corners) c = Vector3(m * Vector4(c, 1.0f));
    return corners;
}

// Example on one axis: parent from -200 to 200, anchors 0 and 1, size delta -20, pivot 0.5,
// position 0. The size is 400 - 20 = 380, the pivot lands at 0 and the rect starts at -190.
void RectTransform::Recalculate() {
    Transform* transform = GetTransform();
    if (!transform) return;
    UiRect parentRect;
    // Without a parent rect the reference is an empty rect at the origin, so the anchors have no
    // effect and the size equals the size delta.
    if (RectTransform* parent = ParentRect()) parentRect = parent->GetRect();
    Vector2 refMin = parentRect.Min() + parentRect.Size() * _anchorMin;
    Vector2 refMax = parentRect.Min() + parentRect.Size() * _anchorMax;
    Vector2 size = refMax - refMin + _sizeDelta;
    Vector2 pivotPoint = refMin + (refMax - refMin) * _pivot + _anchoredPosition;
    UiRect rect(-_pivot.x * size.x, -_pivot.y * size.y, size.x, size.y);

    Vector3 local = transform->LocalPosition();
    bool moved = local.x != pivotPoint.x || local.y != pivotPoint.y;
    if (moved) transform->SetLocalPosition(Vector3(pivotPoint, local.z));
    bool resized = rect.width != _rect.width || rect.height != _rect.height;
    bool changed = !(rect == _rect);
    if (changed || moved) ++_rectVersion;
    // The children's rects depend on this rect, not on where it sits in its parent.
    if (!changed) return;
    // Stored before the children run, because they read it back through GetRect.
    _rect = rect;
    // A pivot change alters only x and y, so it reaches the children without being reported as a
    // resize.
    if (resized)
        if (auto ui = UiSystem::Find()) ui->OnRectResized(*this);
    for (RectTransform* child : ChildRects()) child->Recalculate();
}

const std::vector<RectTransform*>& RectTransform::ChildRects() {
    const auto& children = GetTransform()->Children();
    bool same = _childrenKnown && children == _childTransforms;
    if (same)
        for (RectTransform* r : _childRects)
            if (!r || r->IsDestroyed()) same = false;
    // The lengths differ only while some child lacks a RectTransform, so the recount is limited to
    // that case.
    if (same && _childRects.size() != children.size()) {
        // A child without a RectTransform may have gained one since.
        size_t withRect = 0;
        for (Transform* t : children)
            if (t->GetSceneObject()->GetComponent<RectTransform>()) ++withRect;
        same = withRect == _childRects.size();
    }
    if (!same) {
        _childTransforms = children;
        _childRects.clear();
        for (Transform* t : children)
            if (auto* rt = t->GetSceneObject()->GetComponent<RectTransform>()) _childRects.push_back(rt);
        _childrenKnown = true;
    }
    return _childRects;
}

const RectTransform::LayoutParts& RectTransform::Parts() {
    const auto& components = GetSceneObject()->Components();
    const Component* last = components.empty() ? nullptr : components.back().get();
    // The component count and the address of the last component serve as the cache key.
    if (components.size() == _partsCount && last == _partsLast) return _parts;
    _partsCount = components.size();
    _partsLast = last;
    _parts = LayoutParts{};
    for (const auto& c : components) {
        if (auto* e = dynamic_cast<ILayoutElement*>(c.get())) _parts.elements.emplace_back(c.get(), e);
        if (auto* l = dynamic_cast<ILayoutController*>(c.get())) {
            _parts.controllers.emplace_back(c.get(), l);
            // The first layout group on the object wins, while ignoreLayout ends up with the last
            // LayoutElement.
            if (l->IsLayoutGroup() && !_parts.group.first) _parts.group = {c.get(), l};
        }
        if (dynamic_cast<LayoutElement*>(c.get())) _parts.ignoreLayout = c.get();
    }
    return _parts;
}

void RectTransform::OnTransformParentChanged() {
    ++_rectVersion;
    _rect.width = -1;  // force the recalculation to pass down
    Recalculate();
    if (auto ui = UiSystem::Find()) ui->OnHierarchyChanged(*this);
}

RectTransform& EnsureRectTransform(SceneObject& object) {
    if (auto* rt = object.GetComponent<RectTransform>()) return *rt;
    return *object.AddComponent<RectTransform>();
}

}  // namespace hearth
