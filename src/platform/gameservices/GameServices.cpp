/*
 * Keeps the process's one game-services plugin and the function that draws the leaderboard screen,
 * both in a single static record. Get creates the desktop client on first use unless Set came
 * earlier, and each path that fills the record also makes sure a world reset will empty it.
 */
#include "platform/gameservices/GameServices.h"

#include "engine/Reset.h"
#include "platform/gameservices/DesktopGameServices.h"

namespace chimney {
namespace {

struct Installed {
    std::shared_ptr<IGameServices> services;
    std::function<void()> leaderboardScreen;
    bool resetRegistered = false;
};

Installed& TheInstalled() {
    static Installed installed;
    return installed;
}

void EnsureReset() {
    Installed& installed = TheInstalled();
    if (installed.resetRegistered) return;
    installed.resetRegistered = true;
    hearth::OnWorldReset([] {
        Installed& i = TheInstalled();
        i.services.reset();
        i.leaderboardScreen = nullptr;
        // Cleared with the rest, so the next use registers a hook again for the following reset.
        i.resetRegistered = false;
    });
}

}  // namespace

std::string_view ToString(SignInStatus status) {
    switch (status) {
        case SignInStatus::Success: return "Success";
        case SignInStatus::Canceled: return "Canceled";
        case SignInStatus::NotAuthenticated: return "NotAuthenticated";
        case SignInStatus::NetworkError: return "NetworkError";
        case SignInStatus::InternalError: return "InternalError";
    }
    // Reached only by a value outside the enum, such as one cast from an integer.
    return "Unknown";
}

std::string_view ToString(SavedGameRequestStatus status) {
    switch (status) {
        case SavedGameRequestStatus::Success: return "Success";
        case SavedGameRequestStatus::TimeoutError: return "TimeoutError";
        case SavedGameRequestStatus::AuthenticationError: return "AuthenticationError";
        case SavedGameRequestStatus::BadInputError: return "BadInputError";
        case SavedGameRequestStatus::InternalError: return "InternalError";
    }
    return "Unknown";
}

IGameServices& GameServices::Get() {
    Installed& installed = TheInstalled();
    // Also the way back after Set was given null: the next Get builds a new desktop client.
    if (!installed.services) installed.services = DesktopGameServices::Make(DesktopGameServices::DefaultUrl());
    EnsureReset();
    // The record owns the plugin, so callers should not keep this reference across Set or a world
    // reset.
    return *installed.services;
}

void GameServices::Set(std::shared_ptr<IGameServices> services) {
    TheInstalled().services = std::move(services);
    EnsureReset();
}

void GameServices::SetLeaderboardScreen(std::function<void()> show) {
    TheInstalled().leaderboardScreen = std::move(show);
    EnsureReset();
}

const std::function<void()>& GameServices::LeaderboardScreen() { return TheInstalled().leaderboardScreen; }

}  // namespace chimney
