#pragma once
// The advert service: runs the consent flow at start, initialises the ad network when consent
// allows ad requests, keeps one rewarded video loaded (reloading 1 s after each showing and
// 60 s after a failed load) and answers every ShowVideo exactly once with whether the reward
// was earned. No banner and no interstitial is ever shown.
//
// All of it runs on the main thread; the ad network is told to raise its events there.
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "ads/AdvertiseData.h"
#include "core/MonoSingleton.h"
#include "engine/Component.h"
#include "platform/ads/AdsSdk.h"

namespace chimney {

class AdvertiseManager final : public MonoSingleton<AdvertiseManager> {
    HEARTH_COMPONENT(AdvertiseManager)

public:
    static constexpr float REQUEST_INTERVAL = 60.0f;
    // The ad network's published test units for rewarded ads.
    static constexpr std::string_view DUMMY_REWARDED_ID = "ca-app-pub-3940256099942544/1712485313";
    static constexpr std::string_view DUMMY_REWARDED_ID_ANDROID = "ca-app-pub-3940256099942544/5224354917";

    using VideoCallback = std::function<void(bool isRewarded)>;

    // A rewarded video is held and the network answers that it can be shown now.
    bool IsVideoLoaded() const;
    // Answers once: false at once when no video can be shown, else when the video ends.
    // Replaces a callback still pending (the replaced one is never called).
    void ShowVideo(VideoCallback callback);
    // Answers the pending callback, if any, and clears it.
    void RewardedAdCallback(bool isRewarded);
    // Shows nothing; calls the callback at once.
    void ShowInterstitial(std::function<void()> callback);

    // Settings (scene data); set before the manager initialises.
    void SetData(std::shared_ptr<AdvertiseData> data) { _data = std::move(data); }
    const std::shared_ptr<AdvertiseData>& Data() const { return _data; }
    void SetUseDummyID(bool use) { _useDummyID = use; }
    bool UseDummyID() const { return _useDummyID; }

    // State, for diagnostics and tests.
    const std::vector<std::string>& FinalTestDevicesID() const { return _finalTestDevicesID; }
    const std::string& RewardedAdUnitId() const { return _rewardedAdAdUnitId; }
    bool CanRequestRewardedAd() const { return _canRequestRewardedAd; }
    float TimeToRequestRewardedAd() const { return _timeToRequestRewardedAd; }
    bool HasPendingCallback() const { return static_cast<bool>(_rewardedAdCallback); }

    void DeclareFields(hearth::FieldList& f) override {
        MonoSingleton::DeclareFields(f);
        f("_data", _data)("_useDummyID", _useDummyID);
    }

protected:
    void InitCore() override;
    void OnUpdate() override;
    void OnDestroyed() override;

private:
    void HandleConsentInfoUpdated(const std::optional<FormError>& consentError);
    void HandleConsentFormDone(const std::optional<FormError>& formError);
    void HandleMobileAdsInitialized(const InitializationStatus& status);
    void LoadRewardedAd();
    void HandleRewardedAdLoaded(std::shared_ptr<IRewardedAd> ad, const std::optional<LoadAdError>& error);
    void HandleFullScreenEnded(const IRewardedAd* ad);
    void HandleUserEarnedReward(const IRewardedAd* ad, const Reward* reward);
    void DestroyRewardedAd();

    std::shared_ptr<AdvertiseData> _data;
    bool _useDummyID = true;
    std::vector<std::string> _finalTestDevicesID;
    std::string _rewardedAdAdUnitId;
    std::shared_ptr<IRewardedAd> _rewardedAd;
    VideoCallback _rewardedAdCallback;
    bool _canRequestRewardedAd = false;
    float _timeToRequestRewardedAd = 0;
};

}  // namespace chimney
