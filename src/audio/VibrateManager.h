#pragma once
// The single-instance manager that plays short haptic patterns, honouring the player's
// vibration switch (VibrateUserData). Without a vibrator a call may ask the engine for its
// default vibration instead (on desktop: a connected game controller's rumble).
#include <cstdint>
#include <memory>
#include <vector>

#include "audio/EVibrationType.h"
#include "core/MonoSingleton.h"

namespace chimney {

class VibrateUserData;

class VibrateManager final : public MonoSingleton<VibrateManager> {
    HEARTH_COMPONENT(VibrateManager)

public:
    static constexpr std::int64_t WEAK_DURATION = 20;
    static constexpr std::int64_t STRONG_DURATION = 80;
    static constexpr std::int32_t WEAK_AMPLITUDE = 40;
    static constexpr std::int32_t STRONG_AMPLITUDE = 255;

    // Off and on times in milliseconds, starting with an off time; amplitude 0 marks an off time.
    static inline const std::vector<std::int64_t> CancelledPattern{0, WEAK_DURATION, 20, WEAK_DURATION, 20, WEAK_DURATION};
    static inline const std::vector<std::int32_t> CancelledPatternAmplitude{0, WEAK_AMPLITUDE, 0, WEAK_AMPLITUDE, 0, WEAK_AMPLITUDE};
    static inline const std::vector<std::int64_t> TryAgainPattern{0, WEAK_DURATION, 20, STRONG_DURATION};
    static inline const std::vector<std::int32_t> TryAgainPatternAmplitude{0, WEAK_AMPLITUDE, 0, STRONG_AMPLITUDE};
    static inline const std::vector<std::int64_t> FailedPattern{0, STRONG_DURATION, 80, STRONG_DURATION, 80, STRONG_DURATION};
    static inline const std::vector<std::int32_t> FailedPatternAmplitude{0, STRONG_AMPLITUDE, 0, STRONG_AMPLITUDE, 0, STRONG_AMPLITUDE};

    VibrateManager();
    ~VibrateManager() override;

    // The live record's switch: setting it stores it and raises its event.
    bool IsOn() const;
    void SetIsOn(bool isOn);

    // Plays the pattern of `type`; with no vibrator, `fallback` asks for the engine's default
    // vibration. Nothing at all while the switch is off.
    void Do(EVibrationType type, bool fallback);

protected:
    void InitCore() override;

private:
    VibrateUserData* _vibrateUserData = nullptr;
    // Stands in for the live record when the record manager has none.
    std::unique_ptr<VibrateUserData> _ownUserData;
};

}  // namespace chimney
