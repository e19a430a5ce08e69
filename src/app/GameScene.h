#pragma once
// The game's world in the start scene: the winter street look, the camera that follows the
// sleigh, the sleigh team (reindeer, sleigh, Santa with his hand and the arc), the templates of
// houses, gifts, scenery and ground read from the generated models, the generators, the effects,
// the screens and the game director; and, on request, the bot that plays it.
#include <filesystem>
#include <string>

#include "audio/GameSounds.h"

namespace chimney::app {

struct GamePlayOptions {
    bool autoplay = false;
    int levels = 0;          // with autoplay: quit after this many levels (0: play on)
    bool acceptRevive = true;
    bool throwGifts = true;  // false: the bot lets every house go by
    bool missFirstHouse = false;  // the bot lets each level's first house go by, then plays
    bool aimByArc = false;   // the bot lets go where the drawn arc meets the next chimney
    bool loseAtEnd = false;  // with levels: after them the bot lets the run end in a loss
    bool weather = true;     // false: no falling snow (nothing is drawn, so nothing would see it)
    std::string autoplayLink;  // a stand-in player links this installation (DeviceLinkBot)
};

// Called inside the start scene's builder, after the managers' scene data; `sounds` are the
// clips the audio manager was given, loaded once for both.
// `preloaded` (may be null) holds model templates the scene's preparation already made; the
// others are loaded here.
struct StartAssets;
void AddGameWorld(const std::filesystem::path& assetsDir, const GamePlayOptions& options, const GameSounds& sounds,
                  StartAssets* preloaded = nullptr);

}  // namespace chimney::app
