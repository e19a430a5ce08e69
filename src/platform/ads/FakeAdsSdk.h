#pragma once
// A scriptable advert network and consent SDK for tests. Everything answers synchronously,
// inside the call, unless a test holds it back:
//   consent: the update's error, the form's error, whether ads may be requested;
//   loads:   fill or fail, in a scripted order (then the default), or held until the test
//            completes them;
//   videos:  the test plays the shown ad by hand: a reward of any amount, a reward report
//            without a reward object, the close, a failure to show, in any order.
// Every call is recorded.
#include <deque>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "platform/ads/AdsSdk.h"

namespace chimney {

class FakeRewardedAd final : public IRewardedAd {
public:
    explicit FakeRewardedAd(std::string unitId) : _unitId(std::move(unitId)) {}

    bool CanShowAd() const override { return _canShow && !_shown && !_destroyed; }
    void Show(std::function<void(const Reward*)> onUserEarnedReward) override;
    void Destroy() override { _destroyed = true; ++_destroyCount; }

    // Scripting the video being shown.
    void EarnReward(double amount, std::string type = "coins");
    void EarnRewardWithoutObject();
    void Close() { OnAdFullScreenContentClosed.Raise(); }
    void FailToShow(AdError error = {1, "fake", "Failed to show."}) { OnAdFullScreenContentFailed.Raise(error); }
    // The ad answers "cannot be shown now" (expired, for instance).
    void SetCanShow(bool canShow) { _canShow = canShow; }

    const std::string& UnitId() const { return _unitId; }
    int ShowCount() const { return _showCount; }
    int DestroyCount() const { return _destroyCount; }
    bool IsDestroyed() const { return _destroyed; }

private:
    std::string _unitId;
    std::function<void(const Reward*)> _onReward;
    bool _canShow = true;
    bool _shown = false;
    bool _destroyed = false;
    int _showCount = 0;
    int _destroyCount = 0;
};

class FakeAdsSdk final : public IConsentSdk, public IMobileAdsSdk {
public:
    enum class ELoad { Fill, Fail };

    // Installs a new fake as both SDKs of this world and returns it.
    static std::shared_ptr<FakeAdsSdk> Install();

    // Consent script.
    void SetConsentUpdateError(std::optional<FormError> error) { _updateError = std::move(error); }
    void SetConsentFormError(std::optional<FormError> error) { _formError = std::move(error); }
    void SetCanRequestAds(bool can) { _canRequestAds = can; }

    // Load script: the next loads in order, then the default.
    void ScriptLoads(std::vector<ELoad> loads) { _scriptedLoads.assign(loads.begin(), loads.end()); }
    void SetDefaultLoad(ELoad load) { _defaultLoad = load; }
    // Held loads wait for CompleteLoad.
    void HoldLoads(bool hold) { _holdLoads = hold; }
    // Completes the oldest held load; false when none is held.
    bool CompleteLoad(ELoad result);
    int HeldLoadCount() const { return static_cast<int>(_heldLoads.size()); }

    // What was asked.
    const std::vector<ConsentRequestParameters>& ConsentRequests() const { return _consentRequests; }
    int FormRequestCount() const { return _formRequests; }
    int CanRequestAdsCount() const { return _canRequestAdsCount; }
    int ResetCount() const { return _resets; }
    std::optional<bool> MainThreadOption() const { return _mainThread; }
    const std::vector<RequestConfiguration>& Configurations() const { return _configurations; }
    int InitializeCount() const { return _initializeCount; }
    int LoadCount() const { return static_cast<int>(_loadedUnitIds.size()); }
    const std::vector<std::string>& LoadedUnitIds() const { return _loadedUnitIds; }
    // The ads handed out, oldest first.
    const std::vector<std::shared_ptr<FakeRewardedAd>>& Ads() const { return _ads; }
    std::shared_ptr<FakeRewardedAd> LastAd() const { return _ads.empty() ? nullptr : _ads.back(); }

    // IConsentSdk
    void Update(const ConsentRequestParameters& request, ConsentCallback onUpdated) override;
    void LoadAndShowConsentFormIfRequired(ConsentCallback onDone) override;
    bool CanRequestAds() const override;
    void Reset() override { ++_resets; }

    // IMobileAdsSdk
    void SetRaiseAdEventsOnMainThread(bool onMainThread) override { _mainThread = onMainThread; }
    void SetRequestConfiguration(const RequestConfiguration& configuration) override {
        _configurations.push_back(configuration);
    }
    void Initialize(std::function<void(const InitializationStatus&)> onInitialized) override;
    void LoadRewardedAd(std::string_view adUnitId, const AdRequest& request, RewardedAdLoadCallback onLoaded) override;

private:
    struct HeldLoad {
        std::string unitId;
        RewardedAdLoadCallback onLoaded;
    };
    void Finish(const std::string& unitId, const RewardedAdLoadCallback& onLoaded, ELoad result);

    std::optional<FormError> _updateError;
    std::optional<FormError> _formError;
    bool _canRequestAds = true;
    std::vector<ConsentRequestParameters> _consentRequests;
    int _formRequests = 0;
    mutable int _canRequestAdsCount = 0;
    int _resets = 0;
    std::optional<bool> _mainThread;
    std::vector<RequestConfiguration> _configurations;
    int _initializeCount = 0;
    std::deque<ELoad> _scriptedLoads;
    ELoad _defaultLoad = ELoad::Fill;
    bool _holdLoads = false;
    std::deque<HeldLoad> _heldLoads;
    std::vector<std::string> _loadedUnitIds;
    std::vector<std::shared_ptr<FakeRewardedAd>> _ads;
};

}  // namespace chimney
