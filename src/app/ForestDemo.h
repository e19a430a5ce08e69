#pragma once
// `--demo forest`: a generated snowy island in a frozen sea (heights from noise with the edge
// falloff, snow, rock and ice layers, frosted grass, pines) and a few reindeer that walk to the
// point clicked on the ground, around the trees, over the navigation mesh baked from the
// terrain (each pine carves it). Idle reindeer wander between scripted points, so a headless
// run shows them walking too. V switches between the view from above and one at a reindeer's
// height.
#include <filesystem>

namespace chimney::app {

void BuildForestDemo(const std::filesystem::path& assetsDir);

}  // namespace chimney::app
