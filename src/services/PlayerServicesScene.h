#pragma once
// The player services' scene data for the start scene: the localization manager with the
// translation tables of assetsDir/localization (every .csv file, in name order), the item
// manager with the sleigh colours and the coins served houses pay, the daily reward with its
// seven days of coins, and the share manager (the share sheet's texts follow the language).
#include <filesystem>

namespace chimney {

class LocalizeManager;
class ItemManager;
class DailyRewardManager;
class ShareManager;

struct PlayerServicesSceneObjects {
    LocalizeManager* Localize = nullptr;
    ItemManager* Items = nullptr;
    DailyRewardManager* DailyReward = nullptr;
    ShareManager* Share = nullptr;
};

inline constexpr const char* LOCALIZATION_FOLDER = "localization";

PlayerServicesSceneObjects AddPlayerServicesSceneData(const std::filesystem::path& assetsDir);
// Binds the services' managers to their rows of the start-up table.
void BindPlayerServicesRows();

}  // namespace chimney
