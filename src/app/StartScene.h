#pragma once
// The game's scenes and the binding of the start-up table to the managers that exist.
#include <string>

namespace chimney::app {

inline constexpr const char* START_SCENE = "Start";

// Binds each manager class to its row of the start-up table.
void BindStartupTable();
// Registers the start scene: the global settings, the start-up order, the managers with
// their scene data (read from assetsDir), and the headless demo player.
void RegisterScenes(const std::string& assetsDir, bool autoplay);

}  // namespace chimney::app
