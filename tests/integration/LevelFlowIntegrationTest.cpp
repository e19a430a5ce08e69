// The level flow booted as the game boots it: the global settings, the start-up order over
// the real managers, the scene data from assets/, and the desktop's local test network for
// the adverts. One run walks from the home screen through a loss, a rewarded revive and a
// pause to a won level, checking what is written to the player's records on the way.
#include <gtest/gtest.h>

#include <filesystem>
#include <memory>
#include <string>
#include <vector>

#include "ads/AdvertiseManager.h"
#include "core/DefaultConfig.h"
#include "core/HelperInitializeOrder.h"
#include "engine/PlayerPrefs.h"
#include "engine/Scene.h"
#include "engine/SceneObject.h"
#include "engine/Time.h"
#include "level/DifficultManager.h"
#include "level/LevelColorSequence.h"
#include "level/LevelFlowScene.h"
#include "level/LevelManager.h"
#include "level/LevelUserData.h"
#include "persistence/UserData.h"
#include "persistence/UserDataManager.h"
#include "persistence/UserDataRegistry.h"
#include "platform/ads/AdsSdk.h"
#include "platform/ads/DesktopAdsSdk.h"
#include "support/EngineFixture.h"

using namespace chimney;
using S = ELevelState;

namespace {

const std::filesystem::path ASSETS = hearth::testing::SourceDir() / "assets";

class LevelFlowIntegration : public EngineTest {
protected:
    void Boot() {
        UserDataRegistry::Bind<LevelUserData>();
        HelperInitializeOrder::Bind<UserDataManager>();
        BindLevelFlowRows();
        hearth::SceneManager::Register("Start", [] {
            hearth::SceneObject::Create("DefaultConfig")->AddComponent<DefaultConfig>();
            hearth::SceneObject::Create("HelperInitializeOrder")->AddComponent<HelperInitializeOrder>();
            AddLevelFlowSceneData(ASSETS);
        });
        LevelManager::OnStateEntered.AddCallable([this](S s) { entered.push_back(ToString(s)); });
        ASSERT_TRUE(hearth::SceneManager::LoadScene("Start"));
        // Heard after the record manager's own handler: the store is committed by then.
        LevelManager::OnStateEntered.AddCallable(
            [this](S) { uncommitted.push_back(hearth::PlayerPrefs::Store().PendingChanges()); });
    }

    UserData& User() { return *UserDataManager::Instance()->GetData<UserData>(); }
    LevelUserData& Levels() { return *UserDataManager::Instance()->GetData<LevelUserData>(); }
    void Seconds(float s) { StepFrames(static_cast<int>(s * 60.0f + 0.5f), 1.0f / 60.0f); }

