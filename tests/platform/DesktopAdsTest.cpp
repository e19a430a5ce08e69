/*
 * Drives the desktop consent and rewarded-ad classes frame by frame and checks when their
 * callbacks arrive and what they carry. SetUp installs both in AdsSdk and keeps the network
 * pointer, so a test can set the fill rate or video length before it loads or shows. Answers come
 * from later frames, so a test makes a request, steps enough simulated time and then looks at what
 * the callback recorded.
 */
#include <gtest/gtest.h>

#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "engine/Time.h"
#include "platform/ads/AdsSdk.h"
#include "platform/ads/DesktopAdsSdk.h"
#include "support/EngineFixture.h"

using namespace chimney;

namespace {

class DesktopAdsTest : public EngineTest {
protected:
    void SetUp() override {
        EngineTest::SetUp();
        network = std::make_shared<DesktopMobileAds>();
        network->SetRaiseAdEventsOnMainThread(true);
        AdsSdk::Set(std::make_shared<DesktopConsentSdk>(), network);
    }

    // Returns a filled ad, or null when the load failed. The callback writes to a local by
    // reference, so the load has to finish within the 40 frames stepped here.
    std::shared_ptr<IRewardedAd> LoadOne() {
        std::shared_ptr<IRewardedAd> loaded;
        network->LoadRewardedAd("", AdRequest{}, [&](std::shared_ptr<IRewardedAd> ad, const std::optional<LoadAdError>&) {
            loaded = std::move(ad);
        });
        StepFrames(40, 0.02f);  // 0.8 s of real time
        return loaded;
    }

    std::shared_ptr<DesktopMobileAds> network;
};

TEST_F(DesktopAdsTest, ConsentIsNotRequiredAndCompletesOnTheMainThreadAtTheEndOfTheFrame) {
    std::vector<std::string> steps;
    AdsSdk::Consent().Update(ConsentRequestParameters{}, [&](const std::optional<FormError>& error) {
        steps.push_back(error ? "update error" : "updated");
        AdsSdk::Consent().LoadAndShowConsentFormIfRequired([&](const std::optional<FormError>& formError) {
            steps.push_back(formError ? "form error" : "no form");
        });
    });
    EXPECT_TRUE(steps.empty());  // nothing inside the call
    // Two frames, because the form request is made from inside the update callback and gets its
    // own answer later.
    Step();
    Step();
    EXPECT_EQ(steps, (std::vector<std::string>{"updated", "no form"}));
    EXPECT_TRUE(AdsSdk::Consent().CanRequestAds());
}

TEST_F(DesktopAdsTest, ALoadFillsAfterItsDelayForAnyUnitId) {
    bool done = false;
    std::shared_ptr<IRewardedAd> loaded;
    network->LoadRewardedAd("", AdRequest{}, [&](std::shared_ptr<IRewardedAd> ad, const std::optional<LoadAdError>& error) {
        done = true;
        EXPECT_FALSE(error);
        loaded = std::move(ad);
    });
    // Brackets the delay: 0.4 s is too early, and 10 more frames reach 0.6 s, by which time the ad
    // must be there.
    StepFrames(20, 0.02f);  // 0.4 s
    EXPECT_FALSE(done);
    StepFrames(10, 0.02f);
    ASSERT_TRUE(done);
    ASSERT_TRUE(loaded);
    EXPECT_TRUE(loaded->CanShowAd());
}

TEST_F(DesktopAdsTest, ANetworkWithoutFillFailsTheLoad) {
    network->SetFillRate(0);
    std::optional<LoadAdError> failure;
    // Starts as true, so a callback that never runs fails the test.
    bool gotAd = true;
    network->LoadRewardedAd("unit", AdRequest{}, [&](std::shared_ptr<IRewardedAd> ad, const std::optional<LoadAdError>& error) {
        gotAd = ad != nullptr;
        failure = error;
    });
    StepFrames(40, 0.02f);
    EXPECT_FALSE(gotAd);
    ASSERT_TRUE(failure);
    EXPECT_EQ(failure->Message, "No fill.");
}

TEST_F(DesktopAdsTest, AShownVideoPlaysInRealTimeThenRewardsOneAndCloses) {
    network->SetVideoLength(1.0);
    auto ad = LoadOne();
    ASSERT_TRUE(ad);
    std::vector<std::string> events;
    ad->OnAdFullScreenContentClosed.Add([&] { events.push_back("closed"); });
    ad->OnAdFullScreenContentFailed.Add([&](const AdError&) { events.push_back("failed"); });
    ad->Show([&](const Reward* reward) {
        ASSERT_NE(reward, nullptr);
        events.push_back("reward " + std::to_string(static_cast<int>(reward->Amount)));
    });
    EXPECT_FALSE(ad->CanShowAd());
    hearth::Time::SetTimeScale(0);  // the video plays in real time even while the game is paused
    // 45 frames make 0.9 s, just short of the 1.0 s video; the next 10 bring it to 1.1 s.
    StepFrames(45, 0.02f);
    EXPECT_TRUE(events.empty());
    StepFrames(10, 0.02f);
    EXPECT_EQ(events, (std::vector<std::string>{"reward 1", "closed"}));

    ad->Show([](const Reward*) {});  // shown once only
    Step();
    EXPECT_EQ(events.back(), "failed");
}

TEST_F(DesktopAdsTest, ADestroyedAdReportsNothingMore) {
    network->SetVideoLength(0.1);
    auto ad = LoadOne();
    ASSERT_TRUE(ad);
    int events = 0;
    ad->OnAdFullScreenContentClosed.Add([&] { ++events; });
    ad->Show([&](const Reward*) { ++events; });
    // Destroyed while the video is still playing. The 0.4 s stepped next is well past its 0.1 s
    // length, so a pending reward or close would show up.
    ad->Destroy();
    StepFrames(20, 0.02f);
    EXPECT_EQ(events, 0);
}

}  // namespace
