/*
 * Drives the level flow from its own state events: each state entered is logged and starts one
 * coroutine, which waits a little and then asks LevelManager for the next step. Those calls lead
 * to further states, so the play goes round without an update method. Playing a level is a loop of
 * timed throws decided by a random draw, reporting score and progress as it goes. The count of
 * served houses is kept in a member, because the coroutine is replaced at every state change.
 */
#include "app/DemoPlayer.h"

#include "audio/AudioManager.h"
#include "audio/GameSounds.h"
#include "audio/VibrateManager.h"
#include "engine/Format.h"
#include "engine/Log.h"
#include "engine/PlayerPrefs.h"
#include "engine/Random.h"
#include "engine/Time.h"
#include "level/DifficultManager.h"
#include "level/LevelManager.h"
#include "persistence/EncryptedPlayerPrefs.h"

namespace chimney::app {
namespace {

void Say(const std::string& text) { hearth::Log::Info("demo: " + text); }

}  // namespace

void DemoPlayer::OnStart() {
    // A data folder without the key reads 0, so its first launch is logged as 1.
    int launches = EncryptedPlayerPrefs::GetInt(LAUNCHES_KEY, 0) + 1;
    EncryptedPlayerPrefs::SetInt(LAUNCHES_KEY, launches);
    bool committed = hearth::PlayerPrefs::Save();
    Say(hearth::Format("launch {0} in this data folder{1}", launches, committed ? " (committed)" : " (commit failed)"));
    // The level flow entered Home during start-up, before this player listened.
    if (LevelManager* level = LevelManager::Instance()) HandleStateEntered(level->State());
}

// The event is static and outlives this component, so the handler is removed again on disable.
void DemoPlayer::OnEnabled() { LevelManager::OnStateEntered.Add(this, &DemoPlayer::HandleStateEntered); }
void DemoPlayer::OnDisabled() { LevelManager::OnStateEntered.Remove(this, &DemoPlayer::HandleStateEntered); }

void DemoPlayer::HandleStateEntered(ELevelState state) {
    LevelManager* level = LevelManager::Instance();
    Say(hearth::Format("{0,6:F2} s  state {1}, level {2}, score {3}", hearth::Time::Now(), ToString(state),
                       level->ProgressLevel(), level->ProgressScore()));
    // A state entered before the start is only logged; OnStart passes in the current one.
    if (!HasStarted()) return;
    // Stopping the earlier routine keeps a wait left over from the last state from acting on the
    // new one.
    StopRoutine(_acting);
    _acting = StartRoutine(Act(state));
}

hearth::Routine DemoPlayer::Act(ELevelState state) {
    LevelManager* level = LevelManager::Instance();
    switch (state) {
        case ELevelState::Home:
            co_await hearth::WaitSeconds(1.0);
            level->Begin(false);
            break;
        case ELevelState::Tutorial:
            Say("first play: the tutorial, then the first level");
            co_await hearth::WaitSeconds(2.0);
            level->Begin(false);
            break;
        case ELevelState::Play: co_await PlayLevel(); break;
        case ELevelState::Pause:
            co_await hearth::WaitRealSeconds(0.5);  // the pause stops scaled time
            level->Pause(false);
            break;
        case ELevelState::Complete:
            ++_levelsWon;
            AudioManager::Instance()->PlaySound(GameSounds::LEVEL_COMPLETE);
            AudioManager::Instance()->PlaySound(GameSounds::FIREWORK_BURST);
            co_await hearth::WaitSeconds(2.0);
            level->Home();
            break;
        // Not counted as lost yet, since the revive may still save the level; GameOver1 counts it.
        case ELevelState::GameOver0:
            Say("a house was missed; watching a video to revive");
            co_await hearth::WaitSeconds(1.0);
            level->WatchAds();
            break;
        case ELevelState::GameOver1:
            ++_levelsLost;
            co_await hearth::WaitSeconds(2.0);
            level->Home();
            break;
        default: break;
    }
}

hearth::Routine DemoPlayer::PlayLevel() {
    LevelManager* level = LevelManager::Instance();
    const DifficultData* row = DifficultManager::Instance()->Data();
    // Without a difficulty row a level has 5 houses at 1 point each.
    const int houses = row ? row->HouseCount : 5;
    const int points = row ? row->ScoreMultiplier : 1;
    if (level->ProgressRatio() <= 0) _served = 0;  // a revive goes on where it stopped
    while (_served < houses) {
        // With the 0.4 s flight below, a house takes 1.4 s at the default interval, so 5 houses
        // take about 7 s.
        co_await hearth::WaitSeconds(_throwInterval);
        ++_thrown;
        AudioManager::Instance()->PlaySound(GameSounds::THROW);
        co_await hearth::WaitSeconds(0.4);
        // At the default 0.85 a draw of 0.9 misses and one of 0.4 lands.
        if (hearth::Random::Value() > _hitChance) {
            AudioManager::Instance()->PlaySound(GameSounds::MISSED);
            VibrateManager::Instance()->Do(EVibrationType::Failed, true);
            Say(hearth::Format("gift {0} missed house {1} of {2}", _thrown, _served + 1, houses));
            // _served stays as it was, so a revived level tries the same house again.
            level->Complete(false, 0);
            co_return;
        }
        ++_served;
        ++_delivered;
        AudioManager::Instance()->PlaySound(GameSounds::SUCCESS);
        VibrateManager::Instance()->Do(EVibrationType::Pop, true);
        level->SetProgressScore(level->ProgressScore() + points);
        // The casts keep the fraction: 2 of 5 houses gives 0.4, where integer division would give
        // 0.
        level->SetProgressRatio(static_cast<float>(_served) / static_cast<float>(houses));
        Say(hearth::Format("gift {0} down the chimney: +{1}, {2} of {3} houses", _thrown, points, _served, houses));
    }
    level->Complete(true, 0);
}

void DemoPlayer::OnApplicationPaused(bool paused) { Say(paused ? "paused" : "resumed"); }

void DemoPlayer::OnDestroyed() {
    // A throw cut short by a state change counts as thrown but neither delivered nor missed.
    Say(hearth::Format("{0} gifts thrown, {1} delivered, {2} levels won, {3} lost", _thrown, _delivered, _levelsWon,
                       _levelsLost));
}

}  // namespace chimney::app
