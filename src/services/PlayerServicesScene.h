#pragma once
// The player services' scene data for the start scene: the localization manager with the
// translation tables of assetsDir/localization (every .csv file, in name order).
#include <filesystem>

namespace chimney {

class LocalizeManager;

struct PlayerServicesSceneObjects {
    LocalizeManager* Localize = nullptr;
};

inline constexpr const char* LOCALIZATION_FOLDER = "localization";

PlayerServicesSceneObjects AddPlayerServicesSceneData(const std::filesystem::path& assetsDir);
// Binds the services' managers to their rows of the start-up table.
void BindPlayerServicesRows();

}  // namespace chimney
