#pragma once
// Low-poly shapes added into a mesh, one primitive per material, with flat or smooth normals
// and simple uvs. Every shape takes a placement (a centre, an optional rotation about y then
// z) so a model is written as a list of its parts.
#include "Glb.h"

namespace modelgen {

struct Place {
    Vec3 at;
    float yawDegrees = 0;    // about y
    float rollDegrees = 0;   // about z (applied first)
    float pitchDegrees = 0;  // about x (applied after roll, before yaw)
};

class MeshBuilder {
public:
    explicit MeshBuilder(std::string name) { _mesh.name = std::move(name); }

    // An axis-aligned box of the given size around the placement's point.
    void Box(int material, const Place& place, Vec3 size);
    // A box whose top face is narrower (a chimney cap, a roof ridge): top scale in x and z.
    void Frustum(int material, const Place& place, Vec3 size, float topScaleX, float topScaleZ);
    // A gable roof: a triangular prism along z, width along x, its base at the placement.
    void Gable(int material, const Place& place, float width, float height, float depth);
    // A cylinder along y, centred on the placement.
    void Cylinder(int material, const Place& place, float radius, float height, int sides, bool smooth = true);
    // A cone along y, base at the placement, apex above.
    void Cone(int material, const Place& place, float radius, float height, int sides);
    // A low-poly sphere (latitude / longitude) of radii rx, ry, rz.
    void Ellipsoid(int material, const Place& place, Vec3 radii, int rings, int segments);
    // A closed piece of that ellipsoid: the surface between the latitudes phi0..phi1 (degrees,
    // -90 the bottom pole, 90 the top) and the longitudes theta0..theta1 (degrees about y from
    // +x toward +z), closed by flat faces down to the ellipsoid's centre (a wedge, a slice).
    void EllipsoidPart(int material, const Place& place, Vec3 radii, float phi0, float phi1, float theta0, float theta1,
                       int rings, int segments);
    // A flat quad facing -z (toward the viewer) of width x height, centred on the placement.
    void QuadFront(int material, const Place& place, float width, float height);

    Mesh Take() { return std::move(_mesh); }

private:
    Primitive& For(int material);
    Vec3 Apply(const Place& place, Vec3 local) const;
    Vec3 Rotate(const Place& place, Vec3 direction) const;
    // A flat polygon (convex, counter-clockwise seen from outside).
    void Face(int material, const Place& place, std::initializer_list<Vec3> corners);
    Mesh _mesh;
};

}  // namespace modelgen
