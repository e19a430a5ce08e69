#pragma once
// Modal message windows any code can open and forget: PopupOk (a message and one button),
// PopupYesNo (a question and two buttons) and PopupWait (an overlay without buttons that its
// opener closes). PopupManager makes them from its templates as its children (one live popup
// per type) and tracks them. A popup fades in over 0.3 s when set up; an answer starts a
// 0.3 s fade-out from the current opacity that destroys the popup at its end, and calls the
// answer's callback at once. Fades run in real time, so popups also work while the game is
// paused (time scale 0). Missing parts (labels, images, buttons, the opacity group) are
// skipped one by one; without an opacity group a popup shows at once and an answer destroys
// it at the end of the frame.
#include <functional>
#include <memory>
#include <string>

#include "core/MonoManager.h"
#include "engine/Behaviour.h"
#include "engine/Ref.h"
#include "engine/tween/Tween.h"
#include "engine/ui/Canvas.h"
#include "engine/ui/Graphic.h"
#include "engine/ui/Label.h"
#include "engine/ui/Selectable.h"

namespace chimney {

class PopupManager final : public MonoManager<PopupManager> {
    HEARTH_COMPONENT(PopupManager)
};

namespace popup {
inline constexpr float FADE_DURATION = 0.3f;
}

// What every popup shares: the opacity group, the one-time set-up flag and the running fade.
class PopupBase : public hearth::Behaviour {
public:
    hearth::Ref<hearth::CanvasGroup> _canvasGroup;
    bool IsInitialized() const { return _isInitialized; }
    // The running fade (inert when none runs).
    const hearth::Tween& CurrentTween() const { return _tween; }

    void DeclareFields(hearth::FieldList& f) override { f("_canvasGroup", _canvasGroup); }

protected:
    // Marks the popup set up; false when it was already.
    bool BeginInit();
    void FadeIn();
    // Fades out from the current opacity and destroys the popup's object at the end.
    void FadeOutAndDestroy();
    bool _isInitialized = false;
    hearth::Tween _tween;
};

class PopupOk final : public PopupBase {
    HEARTH_COMPONENT(PopupOk)

public:
    hearth::Ref<hearth::Label> _titleText, _infoText, _buttonText;
    hearth::Ref<hearth::Button> _button;
    hearth::Ref<hearth::Image> _buttonImage;

    static PopupOk* Create();
    static PopupOk* Find();

    void Init(const std::string& title, const std::string& info, std::function<void()> callback = {});
    void Init(const std::string& title, const std::string& info, const std::string& buttonName,
              std::function<void()> callback = {});
    void Init(const std::string& title, const std::string& info, const std::string& buttonName,
              std::shared_ptr<hearth::UiSprite> buttonSprite, std::function<void()> callback = {});
    void HandleButtonClick();

    void DeclareFields(hearth::FieldList& f) override {
        PopupBase::DeclareFields(f);
        f("_titleText", _titleText)("_infoText", _infoText)("_buttonText", _buttonText)("_button", _button)(
            "_buttonImage", _buttonImage);
    }

protected:
    void OnCreated() override;

private:
    std::function<void()> _callback;
};

class PopupYesNo final : public PopupBase {
    HEARTH_COMPONENT(PopupYesNo)

public:
    hearth::Ref<hearth::Label> _titleText, _infoText, _leftButtonText, _rightButtonText;
    hearth::Ref<hearth::Button> _leftButton, _rightButton;
    hearth::Ref<hearth::Image> _leftButtonImage, _rightButtonImage;

    static PopupYesNo* Create();
    static PopupYesNo* Find();

    void Init(const std::string& title, const std::string& info, std::function<void()> leftCallback,
              std::function<void()> rightCallback);
    void Init(const std::string& title, const std::string& info, const std::string& leftButtonName,
              const std::string& rightButtonName, std::function<void()> leftCallback, std::function<void()> rightCallback);
    void Init(const std::string& title, const std::string& info, const std::string& leftButtonName,
              const std::string& rightButtonName, std::shared_ptr<hearth::UiSprite> leftButtonSprite,
              std::shared_ptr<hearth::UiSprite> rightButtonSprite, std::function<void()> leftCallback,
              std::function<void()> rightCallback);
    void HandleLeftButtonClick();
    void HandleRightButtonClick();

    void DeclareFields(hearth::FieldList& f) override {
        PopupBase::DeclareFields(f);
        f("_titleText", _titleText)("_infoText", _infoText)("_leftButtonText", _leftButtonText)(
            "_rightButtonText", _rightButtonText)("_leftButton", _leftButton)("_rightButton", _rightButton)(
            "_leftButtonImage", _leftButtonImage)("_rightButtonImage", _rightButtonImage);
    }

protected:
    void OnCreated() override;

private:
    void Answer(const std::function<void()>& callback);
    std::function<void()> _leftCallback, _rightCallback;
};

class PopupWait final : public PopupBase {
    HEARTH_COMPONENT(PopupWait)

public:
    static PopupWait* Create();
    static PopupWait* Find();
    void Init();
    void Close();
};

// The game's popup templates (a dimming veil, a rounded panel, title, message, buttons, a
// spinner for the wait) on a screen-space canvas above the screens; puts the manager on it.
PopupManager* BuildPopupManager(int sortingOrder = 100);

}  // namespace chimney
