/*
 * Answers consent and ad calls from values a test has set. Installing puts one object in both SDK
 * roles, so its records cover consent and ads together. A load is recorded, then either held or
 * resolved from the script; both routes end in Finish, which creates the ad on a fill. A shown ad
 * stores its reward handler for the test to trigger.
 */
#include "platform/ads/FakeAdsSdk.h"

namespace chimney {

void FakeRewardedAd::Show(std::function<void(const Reward*)> onUserEarnedReward) {
    // Counted before the check, so refused shows are included.
    ++_showCount;
    if (!CanShowAd()) {
        FailToShow({1, "fake", "The ad cannot be shown."});
        return;
    }
    _shown = true;
    _onReward = std::move(onUserEarnedReward);
}

void FakeRewardedAd::EarnReward(double amount, std::string type) {
    if (!_onReward) return;
    Reward reward{std::move(type), amount};
    // The copy keeps the handler alive should it release this ad while running. The stored one
    // remains, so a test can report more than one reward.
    auto onReward = _onReward;
    onReward(&reward);
}

void FakeRewardedAd::EarnRewardWithoutObject() {
    if (!_onReward) return;
    auto onReward = _onReward;
    onReward(nullptr);
}

std::shared_ptr<FakeAdsSdk> FakeAdsSdk::Install() {
    auto fake = std::make_shared<FakeAdsSdk>();
    AdsSdk::Set(fake, fake);
    return fake;
}

void FakeAdsSdk::Update(const ConsentRequestParameters& request, ConsentCallback onUpdated) {
    _consentRequests.push_back(request);
    if (onUpdated) onUpdated(_updateError);
}

void FakeAdsSdk::LoadAndShowConsentFormIfRequired(ConsentCallback onDone) {
    ++_formRequests;
    if (onDone) onDone(_formError);
}

bool FakeAdsSdk::CanRequestAds() const {
    ++_canRequestAdsCount;
    return _canRequestAds;
}

void FakeAdsSdk::Initialize(std::function<void(const InitializationStatus&)> onInitialized) {
    ++_initializeCount;
    if (onInitialized) onInitialized(InitializationStatus{true});
}

void FakeAdsSdk::LoadRewardedAd(std::string_view adUnitId, const AdRequest&, RewardedAdLoadCallback onLoaded) {
    std::string unitId(adUnitId);
    _loadedUnitIds.push_back(unitId);
    if (_holdLoads) {
        // A held load uses up no scripted result; its outcome comes from CompleteLoad.
        _heldLoads.push_back({std::move(unitId), std::move(onLoaded)});
        return;
    }
    ELoad result = _defaultLoad;
    if (!_scriptedLoads.empty()) {
        result = _scriptedLoads.front();
        _scriptedLoads.pop_front();
    }
    Finish(unitId, onLoaded, result);
}

bool FakeAdsSdk::CompleteLoad(ELoad result) {
    if (_heldLoads.empty()) return false;
    HeldLoad load = std::move(_heldLoads.front());
    // Removed before its callback runs, so a callback that completes another load gets the next
    // one.
    _heldLoads.pop_front();
    Finish(load.unitId, load.onLoaded, result);
    return true;
}

void FakeAdsSdk::Finish(const std::string& unitId, const RewardedAdLoadCallback& onLoaded, ELoad result) {
    if (result == ELoad::Fill) {
        auto ad = std::make_shared<FakeRewardedAd>(unitId);
        // Recorded first, so LastAd() already returns this ad inside the callback.
        _ads.push_back(ad);
        if (onLoaded) onLoaded(ad, std::nullopt);
    } else if (onLoaded) {
        onLoaded(nullptr, LoadAdError{3, "fake", "No fill."});
    }
}

}  // namespace chimney
