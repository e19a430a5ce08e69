/*
 * Scrolls a content rectangle inside a viewport by changing the content's anchored position.
 * UpdateBounds expresses both rectangles in the viewport's space, CalculateOffset tells from them
 * how far the content must move to close a gap at an edge, and SetContentAnchoredPosition applies
 * a move. The bounds must be fresh before an offset is asked for, which is why the handlers call
 * UpdateBounds first. Dragging and the wheel move the content directly; OnLateUpdate adds spring
 * and glide, measures the drag's speed, and on a change updates the scrollbars and raises
 * OnValueChanged.
 */
#include "engine/ui/ScrollRect.h"

#include <cmath>

#include "engine/Time.h"

namespace hearth {

namespace {

// Maps an overshoot to a shorter distance that approaches viewSize but never reaches it, keeping
// the sign. With a view of 400, an overshoot of 100 gives about 48 and one of 400 about 142.
float RubberDelta(float overStretching, float viewSize) {
    if (viewSize <= 0) return 0;
    return (1 - 1 / (std::abs(overStretching) * 0.55f / viewSize + 1)) * viewSize * (overStretching < 0 ? -1.0f : 1.0f);
}

// Moves current towards target like a critically damped spring reaching it in about
// smoothTime seconds.
float SmoothDamp(float current, float target, float& velocity, float smoothTime, float dt) {
    // The lower limit keeps the division below from dividing by zero.
    smoothTime = std::max(0.0001f, smoothTime);
    float omega = 2 / smoothTime;
    float x = omega * dt;
    // A cheap approximation of exp(-x) that stays between 0 and 1 for any non-negative step, so a
    // long frame does not make the spring blow up.
    float e = 1 / (1 + x + 0.48f * x * x + 0.235f * x * x * x);
    float change = current - target;
    float temp = (velocity + omega * change) * dt;
    velocity = (velocity - omega * temp) * e;
    float result = target + (change + temp) * e;
    // True when the step has passed the target; the value then lands on it and the velocity
    // becomes zero, so there is no swing back.
    if ((target - current > 0) == (result > target)) {
        result = target;
        velocity = dt > 0 ? (result - target) / dt : 0;
    }
    return result;
}

}  // namespace

RectTransform* ScrollRect::Viewport() const {
    if (RectTransform* v = _viewport.Get()) return v;
    return GetComponent<RectTransform>();
}

// The handler is attached here only while enabled. Otherwise OnEnabled attaches it, and doing both
// would subscribe it twice.
void ScrollRect::SetHorizontalScrollbar(Scrollbar* s) {
    if (Scrollbar* old = _horizontalScrollbar.Get()) old->OnValueChanged.Remove(this, &ScrollRect::HorizontalScrollbarChanged);
    _horizontalScrollbar = Ref<Scrollbar>(s);
    if (s && IsActiveAndEnabled()) s->OnValueChanged.Add(this, &ScrollRect::HorizontalScrollbarChanged);
}

void ScrollRect::SetVerticalScrollbar(Scrollbar* s) {
    if (Scrollbar* old = _verticalScrollbar.Get()) old->OnValueChanged.Remove(this, &ScrollRect::VerticalScrollbarChanged);
    _verticalScrollbar = Ref<Scrollbar>(s);
    if (s && IsActiveAndEnabled()) s->OnValueChanged.Add(this, &ScrollRect::VerticalScrollbarChanged);
}

void ScrollRect::OnEnabled() {
    if (Scrollbar* s = _horizontalScrollbar.Get()) s->OnValueChanged.Add(this, &ScrollRect::HorizontalScrollbarChanged);
    if (Scrollbar* s = _verticalScrollbar.Get()) s->OnValueChanged.Add(this, &ScrollRect::VerticalScrollbarChanged);
    // Makes the next OnLateUpdate refresh the scrollbars without raising OnValueChanged, and keeps
    // an old position from being read as speed.
    _hasPrev = false;
}

void ScrollRect::OnDisabled() {
    if (Scrollbar* s = _horizontalScrollbar.Get()) s->OnValueChanged.Remove(this, &ScrollRect::HorizontalScrollbarChanged);
    if (Scrollbar* s = _verticalScrollbar.Get()) s->OnValueChanged.Remove(this, &ScrollRect::VerticalScrollbarChanged);
    // Cleared so that enabling the component again does not resume an old drag or glide.
    _dragging = false;
    _velocity = Vector2(0);
}

void ScrollRect::UpdateBounds() {
    RectTransform* view = Viewport();
    RectTransform* content = _content.Get();
    _viewBounds = view ? view->GetRect() : UiRect();
    if (!content || !view) {
        _contentBounds = UiRect();
        return;
    }
    // The content's corners in the viewport's space.
    Vector2 min(1e30f), max(-1e30f);
    Matrix4 toView = view->GetTransform()->WorldToLocalMatrix();
    // Taking the extremes of all four corners gives an upright box even when the content is
    // rotated or scaled.
    for (const Vector3& corner : content->GetWorldCorners()) {
        Vector2 p(toView * Vector4(corner, 1.0f));
        min = glm::min(min, p);
        max = glm::max(max, p);
    }
    // A content smaller than the view counts as the view's size, placed by its pivot.
    Vector2 size = max - min, position = (min + max) * 0.5f;
    Vector2 excess = _viewBounds.Size() - size;
    Vector2 pivot = content->Pivot();
    for (int axis = 0; axis < 2; ++axis)
        if (excess[axis] > 0) {
            // Grows the box away from the pivot. With a view 400 high, content 100 high and pivot
            // y 1, the excess is 300 and the centre drops by 150, so the top edges still coincide.
            position[axis] -= excess[axis] * (pivot[axis] - 0.5f);
            size[axis] = _viewBounds.Size()[axis];
        }
    _contentBounds = UiRect(position.x - size.x * 0.5f, position.y - size.y * 0.5f, size.x, size.y);
}

// Tests a move of delta that has not been made yet and returns the correction to add to it. With a
// view from 0 to 400 and content from 30 to 830, the x correction is -30. Locked axes and
// unrestricted movement get zero.
Vector2 ScrollRect::CalculateOffset(Vector2 delta) const {
    Vector2 offset(0);
    if (Movement == MovementType::Unrestricted) return offset;
    Vector2 min = _contentBounds.Min() + delta, max = _contentBounds.Max() + delta;
    if (Horizontal) {
        if (min.x > _viewBounds.x)
            offset.x = _viewBounds.x - min.x;
        else if (max.x < _viewBounds.XMax())
            offset.x = _viewBounds.XMax() - max.x;
    }
    if (Vertical) {
        if (max.y < _viewBounds.YMax())
            offset.y = _viewBounds.YMax() - max.y;
        else if (min.y > _viewBounds.y)
            offset.y = _viewBounds.y - min.y;
    }
    return offset;
}

void ScrollRect::SetContentAnchoredPosition(Vector2 p) {
    RectTransform* content = _content.Get();
    if (!content) return;
    Vector2 current = content->AnchoredPosition();
    if (!Horizontal) p.x = current.x;
    if (!Vertical) p.y = current.y;
    // The bounds are refreshed only after a real move, so a later offset is measured from the new
    // place.
    if (p != current) {
        content->SetAnchoredPosition(p);
        UpdateBounds();
    }
}

// Stops a glide already in progress, even if no drag follows.
void ScrollRect::OnInitializePotentialDrag(PointerEventData& data) {
    if (data.button != PointerButton::Left) return;
    _velocity = Vector2(0);
}

void ScrollRect::OnBeginDrag(PointerEventData& data) {
    if (data.button != PointerButton::Left || !IsActiveAndEnabled() || !_content.Get()) return;
    UpdateBounds();
    Vector2 local;
    // If the pointer cannot be mapped into the viewport, no drag starts and the later OnDrag calls
    // do nothing.
    if (!UiSystem::Get().ScreenToLocal(*Viewport(), data.position, local)) return;
    _pointerStartLocal = local;
    _contentStartPosition = _content->AnchoredPosition();
    _dragging = true;
}

void ScrollRect::OnDrag(PointerEventData& data) {
    if (!_dragging || data.button != PointerButton::Left || !IsActiveAndEnabled() || !_content.Get()) return;
    Vector2 local;
    if (!UiSystem::Get().ScreenToLocal(*Viewport(), data.position, local)) return;
    UpdateBounds();
    // Measured from the drag's start rather than summed per event, so the content lines up with
    // the pointer again after being held at an edge.
    Vector2 position = _contentStartPosition + (local - _pointerStartLocal);
    Vector2 offset = CalculateOffset(position - _content->AnchoredPosition());
    position += offset;
    // At this point the content sits exactly at the edge, which is final for clamped movement.
    // Elastic movement gives part of the overshoot back: 100 too far in a view of 400 has an
    // offset of -100 and ends about 48 past the edge.
    if (Movement == MovementType::Elastic) {
        // Beyond the edge the content follows the pointer less and less.
        if (offset.x != 0) position.x -= RubberDelta(offset.x, _viewBounds.width);
        if (offset.y != 0) position.y -= RubberDelta(offset.y, _viewBounds.height);
    }
    SetContentAnchoredPosition(position);
}

void ScrollRect::OnEndDrag(PointerEventData& data) {
    if (data.button != PointerButton::Left) return;
    // The velocity is kept, and OnLateUpdate uses it for the glide.
    _dragging = false;
}

void ScrollRect::OnScroll(PointerEventData& data) {
    if (!IsActiveAndEnabled() || !_content.Get()) return;
    UpdateBounds();
    Vector2 delta = data.scrollDelta;
    delta.y *= -1;  // the wheel turned away shows what is above
    if (Vertical && !Horizontal) {
        // With a single free axis the stronger wheel direction drives it, so a sideways wheel can
        // also scroll a vertical list.
        if (std::abs(delta.x) > std::abs(delta.y)) delta.y = delta.x;
        delta.x = 0;
    }
    if (Horizontal && !Vertical) {
        if (std::abs(delta.y) > std::abs(delta.x)) delta.x = delta.y;
        delta.y = 0;
    }
    Vector2 position = _content->AnchoredPosition() + delta * ScrollSensitivity;
    // Only clamped movement is limited here; elastic content may pass the edge and is pulled back
    // by OnLateUpdate.
    if (Movement == MovementType::Clamped) position += CalculateOffset(position - _content->AnchoredPosition());
    SetContentAnchoredPosition(position);
    UpdateBounds();
}

void ScrollRect::OnLateUpdate() {
    RectTransform* content = _content.Get();
    if (!content) return;
    UpdateBounds();
    float dt = Time::UnscaledDeltaTime();
    Vector2 offset = CalculateOffset(Vector2(0));
    if (!_dragging && (offset != Vector2(0) || _velocity != Vector2(0)) && dt > 0) {
        Vector2 position = content->AnchoredPosition();
        for (int axis = 0; axis < 2; ++axis) {
            // The spring takes precedence over the glide on an axis that is past its edge, and
            // starts from the speed the glide had.
            if (Movement == MovementType::Elastic && offset[axis] != 0) {
                float speed = _velocity[axis];
                position[axis] = SmoothDamp(position[axis], position[axis] + offset[axis], speed, Elasticity, dt);
                // Speeds below one unit per second are cut to zero so that the motion ends instead
                // of creeping on.
                if (std::abs(speed) < 1) speed = 0;
                _velocity[axis] = speed;
            } else if (Inertia) {
                // The rate is the share of speed left after one second, which makes the slowdown
                // independent of the frame rate: a rate of 0.25 leaves half after 0.5 seconds.
                _velocity[axis] *= std::pow(DecelerationRate, dt);
                if (std::abs(_velocity[axis]) < 1) _velocity[axis] = 0;
                position[axis] += _velocity[axis] * dt;
            } else {
                _velocity[axis] = 0;
            }
        }
        if (Movement == MovementType::Clamped) {
            Vector2 fix = CalculateOffset(position - content->AnchoredPosition());
            position += fix;
            // Hitting an edge ends the glide on that axis only.
            for (int axis = 0; axis < 2; ++axis)
                if (fix[axis] != 0) _velocity[axis] = 0;
        }
        SetContentAnchoredPosition(position);
    }
    if (_dragging && Inertia && dt > 0 && _hasPrev) {
        Vector2 newVelocity = (content->AnchoredPosition() - _prevPosition) / dt;
        // Blends in the measured speed to smooth out jerky frames. A step of 0.02 s gives it a
        // weight of 0.2; from 0.1 s on it replaces the old speed entirely.
        _velocity = glm::mix(_velocity, newVelocity, std::min(1.0f, dt * 10));
    }
    if (!_hasPrev || !(_viewBounds == _prevViewBounds) || !(_contentBounds == _prevContentBounds) ||
        content->AnchoredPosition() != _prevPosition) {
        UpdateScrollbars(offset);
        // The previous state is stored before the event is raised, so a handler that moves the
        // content causes a change to be seen on the next update.
        bool notify = _hasPrev;
        _prevViewBounds = _viewBounds;
        _prevContentBounds = _contentBounds;
        _prevPosition = content->AnchoredPosition();
        _hasPrev = true;
        if (notify) OnValueChanged.Raise(NormalizedPosition());
    }
}

Vector2 ScrollRect::NormalizedPosition() {
    UpdateBounds();
    Vector2 result(0);
    for (int axis = 0; axis < 2; ++axis) {
        float hidden = _contentBounds.Size()[axis] - _viewBounds.Size()[axis];
        float viewMin = _viewBounds.Min()[axis], contentMin = _contentBounds.Min()[axis];
        // With nothing hidden the division would be by about zero, so the result is just 1 or 0,
        // depending on whether the content starts clearly before the view.
        if (hidden <= 0.0001f)
            result[axis] = viewMin > contentMin + 0.001f ? 1.0f : 0.0f;
        else
            result[axis] = (viewMin - contentMin) / hidden;
    }
    return result;
}

void ScrollRect::SetNormalizedPosition(Vector2 p) {
    SetNormalizedPosition(p.x, 0);
    SetNormalizedPosition(p.y, 1);
}

void ScrollRect::SetNormalizedPosition(float value, int axis) {
    RectTransform* content = _content.Get();
    // A NaN or infinite value would otherwise end up in the content's position.
    if (!content || !std::isfinite(value)) return;
    UpdateBounds();
    float hidden = _contentBounds.Size()[axis] - _viewBounds.Size()[axis];
    // The inverse of NormalizedPosition: with the view starting at 0 and 600 hidden, a value of
    // 0.25 puts the content's start at -150.
    float targetMin = _viewBounds.Min()[axis] - value * hidden;
    float delta = targetMin - _contentBounds.Min()[axis];
    if (std::abs(delta) > 0.001f) {
        Vector2 position = content->AnchoredPosition();
        position[axis] += delta;
        bool horizontal = Horizontal, vertical = Vertical;
        Horizontal = Vertical = true;  // a position set from code moves even a locked axis
        SetContentAnchoredPosition(position);
        Horizontal = horizontal;
        Vertical = vertical;
        // Otherwise a glide in progress would carry the content away from the position just set.
        _velocity[axis] = 0;
    }
}

void ScrollRect::UpdateScrollbars(Vector2 offset) {
    Vector2 normalized = NormalizedPosition();
    if (Scrollbar* s = _horizontalScrollbar.Get()) {
        float content = std::max(1e-3f, _contentBounds.width);
        // The handle shows the visible share and shrinks while the content is past its edge: a
        // view of 400 over content of 1000 gives 0.4, or 0.3 with an offset of 100.
        s->SetSize(Clamp01((_viewBounds.width - std::abs(offset.x)) / content));
        // Set without notifying, so the bar does not report the content's own movement back to
        // this object's handler.
        s->SetValueWithoutNotify(normalized.x);
    }
    if (Scrollbar* s = _verticalScrollbar.Get()) {
        float content = std::max(1e-3f, _contentBounds.height);
        s->SetSize(Clamp01((_viewBounds.height - std::abs(offset.y)) / content));
        s->SetValueWithoutNotify(normalized.y);
    }
}

}  // namespace hearth
