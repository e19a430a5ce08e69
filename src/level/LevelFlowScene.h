#pragma once
// How the level flow enters the start scene.
//
//   BindLevelFlowRows();                       // once, with the rest of the start-up table
//   AddLevelFlowSceneData(assetsDir);          // inside the start scene's builder
//
// AddLevelFlowSceneData makes a DifficultManager carrying the ladder of
// <assetsDir>/difficulty.json and a LevelColorSequence carrying the palette of
// <assetsDir>/level_palette.json. A missing or damaged file logs an error; the manager then
// has no rows (no current row, no event), the sequence no palette (no colours).
// Inside a scene build the objects' hooks run after the builder, so the start-up order
// initialises the manager with its data already set.
#include <filesystem>
#include <string_view>

namespace chimney {

class DifficultManager;
class LevelColorSequence;

inline constexpr std::string_view DIFFICULTY_FILE = "difficulty.json";
inline constexpr std::string_view LEVEL_PALETTE_FILE = "level_palette.json";

struct LevelFlowSceneObjects {
    DifficultManager* Difficulty = nullptr;
    LevelColorSequence* Colors = nullptr;
};

LevelFlowSceneObjects AddLevelFlowSceneData(const std::filesystem::path& assetsDir);

// Binds LevelManager, DifficultManager and AdvertiseManager to their rows of the start-up table.
void BindLevelFlowRows();

}  // namespace chimney
