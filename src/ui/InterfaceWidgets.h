#pragma once
// Small interface components any screen can use: a button that must be held, a settings button
// that fans a group of controls out and back, toggle decorations (colour and sliding knob), a
// slider value label, a draggable element kept inside a frame, a flip-book image, a moving
// rainbow text, a version label, placement by screen aspect ratio, a drag threshold scaled to
// the screen's density, and conversions between world, screen and canvas coordinates.
//
// Animated changes are tweens in scaled time with the default easing, linked to their
// component; starting a new one first stops the previous one where it stands.
#include <memory>
#include <string>
#include <vector>

#include "engine/Behaviour.h"
#include "engine/Event.h"
#include "engine/Ref.h"
#include "engine/tween/Tween.h"
#include "engine/ui/Canvas.h"
#include "engine/ui/EventSystem.h"
#include "engine/ui/Graphic.h"
#include "engine/ui/Label.h"
#include "engine/ui/Selectable.h"
#include "engine/ui/Slider.h"

namespace hearth {
class Camera;
}

namespace chimney {

// On the object of the event system: the drag threshold grows with the screen's density
// (threshold × dpi / 160 pixels), never shrinks.
class AutoDragThreshold final : public hearth::Behaviour {
    HEARTH_COMPONENT(AutoDragThreshold)

public:
    static constexpr int DEFAULT_DPI = 160;
    // The threshold for a screen of `dpi` (a density that is not a positive number keeps it).
    static int ScaledThreshold(int threshold, float dpi);

protected:
    void OnCreated() override;
};

// Shows its pictures one after another on its image, forever.
class FrameByFrameImage final : public hearth::Behaviour {
    HEARTH_COMPONENT(FrameByFrameImage)

public:
    std::vector<std::shared_ptr<hearth::UiSprite>> _sprites;
    float _interval = 0.5f;      // 0 or less: one rendered frame each
    float _loopInterval = 0.0f;  // pause after the last frame; 0 or less: none
    bool _timeScale = true;      // false: real time
    int CurrentFrame() const { return _frame; }

    void DeclareFields(hearth::FieldList& f) override {
        f("_sprites", _sprites)("_interval", _interval)("_loopInterval", _loopInterval)("_timeScale", _timeScale);
    }

protected:
    void OnCreated() override;
    void OnEnabled() override;

private:
    hearth::Routine Play();
    hearth::Ref<hearth::Image> _image;
    int _frame = -1;
};

// Conversions between screen pixels and canvas units (from the screen's centre), and world
// points through a camera (the main camera when none is given).
namespace HelperCanvas {
hearth::Vector2 ScreenToCanvas(const hearth::Canvas& canvas, hearth::Vector2 screenPosition);
hearth::Vector2 CanvasToScreen(const hearth::Canvas& canvas, hearth::Vector2 canvasPosition);
hearth::Vector2 WorldToCanvas(const hearth::Canvas& canvas, const hearth::Vector3& worldPosition, const hearth::Camera* camera = nullptr);
hearth::Vector3 CanvasToWorld(const hearth::Canvas& canvas, hearth::Vector2 canvasPosition, const hearth::Camera* camera = nullptr);
}  // namespace HelperCanvas

// A button that must be held for _holdingTime seconds; its text and fill show the hold when it
// is reset (release or ResetAll) and, here, while it is held too.
class HoldingButton final : public hearth::Selectable {
    HEARTH_COMPONENT(HoldingButton)

public:
    hearth::Event<float> OnHoldingFloat;
    hearth::Event<int> OnHoldingInt;
    hearth::Event<> OnCompleted;
    float _holdingTime = 1.0f;
    hearth::Ref<hearth::Label> _text;
    std::string _format = "{0}";
    hearth::Ref<hearth::Image> _image;

    float HoldingTime() const { return _holdingTime; }
    bool IsPressing() const { return _isPressing; }
    bool IsCompleted() const { return _isCompleted; }
    float TimeFloat() const { return _timeFloat; }
    int TimeInt() const { return _timeInt; }
    void ResetAll();

    void OnPointerDown(hearth::PointerEventData& data) override;
    void OnPointerUp(hearth::PointerEventData& data) override;
    void DeclareFields(hearth::FieldList& f) override {
        Selectable::DeclareFields(f);
        f("_holdingTime", _holdingTime)("_text", _text)("_format", _format)("_image", _image);
    }

protected:
    void OnUpdate() override;
    void OnDisabled() override;

private:
    void Show();
    bool _isPressing = false, _isCompleted = false;
    float _timeFloat = 0;
    int _timeInt = 0;
};

// A settings button whose icon turns while its group of controls fans out from it and back.
class SettingGroup final : public hearth::Behaviour {
    HEARTH_COMPONENT(SettingGroup)

public:
    float _tweenDuration = 0.3f;
    hearth::Ref<hearth::Button> _settingButton;
    hearth::Ref<hearth::Graphic> _settingIcon;
    hearth::Vector3 _eulerAngle{0, 0, -60};
    std::vector<hearth::Ref<hearth::Selectable>> _selectables;

    bool IsShowing() const { return _isShowing; }
    void ChangeState(bool isTween) { Show(!_isShowing, isTween); }
    void Show(bool isShow, bool isTween);

