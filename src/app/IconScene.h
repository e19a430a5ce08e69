#pragma once
// The game's icon as a scene: a gift from the game's own models under the winter night sky,
// framed square. The build draws it headless at each icon size (--demo icon --size NxN
// --screenshot FILE.png) for the desktop entry.
#include <filesystem>

namespace chimney::app {

// Adds the icon's objects to the scene being built; models come from assetsDir/models.
void BuildIconView(const std::filesystem::path& assetsDir);

}  // namespace chimney::app
