// chimney-drop: the game. See --help.
#include <atomic>
#include <chrono>
#include <thread>
#include <csignal>
#include <cstdlib>
#include <cstdio>
#include <filesystem>
#include <iostream>
#include <memory>
#include <string>

#include "app/BuildIdentity.h"
#include "app/GameLaunch.h"
#include "app/IconScene.h"
#include "app/Options.h"
#include "app/RecordReplay.h"
#include "app/StartScene.h"
#include "platform/gameservices/DesktopGameServices.h"
#include "persistence/RecordsCommands.h"
#include "engine/Application.h"
#include "engine/Engine.h"
#include "engine/Format.h"
#include "engine/Log.h"
#include "engine/PlayerPrefs.h"
#include "engine/Random.h"
#include "engine/Scene.h"
#include "engine/Time.h"
#include "engine/Window.h"
#include "engine/input/InputSystem.h"
#include "engine/render/RenderSystem.h"
#include "engine/audio/Audio.h"
#include "engine/audio/GamepadRumble.h"

#ifndef CHIMNEY_VERSION
#define CHIMNEY_VERSION "0.0.0"
#endif
#ifndef CHIMNEY_INSTALLED_ASSETS_DIR
#define CHIMNEY_INSTALLED_ASSETS_DIR "/usr/local/share/chimney-drop"
#endif

namespace {

std::atomic<bool> g_interrupted{false};

void OnSignal(int) { g_interrupted = true; }

}  // namespace

int main(int argc, char** argv) {
    using namespace chimney;
    std::string error;
    auto parsed = app::ParseOptions(argc, argv, error);
    if (!parsed) {
        std::cerr << "chimney-drop: " << error << "\n\n" << app::UsageText();
        return 2;
    }
    app::Options options = *parsed;
    if (!options.services.empty()) DesktopGameServices::SetDefaultUrl(options.services);
    if (options.help) {
        std::cout << app::UsageText();
        return 0;
    }
    if (options.version) {
        std::cout << "chimney-drop " << CHIMNEY_VERSION << "\nbuild " << app::BuildIdentity() << "\ncommit "
                  << app::BuildCommit() << "\n";
        return 0;
    }

    // A replay file is checked before anything runs.
    app::RecordReplay run;
    if (!run.Prepare(options, app::BuildLabel(), error)) {
        std::cerr << "chimney-drop: " << error << "\n";
        return 1;
    }

    // The game does not start on a street without its models and sounds.
    const bool recordsCommand = !options.exportRecords.empty() || !options.importRecords.empty();
    app::AssetsLookup assets;
    if (!recordsCommand) {
        assets = app::FindAssets(app::ExecutablePath(argv[0]), CHIMNEY_INSTALLED_ASSETS_DIR);
        if (assets.found.empty()) {
            std::cerr << "chimney-drop: the game's assets (difficulty.json, sounds/, models/) are missing; looked in:\n";
            for (const auto& dir : assets.lookedIn) std::cerr << "  " << dir.string() << "\n";
            return 1;
        }
    }

    hearth::Log::SetConsoleLevel(hearth::LogLevel::Info);
    hearth::Application::SetVersion(CHIMNEY_VERSION);
    hearth::EngineOptions engineOptions;
    engineOptions.manualClock = options.headless || run.Active();
    engineOptions.dataDir = options.dataDir;
    hearth::Engine::Startup(engineOptions);
    if (recordsCommand) {
        int code = options.exportRecords.empty() ? ImportRecords(options.importRecords, options.encrypted)
                                                 : ExportRecords(options.exportRecords, options.encrypted);
        hearth::Engine::Shutdown();
        return code;
    }
    if (options.encrypted) hearth::Log::Warning("--encrypted applies only to --export-records and --import-records");

    std::signal(SIGINT, OnSignal);
    std::signal(SIGTERM, OnSignal);
    run.BeforeLaunch(engineOptions);
    const app::LaunchedGame launched = app::LaunchGame(options, assets.found.string(), CHIMNEY_VERSION);
    const bool headless = launched.headless;
    const bool audioDevice = launched.audioDevice;
    run.Start();

    // Headless: the hand-stepped clock at 60 frames a second, 30 seconds of game by default.
    // A bot with a level count plays until it is done; so does the stand-in linking player.
    const bool untilLevels = (options.autoplay && options.levels > 0) || !options.autoplayLink.empty();
    // A replay runs the recording's length unless fewer frames are asked for.
    const int defaultFrames = headless && !untilLevels && !run.Replaying() ? 1800 : -1;
    int frames = run.Frames(options.frames >= 0 ? options.frames : defaultFrames);
    if (!options.screenshot.empty() && options.frames < 0) frames = 60;
    bool captured = false, captureOk = false;
    const float step = run.Active() ? run.FrameStep() : 1.0f / 60.0f;
    // A headless run with a sound device keeps pace with real time, so what is heard (or
    // captured) matches the game; a silent one runs as fast as it can.
    // A recorded or replayed run in a window steps the hand-stepped clock at real-time pace.
    const bool paced = (headless && audioDevice) || (run.Active() && !headless);
    if (headless && paced)
        hearth::Log::Info("The headless run keeps real-time pace for the sound device " + hearth::Audio::DeviceName());
    const auto started = std::chrono::steady_clock::now();
    for (int frame = 0; frames < 0 || frame < frames; ++frame) {
        if (g_interrupted || hearth::Application::IsQuitRequested()) break;
        if (paced) std::this_thread::sleep_until(started + std::chrono::duration<double>(frame * static_cast<double>(step)));
        if (!options.screenshot.empty() && frame == frames - 1)
            hearth::RenderSystem::Get().CaptureScreenshot(options.screenshot, [&](bool ok) {
                captured = true;
                captureOk = ok;
            });
        if (headless || run.Active())
            hearth::Engine::Step(step);
        else
            hearth::Engine::RunFrame();
        run.AfterFrame();
    }

    // The icon is shaped like the desktop's other icons.
    if (captured && captureOk && options.demo == "icon") captureOk = app::RoundIconCorners(options.screenshot);
    hearth::Log::Info(hearth::Format("chimney-drop: {0} frames, {1:F2} s of game time", hearth::Time::FrameCount(),
                                     hearth::Time::Now()));
    const int runCode = run.Finish();
    if (!hearth::PlayerPrefs::Save()) hearth::Log::Error("The preference store could not be committed at exit");
    hearth::Engine::Shutdown();
    if (!options.screenshot.empty() && !(captured && captureOk)) {
        std::cerr << "chimney-drop: the screenshot " << options.screenshot << " was not written\n";
        return 1;
    }
    return runCode;
}
