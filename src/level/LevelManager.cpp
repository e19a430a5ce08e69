#include "level/LevelManager.h"

#if defined(__GLIBC__)
#include <malloc.h>
#endif

#include <algorithm>
#include <limits>

#include "ads/AdvertiseManager.h"
#include "engine/Log.h"
#include "engine/Time.h"
#include "level/LevelUserData.h"
#include "persistence/UserData.h"
#include "persistence/UserDataManager.h"

namespace chimney {
namespace {

// The runtime's full garbage collection: there is no collector here, so this is the point at
// which the heap's free memory is handed back to the system (glibc keeps freed pages
// otherwise). The game's behaviour does not depend on it.
void CollectGarbage() {
#if defined(__GLIBC__)
    malloc_trim(0);
#endif
}

}  // namespace

const char* ToString(ELevelState state) {
    switch (state) {
        case ELevelState::None: return "None";
        case ELevelState::Home: return "Home";
        case ELevelState::Tutorial: return "Tutorial";
        case ELevelState::Play: return "Play";
        case ELevelState::Pause: return "Pause";
        case ELevelState::BeforeComplete: return "BeforeComplete";
        case ELevelState::Complete: return "Complete";
        case ELevelState::GameOver0: return "GameOver0";
        case ELevelState::WatchAds: return "WatchAds";
        case ELevelState::GameOver1: return "GameOver1";
    }
    // Reached only by a value outside the enumeration, such as one cast from an integer.
    return "Unknown";
}

// Defined here, where UserData and LevelUserData are complete types: the header only declares
// them, and a unique_ptr needs the full type to delete its object.
LevelManager::LevelManager() = default;
LevelManager::~LevelManager() = default;

void LevelManager::InitCore() {
    UserDataManager* records = UserDataManager::Instance();
    _userData = records ? records->GetData<UserData>() : nullptr;
    _levelUserData = records ? records->GetData<LevelUserData>() : nullptr;
    if (!_userData) {
        hearth::Log::Error("LevelManager: no UserData record; play time and scores are not kept");
        _ownUserData = std::make_unique<UserData>();
        _userData = _ownUserData.get();
    }
    if (!_levelUserData) {
        hearth::Log::Error("LevelManager: no LevelUserData record; level progress is not kept");
        _ownLevelUserData = std::make_unique<LevelUserData>();
        _levelUserData = _ownLevelUserData.get();
    }
    // The record manager commits the store on every state entered, the first Home included.
    if (records) OnStateEntered.Add(records, &UserDataManager::HandleStateEntered);
    // Then, at the home screen, a completed level and a final game over, the records are settled.
    OnStateEntered.AddCallable(
        [](ELevelState state) {
            if (state == ELevelState::Home || state == ELevelState::Complete || state == ELevelState::GameOver1)
                UserDataManager::OnRecordsSettled.Raise();
        },
        this);
    // Imported records (a cloud copy) start the flow over from the home screen.
    UserDataManager::OnImported.Add(this, &LevelManager::HandleRecordsImported);
    SetState(ELevelState::Home);
    SetProgressLevel(HighestLevel());
}

// Returns 0 until InitCore has found or made a record, so other components may ask early.
int32_t LevelManager::HighestLevel() const { return _levelUserData ? _levelUserData->HighestLevel() : 0; }

int32_t LevelManager::TotalStar() const { return _levelUserData ? _levelUserData->TotalStar() : 0; }

// Exit handlers still see the old state in State(), and entry handlers see the new one. Setting
// the current state again raises nothing.
void LevelManager::SetState(ELevelState state) {
    if (state == _state) return;
    OnStateExited.Raise(_state);
    _state = state;
    OnStateEntered.Raise(state);
    // Tests the member, not the argument, because an entry handler may already have moved the
    // machine on.
    if (_state == ELevelState::Pause) CollectGarbage();
}

void LevelManager::SetProgressLevel(int32_t level) {
    if (level == _progressLevel) return;
    _progressLevel = level;
    OnProgressLevelChanged.Raise(level);
}

void LevelManager::SetProgressRatio(float ratio) {
    if (ratio == _progressRatio) return;
    _progressRatio = ratio;
    OnProgressRatioChanged.Raise(ratio);
}

void LevelManager::SetProgressStar(int32_t star) {
    if (star == _progressStar) return;
    _progressStar = star;
    OnProgressStarChanged.Raise(star);
}

void LevelManager::SetProgressScore(int64_t score) {
    if (score == _progressScore) return;
    _progressScore = score;
    // The best score is updated before the event, so listeners can read the new record. Setting
    // the score back to 0 leaves it alone.
    if (_userData && score > _userData->BestScore()) _userData->SetBestScore(score);
    OnProgressScoreChanged.Raise(score);
}

// Prepares a fresh attempt: drops a pending completion, refills the countdown and allows a revive
// again. The level and the score are left to the callers, because a score can carry over from one
// level to the next.
void LevelManager::ResetData() {
    CancelPendingCompletion();
    _progressTimeLapse = 0;
    SetProgressRatio(0);
    SetProgressStar(0);
    _waitTimeRatio = 1;
    _waitTime = _watchAdsWaitTime;
    _canContinue = true;
}

void LevelManager::Home() { Home(HighestLevel()); }

void LevelManager::Home(int32_t progressLevel) {
    // Coming from the tutorial or a won level, the score is kept. Leaving from a pause must
    // restore the time scale, which would otherwise stay at 0 on the home screen.
    if (_state != ELevelState::Tutorial && _state != ELevelState::Complete) {
        SetProgressScore(0);
        if (_state == ELevelState::Pause) hearth::Time::SetTimeScale(_backupTimeScale);
    }
    ResetData();
    // The level is set before the state, so handlers of Home already read the right one.
    SetProgressLevel(progressLevel);
    SetState(ELevelState::Home);
}

void LevelManager::Begin(bool isTutorial) {
    ResetData();
    _isManualTutorial = isTutorial;
    if (isTutorial || _userData->FirstTimePlay()) {
        // Clearing the flag here lets the next Begin(false) go on to play instead of repeating the
        // tutorial.
        _userData->SetFirstTimePlay(false);
        SetState(ELevelState::Tutorial);
        return;
    }
    // The score survives when the level follows the home screen, the tutorial or a win. From other
    // states, such as GameOver1, it starts again at 0.
    if (_state != ELevelState::Home && _state != ELevelState::Tutorial && _state != ELevelState::Complete) {
        SetProgressScore(0);
    }
    SetState(ELevelState::Play);
}

void LevelManager::Pause(bool isPause) {
    if (isPause) {
        if (_state != ELevelState::Play) return;
        _backupState = ELevelState::Play;
        // The scale must be saved before it is set to 0, because leaving the pause restores this
        // value.
        _backupTimeScale = hearth::Time::TimeScale();
        hearth::Time::SetTimeScale(0);
        SetState(ELevelState::Pause);
    } else {
        if (_state != ELevelState::Pause) return;
        hearth::Time::SetTimeScale(_backupTimeScale);
        SetState(_backupState);
    }
}

// A delay of zero or less ends the level immediately. With a delay of 2 the state is
// BeforeComplete for two scaled seconds, during which OnUpdate counts no play time, and then
// CompleteCore decides the outcome.
void LevelManager::Complete(bool isWin, float delay) {
    CancelPendingCompletion();
    if (delay > 0) {
        SetState(ELevelState::BeforeComplete);
        _pendingCompletion = StartRoutine(CompleteAfter(isWin, delay));
        return;
    }
    CompleteCore(isWin);
}

hearth::Routine LevelManager::CompleteAfter(bool isWin, float delay) {
    co_await hearth::WaitSeconds(delay);
    // Forgets the handle before completing. Handlers of the final state may call Home or Begin,
    // whose reset would otherwise try to stop this routine while it is still running.
    _pendingCompletion = {};
    CompleteCore(isWin);
}

void LevelManager::CancelPendingCompletion() {
    // A delayed completion belongs to the level that asked for it: going home, starting again,
    // a reset or another completion drops it, so it never ends a later level.
    if (_pendingCompletion.IsRunning()) StopRoutine(_pendingCompletion);
    _pendingCompletion = {};
}

void LevelManager::CompleteCore(bool isWin) {
    if (isWin) {
        SetProgressRatio(1);
        // The records are written before Complete is entered, because the record manager commits
        // the store on entering a state.
        _levelUserData->UpdateLevel(_progressLevel, _progressStar);
        // Winning the highest level also records the next one, with 0 stars. Replaying a lower
        // level unlocks nothing.
        if (_progressLevel == HighestLevel()) _levelUserData->UpdateLevel(LevelUserData::NextLevel(_progressLevel), 0);
        _userData->SetLastScore(_progressScore);
        SetState(ELevelState::Complete);
        return;
    }
    // The offer needs both an unused revive and a loaded video; otherwise the loss is final.
    if (_canContinue) {
        AdvertiseManager* adverts = AdvertiseManager::Instance();
        if (adverts && adverts->IsVideoLoaded()) {
            SetState(ELevelState::GameOver0);
            return;
        }
    }
    _userData->SetLastScore(_progressScore);
    SetState(ELevelState::GameOver1);
}

void LevelManager::WatchAds() {
    if (_state != ELevelState::GameOver0) return;
    // Uses up the revive: another loss in this attempt goes straight to GameOver1, until ResetData
    // allows it again.
    _canContinue = false;
    SetState(ELevelState::WatchAds);
    AdvertiseManager* adverts = AdvertiseManager::Instance();
    if (!adverts) {
        HandleVideoWatched(false);
        return;
    }
    hearth::Ref<LevelManager> self(this);
    // Numbers each request so that a late answer can be told apart: if request 1 was abandoned and
    // request 2 is open, answer 1 is ignored.
    const uint64_t request = ++_videoRequest;
    adverts->ShowVideo([self, request](bool isRewarded) {
        if (self) self->HandleVideoAnswer(request, isRewarded);
    });
}

void LevelManager::HandleVideoAnswer(uint64_t request, bool isRewarded) {
    // The player may have left the offer meanwhile (a win, home, a reset after a cloud import),
    // or a later level may be waiting for its own answer: only the answer to the request the
    // level is waiting for revives or ends it.
    if (_state != ELevelState::WatchAds || request != _videoRequest) {
        hearth::Log::Warning(std::string("A video answer arrived after the level left its offer; ignored (") +
                             ToString(_state) + ")");
        return;
    }
    HandleVideoWatched(isRewarded);
}

void LevelManager::HandleVideoWatched(bool isRewarded) {
    if (isRewarded) {
        OnRevived.Raise();
        SetState(ELevelState::Play);
        // Pause works only from Play, so the revive passes through Play first. The player then
        // returns to a paused level and resumes it with Pause(false).
        Pause(true);
    } else {
        // _canContinue is already false here, so this saves the last score and enters GameOver1
        // without a second offer.
        CompleteCore(false);
    }
}

void LevelManager::HandleRecordsImported() {
    ResetAll();
    Home();
}

void LevelManager::CancelToWatchAds() {
    if (_state != ELevelState::GameOver0) return;
    _canContinue = false;
    CompleteCore(false);
}

void LevelManager::ResetAll() {
    // Assigned directly instead of through SetState, so no state event is raised. The progress
    // setters below still announce values that change.
    _state = ELevelState::None;
    SetProgressLevel(HighestLevel());
    SetProgressScore(0);
    _isManualTutorial = false;
    hearth::Time::SetTimeScale(1);
    ResetData();
}

void LevelManager::OnUpdate() {
    const float dt = hearth::Time::DeltaTime();
    if (_state == ELevelState::GameOver0) {
        // A wait time of zero or less means no countdown: the offer stays until it is accepted or
        // refused.
        if (_watchAdsWaitTime > 0) {
            _waitTime -= dt;
            // With a wait of 5 seconds, 3 seconds left give a ratio of 0.6. The clamp keeps the
            // last step from going below 0.
            _waitTimeRatio = std::clamp(_waitTime / _watchAdsWaitTime, 0.0f, 1.0f);
            if (_waitTime <= 0) SetState(ELevelState::GameOver1);
        }
    } else if (_state == ELevelState::Play) {
        _progressTimeLapse += dt;
        _playTimeTemp += dt;
        if (_playTimeTemp >= 1) {
            // Subtracting 1 instead of clearing keeps the fraction: 1.02 leaves 0.02. One second
            // at most is counted per frame, so the rest of a long frame is made up in the
            // following ones.
            _playTimeTemp -= 1;
            // Saturates: a wrapped play time would lose the cloud sync's comparison.
            const int64_t played = _userData->PlayTime();
            if (played < std::numeric_limits<int64_t>::max()) _userData->SetPlayTime(played + 1);
        }
    }
}

void LevelManager::OnApplicationPaused(bool paused) {
    // Acts when the application comes back, not when it leaves, so the player finds a running
    // level paused. In states other than Play the call does nothing.
    if (!paused && _autoPause) Pause(true);
}

}  // namespace chimney
