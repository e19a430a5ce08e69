#pragma once
// The placement of an interface element: a rectangle relative to its parent's rectangle.
// It sits beside the Transform of an interface object (the hierarchy stays the Transform's);
// it computes its rect from the parent's RectTransform and writes the Transform's local
// position (x and y; z is left alone) so that the Transform's origin is the pivot.
#include <array>
#include <utility>
#include <vector>

#include "engine/Component.h"
#include "engine/Math.h"
#include "engine/SceneObject.h"  // Component::GetComponent, used inline by the interface headers

namespace hearth {

class ILayoutElement;
class ILayoutController;

// An axis-aligned rectangle: x, y of its lower-left corner, width, height.
struct UiRect {
    float x = 0, y = 0, width = 0, height = 0;
    constexpr UiRect() = default;
    constexpr UiRect(float x_, float y_, float w_, float h_) : x(x_), y(y_), width(w_), height(h_) {}
    Vector2 Min() const { return {x, y}; }
    Vector2 Max() const { return {x + width, y + height}; }
    Vector2 Size() const { return {width, height}; }
    Vector2 Center() const { return {x + width * 0.5f, y + height * 0.5f}; }
    float XMax() const { return x + width; }
    float YMax() const { return y + height; }
    bool Contains(Vector2 p) const { return p.x >= x && p.y >= y && p.x <= x + width && p.y <= y + height; }
    static UiRect MinMax(Vector2 min, Vector2 max) { return {min.x, min.y, max.x - min.x, max.y - min.y}; }
    // The overlap of two rects (zero-sized when they do not meet).
    static UiRect Intersect(const UiRect& a, const UiRect& b);
    bool operator==(const UiRect&) const = default;
};

enum class RectAxis { Horizontal = 0, Vertical = 1 };
enum class RectEdge { Left, Right, Top, Bottom };

class RectTransform final : public Component {
    HEARTH_COMPONENT(RectTransform)

public:
    const Vector2& AnchorMin() const { return _anchorMin; }
    const Vector2& AnchorMax() const { return _anchorMax; }
    const Vector2& AnchoredPosition() const { return _anchoredPosition; }
    const Vector2& SizeDelta() const { return _sizeDelta; }
    const Vector2& Pivot() const { return _pivot; }
    void SetAnchorMin(Vector2 v);
    void SetAnchorMax(Vector2 v);
    void SetAnchors(Vector2 min, Vector2 max);
    void SetAnchoredPosition(Vector2 v);
    void SetSizeDelta(Vector2 v);
    void SetPivot(Vector2 v);

    // Offsets of the lower-left and upper-right corners from their anchors.
    Vector2 OffsetMin() const { return _anchoredPosition - _sizeDelta * _pivot; }
    Vector2 OffsetMax() const { return _anchoredPosition + _sizeDelta * (Vector2(1) - _pivot); }
    void SetOffsetMin(Vector2 v);
    void SetOffsetMax(Vector2 v);

    // The rectangle in the element's own space (the pivot is the origin).
    const UiRect& GetRect() const { return _rect; }
    // Corners in the element's own space and in world space: lower-left, upper-left,
    // upper-right, lower-right.
    std::array<Vector3, 4> GetLocalCorners() const;
    std::array<Vector3, 4> GetWorldCorners() const;

    // Sets the size along an axis while keeping the anchors.
    void SetSizeWithCurrentAnchors(RectAxis axis, float size);
    // Anchors the element to one edge of its parent, inset from it, with the given size.
    void SetInsetAndSizeFromParentEdge(RectEdge edge, float inset, float size);

    // The parent's RectTransform, when the parent has one.
    RectTransform* ParentRect() const;
    // Changes whenever this element's rect changes (size or position within its parent).
    uint64_t RectVersion() const { return _rectVersion; }

    // Recomputes the rect from the parent and passes the change down to the children.
    void Recalculate();

    // The children that have a RectTransform, in order (cached; checked against the
    // transform's children on each call).
    const std::vector<RectTransform*>& ChildRects();
    // The layout parts on this object (cached until its components change).
    struct LayoutParts {
        std::vector<std::pair<Component*, ILayoutElement*>> elements;
        std::vector<std::pair<Component*, ILayoutController*>> controllers;
        std::pair<Component*, ILayoutController*> group{nullptr, nullptr};
        Component* ignoreLayout = nullptr;  // a LayoutElement, when there is one
    };
    const LayoutParts& Parts();

    void DeclareFields(FieldList& f) override {
        f("_anchorMin", _anchorMin)("_anchorMax", _anchorMax)("_anchoredPosition", _anchoredPosition)(
            "_sizeDelta", _sizeDelta)("_pivot", _pivot)("_rect", _rect);  // the rect too: a copy is placed before it is active
    }

protected:
    void OnCreated() override { Recalculate(); }
    void OnTransformParentChanged() override;
    void OnDestroyed() override { _parentKnown = false; }
    void OnTransformChildrenChanged() override { _childrenKnown = false; }

private:
    Vector2 _anchorMin{0.5f, 0.5f};
    Vector2 _anchorMax{0.5f, 0.5f};
    Vector2 _anchoredPosition{0, 0};
    Vector2 _sizeDelta{100, 100};
    Vector2 _pivot{0.5f, 0.5f};
    UiRect _rect{-50, -50, 100, 100};
    uint64_t _rectVersion = 1;
    Transform* _parentTransform = nullptr;
    RectTransform* _parentRect = nullptr;
    bool _parentKnown = false;
    std::vector<Transform*> _childTransforms;
    std::vector<RectTransform*> _childRects;
    bool _childrenKnown = false;
    LayoutParts _parts;
    size_t _partsCount = 0;
    const Component* _partsLast = nullptr;
};

// A component's own RectTransform, looked up once (components keep it in a member).
class OwnRectRef {
public:
    RectTransform* Get(const Component& self) const {
        if (!_rect || _rect->IsDestroyed()) _rect = self.GetComponent<RectTransform>();
        return _rect;
    }

private:
    mutable RectTransform* _rect = nullptr;
};

// The RectTransform of an object, added when missing (interface objects are built with it).
RectTransform& EnsureRectTransform(SceneObject& object);

}  // namespace hearth
