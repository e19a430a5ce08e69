#pragma once
// Point-list operations of the side-view terrain: copies, moves, rotations about z and the
// sine-eased interpolation that joins key points.
#include <vector>

#include "engine/Math.h"

namespace chimney {

enum class ETerrainPlaneType : int32_t { Front = 0, Top = 1, Detail = 2 };

struct TerrainHelper2D {
    using Points = std::vector<hearth::Vector3>;

    // s(p) = 0.5 (1 - cos(pi p)).
    static float SineEase(float p);
    static Points CopyVerticies(const Points& verticies) { return verticies; }
    // Adds `offset` to every point, into a new list (the in-place forms below change the list).
    static Points MoveVerticies(const Points& verticies, const hearth::Vector3& offset);
    static void MoveVerticiesInPlace(Points& verticies, const hearth::Vector3& offset);
    // Offset = newStart - originalStart.
    static void MoveVerticiesInPlace(Points& verticies, const hearth::Vector3& originalStart,
                                     const hearth::Vector3& newStart);
    // Offset = newStart - the list's point 1 (front, detail) or point 0 (top); a list too short
    // to have that point is left as it is.
    static void MoveVerticiesInPlace(Points& verticies, const hearth::Vector3& newStart, ETerrainPlaneType planeType);
    // Rotated about z by `angle` degrees (counter-clockwise, x right, y up); unchanged at 0.
    static hearth::Vector3 RotateVertex(const hearth::Vector3& vertex, float angle);
    static Points RotateVertices(const Points& verticies, float angle);
    static void RotateVerticesInto(const Points& verticies, float angle, Points& out);
    // a + (b - a) clamp01(s(ratio)).
    static float Lerp(float a, float b, float ratio);
};

}  // namespace chimney
