/*
 * Creates the scene objects of the player services and fills in their data: translation tables,
 * item catalogue, daily rewards and the share sheet's text filter. Pointers to the managers are
 * returned to the caller. A separate function binds the localization, item and daily reward
 * managers to the start-up order.
 */
#include "services/PlayerServicesScene.h"

#include <algorithm>
#include <vector>

#include "core/HelperInitializeOrder.h"
#include "engine/Log.h"
#include "engine/SceneObject.h"
#include "platform/share/DesktopShareSheet.h"
#include "services/DailyReward.h"
#include "services/Items.h"
#include "services/LocalizeManager.h"
#include "services/ServicesPanels.h"
#include "services/ShareManager.h"

namespace chimney {

namespace fs = std::filesystem;

PlayerServicesSceneObjects AddPlayerServicesSceneData(const fs::path& assetsDir) {
    PlayerServicesSceneObjects objects;
    objects.Localize = hearth::SceneObject::Create("LocalizeManager")->AddComponent<LocalizeManager>();
    std::vector<fs::path> tables;
    // With an error code, a folder that cannot be opened gives an empty listing instead of an
    // exception, and is then reported as having no tables.
    std::error_code ec;
    for (const auto& entry : fs::directory_iterator(assetsDir / LOCALIZATION_FOLDER, ec))
        if (entry.is_regular_file(ec) && entry.path().extension() == ".csv") tables.push_back(entry.path());
    if (tables.empty())
        hearth::Log::Error("No translation tables in " + (assetsDir / LOCALIZATION_FOLDER).string());
    // A directory listing has no guaranteed order. Sorting fixes which file wins when two hold the
    // same language and key: b.csv is loaded after a.csv, so its text stays.
    std::sort(tables.begin(), tables.end());
    for (const fs::path& path : tables)
        if (auto asset = TextAsset::Load(path)) objects.Localize->_defaults.push_back(std::move(asset));
    // Outside a scene load the manager initialises as it is made, before it has its tables.
    if (objects.Localize->IsInitialized()) objects.Localize->LoadFromTextAssets(objects.Localize->_defaults);

    objects.Items = hearth::SceneObject::Create("ItemManager")->AddComponent<ItemManager>();
    objects.Items->_itemDatas = DefaultItemCatalogue();
    objects.Items->GetSceneObject()->AddComponent<CoinRewards>();

    hearth::SceneObject* reward = hearth::SceneObject::Create("DailyRewardManager");
    // Inactive until its rewards are set, so its day check sees them.
    reward->SetActive(false);
    objects.DailyReward = reward->AddComponent<DailyRewardManager>();
    for (int32_t coins : DefaultDailyCoins())
        objects.DailyReward->_dailyRewardDatas.push_back(std::make_shared<CoinDailyRewardData>(coins));
    reward->AddComponent<DailyRewardCoins>();
    reward->SetActive(true);

    objects.Share = hearth::SceneObject::Create("ShareManager")->AddComponent<ShareManager>();
    // The filter is a static function, so the share sheet holds no pointer to the manager.
    DesktopShareSheet::SetTextFilter(&LocalizeManager::Translate);
    return objects;
}

void BindPlayerServicesRows() {
    HelperInitializeOrder::Bind<LocalizeManager>();
    HelperInitializeOrder::Bind<ItemManager>();
    HelperInitializeOrder::Bind<DailyRewardManager>();
}

}  // namespace chimney
