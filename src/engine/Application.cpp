/*
 * Holds application and screen settings in one process-wide AppState, created on first use and
 * reached through static accessors. The data path and device id are worked out lazily, when asked
 * for while still empty. Pause changes take a separate route: NotifyPaused queues them under a
 * mutex, and IsPaused changes only when TakePauseNotifications drains the queue or a reset
 * restores the defaults.
 */
#include "engine/Application.h"

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <mutex>
#include <vector>

#include "engine/Reset.h"

namespace hearth {
namespace {

std::string DefaultDataPath() {
    // A variable that is set but empty counts as unset. With no XDG_DATA_HOME and HOME=/home/u the
    // result is /home/u/.local/share/chimney-drop; with neither, it is a folder relative to the
    // working directory.
    if (const char* xdg = std::getenv("XDG_DATA_HOME"); xdg && *xdg) return std::string(xdg) + "/chimney-drop";
    if (const char* home = std::getenv("HOME"); home && *home) return std::string(home) + "/.local/share/chimney-drop";
    return "chimney-drop-data";
}

std::string DefaultDeviceId() {
    std::ifstream in("/etc/machine-id");
    std::string id;
    // Extraction with >> stops at whitespace, so the id carries no trailing newline.
    if (in >> id && !id.empty()) return id;
    return "desktop-device";
}

struct AppState {
    std::string dataPath;
    bool dataPathCreated = false;
    RuntimePlatform platform = RuntimePlatform::Desktop;
    std::string version = "0.1.0";
    int targetFrameRate = -1;
    NetworkReachability reachability = NetworkReachability::ViaLocalAreaNetwork;
    std::string deviceId;
    bool multiTouch = false;
    std::function<void()> vibrate;
    bool quit = false;
    bool paused = false;
    int width = 1080, height = 1920;
    float dpi = 440.0f;
};

AppState& State() {
    static AppState state;
    return state;
}

// Guards g_pauseQueue, which NotifyPaused fills without touching AppState.
std::mutex g_pauseMutex;
std::vector<bool> g_pauseQueue;

}  // namespace

// Survives world resets where it must (the data path, set before the engine starts, and the
// version); the rest returns to its defaults, and pauses not yet taken are dropped: they
// belong to the world that is gone.
void detail::ResetApplication() {
    AppState& state = State();
    // Both strings are moved out before the assignment below overwrites every field. That
    // assignment also drops the vibrate handler and clears dataPathCreated, so creating the kept
    // path's folder is attempted again on next use.
    std::string path = std::move(state.dataPath);
    std::string version = std::move(state.version);
    state = AppState();
    state.dataPath = std::move(path);
    state.version = std::move(version);
    std::lock_guard lock(g_pauseMutex);
    g_pauseQueue.clear();
}

const std::string& Application::PersistentDataPath() {
    AppState& s = State();
    if (s.dataPath.empty()) s.dataPath = DefaultDataPath();
    if (!s.dataPathCreated) {
        // Given an error_code, create_directories reports failure through it. The flag is set
        // whatever the outcome, so the attempt is not repeated until the path is set again or the
        // state is reset.
        std::error_code ec;
        std::filesystem::create_directories(s.dataPath, ec);
        s.dataPathCreated = true;
    }
    return s.dataPath;
}

void Application::SetPersistentDataPath(std::string path) {
    State().dataPath = std::move(path);
    // A new path needs its own folder, made on the next PersistentDataPath call rather than here.
    State().dataPathCreated = false;
}

RuntimePlatform Application::GetPlatform() { return State().platform; }
void Application::SetPlatform(RuntimePlatform platform) { State().platform = platform; }
const std::string& Application::Version() { return State().version; }
void Application::SetVersion(std::string version) { State().version = std::move(version); }
int Application::TargetFrameRate() { return State().targetFrameRate; }
void Application::SetTargetFrameRate(int fps) { State().targetFrameRate = fps; }
NetworkReachability Application::InternetReachability() { return State().reachability; }
void Application::SetInternetReachability(NetworkReachability r) { State().reachability = r; }
const std::string& Application::DeviceUniqueIdentifier() {
    AppState& s = State();
    if (s.deviceId.empty()) s.deviceId = DefaultDeviceId();
    return s.deviceId;
}
void Application::SetDeviceUniqueIdentifier(std::string id) { State().deviceId = std::move(id); }
bool Application::MultiTouchEnabled() { return State().multiTouch; }
void Application::SetMultiTouchEnabled(bool enabled) { State().multiTouch = enabled; }
void Application::Vibrate() {
    // Without a handler this does nothing.
    if (State().vibrate) State().vibrate();
}
void Application::SetVibrateHandler(std::function<void()> handler) { State().vibrate = std::move(handler); }
void Application::Quit() { State().quit = true; }
bool Application::IsQuitRequested() { return State().quit; }

void Application::NotifyPaused(bool paused) {
    std::lock_guard lock(g_pauseMutex);
    g_pauseQueue.push_back(paused);
}

bool Application::IsPaused() { return State().paused; }

std::vector<bool> Application::TakePauseNotifications() {
    std::lock_guard lock(g_pauseMutex);
    std::vector<bool> out;
    out.swap(g_pauseQueue);
    // Applied oldest first, so the newest wins: with true then false queued, paused ends as false,
    // yet the caller still receives both.
    for (bool p : out) State().paused = p;
    return out;
}

int Screen::Width() { return State().width; }
int Screen::Height() { return State().height; }
float Screen::Dpi() { return State().dpi; }
void Screen::SetSize(int width, int height) {
    State().width = width;
    State().height = height;
}
void Screen::SetDpi(float dpi) { State().dpi = dpi; }

}  // namespace hearth
