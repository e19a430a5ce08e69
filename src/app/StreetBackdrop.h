#pragma once
// The street's backdrop: far snowy hills and a dark tree line, each a textured band behind the
// street that moves with the camera while its texture scrolls by the parallax driver, so every
// layer drifts past at its own depth; and snow falling in the sky at two depths, drawn as its
// flakes alone (one small quad each, in one mesh) so the empty sky between them costs nothing.
#include "engine/SceneObject.h"
#include "engine/render/Camera.h"

namespace chimney {

// Builds the backdrop under a root object that follows `camera` (its x) and returns the root.
hearth::SceneObject* CreateStreetBackdrop(hearth::Camera& camera);

}  // namespace chimney
