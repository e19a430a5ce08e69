/*
 * Turns a requested haptic type into a one-shot or a waveform for VibrateAndroid, if the player's
 * switch allows it. InitCore has to run first, as it picks the record that holds the switch and
 * lets VibrateAndroid discover the vibrator.
 */
#include "audio/VibrateManager.h"

#include "audio/VibrateAndroid.h"
#include "engine/Application.h"
#include "engine/Log.h"
#include "persistence/UserDataManager.h"
#include "persistence/VibrateUserData.h"

namespace chimney {

VibrateManager::VibrateManager() = default;
VibrateManager::~VibrateManager() = default;

void VibrateManager::InitCore() {
    MonoSingleton<VibrateManager>::InitCore();
    UserDataManager* records = UserDataManager::Instance();
    _vibrateUserData = records ? records->GetData<VibrateUserData>() : nullptr;
    if (!_vibrateUserData) {
        hearth::Log::Error("VibrateManager: no live VibrateUserData record; the vibration switch is not kept");
        // The substitute keeps the switch working in memory, and _vibrateUserData points to it
        // without owning it.
        _ownUserData = std::make_unique<VibrateUserData>();
        _vibrateUserData = _ownUserData.get();
    }
    VibrateAndroid::Init();
}

// Before InitCore has chosen a record the switch counts as on.
bool VibrateManager::IsOn() const { return _vibrateUserData ? _vibrateUserData->IsOn() : true; }

void VibrateManager::SetIsOn(bool isOn) {
    if (_vibrateUserData) _vibrateUserData->SetIsOn(isOn);
}

void VibrateManager::Do(EVibrationType type, bool fallback) {
    // The switch is tested before the vibrator, so switching off also silences the fallback.
    if (!IsOn()) return;
    if (!VibrateAndroid::HasVibrator()) {
        if (fallback) hearth::Application::Vibrate();
        return;
    }
    switch (type) {
        case EVibrationType::Peek: VibrateAndroid::CreateOneShot(WEAK_DURATION, WEAK_AMPLITUDE); break;
        case EVibrationType::Pop: VibrateAndroid::CreateOneShot(STRONG_DURATION, STRONG_AMPLITUDE); break;
        // The -1 plays each waveform once. Cancelled buzzes at 0-20, 40-60 and 80-100 ms; TryAgain
        // gives 20 ms weak, a 20 ms gap, then 80 ms strong.
        case EVibrationType::Cancelled: VibrateAndroid::CreateWaveform(CancelledPattern, CancelledPatternAmplitude, -1); break;
        case EVibrationType::TryAgain: VibrateAndroid::CreateWaveform(TryAgainPattern, TryAgainPatternAmplitude, -1); break;
        case EVibrationType::Failed: VibrateAndroid::CreateWaveform(FailedPattern, FailedPatternAmplitude, -1); break;
        default: break;
    }
}

}  // namespace chimney
