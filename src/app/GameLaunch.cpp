#include "app/GameLaunch.h"

#include <cstdlib>
#include <filesystem>
#include <memory>
#include <string_view>

#include "app/StartScene.h"
#include "core/SceneStackManager.h"
#include "engine/Application.h"
#include "engine/Engine.h"
#include "engine/Log.h"
#include "engine/Random.h"
#include "engine/Scene.h"
#include "engine/Window.h"
#include "engine/audio/Audio.h"
#include "engine/audio/GamepadRumble.h"
#include "engine/input/InputSystem.h"
#include "engine/render/RenderSystem.h"

namespace chimney::app {

bool IsAssetsFolder(const std::filesystem::path& dir) {
    namespace fs = std::filesystem;
    std::error_code ec;
    return fs::is_regular_file(dir / "difficulty.json", ec) && fs::is_directory(dir / "sounds", ec) &&
           fs::is_directory(dir / "models", ec);
}

AssetsLookup FindAssets(const std::filesystem::path& exe, const std::filesystem::path& installedDir) {
    namespace fs = std::filesystem;
    AssetsLookup lookup;
    auto tryDir = [&](const fs::path& dir) {
        if (dir.empty()) return false;
        lookup.lookedIn.push_back(dir);
        if (!IsAssetsFolder(dir)) return false;
        lookup.found = dir;
        return true;
    };
    if (!exe.empty()) {
        const fs::path bin = exe.parent_path();
        if (tryDir((bin.parent_path() / "share" / "chimney-drop").lexically_normal())) return lookup;
        for (fs::path dir = bin; !dir.empty(); dir = dir.parent_path()) {
            if (tryDir(dir / "assets")) return lookup;
            if (dir == dir.root_path()) break;
        }
    }
    tryDir(installedDir);
    return lookup;
}

std::filesystem::path ExecutablePath(const char* argv0) {
    namespace fs = std::filesystem;
    std::error_code ec;
    fs::path self = fs::read_symlink("/proc/self/exe", ec);
    if (!ec && !self.empty()) return self;
    if (argv0 == nullptr || *argv0 == '\0') return {};
    self = fs::weakly_canonical(fs::path(argv0), ec);
    return ec ? fs::path() : self;
}

bool HeadlessDriverSounds(const char* driver) {
    if (driver == nullptr || *driver == '\0') return false;
    // SDL's "dummy" driver throws every sample away: a run under it plays nothing to anyone.
    return std::string_view(driver) != "dummy";
}

LaunchedGame LaunchGame(const Options& options, const std::string& assetsDir, const std::string& version) {
    LaunchedGame launched;
    launched.headless = options.headless;
    // A window, or headless an offscreen one (a real GL context on Mesa, nothing shown), so
    // headless runs draw what a window would; with neither the null renderer runs the game.
    if (options.noDraw) {
        // Nothing drawn: the null renderer at the screen size the game lays out for.
        hearth::Screen::SetSize(options.width, options.height);
    } else {
        auto window = std::make_shared<hearth::Window>();
        hearth::WindowOptions windowOptions;
        windowOptions.title = "Chimney Drop";
        windowOptions.width = options.width;
        windowOptions.height = options.height;
        windowOptions.offscreen = launched.headless;
        const char* glesVariable = std::getenv("CHIMNEY_GLES");
        windowOptions.gles = options.gles || (glesVariable && std::string_view(glesVariable) == "1");
#if defined(__ANDROID__)
        windowOptions.gles = true;  // phones have OpenGL ES only
#endif
        if (!window->Open(windowOptions) && !launched.headless) {
            hearth::Log::Warning("No window could be opened; playing headless instead");
            launched.headless = true;
            windowOptions.offscreen = true;
            window = std::make_shared<hearth::Window>();
            window->Open(windowOptions);
        }
        if (window->IsOpen()) hearth::Engine::AddSubsystem(window);
        if (!window->IsOpen()) hearth::Screen::SetSize(options.width, options.height);
    }
    hearth::RenderSystem& renderer = hearth::RenderSystem::Get();
    if (options.noDraw) renderer.ChooseNullRenderer();
    renderer.Settings().antiAliasing = options.antiAlias;
    hearth::InputSystem::Get();

    BindStartupTable();
    // Headless runs are silent unless a driver that sounds is named (SDL_AUDIODRIVER=disk
    // captures the mix). A device that cannot open falls back to the null output, and then
    // nothing plays either.
    const bool wantsDevice = !launched.headless || HeadlessDriverSounds(std::getenv("SDL_AUDIODRIVER"));
    hearth::Audio::Open(wantsDevice ? hearth::AudioOutput::Device : hearth::AudioOutput::Null);
    launched.audioDevice = !hearth::Audio::IsNullDevice();
    hearth::GamepadRumble::Install();
    GamePlayOptions play;
    play.autoplay = options.autoplay;
    play.levels = options.levels;
    play.throwGifts = !options.autoplayIdle;
    play.missFirstHouse = options.autoplayMissOnce;
    play.aimByArc = options.autoplayArc;
    play.loseAtEnd = options.autoplayLose;
    play.autoplayLink = options.autoplayLink;
    play.weather = !options.noDraw;
    RegisterScenes(assetsDir, play, options.demo);
    hearth::Log::Info("chimney-drop " + version + ", data folder " + hearth::Application::PersistentDataPath());
    if (hearth::Engine::IsManualClock() && !options.loadingScreen) {
        // A hand-stepped run (headless, recorded, replayed) builds the start scene at once, so
        // its frames are the same from run to run.
        hearth::SceneManager::LoadScene(START_SCENE);
    } else {
        // A window starts behind the loading screen while the models and sounds load.
        SceneStackManager::Instance()->Push(START_SCENE, true);
    }
    if (options.seed) hearth::Random::InitState(*options.seed);
    return launched;
}

}  // namespace chimney::app
