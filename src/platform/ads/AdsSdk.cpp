/*
 * Holds the process-wide consent SDK, ad network and presenter in one lazily created record.
 * Reading either SDK first fills any empty SDK slot with its desktop version, while an empty
 * presenter slot stays null. SDK reads and installs also register a world-reset hook that empties
 * all three slots.
 */
#include "platform/ads/AdsSdk.h"

#include "engine/Reset.h"
#include "platform/ads/AdsPresenter.h"
#include "platform/ads/DesktopAdsSdk.h"

namespace chimney {
namespace {

struct Installed {
    std::shared_ptr<IConsentSdk> consent;
    std::shared_ptr<IMobileAdsSdk> mobileAds;
    std::shared_ptr<IAdsPresenter> presenter;
    bool resetRegistered = false;
};

Installed& TheInstalled() {
    static Installed installed;
    return installed;
}

void EnsureReset() {
    Installed& installed = TheInstalled();
    if (installed.resetRegistered) return;
    installed.resetRegistered = true;
    hearth::OnWorldReset([] {
        Installed& i = TheInstalled();
        i.consent.reset();
        i.mobileAds.reset();
        i.presenter.reset();
        // Cleared so that the next install or SDK access registers the hook again for the new
        // world.
        i.resetRegistered = false;
    });
}

void EnsureDefaults() {
    Installed& installed = TheInstalled();
    // Each slot is filled on its own, so Set(fake, nullptr) keeps the fake consent SDK and gets a
    // desktop ad network on the next access.
    if (!installed.consent) installed.consent = std::make_shared<DesktopConsentSdk>();
    if (!installed.mobileAds) installed.mobileAds = std::make_shared<DesktopMobileAds>();
    EnsureReset();
}

}  // namespace

IConsentSdk& AdsSdk::Consent() {
    EnsureDefaults();
    return *TheInstalled().consent;
}

IMobileAdsSdk& AdsSdk::MobileAds() {
    EnsureDefaults();
    return *TheInstalled().mobileAds;
}

void AdsSdk::Set(std::shared_ptr<IConsentSdk> consent, std::shared_ptr<IMobileAdsSdk> mobileAds) {
    Installed& installed = TheInstalled();
    installed.consent = std::move(consent);
    installed.mobileAds = std::move(mobileAds);
    EnsureReset();
}

IAdsPresenter* AdsPresenter::Get() { return TheInstalled().presenter.get(); }

void AdsPresenter::Set(std::shared_ptr<IAdsPresenter> presenter) {
    TheInstalled().presenter = std::move(presenter);
    EnsureReset();
}

}  // namespace chimney
