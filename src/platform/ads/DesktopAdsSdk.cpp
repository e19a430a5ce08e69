/*
 * Simulates consent and rewarded ads with stored preferences, timed routines and callbacks. A load
 * picks its outcome at once, waits, then hands over an ad or an error. Showing that ad goes to the
 * installed presenter or, without one, to a timed routine, and both paths issue the reward before
 * the close. Ads refer to their network weakly and send their events through its Deliver. The SDK
 * objects and the ads must be owned by shared_ptr, because their callbacks take weak or shared
 * references from them.
 */
#include "platform/ads/DesktopAdsSdk.h"

#include <algorithm>
#include <cmath>

#include <cstdlib>

#include "engine/Dispatcher.h"
#include "engine/PlayerPrefs.h"
#include "platform/ads/AdsPresenter.h"
#include "engine/Routine.h"

namespace chimney {
namespace {

class DesktopRewardedAd final : public IRewardedAd, public std::enable_shared_from_this<DesktopRewardedAd> {
public:
    explicit DesktopRewardedAd(std::weak_ptr<DesktopMobileAds> network) : _network(std::move(network)) {}

    bool CanShowAd() const override { return !_shown && !_destroyed; }

    void Show(std::function<void(const Reward*)> onUserEarnedReward) override {
        auto network = _network.lock();
        if (!network) return;
        if (!CanShowAd()) {
            // The destroyed state wins: an ad both shown and destroyed reports code 4, one merely
            // shown reports code 1.
            AdError error{_destroyed ? 4 : 1, "local-test-network",
                          _destroyed ? "The ad has been destroyed." : "The ad has already been shown."};
            std::weak_ptr<DesktopRewardedAd> self = shared_from_this();
            network->Deliver([self, error] {
                if (auto ad = self.lock()) ad->OnAdFullScreenContentFailed.Raise(error);
            });
            return;
        }
        // Set before the video starts, so a second Show during playback takes the failure branch
        // above.
        _shown = true;
        if (IAdsPresenter* presenter = AdsPresenter::Get()) {
            Present(*presenter, network->VideoLength(), std::move(onUserEarnedReward));
            return;
        }
        hearth::Dispatcher::StartRoutine(Play(shared_from_this(), network->VideoLength(), std::move(onUserEarnedReward)));
    }

    void Destroy() override {
        _destroyed = true;
        OnAdFullScreenContentClosed.Clear();
        OnAdFullScreenContentFailed.Clear();
    }

private:
    // The player watches and closes the video; the reward (when it played to the end) and the
    // close are reported once it is closed, when the game runs again.
    void Present(IAdsPresenter& presenter, double length, std::function<void(const Reward*)> onReward) {
        // Shared by both callbacks: the first marks the video as played to the end, the second
        // reads the mark at close. A video closed early leaves it false, so only the close is
        // reported.
        auto earned = std::make_shared<bool>(false);
        std::weak_ptr<DesktopRewardedAd> self = shared_from_this();
        presenter.PresentVideo(
            length, [earned] { *earned = true; },
            [self, earned, onReward] {
                auto ad = self.lock();
                if (!ad) return;
                auto network = ad->_network.lock();
                if (ad->_destroyed || !network) return;
                if (*earned) {
                    network->Deliver([self, onReward] {
                        auto alive = self.lock();
                        if (!alive || alive->_destroyed || !onReward) return;
                        Reward reward{"Reward", 1.0};
                        onReward(&reward);
                    });
                }
                network->Deliver([self] {
                    // Checked again because the reward handler may have destroyed or released the
                    // ad in the meantime.
                    auto alive = self.lock();
                    if (alive && !alive->_destroyed) alive->OnAdFullScreenContentClosed.Raise();
                });
            });
    }

    // The by-value parameter makes the coroutine an owner of the ad, which therefore outlives the
    // wait even if the game drops it. A Destroy during the wait ends the routine with no reward
    // and no close.
    static hearth::Routine Play(std::shared_ptr<DesktopRewardedAd> ad, double length,
                                std::function<void(const Reward*)> onReward) {
        co_await hearth::WaitRealSeconds(length);
        auto network = ad->_network.lock();
        if (ad->_destroyed || !network) co_return;
        std::weak_ptr<DesktopRewardedAd> self = ad;
        network->Deliver([self, onReward] {
            auto alive = self.lock();
            if (!alive || alive->_destroyed || !onReward) return;
            Reward reward{"Reward", 1.0};
            onReward(&reward);
        });
        network->Deliver([self] {
            auto alive = self.lock();
            if (alive && !alive->_destroyed) alive->OnAdFullScreenContentClosed.Raise();
        });
    }

