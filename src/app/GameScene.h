#pragma once
// The game's world in the start scene: the winter street look, the camera that follows the
// sleigh, the sleigh team (reindeer, sleigh, Santa with his hand and the arc), the templates of
// houses, gifts, scenery and ground read from the generated models, the generators, the effects,
// the screens and the game director; and, on request, the bot that plays it.
#include <filesystem>

namespace chimney::app {

struct GamePlayOptions {
    bool autoplay = false;
    int levels = 0;          // with autoplay: quit after this many levels (0: play on)
    bool acceptRevive = true;
    bool throwGifts = true;  // false: the bot lets every house go by
};

// Called inside the start scene's builder, after the managers' scene data.
void AddGameWorld(const std::filesystem::path& assetsDir, const GamePlayOptions& options);

}  // namespace chimney::app
