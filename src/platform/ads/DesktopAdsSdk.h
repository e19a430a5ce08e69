#pragma once
// The desktop's local test network, standing in for the advert network and its consent SDK.
//
// Consent: the network keeps the player's answer in the preference store, as the consent SDK
// keeps it on a phone. The form is required when the debug geography is the EEA and no answer
// is stored yet, or after a reset (the next start asks again); otherwise the update and the
// form complete without error. The form is shown through the installed presenter
// (AdsPresenter); without one a required form fails with an error and ads may not be
// requested. The geography starts from CHIMNEY_TEST_CONSENT_GEOGRAPHY ("eea"; anything else
// or unset: outside the EEA). Either answer allows ad requests (declining means
// non-personalised ads). A rewarded load succeeds after a short delay of real time with
// the set fill rate (otherwise it fails with "No fill."), whatever the unit id; a shown video
// "plays" for the set length of real time, then reports a reward of amount 1 and closes.
// A video can be shown once; showing it again, or after Destroy, fails to show.
//
// Completions and events reach the game on the main thread through the dispatcher (at the end
// of the frame) once the main-thread option is on; consent completions always do.
// With a presenter installed the video is shown by it (a full-screen stand-in the player
// closes); the reward and the close are reported when the player closes it. Without one the
// video plays unseen.
#include <memory>
#include <random>
#include <string_view>

#include "platform/ads/AdsSdk.h"

namespace chimney {

class DesktopConsentSdk final : public IConsentSdk, public std::enable_shared_from_this<DesktopConsentSdk> {
public:
    static constexpr std::string_view STATUS_KEY = "LocalTestNetwork.ConsentStatus";
    // Stored answers.
    static constexpr std::string_view STATUS_CONSENT = "consent";
    static constexpr std::string_view STATUS_DECLINED = "declined";
    static constexpr std::string_view STATUS_ASK_AGAIN = "ask";
    enum class Geography { Other, EEA };

    DesktopConsentSdk();
    void SetDebugGeography(Geography geography) { _geography = geography; }
    Geography DebugGeography() const { return _geography; }
    // Whether the last update found that the form must be shown.
    bool IsFormRequired() const { return _required; }

    void Update(const ConsentRequestParameters& request, ConsentCallback onUpdated) override;
    void LoadAndShowConsentFormIfRequired(ConsentCallback onDone) override;
    bool CanRequestAds() const override { return !_required; }
    void Reset() override;

private:
    Geography _geography = Geography::Other;
    bool _required = false;
    bool _showing = false;
};

class DesktopMobileAds final : public IMobileAdsSdk, public std::enable_shared_from_this<DesktopMobileAds> {
public:
    static constexpr float DEFAULT_FILL_RATE = 1.0f;
    static constexpr double DEFAULT_LOAD_DELAY = 0.5;
    static constexpr double DEFAULT_VIDEO_LENGTH = 3.0;

    // Share of loads that get an ad, 0..1.
    void SetFillRate(float fillRate);
    // Real seconds from a load request to its result.
    void SetLoadDelay(double seconds);
    // Real seconds a shown video plays before its reward and close.
    void SetVideoLength(double seconds);
    double VideoLength() const { return _videoLength; }
    bool RaisesOnMainThread() const { return _onMainThread; }

    void SetRaiseAdEventsOnMainThread(bool onMainThread) override { _onMainThread = onMainThread; }
    void SetRequestConfiguration(const RequestConfiguration& configuration) override { _configuration = configuration; }
    void Initialize(std::function<void(const InitializationStatus&)> onInitialized) override;
    void LoadRewardedAd(std::string_view adUnitId, const AdRequest& request, RewardedAdLoadCallback onLoaded) override;

    // Runs an SDK event: through the dispatcher with the main-thread option, at once without.
    void Deliver(std::function<void()> event) const;

private:
    float _fillRate = DEFAULT_FILL_RATE;
    double _loadDelay = DEFAULT_LOAD_DELAY;
    double _videoLength = DEFAULT_VIDEO_LENGTH;
    bool _onMainThread = false;
    RequestConfiguration _configuration;
    std::mt19937 _fill{20231224u};
};

}  // namespace chimney