    std::weak_ptr<DesktopMobileAds> _network;
    bool _shown = false;
    bool _destroyed = false;
};

// Holding the network by shared_ptr keeps it alive through the delay, even if another SDK is
// installed. Whether the result is posted or called directly is decided after the wait.
hearth::Routine LoadAfter(std::shared_ptr<DesktopMobileAds> network, double delay, bool filled,
                          RewardedAdLoadCallback onLoaded) {
    co_await hearth::WaitRealSeconds(delay);
    if (!onLoaded) co_return;
    if (filled) {
        auto ad = std::make_shared<DesktopRewardedAd>(network);
        network->Deliver([ad, onLoaded] { onLoaded(ad, std::nullopt); });
    } else {
        LoadAdError error{3, "local-test-network", "No fill."};
        network->Deliver([error, onLoaded] { onLoaded(nullptr, error); });
    }
}

}  // namespace

DesktopConsentSdk::DesktopConsentSdk() {
    const char* geography = std::getenv("CHIMNEY_TEST_CONSENT_GEOGRAPHY");
    if (geography && std::string_view(geography) == "eea") _geography = Geography::EEA;
}

void DesktopConsentSdk::Update(const ConsentRequestParameters&, ConsentCallback onUpdated) {
    const std::string& status = hearth::PlayerPrefs::GetString(STATUS_KEY);
    // Nothing else turns the requirement on, so a form request or CanRequestAds before the first
    // Update sees false.
    _required = status == STATUS_ASK_AGAIN || (_geography == Geography::EEA && status.empty());
    if (onUpdated) hearth::Dispatcher::Post([onUpdated] { onUpdated(std::nullopt); });
}

void DesktopConsentSdk::LoadAndShowConsentFormIfRequired(ConsentCallback onDone) {
    if (!_required) {
        if (onDone) hearth::Dispatcher::Post([onDone] { onDone(std::nullopt); });
        return;
    }
    IAdsPresenter* presenter = AdsPresenter::Get();
    if (!presenter || _showing) {
        FormError error{presenter ? 2 : 1, presenter ? "The consent form is already shown."
                                                     : "The consent form cannot be shown: there is no interface."};
        if (onDone) hearth::Dispatcher::Post([onDone, error] { onDone(error); });
        return;
    }
    // Set before the presenter is called, so that an answer given within that call can still clear
    // it.
    _showing = true;
    // The answer is kept even when this SDK object was replaced while the form was shown.
    std::weak_ptr<DesktopConsentSdk> self = weak_from_this();
    presenter->PresentConsentForm([self, onDone](ConsentChoice choice) {
        hearth::PlayerPrefs::SetString(STATUS_KEY, choice == ConsentChoice::Consent ? STATUS_CONSENT : STATUS_DECLINED);
        hearth::PlayerPrefs::Save();
        if (auto sdk = self.lock()) {
            sdk->_showing = false;
            sdk->_required = false;
        }
        if (onDone) hearth::Dispatcher::Post([onDone] { onDone(std::nullopt); });
    });
}

// Leaves _required untouched, so CanRequestAds keeps its answer until the next Update reads the
// marker.
void DesktopConsentSdk::Reset() {
    // Forgotten now; asked again at the next start, wherever the player is.
    hearth::PlayerPrefs::SetString(STATUS_KEY, STATUS_ASK_AGAIN);
    hearth::PlayerPrefs::Save();
}

void DesktopMobileAds::SetFillRate(float fillRate) {
    // Finiteness is tested first because clamp would pass NaN through. 1.5 becomes 1, -0.2 becomes
    // 0, and NaN or infinity gives the default.
    _fillRate = std::isfinite(fillRate) ? std::clamp(fillRate, 0.0f, 1.0f) : DEFAULT_FILL_RATE;
}

void DesktopMobileAds::SetLoadDelay(double seconds) {
    _loadDelay = std::isfinite(seconds) ? std::max(0.0, seconds) : DEFAULT_LOAD_DELAY;
}

void DesktopMobileAds::SetVideoLength(double seconds) {
    _videoLength = std::isfinite(seconds) ? std::max(0.0, seconds) : DEFAULT_VIDEO_LENGTH;
}

void DesktopMobileAds::Initialize(std::function<void(const InitializationStatus&)> onInitialized) {
    if (onInitialized) Deliver([onInitialized] { onInitialized(InitializationStatus{true}); });
}

void DesktopMobileAds::LoadRewardedAd(std::string_view, const AdRequest&, RewardedAdLoadCallback onLoaded) {
    std::uniform_real_distribution<float> draw(0.0f, 1.0f);
    // At rate 0.25 a draw of 0.1 fills and 0.6 does not. Rates 0 and 1 skip the draw and so do not
    // advance the generator. The outcome is fixed here, so a later SetFillRate does not change a
    // load already waiting.
    bool filled = _fillRate >= 1.0f || (_fillRate > 0.0f && draw(_fill) < _fillRate);
    hearth::Dispatcher::StartRoutine(LoadAfter(shared_from_this(), _loadDelay, filled, std::move(onLoaded)));
}

// Without the option the event runs inside the caller, so the Initialize callback fires before
// Initialize returns.
void DesktopMobileAds::Deliver(std::function<void()> event) const {
    if (_onMainThread)
        hearth::Dispatcher::Post(std::move(event));
    else
        event();
}

}  // namespace chimney
