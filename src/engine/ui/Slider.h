/*
 * Declares two selectable controls that turn pointer travel along one axis into a float and report
 * it through an event. In both, the two public value setters funnel into a private Set and differ
 * only in its notify flag, so code can move a control without telling listeners. The direction is
 * a single enum that Axis and Reversed break into a component index and a sign; changing it or a
 * rect reference refreshes the visuals at once.
 */
#pragma once
// Value controls dragged along an axis: the slider (a value between min and max, shown by a
// fill and a handle) and the scrollbar (a position 0..1 and a handle size).
#include "engine/ui/Selectable.h"

namespace hearth {

enum class SliderDirection { LeftToRight, RightToLeft, BottomToTop, TopToBottom };

class Slider final : public Selectable, public IDragHandler, public IInitializePotentialDragHandler {
    HEARTH_COMPONENT(Slider)

public:
    float MinValue() const { return _minValue; }
    float MaxValue() const { return _maxValue; }
    void SetRange(float min, float max);
    bool WholeNumbers() const { return _wholeNumbers; }
    void SetWholeNumbers(bool v);
    SliderDirection Direction() const { return _direction; }
    // Leaves the value alone: a slider at 0.3 that is flipped still reads 0.3.
    void SetDirection(SliderDirection d) { _direction = d; UpdateVisuals(); }
    float Value() const { return _value; }
    // Clamped to the range (and rounded with whole numbers); raises OnValueChanged when it changed.
    void SetValue(float v) { Set(v, true); }
    void SetValueWithoutNotify(float v) { Set(v, false); }
    float NormalizedValue() const;
    // Maps 0..1 onto the range, then takes the usual SetValue path: with a range of 10 to 20, 0.25
    // asks for 12.5, which whole-number mode still rounds.
    void SetNormalizedValue(float n) { SetValue(Lerp(_minValue, _maxValue, n)); }
    RectTransform* FillRect() const { return _fillRect.Get(); }
    void SetFillRect(RectTransform* r) { _fillRect = Ref<RectTransform>(r); UpdateVisuals(); }
    RectTransform* HandleRect() const { return _handleRect.Get(); }
    void SetHandleRect(RectTransform* r) { _handleRect = Ref<RectTransform>(r); UpdateVisuals(); }
    Event<float> OnValueChanged;

    void OnPointerDown(PointerEventData& data) override;
    void OnDrag(PointerEventData& data) override;
    // Lets the drag begin with the first movement, so the handle does not wait for the pointer to
    // travel a minimum distance.
    void OnInitializePotentialDrag(PointerEventData& data) override { data.useDragThreshold = false; }
    void OnMove(AxisEventData& data) override;

    // The base class's fields go first, then the slider's own. The drag offset and the event are
    // not declared here.
    void DeclareFields(FieldList& f) override {
        Selectable::DeclareFields(f);
        f("_minValue", _minValue)("_maxValue", _maxValue)("_wholeNumbers", _wholeNumbers)("_value", _value)(
            "_direction", _direction)("_fillRect", _fillRect)("_handleRect", _handleRect);
    }

protected:
    void OnEnabled() override;

private:
    void Set(float v, bool notify);
    float Clamped(float v) const;
    void UpdateVisuals();
    void UpdateDrag(PointerEventData& data);
    // Index of the vector component to use: 0 is x for the two horizontal directions, 1 is y for
    // the vertical ones.
    int Axis() const { return _direction == SliderDirection::LeftToRight || _direction == SliderDirection::RightToLeft ? 0 : 1; }
    // True where the value grows against the axis: TopToBottom gives axis 1 reversed, BottomToTop
    // gives axis 1 unreversed.
    bool Reversed() const { return _direction == SliderDirection::RightToLeft || _direction == SliderDirection::TopToBottom; }

    float _minValue = 0, _maxValue = 1;
    bool _wholeNumbers = false;
    float _value = 0;
    SliderDirection _direction = SliderDirection::LeftToRight;
    Ref<RectTransform> _fillRect, _handleRect;
    Vector2 _offset{0};
};

class Scrollbar final : public Selectable, public IBeginDragHandler, public IDragHandler, public IInitializePotentialDragHandler {
    HEARTH_COMPONENT(Scrollbar)

public:
    SliderDirection Direction() const { return _direction; }
    void SetDirection(SliderDirection d) { _direction = d; UpdateVisuals(); }
    float Value() const { return _value; }
    void SetValue(float v) { Set(v, true); }
    void SetValueWithoutNotify(float v) { Set(v, false); }
    // The handle's share of the track, 0..1.
    float Size() const { return _size; }
    void SetSize(float s);
    // 0 or 1: continuous; otherwise the value snaps to that many steps.
    int NumberOfSteps() const { return _steps; }
    // A negative count is stored as 0, so -3 means continuous. The current value then passes
    // through Set again to suit the new step count, with notify off because no user moved the bar.
    void SetNumberOfSteps(int n) { _steps = n < 0 ? 0 : n; Set(_value, false); }
    RectTransform* HandleRect() const { return _handleRect.Get(); }
    void SetHandleRect(RectTransform* r) { _handleRect = Ref<RectTransform>(r); UpdateVisuals(); }
    Event<float> OnValueChanged;

    void OnPointerDown(PointerEventData& data) override;
    void OnBeginDrag(PointerEventData& data) override;
    void OnDrag(PointerEventData& data) override;
    void OnInitializePotentialDrag(PointerEventData& data) override { data.useDragThreshold = false; }
    void OnMove(AxisEventData& data) override;

    void DeclareFields(FieldList& f) override {
        Selectable::DeclareFields(f);
        f("_direction", _direction)("_value", _value)("_size", _size)("_steps", _steps)("_handleRect", _handleRect);
    }

protected:
    void OnEnabled() override;

private:
    void Set(float v, bool notify);
    void UpdateVisuals();
    void UpdateDrag(PointerEventData& data);
    int Axis() const { return _direction == SliderDirection::LeftToRight || _direction == SliderDirection::RightToLeft ? 0 : 1; }
    bool Reversed() const { return _direction == SliderDirection::RightToLeft || _direction == SliderDirection::TopToBottom; }

    SliderDirection _direction = SliderDirection::LeftToRight;
    float _value = 0, _size = 0.2f;
    int _steps = 0;
    Ref<RectTransform> _handleRect;
    Vector2 _offset{0};
};

}  // namespace hearth
