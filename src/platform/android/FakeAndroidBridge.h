#pragma once
// A scripted Android for tests: an API level, a device with or without a vibrator (with or
// without amplitude control), the secure setting ANDROID_ID, and a record of every call.
//
// What it answers:
//   android.os.Build$VERSION.SDK_INT                      the API level
//   android.content.Context.VIBRATOR_SERVICE              "vibrator"
//   <activity class>.currentActivity                      the activity
//   activity.getContentResolver()                         a content resolver
//   activity.getSystemService("vibrator")                 the vibrator (null without one)
//   android.provider.Settings$Secure.ANDROID_ID           "android_id"
//   android.provider.Settings$Secure.getString(r, name)   ANDROID_ID for "android_id"
//   vibrator.hasVibrator(), hasAmplitudeControl() (26+), cancel()
//   vibrator.vibrate(long ms), vibrate(long[] pattern, int repeat), vibrate(VibrationEffect)
//   android.os.VibrationEffect (26+): createOneShot(long, int), createWaveform(long[], int),
//       createWaveform(long[], int[], int), createPredefined(int) (29+), DEFAULT_AMPLITUDE,
//       EFFECT_CLICK, EFFECT_DOUBLE_CLICK, EFFECT_TICK, EFFECT_HEAVY_CLICK
// Anything else, and a method above the API level, throws AndroidException as Java would.
// Script more with OnStatic / OnCall, or a failure with FailOn.
#include <functional>
#include <map>
#include <optional>
#include <string>
#include <vector>

#include "platform/android/AndroidBridge.h"

namespace chimney {

class FakeAndroidBridge final : public IAndroidBridge {
public:
    static constexpr std::string_view ACTIVITY_KIND = "android.app.Activity";
    static constexpr std::string_view RESOLVER_KIND = "android.content.ContentResolver";
    static constexpr std::string_view VIBRATOR_KIND = "android.os.Vibrator";
    static constexpr std::string_view EFFECT_KIND = "android.os.VibrationEffect";

    struct CallRecord {
        std::string Target;  // class name for static members, object kind for instance calls
        std::string Member;
        AndroidArgs Args;
    };

    // What the vibrator was asked to do, in order.
    struct Vibration {
        enum class EKind { OneShot, Waveform, Predefined, Legacy, LegacyPattern };
        EKind Kind = EKind::Legacy;
        std::vector<std::int64_t> Timings;
        std::vector<std::int32_t> Amplitudes;
        std::int32_t Repeat = -1;
        std::int32_t EffectId = -1;
    };

    using Handler = std::function<AndroidValue(const AndroidArgs&)>;

    FakeAndroidBridge();

    void SetApiLevel(int apiLevel) { _apiLevel = apiLevel; }
    // nullopt: the setting is absent (getString answers Java's null, read as an empty string).
    void SetAndroidId(std::optional<std::string> androidId) { _androidId = std::move(androidId); }
    void SetHasVibrator(bool has) { _hasVibrator = has; }
    void SetHasAmplitudeControl(bool has) { _hasAmplitudeControl = has; }
    // Without the service getSystemService answers null.
    void SetVibratorService(bool present) { _vibratorService = present; }
    // Any field or method of this name throws.
    void FailOn(std::string member) { _failures.push_back(std::move(member)); }
    // Answers a static field or method of a class (a field is a call with no arguments).
    void OnStatic(std::string className, std::string member, Handler handler);
    // Answers a method of every object of a kind.
    void OnCall(std::string objectKind, std::string method, Handler handler);
    AndroidObject NewObject(std::string kind);

    const std::vector<CallRecord>& Calls() const { return _calls; }
    int CountCalls(std::string_view member) const;
    const std::vector<Vibration>& Vibrations() const { return _vibrations; }
    int CancelCount() const { return _cancelCount; }
    std::string KindOf(AndroidObject object) const;

    AndroidClass FindClass(std::string_view className) override;
    AndroidValue GetStatic(const AndroidClass& javaClass, std::string_view field) override;
    AndroidValue CallStatic(const AndroidClass& javaClass, std::string_view method,
                            const AndroidArgs& args = {}) override;
    AndroidValue Call(AndroidObject target, std::string_view method, const AndroidArgs& args = {}) override;

private:
    void CheckFailure(std::string_view target, std::string_view member) const;
    void RequireApi(int level, std::string_view what) const;
    AndroidValue BuiltInStatic(const std::string& cls, std::string_view member, const AndroidArgs& args);
    AndroidValue BuiltInCall(const std::string& kind, std::string_view method, const AndroidArgs& args);

    int _apiLevel = 30;
    std::optional<std::string> _androidId = std::string("9774d56d682e549c");
    bool _hasVibrator = true;
    bool _hasAmplitudeControl = true;
    bool _vibratorService = true;
    std::vector<std::string> _failures;
    std::map<std::pair<std::string, std::string>, Handler, std::less<>> _staticHandlers;
    std::map<std::pair<std::string, std::string>, Handler, std::less<>> _callHandlers;
    std::map<std::uint64_t, std::string> _objects;
    std::uint64_t _nextId = 1;
    AndroidObject _activity;
    std::vector<CallRecord> _calls;
    std::vector<Vibration> _vibrations;
    std::map<std::uint64_t, Vibration> _effects;
    int _cancelCount = 0;
};

}  // namespace chimney
