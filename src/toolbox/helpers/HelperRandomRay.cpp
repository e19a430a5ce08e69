#include "toolbox/helpers/HelperRandomRay.h"

#include <algorithm>
#include <functional>

#include "engine/Application.h"
#include "engine/Random.h"
#include "engine/SceneObject.h"
#include "engine/physics/Collider.h"
#include "engine/physics/Physics.h"

namespace chimney::HelperRandom {
namespace {

bool Cast(const hearth::Camera& camera, const hearth::Rect& rect, hearth::Vector3& result, uint32_t layerMask, int testCount,
          const std::function<bool(const hearth::SceneObject&)>& counts) {
    for (int i = 0; i < testCount; ++i) {
        const float x = hearth::Random::Range(rect.x, rect.x + rect.width) * static_cast<float>(hearth::Screen::Width());
        const float y = hearth::Random::Range(rect.y, rect.y + rect.height) * static_cast<float>(hearth::Screen::Height());
        const hearth::Ray ray = camera.ScreenPointToRay(hearth::Vector3(x, y, 0));
        hearth::RaycastHit hit;
        if (!hearth::Physics::Raycast(ray.origin, ray.direction, &hit, camera.FarClipPlane(), layerMask)) continue;
        if (!hit.collider || !hit.collider->GetSceneObject()) continue;
        if (counts && !counts(*hit.collider->GetSceneObject())) continue;
        result = hit.point;
        return true;
    }
    return false;
}

}  // namespace

bool ViewPortToWorld(const hearth::Camera& camera, const hearth::Rect& rect, hearth::Vector3& result, uint32_t layerMask,
                     int testCount) {
    return Cast(camera, rect, result, layerMask, testCount, nullptr);
}

bool ViewPortToWorld(const hearth::Camera& camera, const hearth::Rect& rect, hearth::Vector3& result, uint32_t layerMask,
                     std::string_view tag, int testCount) {
    return Cast(camera, rect, result, layerMask, testCount, [tag](const hearth::SceneObject& o) { return o.GetTag() == tag; });
}

bool ViewPortToWorld(const hearth::Camera& camera, const hearth::Rect& rect, hearth::Vector3& result, uint32_t layerMask,
                     std::span<const std::string> tags, int testCount) {
    return Cast(camera, rect, result, layerMask, testCount, [tags](const hearth::SceneObject& o) {
        return std::find(tags.begin(), tags.end(), o.GetTag()) != tags.end();
    });
}

}  // namespace chimney::HelperRandom
