#include "services/PlayerServicesScene.h"

#include <algorithm>
#include <vector>

#include "core/HelperInitializeOrder.h"
#include "engine/Log.h"
#include "engine/SceneObject.h"
#include "services/LocalizeManager.h"

namespace chimney {

namespace fs = std::filesystem;

PlayerServicesSceneObjects AddPlayerServicesSceneData(const fs::path& assetsDir) {
    PlayerServicesSceneObjects objects;
    objects.Localize = hearth::SceneObject::Create("LocalizeManager")->AddComponent<LocalizeManager>();
    std::vector<fs::path> tables;
    std::error_code ec;
    for (const auto& entry : fs::directory_iterator(assetsDir / LOCALIZATION_FOLDER, ec))
        if (entry.is_regular_file(ec) && entry.path().extension() == ".csv") tables.push_back(entry.path());
    if (tables.empty())
        hearth::Log::Error("No translation tables in " + (assetsDir / LOCALIZATION_FOLDER).string());
    std::sort(tables.begin(), tables.end());
    for (const fs::path& path : tables)
        if (auto asset = TextAsset::Load(path)) objects.Localize->_defaults.push_back(std::move(asset));
    // Outside a scene load the manager initialises as it is made, before it has its tables.
    if (objects.Localize->IsInitialized()) objects.Localize->LoadFromTextAssets(objects.Localize->_defaults);
    return objects;
}

void BindPlayerServicesRows() { HelperInitializeOrder::Bind<LocalizeManager>(); }

}  // namespace chimney
