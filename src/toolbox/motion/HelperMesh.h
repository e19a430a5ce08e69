#pragma once
// Texture-coordinate utilities on a mesh's uv array, in place (the same array is returned).
#include <vector>

#include "engine/Math.h"

namespace chimney::HelperMesh {

// Turns every coordinate about (0.5, 0.5) by the angle (radians, counter-clockwise).
std::vector<hearth::Vector2>& RotateUV(std::vector<hearth::Vector2>& uv, float rotationRadians);
// Clamps every coordinate into [0, 1], or, with an offset, into [c, 1 - c] with
// c = clamp(offset, 0, 1) (a value below c becomes c, else one above 1 - c becomes 1 - c).
std::vector<hearth::Vector2>& EnsureUV(std::vector<hearth::Vector2>& uv, float offset);

}  // namespace chimney::HelperMesh
