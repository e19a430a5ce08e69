#include "toolbox/motion/HelperMesh.h"

#include <algorithm>
#include <cmath>

namespace chimney::HelperMesh {

std::vector<hearth::Vector2>& RotateUV(std::vector<hearth::Vector2>& uv, float rotationRadians) {
    if (!std::isfinite(rotationRadians)) return uv;
    const float c = std::cos(rotationRadians), s = std::sin(rotationRadians);
    for (hearth::Vector2& p : uv) {
        const float u = p.x - 0.5f, v = p.y - 0.5f;
        p = {c * u - s * v + 0.5f, s * u + c * v + 0.5f};
    }
    return uv;
}

std::vector<hearth::Vector2>& EnsureUV(std::vector<hearth::Vector2>& uv, float offset) {
    if (offset == 0 || !std::isfinite(offset)) {
        for (hearth::Vector2& p : uv) p = glm::clamp(p, hearth::Vector2(0), hearth::Vector2(1));
        return uv;
    }
    const float c = std::clamp(offset, 0.0f, 1.0f);
    auto fit = [c](float x) { return x < c ? c : (x > 1 - c ? 1 - c : x); };
    for (hearth::Vector2& p : uv) p = {fit(p.x), fit(p.y)};
    return uv;
}

}  // namespace chimney::HelperMesh
