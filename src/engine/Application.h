#pragma once
// Facts about the application and the device, settable for headless runs and tests.
#include <functional>
#include <string>
#include <vector>

namespace hearth {

enum class RuntimePlatform { Desktop, Android, IOS };
enum class NetworkReachability { NotReachable, ViaCarrierDataNetwork, ViaLocalAreaNetwork };

class Application {
public:
    // The folder for the preference store and saved files: $XDG_DATA_HOME/chimney-drop (or
    // ~/.local/share/chimney-drop) unless set (tests, --data-dir). Created on first use.
    static const std::string& PersistentDataPath();
    static void SetPersistentDataPath(std::string path);

    static RuntimePlatform GetPlatform();
    static void SetPlatform(RuntimePlatform platform);
    static bool IsMobilePlatform() { return GetPlatform() != RuntimePlatform::Desktop; }

    static const std::string& Version();
    static void SetVersion(std::string version);

    // Frames per second the real clock aims for; -1 runs as fast as it can.
    static int TargetFrameRate();
    static void SetTargetFrameRate(int fps);

    static NetworkReachability InternetReachability();
    static void SetInternetReachability(NetworkReachability reachability);

    static const std::string& DeviceUniqueIdentifier();
    static void SetDeviceUniqueIdentifier(std::string id);

    static bool MultiTouchEnabled();
    static void SetMultiTouchEnabled(bool enabled);

    // The platform's default vibration; on desktop it rumbles a connected game controller.
    static void Vibrate();
    static void SetVibrateHandler(std::function<void()> handler);

    // Asks the main loop to stop after the current frame.
    static void Quit();
    static bool IsQuitRequested();

    // Pause and resume reach every live behaviour's OnApplicationPaused in step 2 of the
    // next frame.
    static void NotifyPaused(bool paused);
    static bool IsPaused();
    // The notifications since the last call, oldest first (the engine's step 2).
    static std::vector<bool> TakePauseNotifications();
};

class Screen {
public:
    static int Width();
    static int Height();
    static float Dpi();
    static void SetSize(int width, int height);
    static void SetDpi(float dpi);
};

}  // namespace hearth
