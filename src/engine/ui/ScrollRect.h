/*
 * Declares a behaviour that moves a content rect inside a viewport in answer to drag and wheel
 * events, with a late-update step beside them. The content, viewport and scrollbars are held
 * through Ref handles, while the velocity, the drag start points and the remembered bounds are
 * runtime state. Scrollbar changes and the per-axis setters meet in one private setter that takes
 * a value and an axis index, 0 for horizontal and 1 for vertical.
 */
#pragma once
// A viewport onto a larger content rect that the pointer drags and the wheel scrolls, with
// elastic or clamped edges, inertia, and optional scrollbars.
#include "engine/Behaviour.h"
#include "engine/Event.h"
#include "engine/ui/EventSystem.h"
#include "engine/ui/Slider.h"

namespace hearth {

class ScrollRect final : public Behaviour,
                         public IInitializePotentialDragHandler,
                         public IBeginDragHandler,
                         public IDragHandler,
                         public IEndDragHandler,
                         public IScrollHandler {
    HEARTH_COMPONENT(ScrollRect)

public:
    enum class MovementType { Unrestricted, Elastic, Clamped };

    // Null when no content is set, so callers check the result before using it.
    RectTransform* Content() const { return _content.Get(); }
    void SetContent(RectTransform* r) { _content = Ref<RectTransform>(r); }
    // The visible window; the scroll rect's own rect when none is set.
    RectTransform* Viewport() const;
    void SetViewport(RectTransform* r) { _viewport = Ref<RectTransform>(r); }
    bool Horizontal = true;
    bool Vertical = true;
    MovementType Movement = MovementType::Elastic;
    float Elasticity = 0.1f;       // seconds to spring back
    bool Inertia = true;
    float DecelerationRate = 0.135f;  // velocity kept after one second
    float ScrollSensitivity = 30.0f;  // pixels per wheel notch
    void SetHorizontalScrollbar(Scrollbar* s);
    void SetVerticalScrollbar(Scrollbar* s);

    // 0..1 per axis: 0 is the left / bottom end of the content, 1 the right / top end.
    Vector2 NormalizedPosition();
    void SetNormalizedPosition(Vector2 p);
    float HorizontalNormalizedPosition() { return NormalizedPosition().x; }
    float VerticalNormalizedPosition() { return NormalizedPosition().y; }
    // The index matches Vector2 subscripts: 0 is x, 1 is y.
    void SetHorizontalNormalizedPosition(float v) { SetNormalizedPosition(v, 0); }
    void SetVerticalNormalizedPosition(float v) { SetNormalizedPosition(v, 1); }
    Vector2 Velocity() const { return _velocity; }
    // Stores the vector as given, without looking at Inertia or Movement.
    void SetVelocity(Vector2 v) { _velocity = v; }
    void StopMovement() { _velocity = Vector2(0); }
    bool IsDragging() const { return _dragging; }
    Event<Vector2> OnValueChanged;

    void OnInitializePotentialDrag(PointerEventData& data) override;
    void OnBeginDrag(PointerEventData& data) override;
    void OnDrag(PointerEventData& data) override;
    void OnEndDrag(PointerEventData& data) override;
    void OnScroll(PointerEventData& data) override;

    // Lists the settings only. Velocity, drag state and remembered bounds are left out, so a new
    // instance begins from their initialisers.
    void DeclareFields(FieldList& f) override {
        f("_content", _content)("_viewport", _viewport)("Horizontal", Horizontal)("Vertical", Vertical)(
            "Movement", Movement)("Elasticity", Elasticity)("Inertia", Inertia)("DecelerationRate", DecelerationRate)(
            "ScrollSensitivity", ScrollSensitivity)("_horizontalScrollbar", _horizontalScrollbar)(
            "_verticalScrollbar", _verticalScrollbar);
    }

protected:
    void OnEnabled() override;
    void OnDisabled() override;
    void OnLateUpdate() override;

private:
    void UpdateBounds();
    Vector2 CalculateOffset(Vector2 delta) const;
    void SetContentAnchoredPosition(Vector2 p);
    void SetNormalizedPosition(float value, int axis);
    void UpdateScrollbars(Vector2 offset);
    // A scrollbar value is already clamped to 0..1, the range of a normalized position, so it
    // passes through without conversion.
    void HorizontalScrollbarChanged(float v) { SetNormalizedPosition(v, 0); }
    void VerticalScrollbarChanged(float v) { SetNormalizedPosition(v, 1); }

    Ref<RectTransform> _content, _viewport;
    Ref<Scrollbar> _horizontalScrollbar, _verticalScrollbar;
    Vector2 _velocity{0};
    bool _dragging = false;
    Vector2 _pointerStartLocal{0}, _contentStartPosition{0};
    UiRect _viewBounds, _contentBounds;
    // These start as inverted rectangles, which no rect of non-negative size can equal, so a first
    // comparison with real bounds finds a difference.
    UiRect _prevViewBounds{0, 0, -1, -1}, _prevContentBounds{0, 0, -1, -1};
    Vector2 _prevPosition{0};
    bool _hasPrev = false;
};

}  // namespace hearth
