/*
 * Drives rumble on SDL game controllers, starting the subsystem on first use. Rumble and
 * ConnectedControllers both go through Refresh, which brings the shared table of open controllers
 * up to date before it is read. Once initialization fails, later calls give up at once.
 */
#include "engine/audio/GamepadRumble.h"

#include <SDL.h>

#include <algorithm>
#include <map>

#include "engine/Application.h"
#include "engine/Format.h"
#include "engine/Log.h"
#include "engine/Reset.h"

namespace hearth {
namespace {

struct RumbleState {
    bool initialized = false;
    bool failed = false;
    // Keyed by instance id, which stays with a controller while it is connected; device indices
    // can shift when others come or go.
    std::map<SDL_JoystickID, SDL_GameController*> controllers;
};

RumbleState& State() {
    static RumbleState state;
    return state;
}

void Shutdown() {
    RumbleState& s = State();
    // Controllers are closed while their subsystem is still running. The state is then reset, so
    // the next Refresh initializes again.
    for (auto& [id, controller] : s.controllers) SDL_GameControllerClose(controller);
    s.controllers.clear();
    if (s.initialized) SDL_QuitSubSystem(SDL_INIT_GAMECONTROLLER);
    s = RumbleState();
}

// Opens controllers that have been plugged in and forgets those that have gone.
bool Refresh() {
    RumbleState& s = State();
    if (s.failed) return false;
    if (!s.initialized) {
        if (SDL_InitSubSystem(SDL_INIT_GAMECONTROLLER) != 0) {
            s.failed = true;  // reported once; the default vibration then stays silent
            Log::Warning(Format("Game controllers unavailable ({0}): no rumble", SDL_GetError()));
            return false;
        }
        s.initialized = true;
        OnWorldReset(Shutdown);
    }
    // Updates SDL's view of the devices first, so the attached checks below don't rely on stale
    // state.
    SDL_GameControllerUpdate();
    for (auto it = s.controllers.begin(); it != s.controllers.end();) {
        if (!SDL_GameControllerGetAttached(it->second)) {
            SDL_GameControllerClose(it->second);
            it = s.controllers.erase(it);
        } else {
            ++it;
        }
    }
    for (int i = 0, n = SDL_NumJoysticks(); i < n; ++i) {
        if (!SDL_IsGameController(i)) continue;
        SDL_JoystickID id = SDL_JoystickGetDeviceInstanceID(i);
        // SDL counts repeated opens of one controller, so opening it again would need an extra
        // close.
        if (s.controllers.count(id)) continue;
        if (SDL_GameController* controller = SDL_GameControllerOpen(i)) s.controllers[id] = controller;
    }
    return true;
}

std::uint16_t Strength(float value) {
    // Clamping keeps the conversion within 16 bits, and adding a half rounds to nearest: 0.5 gives
    // 32768 and 1 gives 65535.
    return static_cast<std::uint16_t>(std::clamp(value, 0.0f, 1.0f) * 65535.0f + 0.5f);
}

}  // namespace

void GamepadRumble::Install() { Application::SetVibrateHandler(&GamepadRumble::Vibrate); }

bool GamepadRumble::Rumble(float lowFrequency, float highFrequency, std::uint32_t milliseconds) {
    if (!Refresh()) return false;
    bool any = false;
    for (auto& [id, controller] : State().controllers) {
        // SDL returns 0 on success. The loop carries on after a success so that every controller
        // is tried.
        if (SDL_GameControllerRumble(controller, Strength(lowFrequency), Strength(highFrequency), milliseconds) == 0) any = true;
    }
    return any;
}

void GamepadRumble::Vibrate() { Rumble(1.0f, 1.0f, DEFAULT_DURATION_MS); }

int GamepadRumble::ConnectedControllers() {
    if (!Refresh()) return 0;
    return static_cast<int>(State().controllers.size());
}

}  // namespace hearth
