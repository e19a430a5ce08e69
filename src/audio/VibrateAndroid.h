#pragma once
// The Android vibrator service, reached through the engine's bridge to the Android runtime.
// Init discovers the vibrator once; from API level 26 patterns play as vibration effects
// with amplitudes, below it through the plain on/off vibrate calls (amplitudes dropped).
// Every failing framework call logs its message as an error and is otherwise ignored.
#include <cstdint>
#include <optional>
#include <string_view>
#include <vector>

#include "platform/android/AndroidBridge.h"

namespace chimney {

class VibrateAndroid {
public:
    static constexpr std::int32_t MODERN_API_VERSION = 26;

    VibrateAndroid() = delete;

    static void Init();
    static bool HasVibrator();
    static bool HasAmplitudeControl();

    // `amplitude` 1..255, or -1 for the platform's default amplitude.
    static void CreateOneShot(std::int64_t duration, std::int32_t amplitude = -1);
    // Alternating off and on times (milliseconds), starting with an off time; `repeat` is the
    // index to repeat from, -1 for none.
    static void CreateWaveform(const std::vector<std::int64_t>& timings, std::int32_t repeat);
    static void CreateWaveform(const std::vector<std::int64_t>& timings, const std::vector<std::int32_t>& amplitudes,
                               std::int32_t repeat);
    static void Cancel();

private:
    struct State {
        AndroidObject vibrator;
        std::optional<AndroidClass> vibrationEffectClass;
        std::int32_t defaultAmplitude = 0;
        bool useModernAPI = false;
        bool hasAmplitudeControl = false;
        bool hasVibrator = false;
    };
    static State& Fields();
    // Makes an effect with the effect class's static `method` and plays it.
    static void CreateVibrationEffect(std::string_view method, const AndroidArgs& args);
    // One of the vibrator's own calls ("vibrate" in its plain forms, "cancel").
    static void CallVibrator(std::string_view method, const AndroidArgs& args);
};

}  // namespace chimney
