#pragma once
// The game's physics layer and tag names, resolved to layer indices once when first used.
#include <string_view>

namespace chimney {

struct GameDefine {
    static constexpr std::string_view LAYER_GIFT_NAME = "Gift";
    static constexpr std::string_view LAYER_HOUSE_NAME = "House";
    static constexpr std::string_view LAYER_GROUND_NAME = "Ground";
    static constexpr std::string_view TAG_CHIMNEY = "Chimney";

    // Names the three layers in the engine's registry (the start scene calls it before any
    // template is made); the indices below are then the layers of those names.
    static void RegisterLayers();
    static int LAYER_GIFT();
    static int LAYER_HOUSE();
    static int LAYER_GROUND();

    // The layer indices the game uses for its named layers.
    static constexpr int GIFT_LAYER_INDEX = 8;
    static constexpr int HOUSE_LAYER_INDEX = 9;
    static constexpr int GROUND_LAYER_INDEX = 10;
};

}  // namespace chimney
