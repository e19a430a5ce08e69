#pragma once
// What the model generator writes into a node's "extras": a layer, a tag and a box collider
// for the game's templates, a piece role for fractured models. The values come from a file, so
// every one is checked: a value of the wrong kind is skipped with a warning, never thrown on.
#include <optional>

#include <nlohmann/json_fwd.hpp>

#include "engine/Math.h"

namespace hearth {
class SceneObject;
}

namespace chimney::app {

// The three numbers at `key` of `object` ([x, y, z]); nothing when they are missing, not three,
// or not all finite numbers.
std::optional<hearth::Vector3> ExtrasVector(const nlohmann::json& object, const char* key);

// Gives `object` and everything below it the layer, tag and box collider their extras name.
void ApplyModelExtras(hearth::SceneObject& object);

}  // namespace chimney::app
