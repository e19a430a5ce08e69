#pragma once
// A started level flow: the records, the advert service on the fake network (a video loaded)
// and the level state machine, with every event of the machine written down in order.
#include <memory>
#include <string>
#include <vector>

#include "ads/AdvertiseManager.h"
#include "engine/PlayerPrefs.h"
#include "engine/Time.h"
#include "level/LevelManager.h"
#include "level/LevelUserData.h"
#include "persistence/UserData.h"
#include "persistence/UserDataManager.h"
#include "platform/ads/FakeAdsSdk.h"
#include "support/EngineFixture.h"

namespace chimney::testing {

// Answers a video request as a video service would, by its number: an answer that arrives late,
// or for a request since replaced.
struct LevelManagerProbe {
    static uint64_t LastVideoRequest(const LevelManager& levels) { return levels._videoRequest; }
    static void AnswerVideo(LevelManager& levels, uint64_t request, bool rewarded) {
        levels.HandleVideoAnswer(request, rewarded);
    }
};

class LevelFlowTest : public EngineTest {
protected:
    void SetUp() override {
        EngineTest::SetUp();
        Boot();
    }

    void Boot() {
        fake = FakeAdsSdk::Install();
        Listen();
        UserDataManager::Instance();
        AdvertiseManager::Instance();
        levels = LevelManager::Instance();
    }

    // A new world on an empty store, as on a fresh installation (the machine commits the
    // store on every state entered, so a plain restart would keep the last case's records).
    void FreshInstall() {
        Restart();
        hearth::PlayerPrefs::DeleteAll();
        hearth::PlayerPrefs::Save();
        events.clear();
        Boot();
    }

    void Listen() {
        LevelManager::OnStateExited.AddCallable([this](ELevelState s) { events.push_back(std::string("exit ") + ToString(s)); });
        LevelManager::OnStateEntered.AddCallable([this](ELevelState s) { events.push_back(std::string("enter ") + ToString(s)); });
        LevelManager::OnProgressLevelChanged.AddCallable([this](int32_t l) { events.push_back("level " + std::to_string(l)); });
        LevelManager::OnProgressScoreChanged.AddCallable([this](int64_t s) { events.push_back("score " + std::to_string(s)); });
        LevelManager::OnRevived.AddCallable([this] { events.push_back("revived"); });
    }

    UserData& User() { return *UserDataManager::Instance()->GetData<UserData>(); }
    LevelUserData& Levels() { return *UserDataManager::Instance()->GetData<LevelUserData>(); }

    // Starts play past the first-play tutorial.
    void Play() {
        User().SetFirstTimePlay(false);
        levels->Begin(false);
    }
    // Plays and loses with a video ready: the revive offer.
    void LoseWithOffer(int64_t score = 40) {
        Play();
        levels->SetProgressScore(score);
        levels->Complete(false, 0);
    }

    std::shared_ptr<FakeAdsSdk> fake;
    LevelManager* levels = nullptr;
    std::vector<std::string> events;
};

}  // namespace chimney::testing
