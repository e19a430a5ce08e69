#pragma once
// What chimney-drop does between starting the engine and its first frame, shared by the game
// and by the programs that measure it: the window (a real one, an offscreen one when
// headless, or none when nothing is drawn), the sound, the start-up table and the start scene.
#include <string>

#include "app/Options.h"

namespace chimney::app {

// The assets beside the executable in a build (build/<preset>/assets, found by walking up
// from `argv0`); `fallback` (the source tree's folder) otherwise.
std::string FindAssets(const char* argv0, const std::string& fallback);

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
