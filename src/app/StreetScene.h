#pragma once
// The street view: a lit, fogged winter night street of the game's models that the camera
// follows along +x, with falling snow. Built into the start scene so the game shows a world.
#include <filesystem>

namespace chimney::app {

// Adds the street's objects to the scene being built; models come from assetsDir/models. A
// missing model leaves its objects out (the loader has said why).
// With orbitByMouse the camera rides an orbit rig round the sleigh: drag with the left mouse
// button to turn, the wheel to zoom, the middle button to pan.
void BuildStreetView(const std::filesystem::path& assetsDir, bool orbitByMouse = false);

}  // namespace chimney::app
