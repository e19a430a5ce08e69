#pragma once
// `--demo hills`: a sled ride over the toolbox's endless side-view terrain in the game's winter
// night. Holding the mouse button, Space or a finger pushes the sled on; gifts on the snow score,
// snowmen in the way slow it down; pines along the back of the hills. Pickups, obstacles and
// pines come from pools and go back to them behind the sled. With `autoplay` a bot holds the
// throttle by a simple rule through scripted input.
#include <filesystem>

namespace chimney::app {

void BuildHillsDemo(const std::filesystem::path& assetsDir, bool autoplay);

}  // namespace chimney::app
