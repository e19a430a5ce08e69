#pragma once
// Decorative tweens that run while their element is enabled: a colour pulse (on any graphic,
// a text label or a rich-text label) and a rotation in discrete steps (a loading spinner).
#include "engine/Behaviour.h"
#include "engine/Routine.h"
#include "engine/tween/Tween.h"
#include "engine/ui/Graphic.h"
#include "engine/ui/Label.h"

namespace chimney {

// When enabled: the element's colour is set to _fromColor and animated to _toColor over
// _duration scaled seconds (the tween library's default easing), _loop passes (-1 for ever)
// joined as _loopType says. When disabled the animation stops where it stands; the next
// enable starts again from _fromColor.
class TweenColorBase : public hearth::Behaviour {
public:
    hearth::Color _fromColor{1, 1, 1, 1};
    hearth::Color _toColor{0.5f, 0.5f, 0.5f, 1};
    float _duration = 1.4f;
    int _loop = -1;
    hearth::LoopType _loopType = hearth::LoopType::Yoyo;

    void DeclareFields(hearth::FieldList& f) override {
        f("_fromColor", _fromColor)("_toColor", _toColor)("_duration", _duration)("_loop", _loop)("_loopType", _loopType);
    }
    bool IsTweening() const { return _tween.IsActive(); }

protected:
    // The element coloured, found on the same object when created.
    virtual hearth::Graphic* FindElement() const = 0;
    void OnCreated() override;
    void OnEnabled() override;
    void OnDisabled() override;
    void OnDestroyed() override;

private:
    hearth::Ref<hearth::Graphic> _element;
    hearth::Tween _tween;
};

// Any graphic: image, panel, raw image, label.
class TweenColorGraphic final : public TweenColorBase {
    HEARTH_COMPONENT(TweenColorGraphic)
protected:
    hearth::Graphic* FindElement() const override { return GetComponent<hearth::Graphic>(); }
};

// A plain text label.
class TweenColorText final : public TweenColorBase {
    HEARTH_COMPONENT(TweenColorText)
protected:
    hearth::Graphic* FindElement() const override { return GetComponent<hearth::Label>(); }
};

// A rich-text label (a label with its rich-text markup on).
class TweenColorTextTMP final : public TweenColorBase {
    HEARTH_COMPONENT(TweenColorTextTMP)
protected:
    hearth::Graphic* FindElement() const override;
};

// When enabled: every _duration / _segments seconds (scaled, or real time when _timeScale is
// false; one frame when that is 0 or less) the object turns by _direction / _segments,
// starting after the first wait; stops when disabled and goes on from where it stands when
// enabled again. _segments below 1 counts as 1.
class TweenRotateSegment final : public hearth::Behaviour {
    HEARTH_COMPONENT(TweenRotateSegment)

public:
    int _segments = 12;
    float _duration = 1.2f;
    hearth::Vector3 _direction{0, 0, -360};
    bool _timeScale = true;

    void DeclareFields(hearth::FieldList& f) override {
        f("_segments", _segments)("_duration", _duration)("_direction", _direction)("_timeScale", _timeScale);
    }
    float WaitDuration() const { return _waitDuration; }
    const hearth::Vector3& DeltaAngles() const { return _deltaAngles; }

protected:
    void OnCreated() override;
    void OnEnabled() override;

private:
    hearth::Routine Turn();
    float _waitDuration = 0.1f;
    hearth::Vector3 _deltaAngles{0, 0, -30};
};

}  // namespace chimney
