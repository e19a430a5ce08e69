#pragma once
// The advert network SDK and its consent (privacy message) SDK, as the game calls them.
//
// Consent: a consent-information update (with test device ids for debugging), loading the
// consent form and showing it when the player's consent is required, whether ads may be
// requested, and a reset of the stored consent.
// Ad network: the option to raise every ad event on the main thread, the request
// configuration (test device ids), initialisation, loading a rewarded ad for a unit id, and
// on a rewarded ad: can it be shown now, show it (with a handler for the reward), destroy it,
// and its two full-screen events, closed and failed to show.
//
// AdsSdk::Consent() / AdsSdk::MobileAds() are this process's SDKs: the desktop local test
// network unless a test installs others with AdsSdk::Set().
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace chimney {

struct AdError {
    int Code = 0;
    std::string Domain;
    std::string Message;
};
using LoadAdError = AdError;

struct FormError {
    int ErrorCode = 0;
    std::string Message;
};

struct ConsentDebugSettings {
    std::vector<std::string> TestDeviceHashedIds;
};

struct ConsentRequestParameters {
    bool TagForUnderAgeOfConsent = false;
    ConsentDebugSettings DebugSettings;
};

// Completion of a consent step: the error, or none.
using ConsentCallback = std::function<void(const std::optional<FormError>&)>;

class IConsentSdk {
public:
    virtual ~IConsentSdk() = default;
    virtual void Update(const ConsentRequestParameters& request, ConsentCallback onUpdated) = 0;
    virtual void LoadAndShowConsentFormIfRequired(ConsentCallback onDone) = 0;
    virtual bool CanRequestAds() const = 0;
    virtual void Reset() = 0;
};

struct RequestConfiguration {
    std::vector<std::string> TestDeviceIds;
};

// A default ad request: no extras.
struct AdRequest {};

struct InitializationStatus {
    bool Ready = true;
};

struct Reward {
    std::string Type;
    double Amount = 0;
};

// A handler list of the SDK's own, for the full-screen events of an ad.
template <typename... Args>
class SdkEvent {
public:
    void Add(std::function<void(Args...)> handler) { _handlers.push_back(std::move(handler)); }
    void Clear() { _handlers.clear(); }
    bool Empty() const { return _handlers.empty(); }
    void Raise(Args... args) const {
        auto handlers = _handlers;  // a handler may clear the list
        for (auto& handler : handlers)
            if (handler) handler(args...);
    }

private:
    std::vector<std::function<void(Args...)>> _handlers;
};

class IRewardedAd {
public:
    virtual ~IRewardedAd() = default;
    virtual bool CanShowAd() const = 0;
    // The handler is called when the player has earned the reward; its argument may be null
    // (a reward report without a reward object).
    virtual void Show(std::function<void(const Reward*)> onUserEarnedReward) = 0;
    virtual void Destroy() = 0;

    SdkEvent<> OnAdFullScreenContentClosed;
    SdkEvent<const AdError&> OnAdFullScreenContentFailed;
};

// Result of a load: an ad or none, an error or none.
using RewardedAdLoadCallback =
    std::function<void(std::shared_ptr<IRewardedAd> ad, const std::optional<LoadAdError>& error)>;

class IMobileAdsSdk {
public:
    virtual ~IMobileAdsSdk() = default;
    virtual void SetRaiseAdEventsOnMainThread(bool onMainThread) = 0;
    virtual void SetRequestConfiguration(const RequestConfiguration& configuration) = 0;
    virtual void Initialize(std::function<void(const InitializationStatus&)> onInitialized) = 0;
    virtual void LoadRewardedAd(std::string_view adUnitId, const AdRequest& request,
                                RewardedAdLoadCallback onLoaded) = 0;
};

class AdsSdk {
public:
    static IConsentSdk& Consent();
    static IMobileAdsSdk& MobileAds();
    // Installs the SDKs of this world (none: back to the desktop ones). Cleared on world reset.
    static void Set(std::shared_ptr<IConsentSdk> consent, std::shared_ptr<IMobileAdsSdk> mobileAds);
};

}  // namespace chimney
