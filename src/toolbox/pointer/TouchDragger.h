#pragma once
// Turns the first touch inside a screen region into gestures: a drag begins once the finger has
// travelled more than the threshold from where it came down (10 pixels at 160 dpi, more on
// denser screens, never less), then follows the finger and ends when it lifts; a touch that
// lifts before becoming a drag is a tap (OnDoubleTouch). Touches over an interface element are
// the interface's. The region is the touch checkers' (fractions of the screen, y from the top).
// A touch that came down outside the region or on an interface element and slides in counts
// from where it is first seen.
//
// A drag is always ended: when the touch is gone without a phase the dragger saw end it (it
// lifted over a button, outside the region, or the dragger is disabled), OnEndDrag comes with
// the last position and a zero delta.
#include "engine/Event.h"
#include "engine/input/Input.h"
#include "game/TouchChecker.h"

namespace chimney {

class TouchDragger final : public TouchCheckerBase {
    HEARTH_COMPONENT(TouchDragger)

public:
    hearth::Event<hearth::Vector2> OnBeginDrag;
    hearth::Event<hearth::Vector2, hearth::Vector2> OnDragging;
    hearth::Event<hearth::Vector2, hearth::Vector2> OnEndDrag;
    hearth::Event<hearth::Vector2> OnDoubleTouch;

    bool IsTouch = false;

    float BeginDragThreshold() const { return _beginDragThreshold; }
    // Taken as it is (no dpi scaling after creation); 0 or less starts a drag on touch-down.
    void SetBeginDragThreshold(float pixels) { _beginDragThreshold = pixels; }
    bool FixedUpdatePolling() const { return _fixedUpdate; }
    void SetFixedUpdatePolling(bool fixed) { _fixedUpdate = fixed; }
    bool IsMoving() const { return _moving; }
    // Where the current touch came down (zero without one).
    hearth::Vector2 BeginPosition() const { return _beginPosition; }

    void DeclareFields(hearth::FieldList& f) override;

    float _beginDragThreshold = 10;
    bool _fixedUpdate = false;

private:
    void OnCreated() override;
    void OnEnabled() override;
    void OnDisabled() override;
    void OnUpdate() override;
    void OnFixedUpdate() override;

    void Poll();
    void Handle(const hearth::Touch& touch);
    void Finish();
    void Reset();

    hearth::TouchPhase _lastTouchPhase = hearth::TouchPhase::Ended;
    hearth::Vector2 _beginPosition{0};
    hearth::Vector2 _lastPosition{0};
    bool _moving = false;
};

}  // namespace chimney
