#include "platform/ads/DesktopAdsSdk.h"

#include <algorithm>
#include <cmath>

#include "engine/Dispatcher.h"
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
            AdError error{_destroyed ? 4 : 1, "local-test-network",
                          _destroyed ? "The ad has been destroyed." : "The ad has already been shown."};
            std::weak_ptr<DesktopRewardedAd> self = shared_from_this();
            network->Deliver([self, error] {
                if (auto ad = self.lock()) ad->OnAdFullScreenContentFailed.Raise(error);
            });
            return;
        }
        _shown = true;
        hearth::Dispatcher::StartRoutine(Play(shared_from_this(), network->VideoLength(), std::move(onUserEarnedReward)));
    }

    void Destroy() override {
        _destroyed = true;
        OnAdFullScreenContentClosed.Clear();
        OnAdFullScreenContentFailed.Clear();
    }

private:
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

void DesktopConsentSdk::Update(const ConsentRequestParameters&, ConsentCallback onUpdated) {
    if (onUpdated) hearth::Dispatcher::Post([onUpdated] { onUpdated(std::nullopt); });
}

void DesktopConsentSdk::LoadAndShowConsentFormIfRequired(ConsentCallback onDone) {
    // Consent is not required here: no form is shown.
    if (onDone) hearth::Dispatcher::Post([onDone] { onDone(std::nullopt); });
}

void DesktopMobileAds::SetFillRate(float fillRate) {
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
    bool filled = _fillRate >= 1.0f || (_fillRate > 0.0f && draw(_fill) < _fillRate);
    hearth::Dispatcher::StartRoutine(LoadAfter(shared_from_this(), _loadDelay, filled, std::move(onLoaded)));
}

void DesktopMobileAds::Deliver(std::function<void()> event) const {
    if (_onMainThread)
        hearth::Dispatcher::Post(std::move(event));
    else
        event();
}

}  // namespace chimney
