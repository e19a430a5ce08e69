/*
 * Drives AdvertiseManager against a fake ads network and checks the life of a rewarded video:
 * consent, start of the network, load, show, answer and reload. The fixture installs the fake,
 * Boot makes a manager that starts working at once, and Wait steps game time, so a retry after a
 * minute costs no real minute. Tests with a table of cases call Restart for each case and then
 * install a new fake, so its counters start afresh. The fixture's own answers list outlives
 * Restart and has to be cleared by hand.
 */
#include <gtest/gtest.h>

#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "ads/AdvertiseManager.h"
#include "ads/HelperAdMob.h"
#include "engine/Application.h"
#include "engine/SceneObject.h"
#include "platform/ads/FakeAdsSdk.h"
#include "platform/android/FakeAndroidBridge.h"
#include "support/EngineFixture.h"

using namespace chimney;
using hearth::LogLevel;
using hearth::RuntimePlatform;
using ELoad = FakeAdsSdk::ELoad;

namespace {

class AdvertiseManagerTest : public EngineTest {
protected:
    void SetUp() override {
        EngineTest::SetUp();
        fake = FakeAdsSdk::Install();
    }
    void TearDown() override {
        // The platform is static state that a test may have changed, so it is put back here, where
        // a failed assert cannot skip it.
        hearth::Application::SetPlatform(RuntimePlatform::Desktop);
        EngineTest::TearDown();
    }

    // A manager made from scene data (settings set before its initialisation).
    AdvertiseManager* Boot(std::shared_ptr<AdvertiseData> data = nullptr, bool useDummyID = true) {
        auto* object = hearth::SceneObject::Create("Adverts");
        // Kept inactive while the settings go in, so that activating the object below initialises
        // the manager with them already in place.
        object->SetActive(false);
        auto* manager = object->AddComponent<AdvertiseManager>();
        manager->SetData(std::move(data));
        manager->SetUseDummyID(useDummyID);
        object->SetActive(true);
        EXPECT_EQ(AdvertiseManager::Instance(), manager);
        EXPECT_TRUE(manager->IsInitialized());
        return manager;
    }

    // Steps the scaled clock by about `seconds` in frames of 0.2 s.
    void Wait(float seconds) { StepFrames(static_cast<int>(seconds / 0.2f + 0.5f), 0.2f); }

