#pragma once
// The game's icon as a scene: a gift from the game's own models under the winter night sky,
// framed square. The build draws it headless at each icon size (--demo icon --size NxN
// --screenshot FILE.png) for the desktop entry.
#include <filesystem>
#include <string>

namespace chimney::app {

// Adds the icon's objects to the scene being built; models come from assetsDir/models.
void BuildIconView(const std::filesystem::path& assetsDir);

// Rounds the corners of the square picture at `path` into transparency, as desktop icons are
// shaped (a radius of a fifth of the side, the edge smoothed over a pixel). False, with an
// error logged, when the picture cannot be read or written.
bool RoundIconCorners(const std::string& path);

}  // namespace chimney::app
