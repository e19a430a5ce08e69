#include "toolbox/terrain2d/TerrainHelper2D.h"

#include <algorithm>
#include <cmath>
#include <numbers>

namespace chimney {

float TerrainHelper2D::SineEase(float p) {
    return 0.5f * (1.0f - std::cos(std::numbers::pi_v<float> * p));
}

TerrainHelper2D::Points TerrainHelper2D::MoveVerticies(const Points& verticies, const hearth::Vector3& offset) {
    Points out = verticies;
    MoveVerticiesInPlace(out, offset);
    return out;
}

void TerrainHelper2D::MoveVerticiesInPlace(Points& verticies, const hearth::Vector3& offset) {
    for (hearth::Vector3& p : verticies) p += offset;
}

void TerrainHelper2D::MoveVerticiesInPlace(Points& verticies, const hearth::Vector3& originalStart,
                                           const hearth::Vector3& newStart) {
    MoveVerticiesInPlace(verticies, newStart - originalStart);
}

void TerrainHelper2D::MoveVerticiesInPlace(Points& verticies, const hearth::Vector3& newStart,
                                           ETerrainPlaneType planeType) {
    const size_t anchor = planeType == ETerrainPlaneType::Top ? 0 : 1;
    if (verticies.size() <= anchor) return;
    MoveVerticiesInPlace(verticies, newStart - verticies[anchor]);
}

hearth::Vector3 TerrainHelper2D::RotateVertex(const hearth::Vector3& vertex, float angle) {
    if (angle == 0) return vertex;
    const double radians = static_cast<double>(angle) * std::numbers::pi / 180.0;
    double c = std::cos(radians), s = std::sin(radians);
    // Quarter turns come out exact (cos 90 degrees is 6e-17 in doubles).
    if (std::fabs(c) < 1e-12) c = 0;
    if (std::fabs(s) < 1e-12) s = 0;
    return {static_cast<float>(vertex.x * c - vertex.y * s), static_cast<float>(vertex.x * s + vertex.y * c), vertex.z};
}

TerrainHelper2D::Points TerrainHelper2D::RotateVertices(const Points& verticies, float angle) {
    Points out;
    RotateVerticesInto(verticies, angle, out);
    return out;
}

void TerrainHelper2D::RotateVerticesInto(const Points& verticies, float angle, Points& out) {
    out.resize(verticies.size());
    for (size_t i = 0; i < verticies.size(); ++i) out[i] = RotateVertex(verticies[i], angle);
}

float TerrainHelper2D::Lerp(float a, float b, float ratio) {
    return a + (b - a) * std::clamp(SineEase(ratio), 0.0f, 1.0f);
}

}  // namespace chimney
