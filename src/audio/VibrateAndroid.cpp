#include "audio/VibrateAndroid.h"

#include <exception>

#include "engine/Log.h"
#include "engine/Reset.h"

namespace chimney {

// The state lasts until the world is reset, when the callback replaces it with defaults and Init
// has to run again. The callback clears resetRegistered last: cleared earlier, its own call to
// Fields would register another callback in the middle of the reset.
VibrateAndroid::State& VibrateAndroid::Fields() {
    static State state;
    static bool resetRegistered = false;
    if (!resetRegistered) {
        resetRegistered = true;
        hearth::OnWorldReset([] {
            Fields() = State();
            resetRegistered = false;
        });
    }
    return state;
}

bool VibrateAndroid::HasVibrator() { return Fields().hasVibrator; }
bool VibrateAndroid::HasAmplitudeControl() { return Fields().hasAmplitudeControl; }

void VibrateAndroid::Init() {
    State& s = Fields();
    IAndroidBridge& bridge = AndroidBridge::Get();
    try {
        AndroidClass version = bridge.FindClass("android.os.Build$VERSION");
        s.useModernAPI = bridge.GetStatic(version, "SDK_INT").AsInt() > MODERN_API_VERSION - 1;
        AndroidObject activity = AndroidBridge::CurrentActivity();
        s.vibrator = bridge.Call(activity, "getSystemService", {"vibrator"}).AsObject();
        // A device without the service answers null: no vibrator, and nothing to report.
        if (s.vibrator.IsNull()) return;
        s.hasVibrator = bridge.Call(s.vibrator, "hasVibrator").AsBool();
        if (s.useModernAPI) {
            AndroidClass effect = bridge.FindClass("android.os.VibrationEffect");
            s.vibrationEffectClass = effect;
            s.defaultAmplitude = bridge.GetStatic(effect, "DEFAULT_AMPLITUDE").AsInt();
            s.hasAmplitudeControl = bridge.Call(s.vibrator, "hasAmplitudeControl").AsBool();
        }
    } catch (const AndroidUnavailable& e) {
        // A desktop has no vibrator service to find: the default vibration serves instead.
        hearth::Log::Info(std::string(e.what()) + "; vibration falls back to the default handler");
    } catch (const std::exception& e) {
        hearth::Log::Error(e.what());
    }
}

void VibrateAndroid::CreateOneShot(std::int64_t duration, std::int32_t amplitude) {
    State& s = Fields();
    if (!s.hasVibrator) return;
    // -1 is replaced by the value Init read from the platform. The plain call below takes the
    // duration only, so there the amplitude has no effect.
    if (amplitude == -1) amplitude = s.defaultAmplitude;
    if (!s.useModernAPI) {
        CallVibrator("vibrate", {duration});
        return;
    }
    CreateVibrationEffect("createOneShot", {duration, amplitude});
}

void VibrateAndroid::CreateWaveform(const std::vector<std::int64_t>& timings, std::int32_t repeat) {
    State& s = Fields();
    if (!s.hasVibrator) return;
    if (!s.useModernAPI) {
        CallVibrator("vibrate", {timings, repeat});
        return;
    }
    CreateVibrationEffect("createWaveform", {timings, repeat});
}

void VibrateAndroid::CreateWaveform(const std::vector<std::int64_t>& timings, const std::vector<std::int32_t>& amplitudes,
                                    std::int32_t repeat) {
    State& s = Fields();
    if (!s.hasVibrator) return;
    if (!s.useModernAPI) {
        CallVibrator("vibrate", {timings, repeat});
        return;
    }
    CreateVibrationEffect("createWaveform", {timings, amplitudes, repeat});
}

void VibrateAndroid::Cancel() {
    State& s = Fields();
    if (!s.hasVibrator || s.vibrator.IsNull()) return;
    CallVibrator("cancel", {});
}

void VibrateAndroid::CreateVibrationEffect(std::string_view method, const AndroidArgs& args) {
    State& s = Fields();
    if (s.vibrator.IsNull() || !s.vibrationEffectClass) return;
    // Making the effect is guarded as well as playing it: a platform that rejects an effect
    // (an amplitude out of range, say) must not take the caller down.
    try {
        IAndroidBridge& bridge = AndroidBridge::Get();
        AndroidObject effect = bridge.CallStatic(*s.vibrationEffectClass, method, args).AsObject();
        bridge.Call(s.vibrator, "vibrate", {effect});
    } catch (const AndroidUnavailable& e) {
        // A desktop has no vibrator service to find: the default vibration serves instead.
        hearth::Log::Info(std::string(e.what()) + "; vibration falls back to the default handler");
    } catch (const std::exception& e) {
        hearth::Log::Error(e.what());
    }
}

void VibrateAndroid::CallVibrator(std::string_view method, const AndroidArgs& args) {
    State& s = Fields();
    if (s.vibrator.IsNull()) return;
    try {
        AndroidBridge::Get().Call(s.vibrator, method, args);
    } catch (const AndroidUnavailable& e) {
        // A desktop has no vibrator service to find: the default vibration serves instead.
        hearth::Log::Info(std::string(e.what()) + "; vibration falls back to the default handler");
    } catch (const std::exception& e) {
        hearth::Log::Error(e.what());
    }
}

}  // namespace chimney