    // Points to the fake installed last. After Restart it must be assigned again, or a test would
    // read the counters of the previous one.
    std::shared_ptr<FakeAdsSdk> fake;
    std::vector<bool> answers;
    // Appends one entry per call, so a callback that runs twice shows up as an extra element and
    // fails the comparison.
    AdvertiseManager::VideoCallback Record() {
        return [this](bool rewarded) { answers.push_back(rewarded); };
    }
};

TEST_F(AdvertiseManagerTest, ConsentAllowsAdsThenTheNetworkStartsAndAVideoLoads) {
    auto data = std::make_shared<AdvertiseData>();
    // The repeated "AAA" must be dropped with the order of the rest kept, in the consent request
    // as well as in the network configuration.
    data->TestDevicesID = {"AAA", "BBB", "AAA"};
    auto* manager = Boot(data);

    // No frame is stepped after Boot: with this fake the whole chain from consent to the loaded
    // video runs inside the activation.
    ASSERT_EQ(fake->ConsentRequests().size(), 1u);
    EXPECT_FALSE(fake->ConsentRequests()[0].TagForUnderAgeOfConsent);
    EXPECT_EQ(fake->ConsentRequests()[0].DebugSettings.TestDeviceHashedIds, (std::vector<std::string>{"AAA", "BBB"}));
    EXPECT_EQ(fake->FormRequestCount(), 1);
    EXPECT_EQ(fake->MainThreadOption(), std::optional<bool>(true));
    ASSERT_EQ(fake->Configurations().size(), 1u);
    EXPECT_EQ(fake->Configurations()[0].TestDeviceIds, (std::vector<std::string>{"AAA", "BBB"}));
    EXPECT_EQ(fake->InitializeCount(), 1);
    EXPECT_EQ(fake->LoadedUnitIds(), std::vector<std::string>{""});  // desktop: no unit id
    EXPECT_TRUE(manager->IsVideoLoaded());
}

TEST_F(AdvertiseManagerTest, TestDevicesAreThisDeviceHashedAndTheListedOnesOnce) {
    auto android = std::make_shared<FakeAndroidBridge>();
    android->SetAndroidId("9774d56d682e549c");
    AndroidBridge::Set(android);
    const std::string hashed = "CF95DC53F383F9A836FD749F3EF439CD";
    EXPECT_EQ(HelperAdMob::GetTestDeviceID(), hashed);

    // DevicesID is compared with this device's identifier and adds the hashed ID on a match;
    // TestDevicesID is taken as listed. In the last case the match puts the hash first, then X
    // follows, and the later repeats of both are dropped, leaving {hashed, X}.
    struct Case {
        std::vector<std::string> devices;
        std::vector<std::string> testDevices;
        std::vector<std::string> expected;
    } cases[] = {
        {{}, {}, {}},
        {{"device-1"}, {}, {hashed}},
        {{"other-device"}, {"X"}, {"X"}},
        {{"device-1", "device-1"}, {"X", hashed, "X"}, {hashed, "X"}},
    };
    for (const Case& c : cases) {
        Restart();
        // Bridge, identifier and fake are set again after Restart and before Boot, which is when
        // the manager reads them.
        AndroidBridge::Set(android);
        hearth::Application::SetDeviceUniqueIdentifier("device-1");
        fake = FakeAdsSdk::Install();
        auto data = std::make_shared<AdvertiseData>();
        data->DevicesID = c.devices;
        data->TestDevicesID = c.testDevices;
        auto* manager = Boot(data);
        EXPECT_EQ(manager->FinalTestDevicesID(), c.expected);
        ASSERT_EQ(fake->ConsentRequests().size(), 1u);
        EXPECT_EQ(fake->ConsentRequests()[0].DebugSettings.TestDeviceHashedIds, c.expected);
        EXPECT_EQ(fake->Configurations().at(0).TestDeviceIds, c.expected);
    }
}

TEST_F(AdvertiseManagerTest, TheAndroidIdIsEmptyWithAWarningWithoutAnAndroidRuntime) {
    EXPECT_EQ(HelperAdMob::GetAndroidID(), "");
    // Counted before the next call, so the number covers GetAndroidID alone.
    EXPECT_EQ(Logs().Count(LogLevel::Warning), 1);
    EXPECT_EQ(HelperAdMob::GetTestDeviceID(), "D495655882F9D46F63A4F23FEACB0C09");
}

TEST_F(AdvertiseManagerTest, TheUnitIdFollowsThePlatformAndTheDummySetting) {
    auto data = std::make_shared<AdvertiseData>();
    data->VideoID = "ios-unit";
    data->VideoIDAndroid = "android-unit";
    // The dummy setting wins over the data, and missing data falls back to the dummy ID even with
    // the setting off. Desktop has neither and gets an empty ID.
    struct Case {
        RuntimePlatform platform;
        bool useDummy;
        bool withData;
        std::string expected;
    } cases[] = {
        {RuntimePlatform::IOS, true, true, std::string(AdvertiseManager::DUMMY_REWARDED_ID)},
        {RuntimePlatform::IOS, false, true, "ios-unit"},
        {RuntimePlatform::Android, true, true, std::string(AdvertiseManager::DUMMY_REWARDED_ID_ANDROID)},
        {RuntimePlatform::Android, false, true, "android-unit"},
        {RuntimePlatform::Android, false, false, std::string(AdvertiseManager::DUMMY_REWARDED_ID_ANDROID)},
        {RuntimePlatform::Desktop, false, true, ""},
    };
    for (const Case& c : cases) {
        Restart();
        fake = FakeAdsSdk::Install();
        hearth::Application::SetPlatform(c.platform);
        auto* manager = Boot(c.withData ? data : nullptr, c.useDummy);
        EXPECT_EQ(manager->RewardedAdUnitId(), c.expected);
        // A list of exactly one entry also shows that a load was requested once, even with the
        // empty desktop ID.
        EXPECT_EQ(fake->LoadedUnitIds(), std::vector<std::string>{c.expected});
    }
}

TEST_F(AdvertiseManagerTest, AConsentStopMeansNoVideoEverLoads) {
    // One case for each point where the chain can stop. The two error cases leave canRequestAds
    // true, so it is the error itself that must stop the manager; the third is a plain refusal and
    // must log nothing.
    struct Case {
        const char* name;
        std::optional<FormError> updateError;
        std::optional<FormError> formError;
        bool canRequestAds;
        std::vector<std::string> errors;
    } cases[] = {
        {"update error", FormError{2, "Consent update failed"}, std::nullopt, true, {"Consent update failed"}},
        {"form error", std::nullopt, FormError{5, "Form unavailable"}, true, {"Form unavailable"}},
        {"ads not allowed", std::nullopt, std::nullopt, false, {}},
    };
    for (const Case& c : cases) {
        Restart();
        // Each case compares the full list of errors, so those of the case before have to go.
        Logs().Clear();
        fake = FakeAdsSdk::Install();
        fake->SetConsentUpdateError(c.updateError);
        fake->SetConsentFormError(c.formError);
        fake->SetCanRequestAds(c.canRequestAds);
        auto* manager = Boot();
        // Longer than two of the 60 s retry periods, so a retry started by mistake would show up
        // in LoadCount.
        Wait(130);
        EXPECT_EQ(Logs().Texts(LogLevel::Error), c.errors) << c.name;
        EXPECT_EQ(fake->InitializeCount(), 0) << c.name;
        EXPECT_EQ(fake->LoadCount(), 0) << c.name;
        EXPECT_FALSE(fake->MainThreadOption().has_value()) << c.name;
        EXPECT_FALSE(manager->IsVideoLoaded()) << c.name;
        // Without this the answer of the previous case would still be in the list.
        answers.clear();
        manager->ShowVideo(Record());
        EXPECT_EQ(answers, std::vector<bool>{false}) << c.name;
    }
}

TEST_F(AdvertiseManagerTest, ShowVideoWithoutAVideoAnswersFalseAtOnce) {
    // The load made during Boot fails, which leaves the manager running without a video.
    fake->SetDefaultLoad(ELoad::Fail);
    auto* manager = Boot();
    manager->ShowVideo(Record());
    EXPECT_EQ(answers, std::vector<bool>{false});
    EXPECT_FALSE(manager->HasPendingCallback());
    manager->ShowVideo(nullptr);  // no callback: nothing to answer, nothing fails
    EXPECT_FALSE(manager->HasPendingCallback());

    // A held video that the network says cannot be shown now counts as none.
    fake->SetDefaultLoad(ELoad::Fill);
    // Just past the 60 s retry, which now fills because the default was changed before it fired.
    Wait(60.2f);
    // An assert rather than an expect, since the lines below dereference the ad.
    ASSERT_TRUE(fake->LastAd());
    fake->LastAd()->SetCanShow(false);
    EXPECT_FALSE(manager->IsVideoLoaded());
    manager->ShowVideo(Record());
    EXPECT_EQ(answers, (std::vector<bool>{false, false}));
    // The manager must ask the ad before showing it; a refused video is never started.
    EXPECT_EQ(fake->LastAd()->ShowCount(), 0);
}

TEST_F(AdvertiseManagerTest, EveryWayAVideoEndsGivesOneAnswerAndAReloadOneSecondLater) {
    // Each play function acts as the network after ShowVideo. Only a reward above 0 that arrives
    // before the close gives true. The expected list has one element throughout, so a reward
    // followed by a close must not answer twice, and a late reward must not add to or change the
    // answer.
    struct Case {
        const char* name;
        std::function<void(FakeRewardedAd&)> play;
        std::vector<bool> expected;
    } cases[] = {
        {"reward then close", [](FakeRewardedAd& ad) { ad.EarnReward(1); ad.Close(); }, {true}},
        {"close without reward", [](FakeRewardedAd& ad) { ad.Close(); }, {false}},
        {"reward of 0", [](FakeRewardedAd& ad) { ad.EarnReward(0); ad.Close(); }, {false}},
        {"reward without object", [](FakeRewardedAd& ad) { ad.EarnRewardWithoutObject(); ad.Close(); }, {false}},
        {"failed to show", [](FakeRewardedAd& ad) { ad.FailToShow(); }, {false}},
        {"close then a late reward", [](FakeRewardedAd& ad) { ad.Close(); ad.EarnReward(1); }, {false}},
    };
    for (const Case& c : cases) {
        Restart();
        fake = FakeAdsSdk::Install();
        auto* manager = Boot();
        auto ad = fake->LastAd();
        ASSERT_TRUE(ad);
        answers.clear();
        manager->ShowVideo(Record());
        EXPECT_TRUE(answers.empty()) << c.name;  // the answer comes with the video
        EXPECT_EQ(ad->ShowCount(), 1) << c.name;
        // The events run inside this call, so the answer and the destroyed ad can be checked
        // without stepping a frame.
        c.play(*ad);
        EXPECT_EQ(answers, c.expected) << c.name;
        EXPECT_FALSE(manager->HasPendingCallback()) << c.name;
        EXPECT_FALSE(manager->IsVideoLoaded()) << c.name;
        EXPECT_TRUE(ad->IsDestroyed()) << c.name;
        // Brackets the one-second reload: 0.8 s is 4 frames and still shows one load, and 2 more
        // frames reach 1.2 s, when the second load must have happened.
        Wait(0.8f);
        EXPECT_EQ(fake->LoadCount(), 1) << c.name;
        Wait(0.4f);
        EXPECT_EQ(fake->LoadCount(), 2) << c.name;
        EXPECT_TRUE(manager->IsVideoLoaded()) << c.name;
    }
}

TEST_F(AdvertiseManagerTest, ASecondShowVideoReplacesThePendingCallback) {
    auto* manager = Boot();
    std::vector<std::string> calls;
    // The prefix records which callback ran, which a list of bools could not tell apart.
    manager->ShowVideo([&](bool r) { calls.push_back(std::string("first ") + (r ? "true" : "false")); });
    manager->ShowVideo([&](bool r) { calls.push_back(std::string("second ") + (r ? "true" : "false")); });
    // The shown video cannot be shown twice, so the second request is answered at once.
    EXPECT_EQ(calls, std::vector<std::string>{"second false"});
    // The first video is still playing and now ends normally, but its callback was replaced and
    // the replacement already answered, so nobody is left to call.
    fake->LastAd()->EarnReward(1);
    fake->LastAd()->Close();
    EXPECT_EQ(calls, std::vector<std::string>{"second false"});  // the first is never called
}

TEST_F(AdvertiseManagerTest, AFailedLoadRetriesAfterSixtySeconds) {
    // Two scripted failures; the third load falls back to the default, which fills.
    fake->ScriptLoads({ELoad::Fail, ELoad::Fail});
    auto* manager = Boot();
    EXPECT_EQ(fake->LoadCount(), 1);
    // Stays true as long as no video is held, and turns false below once the third load has
    // filled.
    EXPECT_TRUE(manager->CanRequestRewardedAd());
    // 59.8 s is one frame short of the retry at 60 s; the 0.4 s after it crosses that point and
    // makes load 2.
    Wait(59.8f);
    EXPECT_EQ(fake->LoadCount(), 1);
    Wait(0.4f);
    EXPECT_EQ(fake->LoadCount(), 2);
    // The wait starts anew with the second failure, so another full minute is needed for load 3.
    Wait(60.2f);
    EXPECT_EQ(fake->LoadCount(), 3);
    EXPECT_TRUE(manager->IsVideoLoaded());
    EXPECT_FALSE(manager->CanRequestRewardedAd());
    EXPECT_TRUE(Logs().Texts(LogLevel::Error).empty());  // a failed load is not logged
}

TEST_F(AdvertiseManagerTest, ANewLoadDestroysTheHeldAdFirst) {
    // Loads now stay open until CompleteLoad, so the test decides when each ad arrives; its result
    // is asserted because it tells that a load was really waiting.
    fake->HoldLoads(true);
    auto* manager = Boot();
    ASSERT_TRUE(fake->CompleteLoad(ELoad::Fill));
    auto first = fake->LastAd();
    first->FailToShow();  // the held ad ends: destroyed, reload in 1 s
    EXPECT_TRUE(first->IsDestroyed());
    EXPECT_EQ(first->DestroyCount(), 1);
    // Passes the one-second reload, so a new load is open for the next CompleteLoad.
    Wait(1.2f);
    ASSERT_TRUE(fake->CompleteLoad(ELoad::Fill));
    EXPECT_TRUE(manager->IsVideoLoaded());
    first->Close();  // a late event of the dropped ad changes nothing
    EXPECT_TRUE(manager->IsVideoLoaded());
    EXPECT_FALSE(fake->LastAd()->IsDestroyed());
}

// The callback runs before ShowInterstitial returns, as no frame is stepped here. Of the three
// calls the one with null has nothing to run, which leaves a count of 2.
TEST_F(AdvertiseManagerTest, ShowInterstitialCallsBackAtOnce) {
    auto* manager = Boot();
    int calls = 0;
    manager->ShowInterstitial([&] { ++calls; });
    manager->ShowInterstitial([&] { ++calls; });
    manager->ShowInterstitial(nullptr);
    EXPECT_EQ(calls, 2);
}

}  // namespace
