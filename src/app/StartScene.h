#pragma once
// The game's scenes and the binding of the start-up table to the managers that exist.
#include <filesystem>
#include <string>

#include "app/GameScene.h"

namespace chimney::app {

inline constexpr const char* START_SCENE = "Start";

// Binds each manager class to its row of the start-up table, and the record classes of
// modules above persistence to theirs.
void BindStartupTable();
// Registers the start scene: the global settings, the start-up order, the managers with
// their scene data (read from assetsDir), and the autoplay demo.
// `demo` names an engine showcase to show instead of the game ("" for the game).
void RegisterScenes(const std::filesystem::path& assetsDir, const GamePlayOptions& play = {}, const std::string& demo = {});

}  // namespace chimney::app
