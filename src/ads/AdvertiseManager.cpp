/*
 * Runs a chain of asynchronous steps that ends with one rewarded ad held in _rewardedAd. InitCore
 * settles the test devices and the unit id, then asks for a consent update; each handler starts
 * the next step: consent form, network initialisation, ad load. After a failed load or an ended
 * showing, a countdown in OnUpdate starts the next load. ShowVideo parks its callback in
 * _rewardedAdCallback, which the reward or the end of the showing then answers. Callbacks handed
 * to the network hold a Ref and test it, because they may arrive after the manager is gone.
 */
#include "ads/AdvertiseManager.h"

#include <algorithm>

#include "ads/HelperAdMob.h"
#include "engine/Application.h"
#include "engine/Log.h"
#include "engine/Ref.h"
#include "engine/Time.h"

namespace chimney {

bool AdvertiseManager::IsVideoLoaded() const { return _rewardedAd && _rewardedAd->CanShowAd(); }

void AdvertiseManager::ShowVideo(VideoCallback callback) {
    _rewardedAdCallback = std::move(callback);
    if (IsVideoLoaded()) {
        hearth::Ref<AdvertiseManager> self(this);
        // Kept only to be compared with the held ad when the reward arrives; it is never
        // dereferenced.
        const IRewardedAd* shown = _rewardedAd.get();
        _rewardedAd->Show([self, shown](const Reward* reward) {
            if (self) self->HandleUserEarnedReward(shown, reward);
        });
        return;
    }
    // Taken out before the call, so a callback that asks for another video keeps its own.
    VideoCallback answer = std::move(_rewardedAdCallback);
    _rewardedAdCallback = nullptr;
    if (answer) answer(false);
}

void AdvertiseManager::RewardedAdCallback(bool isRewarded) {
    // Emptying the member first makes a second answer a no-op. A reward answers true, and the
    // false sent when the same showing closes then finds nothing to call.
    VideoCallback answer = std::move(_rewardedAdCallback);
    _rewardedAdCallback = nullptr;
    if (answer) answer(isRewarded);
}

void AdvertiseManager::ShowInterstitial(std::function<void()> callback) {
    if (callback) callback();
}

void AdvertiseManager::InitCore() {
    // The empty asset lets the loops below run without null checks. It has no unit ids, so the
    // dummy ones are forced even if _useDummyID was set to false.
    if (!_data) {
        _data = std::make_shared<AdvertiseData>();
        _useDummyID = true;
    }

    _finalTestDevicesID.clear();
    const std::string& deviceId = hearth::Application::DeviceUniqueIdentifier();
    for (const std::string& id : _data->DevicesID) {
        // DevicesID lists engine identifiers, so a match adds this device's id in the network's
        // form; entries for other devices add nothing.
        if (id == deviceId) _finalTestDevicesID.push_back(HelperAdMob::GetTestDeviceID());
    }
    for (const std::string& id : _data->TestDevicesID) _finalTestDevicesID.push_back(id);
    // Drops duplicates but keeps the first occurrence in order: A, B, A becomes A, B. This device
    // may be named in both lists.
    std::vector<std::string> distinct;
    for (const std::string& id : _finalTestDevicesID)
        if (std::find(distinct.begin(), distinct.end(), id) == distinct.end()) distinct.push_back(id);
    _finalTestDevicesID = std::move(distinct);

    switch (hearth::Application::GetPlatform()) {
        case hearth::RuntimePlatform::IOS:
            _rewardedAdAdUnitId = _useDummyID ? std::string(DUMMY_REWARDED_ID) : _data->VideoID;
            break;
        case hearth::RuntimePlatform::Android:
            _rewardedAdAdUnitId = _useDummyID ? std::string(DUMMY_REWARDED_ID_ANDROID) : _data->VideoIDAndroid;
            break;
        default:
            // Other platforms get an empty unit id, yet the consent chain below still runs.
            _rewardedAdAdUnitId.clear();
            break;
    }

    ConsentRequestParameters request;
    request.TagForUnderAgeOfConsent = false;
    request.DebugSettings.TestDeviceHashedIds = _finalTestDevicesID;
    hearth::Ref<AdvertiseManager> self(this);
    AdsSdk::Consent().Update(request, [self](const std::optional<FormError>& error) {
        if (self) self->HandleConsentInfoUpdated(error);
    });
}

void AdvertiseManager::HandleConsentInfoUpdated(const std::optional<FormError>& consentError) {
    if (consentError) {
        // The chain ends here: no ad is loaded and no countdown starts, so ShowVideo keeps
        // answering false.
        hearth::Log::Error(consentError->Message);
        return;
    }
    hearth::Ref<AdvertiseManager> self(this);
    AdsSdk::Consent().LoadAndShowConsentFormIfRequired([self](const std::optional<FormError>& formError) {
        if (self) self->HandleConsentFormDone(formError);
    });
}

void AdvertiseManager::HandleConsentFormDone(const std::optional<FormError>& formError) {
    if (formError) {
        hearth::Log::Error(formError->Message);
        return;
    }
    // A form that finished without error does not by itself permit ads, so permission is asked
    // separately.
    if (!AdsSdk::Consent().CanRequestAds()) return;
    IMobileAdsSdk& ads = AdsSdk::MobileAds();
    // The handlers change members without locks, so events must arrive on the main thread. This
    // and the test devices are set before initialisation, which leads to the first load.
    ads.SetRaiseAdEventsOnMainThread(true);
    ads.SetRequestConfiguration(RequestConfiguration{_finalTestDevicesID});
    hearth::Ref<AdvertiseManager> self(this);
    ads.Initialize([self](const InitializationStatus& status) {
        if (self) self->HandleMobileAdsInitialized(status);
    });
}

void AdvertiseManager::HandleMobileAdsInitialized(const InitializationStatus&) { LoadRewardedAd(); }

void AdvertiseManager::LoadRewardedAd() {
    // The old ad is released before the request, so no video can be shown until the new one
    // arrives.
    DestroyRewardedAd();
    hearth::Ref<AdvertiseManager> self(this);
    AdsSdk::MobileAds().LoadRewardedAd(
        _rewardedAdAdUnitId, AdRequest{},
        [self](std::shared_ptr<IRewardedAd> ad, const std::optional<LoadAdError>& error) {
            if (self) {
                self->HandleRewardedAdLoaded(std::move(ad), error);
            } else if (ad) {
                // With the manager gone nobody else would release the ad that was just delivered.
                ad->Destroy();
            }
        });
}

void AdvertiseManager::HandleRewardedAdLoaded(std::shared_ptr<IRewardedAd> ad, const std::optional<LoadAdError>& error) {
    // An ad delivered together with an error counts as a failure and is released; the next try
    // comes after REQUEST_INTERVAL, 60 s.
    if (!ad || error) {
        if (ad) ad->Destroy();
        _canRequestRewardedAd = true;
        _timeToRequestRewardedAd = REQUEST_INTERVAL;
        return;
    }
    if (_rewardedAd && _rewardedAd != ad) DestroyRewardedAd();  // never two handles at once
    _rewardedAd = std::move(ad);
    hearth::Ref<AdvertiseManager> self(this);
    // The handlers are stored in the ad itself, so capturing the shared_ptr would form a cycle
    // that keeps the ad alive.
    const IRewardedAd* raw = _rewardedAd.get();
    _rewardedAd->OnAdFullScreenContentClosed.Add([self, raw] {
        if (self) self->HandleFullScreenEnded(raw);
    });
    _rewardedAd->OnAdFullScreenContentFailed.Add([self, raw](const AdError&) {
        if (self) self->HandleFullScreenEnded(raw);
    });
}

void AdvertiseManager::HandleFullScreenEnded(const IRewardedAd* ad) {
    // Only the ad held now speaks for the service: a late event of an ad already dropped
    // must not destroy its successor.
    if (!_rewardedAd || _rewardedAd.get() != ad) return;
    DestroyRewardedAd();
    _canRequestRewardedAd = true;
    _timeToRequestRewardedAd = 1.0f;
    // Comes last, so a callback that calls ShowVideo again finds the ad gone and the reload
    // already scheduled. If the reward was answered before, nothing is pending and this does
    // nothing.
    RewardedAdCallback(false);
}

void AdvertiseManager::HandleUserEarnedReward(const IRewardedAd* ad, const Reward* reward) {
    // A reward reported after its ad was closed and dropped has been answered already (with
    // false); it must not answer a newer request.
    if (!_rewardedAd || _rewardedAd.get() != ad) return;
    // A null reward or an amount of 0 answers false.
    RewardedAdCallback(reward != nullptr && reward->Amount > 0);
}

void AdvertiseManager::DestroyRewardedAd() {
    if (!_rewardedAd) return;
    // The member is emptied before Destroy, so an event raised from inside it fails the handlers'
    // held-ad check; the local pointer keeps the ad alive meanwhile.
    std::shared_ptr<IRewardedAd> ad = std::move(_rewardedAd);
    _rewardedAd.reset();
    ad->Destroy();
}

void AdvertiseManager::OnUpdate() {
    if (!_canRequestRewardedAd) return;
    _timeToRequestRewardedAd -= hearth::Time::DeltaTime();
    if (_timeToRequestRewardedAd <= 0) {
        // Cleared before loading, so each countdown starts one request. At 0.016 s a frame, the 1
        // s wait ends on the 63rd frame.
        _canRequestRewardedAd = false;
        LoadRewardedAd();
    }
}

void AdvertiseManager::OnDestroyed() { DestroyRewardedAd(); }

}  // namespace chimney
