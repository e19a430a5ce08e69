#include "app/DemoPlayer.h"

#include "engine/Format.h"
#include "engine/Log.h"
#include "engine/PlayerPrefs.h"
#include "persistence/EncryptedPlayerPrefs.h"
#include "engine/Time.h"

namespace chimney::app {

void DemoPlayer::OnCreated() { hearth::Log::Info("demo: created in scene " + hearth::SceneManager::ActiveSceneName()); }

void DemoPlayer::OnStart() {
    int launches = EncryptedPlayerPrefs::GetInt(LAUNCHES_KEY, 0) + 1;
    EncryptedPlayerPrefs::SetInt(LAUNCHES_KEY, launches);
    bool committed = hearth::PlayerPrefs::Save();
    hearth::Log::Info(hearth::Format("demo: started at frame {0}; launch {1} in this data folder{2}", hearth::Time::FrameCount(),
                                     launches, committed ? " (committed)" : " (commit failed)"));
    StartRoutine(Tick());
}

void DemoPlayer::OnUpdate() { ++_frames; }

hearth::Routine DemoPlayer::Tick() {
    while (true) {
        co_await hearth::WaitSeconds(_reportInterval);
        ++_ticks;
        hearth::Log::Info(hearth::Format("demo: {0:F1} s of game time, {1} frames, {2} physics steps", hearth::Time::Now(),
                                         _frames, hearth::Time::FixedStepCount()));
    }
}

void DemoPlayer::OnApplicationPaused(bool paused) { hearth::Log::Info(paused ? "demo: paused" : "demo: resumed"); }

void DemoPlayer::OnDestroyed() {
    hearth::Log::Info(hearth::Format("demo: {0} frames updated, {1} routine ticks", _frames, _ticks));
}

}  // namespace chimney::app
