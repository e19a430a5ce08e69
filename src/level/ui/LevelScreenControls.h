#pragma once
// Small components for the level screens. Buttons call the level state machine's operations;
// displays follow its static events and its revive countdown; one switches a camera's layers
// while the game is paused. Which screen shows when is the game director's business: these
// react only while they are enabled.
//
// Every button finds the Button on its own object when it is created, attaches its click
// handler when enabled and detaches it when disabled. Every display shows the current value
// when enabled, then follows its events until disabled.
#include <cstdint>
#include <string>

#include "engine/Behaviour.h"
#include "engine/Ref.h"
#include "engine/render/Camera.h"
#include "engine/tween/Tween.h"
#include "engine/ui/Graphic.h"
#include "engine/ui/Label.h"
#include "engine/ui/Selectable.h"
#include "level/ELevelState.h"

namespace chimney {

// The whole number shown for a displayed value: the nearest integer, an exact half going to
// the even neighbour (2.5 gives 2, 3.5 gives 4), limited to the 32-bit range (not-a-number
// gives 0).
int32_t RoundToEvenInt(float value);
// The whole percent of a ratio: ratio × 100 in single precision, then RoundToEvenInt.
int32_t WholePercent(float ratio);

// The base of the level buttons: the button on the same object and its click handler.
class LevelButton : public hearth::Behaviour {
public:
    hearth::Button* GetButton() const { return _button.Get(); }
    bool IsUsable() const;

protected:
    void OnCreated() override;
    void Attach();
    void Detach();
    void SetUsable(bool usable);
    virtual void HandleButtonClick() = 0;

    hearth::Ref<hearth::Button> _button;

private:
    bool _attached = false;
};

// A button that becomes usable a set time (scaled) after it is enabled.
class LevelDelayedButton : public LevelButton {
public:
    float _delay = 0;
    void DeclareFields(hearth::FieldList& f) override { f("_delay", _delay); }

protected:
    void OnEnabled() override;
    void OnDisabled() override;

private:
    hearth::Routine MakeUsableAfterDelay();
};

// Starts a level: Begin(false).
class LevelBeginButton final : public LevelDelayedButton {
    HEARTH_COMPONENT(LevelBeginButton)
protected:
    void HandleButtonClick() override;
};

// Goes to the home screen: Home().
class LevelHomeButton final : public LevelDelayedButton {
    HEARTH_COMPONENT(LevelHomeButton)
protected:
    void HandleButtonClick() override;
};

// Plays the next level (after a win) or the same one again (after a loss) at once: Home(),
// which rebuilds the street and offers the highest level, then Begin(false).
class LevelNextButton final : public LevelDelayedButton {
    HEARTH_COMPONENT(LevelNextButton)
protected:
    void HandleButtonClick() override;
};

// Pause(true).
class LevelPauseButton final : public LevelButton {
    HEARTH_COMPONENT(LevelPauseButton)
protected:
    void OnEnabled() override { Attach(); }
    void OnDisabled() override { Detach(); }
    void HandleButtonClick() override;
};

// Pause(false).
class LevelResumeButton final : public LevelButton {
    HEARTH_COMPONENT(LevelResumeButton)
protected:
    void OnEnabled() override { Attach(); }
    void OnDisabled() override { Detach(); }
    void HandleButtonClick() override;
};

// Begin(true): the tutorial on request.
class LevelTutorialButton final : public LevelButton {
    HEARTH_COMPONENT(LevelTutorialButton)
protected:
    void OnEnabled() override { Attach(); }
    void OnDisabled() override { Detach(); }
    void HandleButtonClick() override;
};

// Refuses the revive offer: CancelToWatchAds(). Usable only after `_delay` seconds of the
// offer, so a tap meant for the game cannot refuse it by accident.
class LevelCancelToWatchAdsButton final : public LevelButton {
    HEARTH_COMPONENT(LevelCancelToWatchAdsButton)

public:
    float _delay = 1;
    float WaitTime() const { return _waitTime; }
    void DeclareFields(hearth::FieldList& f) override { f("_delay", _delay); }

protected:
    void OnEnabled() override;
    void OnDisabled() override;
    void OnUpdate() override;
    void HandleButtonClick() override;

private:
    float _waitTime = 0;
};

// Accepts the revive offer: WatchAds(). Usable when a rewarded video is loaded; shows the
// offer's countdown (a filled image and the whole seconds left) and wiggles its video icon.
class LevelWatchAdsButton final : public LevelButton {
    HEARTH_COMPONENT(LevelWatchAdsButton)

public:
    hearth::Ref<hearth::Image> _percentImage;
    std::string _format = "{0}";
    hearth::Ref<hearth::Label> _countDownText;
    hearth::Ref<hearth::Graphic> _videoImage;
    void DeclareFields(hearth::FieldList& f) override {
        f("_percentImage", _percentImage)("_format", _format)("_countDownText", _countDownText)("_videoImage", _videoImage);
    }
    // The icon's rotation steps: target angle (degrees) and duration (seconds); the first is a
    // wait. One cycle lasts 1.8 seconds.
    struct WiggleStep {
        float angle;
        float duration;
    };
    static constexpr WiggleStep WIGGLE[] = {{0, 0.4f}, {8, 0.1f}, {-8, 0.2f}, {8, 0.2f}, {-8, 0.2f}, {0, 0.1f}, {0, 0.6f}};
    const hearth::Tween& Sequence() const { return _sequence; }

protected:
    void OnEnabled() override;
    void OnDisabled() override;
    void OnUpdate() override;
    void HandleButtonClick() override;

private:
    hearth::Tween _sequence;
};

// The level number and the progress ratio: a text, two filled images and a percentage. A
// change of ratio slides the bar over `_tweenDuration` seconds.
class LevelProgressBar final : public hearth::Behaviour {
    HEARTH_COMPONENT(LevelProgressBar)

public:
    hearth::Ref<hearth::Label> _levelText;
    std::string _levelFormat = "Level {0}";
    hearth::Ref<hearth::Image> _percentImage;
    hearth::Ref<hearth::Image> _percentImage2;
    float _tweenDuration = 0.3f;
    hearth::Ref<hearth::Label> _percentText;
    std::string _percentFormat = "{0}%";
    void DeclareFields(hearth::FieldList& f) override {
        f("_levelText", _levelText)("_levelFormat", _levelFormat)("_percentImage", _percentImage)(
            "_percentImage2", _percentImage2)("_tweenDuration", _tweenDuration)("_percentText", _percentText)(
            "_percentFormat", _percentFormat);
    }

