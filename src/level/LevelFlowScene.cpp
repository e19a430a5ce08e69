/*
 * Creates the two scene objects that carry the level flow's data and binds the managers to the
 * start-up order. Each object is created before its data is loaded, so it exists and is returned
 * even when loading fails.
 */
#include "level/LevelFlowScene.h"

#include "ads/AdvertiseManager.h"
#include "core/HelperInitializeOrder.h"
#include "engine/SceneObject.h"
#include "level/DifficultManager.h"
#include "level/DifficultyTable.h"
#include "level/LevelColorSequence.h"
#include "level/LevelManager.h"
#include "level/LevelPalette.h"

namespace chimney {

LevelFlowSceneObjects AddLevelFlowSceneData(const std::filesystem::path& assetsDir) {
    LevelFlowSceneObjects objects;
    objects.Difficulty = hearth::SceneObject::Create("DifficultManager")->AddComponent<DifficultManager>();
    // On failure SetTable is not called and the ladder stays empty, so Evaluate returns without
    // choosing a row.
    if (auto table = LoadDifficultyTable(assetsDir / DIFFICULTY_FILE)) objects.Difficulty->SetTable(*table);
    objects.Colors = hearth::SceneObject::Create("LevelColorSequence")->AddComponent<LevelColorSequence>();
    // An unset palette leaves _colors empty, which makes LevelColorSequence::Apply return at once.
    if (auto palette = LoadLevelPalette(assetsDir / LEVEL_PALETTE_FILE)) objects.Colors->_colors = std::move(*palette);
    return objects;
}

void BindLevelFlowRows() {
    HelperInitializeOrder::Bind<LevelManager>();
    HelperInitializeOrder::Bind<DifficultManager>();
    HelperInitializeOrder::Bind<AdvertiseManager>();
}

}  // namespace chimney
