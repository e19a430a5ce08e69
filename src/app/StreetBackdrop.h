#pragma once
// The street's backdrop: far snowy hills, a dark tree line and two layers of falling snow in
// the sky, each a textured band behind the street that moves with the camera while its
// texture scrolls by the parallax driver, so every layer drifts past at its own depth.
#include "engine/SceneObject.h"
#include "engine/render/Camera.h"

namespace chimney {

// Builds the backdrop under a root object that follows `camera` (its x) and returns the root.
hearth::SceneObject* CreateStreetBackdrop(hearth::Camera& camera);

}  // namespace chimney
