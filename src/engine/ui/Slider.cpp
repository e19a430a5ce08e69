/*
 * Turns pointer drags and arrow keys into a value for sliders and scrollbars, and shows that value
 * by moving the anchors of the fill and handle rects. Input is converted to a fraction along the
 * control's axis, flipped when the direction is reversed, and then set as the value. Setting
 * limits it, redraws, and raises the change event last, so handlers see the finished state. A
 * press on the handle records where it was grabbed, and later drags subtract that offset.
 */
#include "engine/ui/Slider.h"

#include <cmath>

namespace hearth {

namespace {

// Where a pointer lies along a rect's axis, 0..1 (unclamped), given an offset.
bool PointerFraction(const RectTransform& container, Vector2 screen, Vector2 offset, int axis, float& fraction) {
    Vector2 local;
    if (!UiSystem::Get().ScreenToLocal(container, screen, local)) return false;
    const UiRect& r = container.GetRect();
    float size = r.Size()[axis];
    // A rect without extent has no fraction; returning false leaves the value alone and avoids a
    // division by zero.
    if (size <= 0) return false;
    // For a rect from -100 with size 200, a pointer at 50 and no offset, this is 150 / 200 = 0.75.
    fraction = (local[axis] - offset[axis] - r.Min()[axis]) / size;
    return true;
}

}  // namespace

// ---- Slider

void Slider::OnEnabled() {
    Selectable::OnEnabled();
    // Brings a stored value into range without raising the event. Set returns early when nothing
    // changes, hence the separate UpdateVisuals below.
    Set(_value, false);
    UpdateVisuals();
}

void Slider::SetRange(float min, float max) {
    if (!std::isfinite(min) || !std::isfinite(max)) return;
    _minValue = min;
    _maxValue = max;
    Set(_value, true);
    // Needed even when the value stays the same: 5 in 0..10 sits at 0.5, but in 0..20 it sits at
    // 0.25.
    UpdateVisuals();
}

void Slider::SetWholeNumbers(bool v) {
    _wholeNumbers = v;
    Set(_value, true);
}

float Slider::Clamped(float v) const {
    if (!std::isfinite(v)) v = _minValue;
    // The limits may be given in either order, while std::clamp requires the lower one first.
    float lo = std::min(_minValue, _maxValue), hi = std::max(_minValue, _maxValue);
    v = std::clamp(v, lo, hi);
    if (_wholeNumbers) v = std::round(v);
    return v;
}

float Slider::NormalizedValue() const {
    // Equal limits leave no span to measure against, so the position is defined as 0.
    if (_minValue == _maxValue) return 0;
    return InverseLerp(_minValue, _maxValue, _value);
}

void Slider::Set(float v, bool notify) {
    v = Clamped(v);
    // Compared after clamping, so asking for 15 when the value is already at a maximum of 10
    // raises nothing.
    if (v == _value) return;
    _value = v;
    UpdateVisuals();
    if (notify) OnValueChanged.Raise(_value);
}

void Slider::UpdateVisuals() {
    int axis = Axis();
    float n = NormalizedValue();
    if (RectTransform* fill = _fillRect.Get()) {
        Vector2 min = fill->AnchorMin(), max = fill->AnchorMax();
        if (Reversed()) {
            // A reversed fill grows from the far end: n = 0.3 covers 0.7 to 1. The other axis
            // keeps its anchors.
            min[axis] = 1 - n;
            max[axis] = 1;
        } else {
            min[axis] = 0;
            max[axis] = n;
        }
        fill->SetAnchors(min, max);
    }
    if (RectTransform* handle = _handleRect.Get()) {
        Vector2 min = handle->AnchorMin(), max = handle->AnchorMax();
        min[axis] = max[axis] = Reversed() ? 1 - n : n;
        handle->SetAnchors(min, max);
    }
}

void Slider::UpdateDrag(PointerEventData& data) {
    RectTransform* container = nullptr;
    // The handle's parent is preferred, then the fill's, because their anchors are fractions of
    // that parent. The slider's own rect is the last resort.
    if (RectTransform* h = _handleRect.Get()) container = h->ParentRect();
    if (!container)
        if (RectTransform* f = _fillRect.Get()) container = f->ParentRect();
    if (!container) container = GetComponent<RectTransform>();
    float fraction;
    if (!container || !PointerFraction(*container, data.position, _offset, Axis(), fraction)) return;
    fraction = Clamp01(fraction);
    SetNormalizedValue(Reversed() ? 1 - fraction : fraction);
}

void Slider::OnPointerDown(PointerEventData& data) {
    if (!IsActiveAndEnabled() || !IsInteractable() || data.button != PointerButton::Left) return;
    Selectable::OnPointerDown(data);
    // The base call can select this control, and a handler may destroy it in doing so.
    if (!IsAlive(this)) return;
    _offset = Vector2(0);
    // Grabbing the handle keeps it where it was grabbed; elsewhere the value jumps there.
    Vector2 local;
    RectTransform* handle = _handleRect.Get();
    if (handle && UiSystem::Get().ScreenToLocal(*handle, data.position, local) && handle->GetRect().Contains(local)) {
        _offset = local - handle->GetRect().Center();
        return;
    }
    UpdateDrag(data);
}

void Slider::OnDrag(PointerEventData& data) {
    if (!IsActiveAndEnabled() || !IsInteractable() || data.button != PointerButton::Left) return;
    UpdateDrag(data);
}

void Slider::OnMove(AxisEventData& data) {
    if (!IsActiveAndEnabled() || !IsInteractable()) return Selectable::OnMove(data);
    // A tenth of the range, with its sign. For a range of 10 to 0 the step is -1, so an increase
    // still moves towards _maxValue.
    float step = _wholeNumbers ? 1.0f : (_maxValue - _minValue) * 0.1f;
    int axis = Axis();
    bool horizontal = data.moveDir == MoveDirection::Left || data.moveDir == MoveDirection::Right;
    // Moves across the slider's axis are left to the base, which navigates to a neighbour.
    if (horizontal != (axis == 0) || data.moveDir == MoveDirection::None) return Selectable::OnMove(data);
    bool increase = data.moveDir == MoveDirection::Right || data.moveDir == MoveDirection::Up;
    if (Reversed()) increase = !increase;
    SetValue(_value + (increase ? step : -step));
}

// ---- Scrollbar

void Scrollbar::OnEnabled() {
    Selectable::OnEnabled();
    UpdateVisuals();
}

void Scrollbar::SetSize(float s) {
    _size = std::isfinite(s) ? Clamp01(s) : 0.0f;
    UpdateVisuals();
}

void Scrollbar::Set(float v, bool notify) {
    if (!std::isfinite(v)) v = 0;
    v = Clamp01(v);
    // Snaps to evenly spaced stops that include both ends. With 5 steps, 0.6 becomes round(2.4) /
    // 4 = 0.5.
    if (_steps > 1) v = std::round(v * (_steps - 1)) / (_steps - 1);
    if (v == _value) {
        UpdateVisuals();
        return;
    }
    _value = v;
    UpdateVisuals();
    if (notify) OnValueChanged.Raise(_value);
}

void Scrollbar::UpdateVisuals() {
    RectTransform* handle = _handleRect.Get();
    if (!handle) return;
    int axis = Axis();
    // The handle can travel only over the part it does not cover. A value of 0.5 with size 0.2
    // gives 0.4, so the handle spans 0.4 to 0.6, and a value of 1 ends exactly at 1.
    float movement = _value * (1 - _size);
    Vector2 min = handle->AnchorMin(), max = handle->AnchorMax();
    if (Reversed()) {
        min[axis] = 1 - movement - _size;
        max[axis] = 1 - movement;
    } else {
        min[axis] = movement;
        max[axis] = movement + _size;
    }
    handle->SetAnchors(min, max);
}

void Scrollbar::UpdateDrag(PointerEventData& data) {
    RectTransform* handle = _handleRect.Get();
    RectTransform* container = handle ? handle->ParentRect() : nullptr;
    if (!container) return;
    int axis = Axis();
    Vector2 local;
    if (!UiSystem::Get().ScreenToLocal(*container, data.position, local)) return;
    const UiRect& r = container->GetRect();
    float handleSize = r.Size()[axis] * _size;
    float track = r.Size()[axis] - handleSize;
    // A handle as long as its container has nowhere to go.
    if (track <= 0) return;
    // Finds the handle's lower edge from its centre. With a container of 200 and size 0.2, a
    // centre 100 from the start gives 100 - 20 = 80, and 80 over a track of 160 is 0.5.
    float corner = local[axis] - _offset[axis] - r.Min()[axis] - handleSize * 0.5f;
    float v = Clamp01(corner / track);
    SetValue(Reversed() ? 1 - v : v);
}

void Scrollbar::OnPointerDown(PointerEventData& data) {
    if (!IsActiveAndEnabled() || !IsInteractable() || data.button != PointerButton::Left) return;
    Selectable::OnPointerDown(data);
    if (!IsAlive(this)) return;
    RectTransform* handle = _handleRect.Get();
    Vector2 local;
    if (!handle || !UiSystem::Get().ScreenToLocal(*handle, data.position, local)) return;
    if (handle->GetRect().Contains(local)) return;  // a drag of the handle follows
    // A press on the track moves one page towards the pointer.
    int axis = Axis();
    bool towardsEnd = local[axis] > handle->GetRect().Center()[axis];
    if (Reversed()) towardsEnd = !towardsEnd;
    // A page is as long as the handle: size 0.2 moves the value from 0.5 to 0.7. A size of zero
    // would not move at all, so 0.1 is used.
    float page = _size > 0 ? _size : 0.1f;
    SetValue(_value + (towardsEnd ? page : -page));
}

void Scrollbar::OnBeginDrag(PointerEventData& data) {
    _offset = Vector2(0);
    RectTransform* handle = _handleRect.Get();
    Vector2 local;
    // Tests the press position, since the pointer may have left the handle by the time the drag
    // begins.
    if (handle && UiSystem::Get().ScreenToLocal(*handle, data.pressPosition, local) && handle->GetRect().Contains(local))
        _offset = local - handle->GetRect().Center();
}

void Scrollbar::OnDrag(PointerEventData& data) {
    if (!IsActiveAndEnabled() || !IsInteractable() || data.button != PointerButton::Left) return;
    UpdateDrag(data);
}

void Scrollbar::OnMove(AxisEventData& data) {
    int axis = Axis();
    bool horizontal = data.moveDir == MoveDirection::Left || data.moveDir == MoveDirection::Right;
    if (!IsActiveAndEnabled() || !IsInteractable() || horizontal != (axis == 0) || data.moveDir == MoveDirection::None)
        return Selectable::OnMove(data);
    bool increase = data.moveDir == MoveDirection::Right || data.moveDir == MoveDirection::Up;
    if (Reversed()) increase = !increase;
    // Matches the stops used in Set: 5 steps give 0.25 per key press. Without steps it moves by a
    // tenth.
    float step = _steps > 1 ? 1.0f / (_steps - 1) : 0.1f;
    SetValue(_value + (increase ? step : -step));
}

}  // namespace hearth
