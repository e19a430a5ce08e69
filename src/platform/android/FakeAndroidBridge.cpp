/*
 * Plays the part of an Android runtime from in-memory tables. A static call, or a call on a known
 * object, is logged, checked against the scripted failures, offered to a handler set by the test,
 * and only then given to the built-in answers. Objects are mere ids whose kind is kept in one map;
 * a vibration effect keeps its content in a second map under the same id, which is how vibrate
 * finds what createOneShot and its siblings built. Settings are read at call time, so a test may
 * change them between calls.
 */
#include "platform/android/FakeAndroidBridge.h"

#include <algorithm>

namespace chimney {
namespace {

constexpr std::string_view BUILD_VERSION = "android.os.Build$VERSION";
constexpr std::string_view CONTEXT = "android.content.Context";
constexpr std::string_view SECURE = "android.provider.Settings$Secure";
constexpr std::string_view VIBRATION_EFFECT = "android.os.VibrationEffect";

[[noreturn]] void NoSuch(std::string_view target, std::string_view member) {
    throw AndroidException("java.lang.NoSuchMethodError: " + std::string(target) + "." + std::string(member));
}

// A wrong argument count is reported as a missing method, because Java treats a signature with
// other parameters as another method.
void ExpectArgs(const AndroidArgs& args, std::size_t count, std::string_view target, std::string_view member) {
    if (args.size() != count) NoSuch(target, member);
}

}  // namespace

// _objects and _nextId already hold their initial values when the body runs, so the activity takes
// id 1.
FakeAndroidBridge::FakeAndroidBridge() { _activity = NewObject(std::string(ACTIVITY_KIND)); }

// A second handler for the same class and member replaces the first. A handler also hides the
// built-in answer, its API level check included.
void FakeAndroidBridge::OnStatic(std::string className, std::string member, Handler handler) {
    _staticHandlers[{std::move(className), std::move(member)}] = std::move(handler);
}

void FakeAndroidBridge::OnCall(std::string objectKind, std::string method, Handler handler) {
    _callHandlers[{std::move(objectKind), std::move(method)}] = std::move(handler);
}

AndroidObject FakeAndroidBridge::NewObject(std::string kind) {
    AndroidObject object{_nextId++};
    _objects[object.Id] = std::move(kind);
    return object;
}

// Matches by member name alone, across all targets. Calls scripted to fail count too, because they
// are logged before the failure is thrown.
int FakeAndroidBridge::CountCalls(std::string_view member) const {
    return static_cast<int>(std::count_if(_calls.begin(), _calls.end(),
                                          [&](const CallRecord& c) { return c.Member == member; }));
}

// An unknown id gives an empty string, so getString below refuses such an object as a resolver.
std::string FakeAndroidBridge::KindOf(AndroidObject object) const {
    auto it = _objects.find(object.Id);
    return it == _objects.end() ? std::string() : it->second;
}

// Compares the member only; the target just goes into the message. FailOn("cancel") therefore
// fails that name on every class and object.
void FakeAndroidBridge::CheckFailure(std::string_view target, std::string_view member) const {
    if (std::find(_failures.begin(), _failures.end(), member) != _failures.end()) {
        throw AndroidException("java.lang.RuntimeException: scripted failure in " + std::string(target) + "." +
                               std::string(member));
    }
}

// At level 30 a requirement of 29 passes; at level 28 createPredefined throws with a message that
// ends in "createPredefined.(API 29)".
void FakeAndroidBridge::RequireApi(int level, std::string_view what) const {
    if (_apiLevel < level) NoSuch(what, "(API " + std::to_string(level) + ")");
}

// Succeeds for any name unless a failure is scripted; an unknown class shows up only when one of
// its members is asked for. Later lookups go by Name, not by the 0 stored here.
AndroidClass FakeAndroidBridge::FindClass(std::string_view className) {
    _calls.push_back({std::string(className), "<class>", {}});
    CheckFailure(className, "<class>");
    return AndroidClass{0, std::string(className)};
}

AndroidValue FakeAndroidBridge::GetStatic(const AndroidClass& javaClass, std::string_view field) {
    return CallStatic(javaClass, field, {});
}

AndroidValue FakeAndroidBridge::CallStatic(const AndroidClass& javaClass, std::string_view method,
                                           const AndroidArgs& args) {
    _calls.push_back({javaClass.Name, std::string(method), args});
    CheckFailure(javaClass.Name, method);
    auto handler = _staticHandlers.find(std::pair<std::string, std::string>(javaClass.Name, method));
    if (handler != _staticHandlers.end()) return handler->second(args);
    return BuiltInStatic(javaClass.Name, method, args);
}

AndroidValue FakeAndroidBridge::Call(AndroidObject target, std::string_view method, const AndroidArgs& args) {
    // Null and unknown references throw before the call is logged, so Calls() does not show them.
    if (target.IsNull()) throw AndroidException("java.lang.NullPointerException: " + std::string(method));
    auto object = _objects.find(target.Id);
    if (object == _objects.end()) throw AndroidException("Unknown Android object reference");
    const std::string kind = object->second;
    _calls.push_back({kind, std::string(method), args});
    CheckFailure(kind, method);
    auto handler = _callHandlers.find(std::pair<std::string, std::string>(kind, method));
    if (handler != _callHandlers.end()) return handler->second(args);
    return BuiltInCall(kind, method, args);
}

AndroidValue FakeAndroidBridge::BuiltInStatic(const std::string& cls, std::string_view member,
                                              const AndroidArgs& args) {
    if (cls == AndroidBridge::ACTIVITY_CLASS && member == AndroidBridge::ACTIVITY_FIELD) return _activity;
    if (cls == BUILD_VERSION && member == "SDK_INT") return static_cast<std::int32_t>(_apiLevel);
    if (cls == CONTEXT && member == "VIBRATOR_SERVICE") return "vibrator";
    if (cls == SECURE && member == "ANDROID_ID") return "android_id";
    if (cls == SECURE && member == "getString") {
        ExpectArgs(args, 2, cls, member);
        // The resolver is judged by its kind, so any object from getContentResolver will do.
        if (KindOf(args[0].AsObject()) != RESOLVER_KIND) NoSuch(cls, member);
        if (args[1].AsString() == "android_id" && _androidId) return *_androidId;
        return AndroidObject{};  // Java's null
    }
    if (cls == VIBRATION_EFFECT) {
        // The check covers the whole class, constants included: at API 25 even DEFAULT_AMPLITUDE
        // throws.
        RequireApi(26, cls);
        if (member == "DEFAULT_AMPLITUDE") return std::int32_t{-1};
        if (member == "EFFECT_CLICK") return std::int32_t{0};
        if (member == "EFFECT_DOUBLE_CLICK") return std::int32_t{1};
        if (member == "EFFECT_TICK") return std::int32_t{2};
        if (member == "EFFECT_HEAVY_CLICK") return std::int32_t{5};
        // Filled in by the branches below and stored only after them, so a call that throws leaves
        // no half-built effect behind. Fields that a branch does not set keep their defaults, such
        // as a Repeat of -1.
        Vibration effect;
        if (member == "createOneShot") {
            ExpectArgs(args, 2, cls, member);
            effect.Kind = Vibration::EKind::OneShot;
            effect.Timings = {args[0].AsLong()};
            effect.Amplitudes = {args[1].AsInt()};
        } else if (member == "createWaveform" && args.size() == 2) {
            effect.Kind = Vibration::EKind::Waveform;
            effect.Timings = args[0].AsLongArray();
            effect.Repeat = args[1].AsInt();
        } else if (member == "createWaveform" && args.size() == 3) {
            effect.Kind = Vibration::EKind::Waveform;
            effect.Timings = args[0].AsLongArray();
            effect.Amplitudes = args[1].AsIntArray();
            effect.Repeat = args[2].AsInt();
            // Each timing needs its own amplitude: three timings with two amplitudes throw.
            if (effect.Timings.size() != effect.Amplitudes.size()) {
                throw AndroidException("java.lang.IllegalArgumentException: timing and amplitude arrays differ");
            }
        } else if (member == "createPredefined") {
            RequireApi(29, member);
            ExpectArgs(args, 1, cls, member);
            effect.Kind = Vibration::EKind::Predefined;
            effect.EffectId = args[0].AsInt();
        } else {
            NoSuch(cls, member);
        }
        AndroidObject object = NewObject(std::string(EFFECT_KIND));
        _effects[object.Id] = std::move(effect);
        return object;
    }
    NoSuch(cls, member);
}

AndroidValue FakeAndroidBridge::BuiltInCall(const std::string& kind, std::string_view method,
                                            const AndroidArgs& args) {
    if (kind == ACTIVITY_KIND) {
        if (method == "getContentResolver") return NewObject(std::string(RESOLVER_KIND));
        if (method == "getSystemService") {
            ExpectArgs(args, 1, kind, method);
            // Depends on the service switch alone. With _hasVibrator false the caller still gets a
            // vibrator object, which then answers false to hasVibrator.
            if (args[0].AsString() == "vibrator" && _vibratorService) return NewObject(std::string(VIBRATOR_KIND));
            return AndroidObject{};
        }
    }
    if (kind == VIBRATOR_KIND) {
        if (method == "hasVibrator") return _hasVibrator;
        if (method == "hasAmplitudeControl") {
            RequireApi(26, method);
            return _hasAmplitudeControl;
        }
        if (method == "cancel") {
            ++_cancelCount;
            return {};
        }
        // Must stand before the other one-argument form, which would try to read the effect handle
        // as a long.
        if (method == "vibrate" && args.size() == 1 && args[0].Is<AndroidObject>()) {
            RequireApi(26, method);
            auto effect = _effects.find(args[0].AsObject().Id);
            if (effect == _effects.end()) throw AndroidException("java.lang.NullPointerException: vibrate");
            // Without a vibrator the call succeeds but only _calls shows it. The effect is copied,
            // so the same handle can be played again.
            if (_hasVibrator) _vibrations.push_back(effect->second);
            return {};
        }
        if (method == "vibrate" && args.size() == 1) {
            Vibration legacy;
            legacy.Kind = Vibration::EKind::Legacy;
            legacy.Timings = {args[0].AsLong()};
            if (_hasVibrator) _vibrations.push_back(std::move(legacy));
            return {};
        }
        if (method == "vibrate" && args.size() == 2) {
            Vibration legacy;
            legacy.Kind = Vibration::EKind::LegacyPattern;
            legacy.Timings = args[0].AsLongArray();
            legacy.Repeat = args[1].AsInt();
            if (_hasVibrator) _vibrations.push_back(std::move(legacy));
            return {};
        }
    }
    NoSuch(kind, method);
}

}  // namespace chimney
