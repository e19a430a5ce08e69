#pragma once
// Random points on what the camera sees: up to testCount rays through random points of a
// viewport rectangle (0..1 units, scaled to the screen's pixels), each tested against the
// physics world up to the camera's far clip distance; the first hit that counts goes to
// `result` and the answer is true. No hit in testCount tries (or testCount of 0 or less)
// answers false and leaves `result` as it was.
#include <span>
#include <string>
#include <string_view>

#include "engine/Math.h"
#include "engine/render/Camera.h"

namespace chimney::HelperRandom {

bool ViewPortToWorld(const hearth::Camera& camera, const hearth::Rect& rect, hearth::Vector3& result, uint32_t layerMask,
                     int testCount = 10);
// A hit counts only when its object carries `tag`.
bool ViewPortToWorld(const hearth::Camera& camera, const hearth::Rect& rect, hearth::Vector3& result, uint32_t layerMask,
                     std::string_view tag, int testCount = 10);
// A hit counts when its object's tag is one of `tags`.
bool ViewPortToWorld(const hearth::Camera& camera, const hearth::Rect& rect, hearth::Vector3& result, uint32_t layerMask,
                     std::span<const std::string> tags, int testCount = 10);

}  // namespace chimney::HelperRandom
