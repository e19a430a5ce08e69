#include <gtest/gtest.h>

#include <memory>

#include "audio/VibrateAndroid.h"
#include "audio/VibrateManager.h"
#include "engine/Application.h"
#include "platform/android/FakeAndroidBridge.h"
#include "support/EngineFixture.h"

using namespace chimney;
using Kind = FakeAndroidBridge::Vibration::EKind;

namespace {

class VibrateManagerTest : public EngineTest {
protected:
    // Shared with the installed bridge, so a test can script failures and read the records while
    // the game code is using it.
    std::shared_ptr<FakeAndroidBridge> android = std::make_shared<FakeAndroidBridge>();
    int defaultVibrations = 0;

    void SetUp() override {
        EngineTest::SetUp();
        hearth::Application::SetVibrateHandler([this] { ++defaultVibrations; });
    }
    void TearDown() override {
        // The handler captures this fixture, so it is removed before the fixture goes away.
        hearth::Application::SetVibrateHandler(nullptr);
        EngineTest::TearDown();
    }

    // The manager on a device of this API level (the fake as configured before the call).
    VibrateManager* OnDevice(int apiLevel) {
        // The level and the bridge come first, because the Instance call reads them while it
        // starts up.
        android->SetApiLevel(apiLevel);
        AndroidBridge::Set(android);
        return VibrateManager::Instance();
    }
};

TEST_F(VibrateManagerTest, PatternsOnModernDevicesAreEffectsWithAmplitudes) {
    // API level 26 is the first with vibration effects, which carry amplitudes.
    VibrateManager* m = OnDevice(26);
    EXPECT_TRUE(VibrateAndroid::HasVibrator());
    EXPECT_TRUE(VibrateAndroid::HasAmplitudeControl());
    m->Do(EVibrationType::Peek, false);
    m->Do(EVibrationType::Pop, false);
    m->Do(EVibrationType::Cancelled, false);
    m->Do(EVibrationType::TryAgain, false);
    m->Do(EVibrationType::Failed, false);
    const auto& v = android->Vibrations();
    ASSERT_EQ(v.size(), 5u);
    EXPECT_EQ(v[0].Kind, Kind::OneShot);
    EXPECT_EQ(v[0].Timings, std::vector<std::int64_t>{20});
    EXPECT_EQ(v[0].Amplitudes, std::vector<std::int32_t>{40});
    EXPECT_EQ(v[1].Timings, std::vector<std::int64_t>{80});
    EXPECT_EQ(v[1].Amplitudes, std::vector<std::int32_t>{255});
    EXPECT_EQ(v[2].Kind, Kind::Waveform);
    // A waveform alternates waiting and vibrating, starting with a wait. Here that is no wait,
    // then three 20 ms pulses with 20 ms gaps; the amplitudes follow the same places, 0 for each
    // gap.
    EXPECT_EQ(v[2].Timings, (std::vector<std::int64_t>{0, 20, 20, 20, 20, 20}));
    EXPECT_EQ(v[2].Amplitudes, (std::vector<std::int32_t>{0, 40, 0, 40, 0, 40}));
    EXPECT_EQ(v[3].Timings, (std::vector<std::int64_t>{0, 20, 20, 80}));
    EXPECT_EQ(v[3].Amplitudes, (std::vector<std::int32_t>{0, 40, 0, 255}));
    // On Android -1 means that the pattern is played once.
    EXPECT_EQ(v[3].Repeat, -1);
    EXPECT_EQ(v[4].Timings, (std::vector<std::int64_t>{0, 80, 80, 80, 80, 80}));
    EXPECT_EQ(v[4].Amplitudes, (std::vector<std::int32_t>{0, 255, 0, 255, 0, 255}));
    EXPECT_TRUE(Logs().Lines().empty());
}

TEST_F(VibrateManagerTest, OlderDevicesUsePlainVibrateCallsWithoutAmplitudes) {
    VibrateManager* m = OnDevice(25);
    EXPECT_FALSE(VibrateAndroid::HasAmplitudeControl());
    m->Do(EVibrationType::Peek, false);
    m->Do(EVibrationType::TryAgain, false);
    const auto& v = android->Vibrations();
    ASSERT_EQ(v.size(), 2u);
    EXPECT_EQ(v[0].Kind, Kind::Legacy);
    EXPECT_EQ(v[0].Timings, std::vector<std::int64_t>{20});
    EXPECT_EQ(v[1].Kind, Kind::LegacyPattern);
    EXPECT_EQ(v[1].Timings, (std::vector<std::int64_t>{0, 20, 20, 80}));
    EXPECT_EQ(v[1].Repeat, -1);
    // Vibration effects do not exist below level 26, so an older device may not be asked for them
    // at all, not even for the default amplitude.
    EXPECT_EQ(android->CountCalls("createWaveform"), 0);
    EXPECT_EQ(android->CountCalls("DEFAULT_AMPLITUDE"), 0);
    EXPECT_TRUE(Logs().Lines().empty());
}

TEST_F(VibrateManagerTest, TheDefaultAmplitudeIsReadAtStartUp) {
    OnDevice(30);
    // No amplitude is given, so the default one is used.
    VibrateAndroid::CreateOneShot(50);
    ASSERT_EQ(android->Vibrations().size(), 1u);
    EXPECT_EQ(android->Vibrations()[0].Amplitudes, std::vector<std::int32_t>{-1});  // the fake's DEFAULT_AMPLITUDE
    EXPECT_EQ(android->CountCalls("DEFAULT_AMPLITUDE"), 1);
    VibrateAndroid::Cancel();
    EXPECT_EQ(android->CancelCount(), 1);
}

TEST_F(VibrateManagerTest, TheSwitchOffSilencesEverythingEvenTheFallback) {
    VibrateManager* m = OnDevice(30);
    m->SetIsOn(false);
    // Set after start-up. The last Pop below still reaches the vibrator, so the manager goes by
    // what it found when it started and does not ask again.
    android->SetHasVibrator(false);
    m->Do(EVibrationType::Cancelled, true);
    m->Do(EVibrationType::Pop, false);
    EXPECT_TRUE(android->Vibrations().empty());
    EXPECT_EQ(android->CountCalls("vibrate"), 0);
    EXPECT_EQ(defaultVibrations, 0);
    EXPECT_TRUE(Logs().Lines().empty());
    m->SetIsOn(true);
    m->Do(EVibrationType::Pop, false);
    // The same request as before now gets through, which shows that the switch alone had held it
    // back.
    EXPECT_EQ(android->CountCalls("vibrate"), 1);
}

TEST_F(VibrateManagerTest, WithoutAVibratorOnlyTheFallbackVibrates) {
    struct Device {
        const char* label;
        bool service;
        bool vibrator;
    };
    for (const Device& d : {Device{"no vibrator", true, false}, Device{"no service", false, true}}) {
        SCOPED_TRACE(d.label);
        // Discovery happens once per manager, so each device needs a fresh start.
        Restart();
        hearth::Application::SetVibrateHandler([this] { ++defaultVibrations; });
        defaultVibrations = 0;
        // A new fake begins with no recorded calls, so the zero counts below belong to this device
        // alone.
        android = std::make_shared<FakeAndroidBridge>();
        android->SetVibratorService(d.service);
        android->SetHasVibrator(d.vibrator);
        VibrateManager* m = OnDevice(30);
        EXPECT_FALSE(VibrateAndroid::HasVibrator());
        // The caller did not allow the fallback, so nothing vibrates; the next request allows it
        // and the handler runs once.
        m->Do(EVibrationType::Pop, false);
        EXPECT_EQ(defaultVibrations, 0);
        m->Do(EVibrationType::Cancelled, true);
        EXPECT_EQ(defaultVibrations, 1);
        EXPECT_EQ(android->CountCalls("vibrate"), 0);
        VibrateAndroid::Cancel();
        EXPECT_EQ(android->CancelCount(), 0);
    }
    EXPECT_EQ(Logs().Count(hearth::LogLevel::Error), 0);
}

TEST_F(VibrateManagerTest, OnDesktopInitSaysSoWithoutAnErrorAndThenStaysSilent) {
    VibrateManager* m = VibrateManager::Instance();  // the desktop bridge: no Android runtime
    // Expected on a desktop: one line of information, no error.
    ASSERT_EQ(Logs().Count(hearth::LogLevel::Error), 0);
    int said = 0;
    for (const std::string& line : Logs().Texts(hearth::LogLevel::Info))
        if (line.find("No Android runtime") != std::string::npos) ++said;
    EXPECT_EQ(said, 1);
    EXPECT_FALSE(VibrateAndroid::HasVibrator());
    m->Do(EVibrationType::Peek, false);
    m->Do(EVibrationType::Failed, false);
    VibrateAndroid::CreateWaveform(VibrateManager::FailedPattern, -1);
    EXPECT_EQ(defaultVibrations, 0);
    m->Do(EVibrationType::Peek, true);
    EXPECT_EQ(defaultVibrations, 1);
    EXPECT_EQ(Logs().Count(hearth::LogLevel::Error), 0);
}

TEST_F(VibrateManagerTest, FailuresAreLoggedAndTheGameGoesOn) {
    // Scripted before start-up, so the failure strikes during discovery.
    android->FailOn("hasAmplitudeControl");
    VibrateManager* m = OnDevice(30);
    // Discovery stopped at the failure; what was found before it stays.
    EXPECT_TRUE(VibrateAndroid::HasVibrator());
    EXPECT_FALSE(VibrateAndroid::HasAmplitudeControl());
    ASSERT_EQ(Logs().Count(hearth::LogLevel::Error), 1);
    EXPECT_EQ(Logs().Texts(hearth::LogLevel::Error)[0],
              "java.lang.RuntimeException: scripted failure in android.os.Vibrator.hasAmplitudeControl");

    // Losing amplitude control does not lose the vibration: the request is still sent.
    m->Do(EVibrationType::Pop, false);
    EXPECT_EQ(android->Vibrations().size(), 1u);
    android->FailOn("vibrate");
    android->FailOn("createWaveform");
    android->FailOn("cancel");
    // Each of the three calls meets one scripted failure: Pop in vibrate, Failed in
    // createWaveform, and Cancel in cancel. With the one from discovery that makes four errors.
    m->Do(EVibrationType::Pop, false);
    m->Do(EVibrationType::Failed, false);
    VibrateAndroid::Cancel();
    EXPECT_EQ(Logs().Count(hearth::LogLevel::Error), 4);
    m->Do(static_cast<EVibrationType>(7), true);  // not a pattern: nothing, not even the fallback
    // Values on both sides of the valid range are tried, and neither adds an error.
    m->Do(static_cast<EVibrationType>(-1), false);
    EXPECT_EQ(Logs().Count(hearth::LogLevel::Error), 4);
    EXPECT_EQ(defaultVibrations, 0);
}

}  // namespace