    std::vector<std::string> entered;
    std::vector<size_t> uncommitted;
};

TEST_F(LevelFlowIntegration, HomeToAWonLevelThroughALossAndARewardedRevive) {
    auto network = std::make_shared<DesktopMobileAds>();
    network->SetVideoLength(2.0);
    AdsSdk::Set(std::make_shared<DesktopConsentSdk>(), network);
    Boot();

    LevelManager* levels = LevelManager::Instance();
    AdvertiseManager* adverts = AdvertiseManager::Instance();
    DifficultManager* difficulty = DifficultManager::Instance();
    ASSERT_TRUE(levels->IsInitialized());
    ASSERT_TRUE(adverts->IsInitialized());
    ASSERT_TRUE(difficulty->IsInitialized());
    EXPECT_EQ(levels->State(), S::Home);
    EXPECT_EQ(levels->ProgressLevel(), 1);
    ASSERT_NE(difficulty->Data(), nullptr);
    EXPECT_EQ(difficulty->Data()->HouseCount, 5);  // the first row of the game's ladder
    auto colours = hearth::World::Get().FindObjectsOfType<LevelColorSequence>();
    ASSERT_EQ(colours.size(), 1u);
    EXPECT_NE(colours[0]->BaseColor(), hearth::Color(0, 0, 0, 0));
    EXPECT_FALSE(adverts->IsVideoLoaded());  // consent and load take a few frames
    Seconds(1);
    ASSERT_TRUE(adverts->IsVideoLoaded());
    EXPECT_TRUE(network->RaisesOnMainThread());

    // First play of the installation: the tutorial, which ends with Home and Begin.
    levels->Begin(false);
    EXPECT_EQ(levels->State(), S::Tutorial);
    EXPECT_FALSE(User().FirstTimePlay());
    levels->Home();
    levels->Begin(false);
    ASSERT_EQ(levels->State(), S::Play);

    Seconds(3.05f);
    EXPECT_EQ(User().PlayTime(), 3);
    levels->SetProgressScore(30);
    EXPECT_EQ(User().BestScore(), 30);

    // A loss with a video ready: the offer, then the video, rewarded after its 2 s.
    levels->Complete(false, 0);
    ASSERT_EQ(levels->State(), S::GameOver0);
    EXPECT_EQ(User().LastScore(), 0);
    Seconds(1);
    EXPECT_NEAR(levels->WaitTime(), 4.0f, 0.02f);
    levels->WatchAds();
    EXPECT_EQ(levels->State(), S::WatchAds);
    Seconds(1.5f);
    EXPECT_EQ(levels->State(), S::WatchAds);
    Seconds(0.6f);
    ASSERT_EQ(levels->State(), S::Pause);
    EXPECT_EQ(hearth::Time::TimeScale(), 0.0f);
    EXPECT_FALSE(adverts->IsVideoLoaded());

    // Paused: nothing counts, the reload waits for scaled time.
    const int64_t playTime = User().PlayTime();
    Seconds(2);
    EXPECT_EQ(User().PlayTime(), playTime);
    EXPECT_FALSE(adverts->IsVideoLoaded());

    levels->Pause(false);
    ASSERT_EQ(levels->State(), S::Play);
    EXPECT_EQ(hearth::Time::TimeScale(), 1.0f);
    Seconds(1.6f);  // 1 s to the reload, then the local network's load delay
    EXPECT_TRUE(adverts->IsVideoLoaded());

    levels->SetProgressScore(60);
    levels->Complete(true, 1.0f);
    EXPECT_EQ(levels->State(), S::BeforeComplete);
    Seconds(1.05f);
    ASSERT_EQ(levels->State(), S::Complete);
    EXPECT_EQ(Levels().HighestLevel(), 2);
    EXPECT_EQ(User().LastScore(), 60);
    EXPECT_EQ(User().BestScore(), 60);
    EXPECT_EQ(levels->ProgressRatio(), 1.0f);

    EXPECT_EQ(entered, (std::vector<std::string>{"Home", "Tutorial", "Home", "Play", "GameOver0", "WatchAds", "Play",
                                                 "Pause", "Play", "BeforeComplete", "Complete"}));
    ASSERT_EQ(uncommitted.size(), entered.size() - 1);
    for (std::size_t i = 0; i < uncommitted.size(); ++i) EXPECT_EQ(uncommitted[i], 0u) << entered[i + 1];

    // Everything written on the way is in the store: a restart reads it back.
    const int64_t finalPlayTime = User().PlayTime();
    EXPECT_EQ(finalPlayTime, 4);  // 3.05 s before the loss, 1.6 s after the revive
    Restart();
    UserDataRegistry::Bind<LevelUserData>();
    UserDataManager* records = UserDataManager::Instance();
    const UserData& user = *records->GetData<UserData>();
    EXPECT_FALSE(user.FirstTimePlay());
    EXPECT_EQ(user.BestScore(), 60);
    EXPECT_EQ(user.LastScore(), 60);
    EXPECT_EQ(user.PlayTime(), finalPlayTime);
    EXPECT_EQ(records->GetData<LevelUserData>()->HighestLevel(), 2);
    EXPECT_EQ(LevelManager::Instance()->ProgressLevel(), 2);
}

}  // namespace