    void DeclareFields(hearth::FieldList& f) override {
        f("_tweenDuration", _tweenDuration)("_settingButton", _settingButton)("_settingIcon", _settingIcon)(
            "_eulerAngle", _eulerAngle)("_selectables", _selectables);
    }

protected:
    void OnCreated() override;
    void OnStart() override;
    void OnEnabled() override;
    void OnDisabled() override;

private:
    void HandleClick() { ChangeState(true); }
    void Finish(bool isShow);
    bool _isInit = false, _isShowing = false;
    hearth::Vector3 _initLocalEulerAngles{0};
    std::vector<hearth::Vector3> _initWorldPositions;
    hearth::Tween _tween;
};

// On a slider: a text that shows its value.
class SliderValue final : public hearth::Behaviour {
    HEARTH_COMPONENT(SliderValue)

public:
    hearth::Ref<hearth::Label> _text;
    std::string _format = "{0}";
    void DeclareFields(hearth::FieldList& f) override { f("_text", _text)("_format", _format); }

protected:
    void OnEnabled() override;
    void OnDisabled() override;

private:
    void HandleValueChanged(float value);
};

// A moving rainbow over a text: each character in a colour of the cycle, the cycle moving one
// step each interval.
class TextColorChanger final : public hearth::Behaviour {
    HEARTH_COMPONENT(TextColorChanger)

public:
    static constexpr const char* PATTERN = "<color=#{0}>{1}</color>";
    static constexpr const char* IGNORE_CHARS = " \n\t";
    std::vector<hearth::Color> _colors;
    bool _leftToRight = true;
    float _interval = 1.0f;  // 0 or less: every rendered frame
    float _delay = 0.0f;
    int OffsetColor() const { return _offsetColor; }
    // One step on the text now (the routine's step).
    void Step();

    void DeclareFields(hearth::FieldList& f) override {
        f("_colors", _colors)("_leftToRight", _leftToRight)("_interval", _interval)("_delay", _delay);
    }

protected:
    void OnCreated() override;
    void OnEnabled() override;

private:
    hearth::Routine Run();
    hearth::Ref<hearth::Label> _text;
    int _offsetColor = 0;
    std::string _plain, _out;  // reused each step
};

// On a toggle: its graphics take the on or off colour, animated as the toggle changes.
class ToggleColor final : public hearth::Behaviour {
    HEARTH_COMPONENT(ToggleColor)

public:
    std::vector<hearth::Ref<hearth::Graphic>> _graphics;
    hearth::Color _onColor{1, 1, 1, 1};
    hearth::Color _offColor{1, 1, 1, 0.5f};
    float _tweenDuration = 0.2f;
    void DeclareFields(hearth::FieldList& f) override {
        f("_graphics", _graphics)("_onColor", _onColor)("_offColor", _offColor)("_tweenDuration", _tweenDuration);
    }

protected:
    void OnEnabled() override;
    void OnDisabled() override;

private:
    void HandleValueChanged(bool on);
    hearth::Tween _tween;
};

// On a toggle with a sliding knob: the knob slides (and changes colour) between its off and on
// places as the toggle changes.
class ToggleSlider final : public hearth::Behaviour {
    HEARTH_COMPONENT(ToggleSlider)

public:
    hearth::Ref<hearth::Graphic> _slider;
    float _tweenDuration = 0.2f;
    hearth::Vector2 _onPosition{0, 0}, _offPosition{0, 0};
    hearth::Color _onColor{1, 1, 1, 1}, _offColor{1, 1, 1, 1};
    void DeclareFields(hearth::FieldList& f) override {
        f("_slider", _slider)("_tweenDuration", _tweenDuration)("_onPosition", _onPosition)("_offPosition", _offPosition)(
            "_onColor", _onColor)("_offColor", _offColor);
    }

protected:
    void OnCreated() override;
    void OnEnabled() override;
    void OnDisabled() override;

private:
    void HandleValueChanged(bool on);
    hearth::Ref<hearth::Toggle> _toggle;
    hearth::Tween _tween;
};

// An element the pointer drags, kept inside a frame when one is set.
class UIDraggable final : public hearth::Behaviour,
                          public hearth::IPointerDownHandler,
                          public hearth::IPointerUpHandler,
                          public hearth::IDragHandler {
    HEARTH_COMPONENT(UIDraggable)

public:
    hearth::Ref<hearth::RectTransform> _limitRectTransform;
    bool _allowDragX = true, _allowDragY = true;
    bool IsDragging() const { return _dragging; }
    void ResetAll();
    // Moves by a pointer movement of `delta` screen pixels (as a drag does), inside the frame.
    void DragBy(hearth::Vector2 delta);

    void OnPointerDown(hearth::PointerEventData&) override { _dragging = true; }
    void OnPointerUp(hearth::PointerEventData&) override { _dragging = false; }
    void OnDrag(hearth::PointerEventData& data) override;
    void DeclareFields(hearth::FieldList& f) override {
        f("_limitRectTransform", _limitRectTransform)("_allowDragX", _allowDragX)("_allowDragY", _allowDragY);
    }

protected:
    void OnCreated() override;

private:
    hearth::Ref<hearth::RectTransform> _rectTransform;
    hearth::Vector3 _initPosition{0};
    bool _dragging = false;
};

// Takes one of six anchored positions by the screen's aspect ratio (long side / short side),
// once, when created.
class UIPositionByAspect final : public hearth::Behaviour {
    HEARTH_COMPONENT(UIPositionByAspect)

public:
    hearth::Vector2 _position21{0}, _position169{0}, _position53{0}, _position1610{0}, _position32{0}, _position43{0};
    // The position for a screen of that size.
    hearth::Vector2 PositionFor(float width, float height) const;
    void DeclareFields(hearth::FieldList& f) override {
        f("_position21", _position21)("_position169", _position169)("_position53", _position53)("_position1610", _position1610)(
            "_position32", _position32)("_position43", _position43);
    }

protected:
    void OnCreated() override;
};

// On a text: shows the application's version through _format.
class Version final : public hearth::Behaviour {
    HEARTH_COMPONENT(Version)

public:
    std::string _format = "{0}";
    void DeclareFields(hearth::FieldList& f) override { f("_format", _format); }

protected:
    void OnCreated() override;
};

}  // namespace chimney
