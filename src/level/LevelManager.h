#pragma once
// The game's main loop as a state machine: home screen, tutorial, play, pause, completion,
// game over with a revive offer, game over for good. It holds the progress of the level being
// played (level, ratio, stars, score), counts play time into the player's record, keeps the
// best score current, records won levels and unlocks the next, and asks the advert service for
// a rewarded video when the player takes the revive.
//
// Everything else follows it through its static events, which exist (and keep their
// subscribers) whether or not the manager does.
#include <cstdint>
#include <memory>

#include "core/MonoSingleton.h"
#include "engine/Component.h"
#include "engine/Event.h"
#include "engine/Routine.h"
#include "level/ELevelState.h"

namespace chimney {

class UserData;
class LevelUserData;
namespace testing {
struct LevelManagerProbe;  // the tests' reach into the video requests
}

class LevelManager final : public MonoSingleton<LevelManager> {
    HEARTH_COMPONENT(LevelManager)

public:
    static inline hearth::StaticEvent<ELevelState> OnStateEntered;
    static inline hearth::StaticEvent<ELevelState> OnStateExited;
    static inline hearth::StaticEvent<int32_t> OnProgressLevelChanged;
    static inline hearth::StaticEvent<float> OnProgressRatioChanged;
    static inline hearth::StaticEvent<int32_t> OnProgressStarChanged;
    static inline hearth::StaticEvent<int64_t> OnProgressScoreChanged;
    static inline hearth::StaticEvent<> OnRevived;

    LevelManager();
    ~LevelManager() override;

    // Goes to the home screen offering the highest level, or the given level.
    void Home();
    void Home(int32_t progressLevel);
    // Starts the tutorial (when asked, or on the first play of the installation) or a level.
    void Begin(bool isTutorial);
    // Enters the pause (only from Play) or leaves it (only from Pause). Entering it sets the
    // time scale to 0 and hands the heap's free memory back to the system (malloc_trim): the
    // runtime's "full garbage collection", a point at which memory is reclaimed; nothing in
    // the game depends on it.
    void Pause(bool isPause);
    // Ends the current level, at once or after `delay` seconds of scaled time.
    void Complete(bool isWin, float delay);
    // Accepts the revive offer (only in GameOver0).
    void WatchAds();
    // Refuses the revive offer (only in GameOver0).
    void CancelToWatchAds();
    // Back to a neutral state without state events (after an import of the player's records).
    void ResetAll();

    ELevelState State() const { return _state; }
    int32_t ProgressLevel() const { return _progressLevel; }
    float ProgressRatio() const { return _progressRatio; }
    void SetProgressRatio(float ratio);
    int32_t ProgressStar() const { return _progressStar; }
    void SetProgressStar(int32_t star);
    int64_t ProgressScore() const { return _progressScore; }
    // Also raises the best score of the player's record when passed.
    void SetProgressScore(int64_t score);

    float ProgressTimeLapse() const { return _progressTimeLapse; }
    float WaitTime() const { return _waitTime; }
    float WaitTimeRatio() const { return _waitTimeRatio; }
    bool IsManualTutorial() const { return _isManualTutorial; }
    int32_t HighestLevel() const;
    int32_t TotalStar() const;

    // Settings (scene data).
    float _watchAdsWaitTime = 5.0f;
    bool _autoPause = true;
    void DeclareFields(hearth::FieldList& f) override {
        MonoSingleton::DeclareFields(f);
        f("_watchAdsWaitTime", _watchAdsWaitTime)("_autoPause", _autoPause);
    }

protected:
    void InitCore() override;
    void OnUpdate() override;
    void OnApplicationPaused(bool paused) override;

private:
    friend struct testing::LevelManagerProbe;
    void SetState(ELevelState state);
    void SetProgressLevel(int32_t level);
    void ResetData();
    void CompleteCore(bool isWin);
    hearth::Routine CompleteAfter(bool isWin, float delay);
    void CancelPendingCompletion();
    void HandleVideoAnswer(uint64_t request, bool isRewarded);
    void HandleVideoWatched(bool isRewarded);
    void HandleRecordsImported();

    float _progressTimeLapse = 0;
    float _waitTime = 0;
    float _waitTimeRatio = 0;
    bool _isManualTutorial = false;
    UserData* _userData = nullptr;
    LevelUserData* _levelUserData = nullptr;
    // Stand-ins when the record manager has no such record (logged); never persisted.
    std::unique_ptr<UserData> _ownUserData;
    std::unique_ptr<LevelUserData> _ownLevelUserData;
    float _playTimeTemp = 0;
    ELevelState _state = ELevelState::None;
    int32_t _progressLevel = 0;
    float _progressRatio = 0;
    int32_t _progressStar = 0;
    int64_t _progressScore = 0;
    ELevelState _backupState = ELevelState::None;
    uint64_t _videoRequest = 0; // the number of the last video asked for
    float _backupTimeScale = 0;
    bool _canContinue = false;
    hearth::RoutineHandle _pendingCompletion;
};

}  // namespace chimney