    float DisplayedRatio() const { return _ratio; }

protected:
    void OnEnabled() override;
    void OnDisabled() override;
    void OnDestroyed() override { _tween.Stop(); }

private:
    void HandleStateEntered(ELevelState state);
    void HandleRatioChanged(float ratio);
    void ShowLevel();
    void ShowRatio(float ratio, bool animated);
    void Apply(float value);

    float _ratio = 0;
    hearth::Tween _tween;
};

// "12% CLEARED": the percentage through a format, a default at 0.
class LevelProgressPercentText final : public hearth::Behaviour {
    HEARTH_COMPONENT(LevelProgressPercentText)

public:
    std::string _default = "0% CLEARED";
    std::string _format = "{0}% CLEARED";
    void DeclareFields(hearth::FieldList& f) override { f("_default", _default)("_format", _format); }

protected:
    void OnCreated() override;
    void OnEnabled() override;
    void OnDisabled() override;

private:
    void HandleRatioChanged(float ratio);
    hearth::Ref<hearth::Label> _text;
};

// The running score through a format; a default (empty) at 0.
class LevelProgressScoreText final : public hearth::Behaviour {
    HEARTH_COMPONENT(LevelProgressScoreText)

public:
    std::string _default;
    std::string _format = "{0}";
    void DeclareFields(hearth::FieldList& f) override { f("_default", _default)("_format", _format); }

protected:
    void OnCreated() override;
    void OnEnabled() override;
    void OnDisabled() override;

private:
    void HandleScoreChanged(int64_t score);
    hearth::Ref<hearth::Label> _text;
};

// On a camera: while the game is paused the camera shows only `_pauseMask`'s layers (the
// world behind the pause screen goes quiet); in every other state its own layers.
class LevelCameraPauseMask final : public hearth::Behaviour {
    HEARTH_COMPONENT(LevelCameraPauseMask)

public:
    uint32_t _pauseMask = 1;  // layer 0 alone
    void DeclareFields(hearth::FieldList& f) override { f("_pauseMask", _pauseMask); }
    uint32_t DefaultMask() const { return _defaultMask; }

protected:
    void OnCreated() override;
    void OnEnabled() override;
    void OnDisabled() override;

private:
    void HandleStateEntered(ELevelState state);
    hearth::Ref<hearth::Camera> _camera;
    uint32_t _defaultMask = ~0u;
};

}  // namespace chimney
