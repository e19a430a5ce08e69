#include "game/GameDefine.h"

#include <string>

#include "engine/SceneObject.h"

namespace chimney {

void GameDefine::RegisterLayers() {
    hearth::Layers::SetName(GIFT_LAYER_INDEX, std::string(LAYER_GIFT_NAME));
    hearth::Layers::SetName(HOUSE_LAYER_INDEX, std::string(LAYER_HOUSE_NAME));
    hearth::Layers::SetName(GROUND_LAYER_INDEX, std::string(LAYER_GROUND_NAME));
}

// Looked up on every call: the layer registry is reset with the world, and a lookup by name
// is a short scan of 32 names.
int GameDefine::LAYER_GIFT() { return hearth::Layers::NameToLayer(LAYER_GIFT_NAME); }
int GameDefine::LAYER_HOUSE() { return hearth::Layers::NameToLayer(LAYER_HOUSE_NAME); }
int GameDefine::LAYER_GROUND() { return hearth::Layers::NameToLayer(LAYER_GROUND_NAME); }

}  // namespace chimney
