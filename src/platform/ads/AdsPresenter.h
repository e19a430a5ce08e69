#pragma once
// What the desktop test network shows the player: a rewarded video stand-in and the consent
// form. The interface installs a presenter that draws them (see ads_overlay); without one the
// network plays its videos unseen and cannot ask for consent.
//
// The presenter owns the pause: while it shows something the game is frozen as a full-screen
// advert on a phone freezes it, and it gives the game back before it calls its completions.
#include <functional>
#include <memory>

namespace chimney {

enum class ConsentChoice { Consent, DoNotConsent };

class IAdsPresenter {
public:
    virtual ~IAdsPresenter() = default;
    // Shows a video of `seconds` (real time). `onEarned` is called once when the video has
    // played to its end; `onClosed` once when the player closes it (before or after the end).
    virtual void PresentVideo(double seconds, std::function<void()> onEarned, std::function<void()> onClosed) = 0;
    // Shows the consent form; `onChoice` is called once with the player's answer.
    virtual void PresentConsentForm(std::function<void(ConsentChoice)> onChoice) = 0;
};

class AdsPresenter {
public:
    // The presenter of this world, or null. Cleared on world reset.
    static IAdsPresenter* Get();
    static void Set(std::shared_ptr<IAdsPresenter> presenter);
};

}  // namespace chimney
