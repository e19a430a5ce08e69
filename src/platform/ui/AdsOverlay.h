#pragma once
// The desktop test network's screens, drawn over everything: a full-screen stand-in for a
// rewarded video (a countdown, a progress bar, a Skip button while the video runs and a Close
// button once it has ended), and the consent form with its two choices. Each is a
// canvas of its own, built when shown and destroyed when closed.
//
// While either is up the game is frozen (time scale 0), as a full-screen advert freezes it on
// a phone; closing gives the time scale back before the network reports anything, so the
// game resumes in the state it was in and then hears the outcome. The primary button is
// selected, so Enter answers from the keyboard.
//
// Names, for bots and tests: "AdVideo" (canvas) with "VideoSkipButton" (no reward) and
// "VideoCloseButton" (active once the video has ended); "AdConsent" with
// "ConsentButton" and "DoNotConsentButton".
#include <functional>
#include <memory>
#include <string>

#include "engine/Behaviour.h"
#include "engine/Ref.h"
#include "engine/ui/Graphic.h"
#include "engine/ui/Label.h"
#include "engine/ui/Selectable.h"
#include "platform/ads/AdsPresenter.h"

namespace chimney {

class DesktopAdsOverlay final : public IAdsPresenter {
public:
    static constexpr int SORTING_ORDER = 1000;
    // Installs the overlay as this world's presenter and returns it.
    static std::shared_ptr<DesktopAdsOverlay> Install();

    void PresentVideo(double seconds, std::function<void()> onEarned, std::function<void()> onClosed) override;
    void PresentConsentForm(std::function<void(ConsentChoice)> onChoice) override;

    bool IsShowingVideo() const;
    // Texts shown on the screens pass through this filter (the game installs its translation).
    static void SetTextFilter(std::string (*filter)(const std::string&));
    static std::string Filter(const std::string& text);
    bool IsShowingConsentForm() const;

private:
    hearth::Ref<hearth::SceneObject> _video;
    hearth::Ref<hearth::SceneObject> _consent;
};

// Freezes the game while its canvas lives; gives the time scale back once.
class AdFreeze final : public hearth::Behaviour {
    HEARTH_COMPONENT(AdFreeze)

public:
    void Freeze();
    void Release();

protected:
    void OnDestroyed() override { Release(); }

private:
    float _savedScale = 1;
    bool _frozen = false;
};

// The video stand-in's clock, texts and close button.
class AdVideoView final : public hearth::Behaviour {
    HEARTH_COMPONENT(AdVideoView)

public:
    void Setup(double seconds, std::function<void()> onEarned, std::function<void()> onClosed);
    double Remaining() const { return _remaining; }
    bool HasEnded() const { return _ended; }
    // Closes the video: unfreezes, destroys the canvas, then reports the close.
    void Close();

    hearth::Ref<hearth::Label> countdown, status, tag;
    hearth::Ref<hearth::Image> progress, ring, art;
    hearth::Ref<hearth::Button> skipButton, closeButton;

protected:
    void OnUpdate() override;
    void OnDestroyed() override;

private:
    void Show();
    double _length = 0, _remaining = 0;
    float _clock = 0;
    bool _ended = false, _closed = false;
    std::function<void()> _onEarned, _onClosed;
};

// The consent form's two answers.
class AdConsentView final : public hearth::Behaviour {
    HEARTH_COMPONENT(AdConsentView)

public:
    void Setup(std::function<void(ConsentChoice)> onChoice) { _onChoice = std::move(onChoice); }
    void Choose(ConsentChoice choice);

private:
    std::function<void(ConsentChoice)> _onChoice;
};

}  // namespace chimney
