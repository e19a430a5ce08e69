#pragma once
// Physics utilities: take-off speed for a jump height, mesh volume and the mass it gives a
// body, a line-of-sight test from a camera, and the bounds around several colliders or renderers.
#include <vector>

#include "engine/Math.h"
#include "engine/render/Bounds.h"

namespace hearth {
class Camera;
class Collider;
class Mesh;
class Renderer;
class Rigidbody;
}  // namespace hearth

namespace chimney {

class HelperPhysic {
public:
    // √(2 × height × gravity): the take-off speed that reaches the height (0 when the product
    // is not positive).
    static float CalculateJumpVerticalSpeed(float targetJumpHeight, float gravity);
    // p1 · (p2 × p3) / 6: the signed volume of the tetrahedron the triangle makes with the origin.
    static float SignedVolumeOfTriangle(const hearth::Vector3& p1, const hearth::Vector3& p2, const hearth::Vector3& p3);
    // The absolute sum of the signed volumes of every triangle, in the mesh's own units: the
    // enclosed volume of a closed mesh wherever it stands. For an open mesh the sum depends on
    // where the origin is (the volume of the cone from the origin): IsClosed tells.
    static float VolumeOfMesh(const hearth::Mesh& mesh);
    // Every edge (between welded positions) is shared by exactly two triangles.
    static bool IsClosed(const hearth::Mesh& mesh);
    // Sets the body's mass to the volumes of the meshes on its object and below (each times
    // its object's world scale x × y × z) × importScale × globalScale. A body with no mesh
    // volume (or a mass that is not positive and finite) keeps its mass: false, with a log line.
    // An open mesh counts with a warning.
    static bool CalculateMass(hearth::Rigidbody& rigidbody, float importScale, float globalScale);
    // Whether something on the layer mask lies between the camera and the world position.
    static bool Raycast(const hearth::Camera& camera, const hearth::Vector3& worldPosition, uint32_t layerMask);
    // The smallest box around all their bounds; a zero box for none.
    static hearth::Bounds CalculateBounds(const std::vector<hearth::Collider*>& colliders);
    static hearth::Bounds CalculateBounds(const std::vector<hearth::Renderer*>& renderers);
};

}  // namespace chimney
