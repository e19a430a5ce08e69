/*
 * Checks the two AndroidBridge implementations that need no device: the desktop one, whose calls
 * throw AndroidException, and the fake, which imitates a small part of Android in memory. The fake
 * is driven through the bridge's own calls: find a class, read a static field or call a static
 * method, then call methods on the objects that come back. Its settings can be changed between
 * calls, and the calls and vibrations it recorded are read back afterwards.
 */
#include <gtest/gtest.h>

#include <memory>

#include "engine/Engine.h"
#include "platform/android/AndroidBridge.h"
#include "platform/android/DesktopAndroidBridge.h"
#include "platform/android/FakeAndroidBridge.h"
#include "support/EngineFixture.h"

using namespace chimney;

namespace {

using AndroidBridgeTest = EngineTest;
using Vibration = FakeAndroidBridge::Vibration;

TEST_F(AndroidBridgeTest, TheDesktopBridgeFailsEveryCallWithACatchableError) {
    DesktopAndroidBridge desktop;
    // The handles are made up, since the desktop bridge gives out none; the calls must throw
    // whatever they are passed.
    AndroidClass someClass{1, "android.os.Build$VERSION"};
    EXPECT_THROW(desktop.FindClass("android.os.Build"), AndroidException);
    EXPECT_THROW(desktop.GetStatic(someClass, "SDK_INT"), AndroidException);
    EXPECT_THROW(desktop.CallStatic(someClass, "getString", {AndroidObject{1}, "android_id"}), AndroidException);
    EXPECT_THROW(desktop.Call(AndroidObject{1}, "hasVibrator"), AndroidException);
    // The process's bridge is the desktop one unless another is installed.
    EXPECT_THROW(AndroidBridge::CurrentActivity(), AndroidException);
}

TEST_F(AndroidBridgeTest, AnInstalledBridgeLastsUntilTheWorldIsReset) {
    auto fake = std::make_shared<FakeAndroidBridge>();
    AndroidBridge::Set(fake);
    // Comparing addresses shows that the installed instance itself is returned.
    EXPECT_EQ(&AndroidBridge::Get(), fake.get());
    EXPECT_FALSE(AndroidBridge::CurrentActivity().IsNull());
    Restart();
    // The local shared_ptr keeps the fake alive across the restart, so its address cannot be
    // reused by the new bridge and the comparison stays meaningful.
    EXPECT_NE(&AndroidBridge::Get(), fake.get());
    EXPECT_THROW(AndroidBridge::CurrentActivity(), AndroidException);
}

TEST_F(AndroidBridgeTest, TheFakeAnswersApiLevelAndTheSecureAndroidId) {
    FakeAndroidBridge fake;
    fake.SetApiLevel(24);
    fake.SetAndroidId("abc123");
    EXPECT_EQ(fake.GetStatic(fake.FindClass("android.os.Build$VERSION"), "SDK_INT").AsInt(), 24);

    // Follows the route Java code takes to the id: the activity gives the content resolver, which
    // is passed to Settings.Secure.getString with the setting's name. The name is read from the
    // class's own constant.
    AndroidObject activity = fake.GetStatic(fake.FindClass(AndroidBridge::ACTIVITY_CLASS), AndroidBridge::ACTIVITY_FIELD).AsObject();
    AndroidObject resolver = fake.Call(activity, "getContentResolver").AsObject();
    AndroidClass secure = fake.FindClass("android.provider.Settings$Secure");
    AndroidValue name = fake.GetStatic(secure, "ANDROID_ID");
    EXPECT_EQ(fake.CallStatic(secure, "getString", {resolver, name}).AsString(), "abc123");

    fake.SetAndroidId(std::nullopt);  // an absent setting reads as Java's null
    EXPECT_TRUE(fake.CallStatic(secure, "getString", {resolver, name}).AsObject().IsNull());
    // The call that found the id and the one that gave null both count.
    EXPECT_EQ(fake.CountCalls("getString"), 2);

    // The same call succeeded above, so the exception that follows comes from this setting.
    fake.FailOn("getContentResolver");
    EXPECT_THROW(fake.Call(activity, "getContentResolver"), AndroidException);
    EXPECT_THROW(fake.Call(AndroidObject{}, "getContentResolver"), AndroidException);  // null target
    EXPECT_THROW(fake.CallStatic(secure, "noSuchMethod"), AndroidException);
    EXPECT_THROW(fake.GetStatic(secure, "ANDROID_ID").AsInt(), AndroidException);  // wrong type read
}

TEST_F(AndroidBridgeTest, TheFakeVibratorRecordsEffectsByApiLevel) {
    FakeAndroidBridge fake;
    AndroidObject activity = AndroidObject{fake.GetStatic(fake.FindClass(AndroidBridge::ACTIVITY_CLASS), "currentActivity").AsObject()};
    AndroidObject vibrator = fake.Call(activity, "getSystemService", {"vibrator"}).AsObject();
    ASSERT_FALSE(vibrator.IsNull());
    EXPECT_TRUE(fake.Call(vibrator, "hasVibrator").AsBool());

    AndroidClass effects = fake.FindClass("android.os.VibrationEffect");
    // The integer widths are spelled out because the Java method takes a long duration and an int
    // amplitude.
    AndroidValue oneShot = fake.CallStatic(effects, "createOneShot", {std::int64_t{40}, std::int32_t{-1}});
    fake.Call(vibrator, "vibrate", {oneShot});
    AndroidValue waveform = fake.CallStatic(
        effects, "createWaveform",
        {std::vector<std::int64_t>{0, 10, 20}, std::vector<std::int32_t>{0, 255, 80}, std::int32_t{-1}});
    fake.Call(vibrator, "vibrate", {waveform});
    // Passes a bare pattern instead of an effect object, which the fake records as a kind of its
    // own.
    fake.Call(vibrator, "vibrate", {std::vector<std::int64_t>{0, 30}, std::int32_t{-1}});
    fake.Call(vibrator, "cancel");

    // Three vibrate calls give three records in the order they were made. The cancel is counted
    // separately and removes none of them.
    ASSERT_EQ(fake.Vibrations().size(), 3u);
    EXPECT_EQ(fake.Vibrations()[0].Kind, Vibration::EKind::OneShot);
    EXPECT_EQ(fake.Vibrations()[0].Timings, std::vector<std::int64_t>{40});
    EXPECT_EQ(fake.Vibrations()[1].Amplitudes, (std::vector<std::int32_t>{0, 255, 80}));
    EXPECT_EQ(fake.Vibrations()[2].Kind, Vibration::EKind::LegacyPattern);
    EXPECT_EQ(fake.CancelCount(), 1);

    // Mismatched arrays are refused as Java does.
    EXPECT_THROW(fake.CallStatic(effects, "createWaveform",
                                 {std::vector<std::int64_t>{0, 10}, std::vector<std::int32_t>{0}, std::int32_t{-1}}),
                 AndroidException);
    // Effects do not exist below API 26; predefined effects below 29.
    fake.SetApiLevel(28);
    EXPECT_THROW(fake.CallStatic(effects, "createPredefined", {std::int32_t{0}}), AndroidException);
    // The class and the vibrator were obtained at the earlier level, so the level has to be
    // examined when a call is made, not when its handle is created.
    fake.SetApiLevel(25);
    EXPECT_THROW(fake.CallStatic(effects, "createOneShot", {std::int64_t{40}, std::int32_t{-1}}), AndroidException);
    EXPECT_THROW(fake.Call(vibrator, "hasAmplitudeControl"), AndroidException);

    fake.SetVibratorService(false);
    // An absent service reads as a null object, not as an exception, so callers must test for
    // null.
    EXPECT_TRUE(fake.Call(activity, "getSystemService", {"vibrator"}).AsObject().IsNull());
}

TEST_F(AndroidBridgeTest, ScriptedAnswersOverrideTheBuiltIns) {
    FakeAndroidBridge fake;
    // Static answers are keyed by class and member name, and object calls by the object's kind and
    // method. The answer is an int32 to match the AsInt read below.
    fake.OnStatic("android.os.Build$VERSION", "SDK_INT", [](const AndroidArgs&) { return std::int32_t{33}; });
    fake.OnCall(std::string(FakeAndroidBridge::VIBRATOR_KIND), "hasVibrator", [](const AndroidArgs&) { return false; });
    EXPECT_EQ(fake.GetStatic(fake.FindClass("android.os.Build$VERSION"), "SDK_INT").AsInt(), 33);
    // Creates an object of the vibrator's kind directly, without going through the activity; the
    // scripted answer depends on the kind alone.
    AndroidObject vibrator = fake.NewObject(std::string(FakeAndroidBridge::VIBRATOR_KIND));
    // The built-in answer is true, as the vibrator test shows, so false can only come from the
    // script.
    EXPECT_FALSE(fake.Call(vibrator, "hasVibrator").AsBool());
}

}  // namespace
