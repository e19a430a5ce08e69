#include "toolbox/pointer/TouchDragger.h"

#include <cmath>

#include "engine/Application.h"

namespace chimney {

namespace {
bool Finished(hearth::TouchPhase phase) {
    return phase == hearth::TouchPhase::Ended || phase == hearth::TouchPhase::Canceled;
}
}  // namespace

void TouchDragger::DeclareFields(hearth::FieldList& f) {
    TouchCheckerBase::DeclareFields(f);
    f("_beginDragThreshold", _beginDragThreshold)("_fixedUpdate", _fixedUpdate);
}

void TouchDragger::OnCreated() {
    TouchCheckerBase::OnCreated();
    // Denser screens need a longer travel for the same finger movement; it never shrinks.
    const float dpi = hearth::Screen::Dpi();
    if (std::isfinite(dpi) && dpi > 0) {
        const float scaled = _beginDragThreshold * dpi / 160.0f;
        if (scaled > _beginDragThreshold) _beginDragThreshold = scaled;
    }
}

void TouchDragger::OnEnabled() { Finish(); }
void TouchDragger::OnDisabled() { Finish(); }

void TouchDragger::OnUpdate() {
    if (!_fixedUpdate) Poll();
}

void TouchDragger::OnFixedUpdate() {
    if (_fixedUpdate) Poll();
}

void TouchDragger::Poll() {
    UpdateRect();
    if (hearth::Input::TouchCount() <= 0) {
        Finish();
        return;
    }
    const hearth::Touch touch = hearth::Input::GetTouch(0);
    if (HelperTouch::IsPointerOverInterface(touch)) {
        IsTouch = false;
        return;
    }
    if (IsInside(touch)) Handle(touch);
}

void TouchDragger::Handle(const hearth::Touch& touch) {
    // A touch first seen moving (it came down outside the region or on an interface element and
    // slid in) counts from where it is first seen, not from the screen's corner.
    if (Finished(_lastTouchPhase) && !_moving && touch.phase != hearth::TouchPhase::Began &&
        !Finished(touch.phase))
        _beginPosition = touch.position;
    _lastTouchPhase = touch.phase;
    _lastPosition = touch.position;
    switch (touch.phase) {
        case hearth::TouchPhase::Began:
            IsTouch = true;
            _beginPosition = touch.position;
            if (_beginDragThreshold <= 0) {
                _moving = true;
                OnBeginDrag(touch.position);
            }
            break;
        case hearth::TouchPhase::Moved:
            IsTouch = true;
            if (_moving) {
                OnDragging(touch.position, touch.deltaPosition);
            } else if (glm::distance(_beginPosition, touch.position) > _beginDragThreshold) {
                _moving = true;
                OnBeginDrag(touch.position);
            }
            break;
        case hearth::TouchPhase::Stationary:
            IsTouch = true;
            break;
        case hearth::TouchPhase::Ended:
        case hearth::TouchPhase::Canceled:
            if (IsTouch) {
                const bool moving = _moving;
                Reset();  // first: a handler may start the next gesture or destroy this
                if (moving) OnEndDrag(touch.position, touch.deltaPosition);
                else OnDoubleTouch(touch.position);
            } else if (_moving) {
                // Lifted after sliding over an interface element and back: the drag still ends.
                Reset();
                OnEndDrag(touch.position, touch.deltaPosition);
            }
            break;
    }
}

void TouchDragger::Finish() {
    const bool touching = IsTouch && !Finished(_lastTouchPhase);
    const bool moving = _moving;
    const hearth::Vector2 last = _lastPosition;
    Reset();
    // A drag that lost its touch (lifted over an interface element, outside the region, or
    // the dragger turned off) is ended too, so whatever it moved is let go.
    if (moving) {
        OnEndDrag(last, hearth::Vector2(0));
    } else if (touching) {
        OnDoubleTouch(last);
    }
}

void TouchDragger::Reset() {
    IsTouch = false;
    _lastTouchPhase = hearth::TouchPhase::Ended;
    _beginPosition = _lastPosition = hearth::Vector2(0);
    _moving = false;
}

}  // namespace chimney
