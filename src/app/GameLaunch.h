#pragma once
// What chimney-drop does between starting the engine and its first frame, shared by the game
// and by the programs that measure it: the window (a real one, an offscreen one when
// headless, or none when nothing is drawn), the sound, the start-up table and the start scene.
#include <filesystem>
#include <string>
#include <vector>

#include "app/Options.h"

namespace chimney::app {

// Where the game's assets were found, and every place looked at, in order.
struct AssetsLookup {
    std::filesystem::path found;  // empty: none of the places holds them
    std::vector<std::filesystem::path> lookedIn;
};

// True when `dir` holds a whole asset folder: the scene data and the generated sounds and
// models (the source tree's assets folder lacks the generated part, so it never counts).
bool IsAssetsFolder(const std::filesystem::path& dir);

// The game's assets, looked for relative to the executable `exe` first: the installed layout
// (<prefix>/bin/chimney-drop beside <prefix>/share/chimney-drop), then a build's folder
// (build/<preset>/assets, walking up from the executable's folder), then `installedDir` (the
// data folder of the prefix the build was configured for).
AssetsLookup FindAssets(const std::filesystem::path& exe, const std::filesystem::path& installedDir);

// The running program's own path (/proc/self/exe), else `argv0` made absolute.
std::filesystem::path ExecutablePath(const char* argv0);

// Whether a headless run with SDL_AUDIODRIVER set to `driver` (null when unset) sounds
// somewhere a person hears it, now or from a capture: any named driver but SDL's "dummy",
// which discards the mix (the test runs name it).
bool HeadlessDriverSounds(const char* driver);

struct LaunchedGame {
    bool headless = false;     // also true when a window was asked for and none could open
    bool audioDevice = false;  // a sound device opened and plays (false: the null output)
};

// Call after hearth::Engine::Startup. Opens the window and the sound as `options` ask, binds
// the start-up table, registers the scenes and loads the start scene, then seeds the shared
// generator with --seed when one was given.
LaunchedGame LaunchGame(const Options& options, const std::string& assetsDir, const std::string& version);

}  // namespace chimney::app
