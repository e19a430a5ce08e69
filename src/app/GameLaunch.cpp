#include "app/GameLaunch.h"

#include <cstdlib>
#include <filesystem>
#include <memory>
#include <string_view>

#include "app/StartScene.h"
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

std::string FindAssets(const char* argv0, const std::string& fallback) {
    namespace fs = std::filesystem;
    std::error_code ec;
    fs::path exe = fs::canonical(fs::path(argv0), ec);
    if (!ec) {
        for (fs::path dir = exe.parent_path(); !dir.empty() && dir != dir.root_path(); dir = dir.parent_path())
            if (fs::is_directory(dir / "assets", ec)) return (dir / "assets").string();
    }
    return fallback;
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
    hearth::RenderSystem::Get();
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
    play.weather = !options.noDraw;
    RegisterScenes(assetsDir, play, options.demo);
    hearth::Log::Info("chimney-drop " + version + ", data folder " + hearth::Application::PersistentDataPath());
    hearth::SceneManager::LoadScene(START_SCENE);
    if (options.seed) hearth::Random::InitState(*options.seed);
    return launched;
}

}  // namespace chimney::app
