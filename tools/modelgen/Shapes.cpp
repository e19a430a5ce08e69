#include "Shapes.h"

#include <cmath>
#include <utility>
#include <vector>

namespace modelgen {

namespace {

constexpr float PI = 3.14159265358979f;
float Radians(float degrees) { return degrees * PI / 180.0f; }
float Dot(Vec3 a, Vec3 b) { return a.x * b.x + a.y * b.y + a.z * b.z; }

// A positive angle turns +x toward +y here, +y toward +z in RotateX, and +z toward +x in RotateY.
Vec3 RotateZ(Vec3 v, float degrees) {
    float c = std::cos(Radians(degrees)), s = std::sin(Radians(degrees));
    return {v.x * c - v.y * s, v.x * s + v.y * c, v.z};
}
Vec3 RotateX(Vec3 v, float degrees) {
    float c = std::cos(Radians(degrees)), s = std::sin(Radians(degrees));
    return {v.x, v.y * c - v.z * s, v.y * s + v.z * c};
}
Vec3 RotateY(Vec3 v, float degrees) {
    float c = std::cos(Radians(degrees)), s = std::sin(Radians(degrees));
    return {v.x * c + v.z * s, v.y, -v.x * s + v.z * c};
}

}  // namespace

// Linear search, adding an empty primitive on a miss. The reference lasts only until a call with a
// new material, because push_back may move the whole vector.
Primitive& MeshBuilder::For(int material) {
    for (Primitive& p : _mesh.primitives)
        if (p.material == material) return p;
    _mesh.primitives.push_back(Primitive{material, {}, {}, {}, {}});
    return _mesh.primitives.back();
}

// Roll, then pitch, then yaw; the order changes the result. With roll 90 and yaw 90, +y goes to -x
// and then to +z; yaw first would leave +y alone and end at -x.
Vec3 MeshBuilder::Rotate(const Place& place, Vec3 d) const {
    return RotateY(RotateX(RotateZ(d, place.rollDegrees), place.pitchDegrees), place.yawDegrees);
}

// Points are rotated about the local origin and then moved; normals go through Rotate alone, since
// a direction must not pick up the offset.
Vec3 MeshBuilder::Apply(const Place& place, Vec3 local) const { return Rotate(place, local) + place.at; }

// Corners are local to the shape; the polygon faces away from the shape's centre (the
// placement's point), whatever order the corners come in. Triangles are written so that the
// cross product of their first two edges is the outward normal.
void MeshBuilder::Face(int material, const Place& place, std::initializer_list<Vec3> corners) {
    std::vector<Vec3> c(corners);
    if (c.size() < 3) return;
    Vec3 centroid{};
    for (const Vec3& v : c) centroid = centroid + v;
    centroid = centroid * (1.0f / static_cast<float>(c.size()));
    // The first three corners set the plane, so they must not lie on one line.
    Vec3 normal = Cross(c[1] - c[0], c[2] - c[0]);
    // With the origin inside a convex solid, the outward normal has a positive dot product with
    // the face's centroid. The top of a 2x2x2 box gives normal (0, -4, 0) and centroid (0, 1, 0),
    // so the dot is -4 and the corners are reversed.
    if (Dot(normal, centroid) < 0) {
        std::vector<Vec3> reversed(c.rbegin(), c.rend());
        c = reversed;
        normal = normal * -1.0f;
    }
    normal = Normalize(Rotate(place, normal));
    // uvs from the two largest extents of the face's plane
    Vec3 n = Normalize(Cross(c[1] - c[0], c[2] - c[0]));
    // Each face adds its own vertices instead of sharing them with its neighbours, which keeps
    // edges hard: a box takes 24 vertices for 36 indices.
    Primitive& p = For(material);
    auto base = static_cast<std::uint32_t>(p.positions.size());
    for (const Vec3& v : c) {
        p.positions.push_back(Apply(place, v));
        p.normals.push_back(normal);
        // The axis nearest the normal is dropped and the other two local coordinates become the
        // uv, with ties going to x, then y. The values are lengths, not 0 to 1: a face 4 wide runs
        // from -2 to 2. The unrotated normal is used, so turning a shape leaves its mapping
        // unchanged.
        float ax = std::fabs(n.x), ay = std::fabs(n.y);
        if (ax >= ay && ax >= std::fabs(n.z))
            p.uvs.push_back({v.z, v.y});
        else if (ay >= std::fabs(n.z))
            p.uvs.push_back({v.x, v.z});
        else
            p.uvs.push_back({v.x, v.y});
    }
    // A fan from the first corner, which is why the polygon must be convex; a quad gives (0, 1, 2)
    // and (0, 2, 3).
    for (std::uint32_t i = 1; i + 1 < c.size(); ++i) p.indices.insert(p.indices.end(), {base, base + i, base + i + 1});
}

void MeshBuilder::Box(int material, const Place& place, Vec3 s) { Frustum(material, place, s, 1.0f, 1.0f); }

void MeshBuilder::Frustum(int material, const Place& place, Vec3 s, float topX, float topZ) {
    float x = s.x / 2, y = s.y / 2, z = s.z / 2, tx = x * topX, tz = z * topZ;
    Vec3 b0{-x, -y, -z}, b1{x, -y, -z}, b2{x, -y, z}, b3{-x, -y, z};
    Vec3 t0{-tx, y, -tz}, t1{tx, y, -tz}, t2{tx, y, tz}, t3{-tx, y, tz};
    Face(material, place, {b0, b1, b2, b3});
    Face(material, place, {t0, t1, t2, t3});
    Face(material, place, {b0, b1, t1, t0});
    Face(material, place, {b1, b2, t2, t1});
    Face(material, place, {b2, b3, t3, t2});
    Face(material, place, {b3, b0, t0, t3});
}

void MeshBuilder::Gable(int material, const Place& place, float width, float height, float depth) {
    // Local centre in the middle of the prism so Face's outward test works.
    float x = width / 2, z = depth / 2, h = height / 3;  // centroid of the triangle at height/3
    Place p = place;
    // The offset goes through Apply so it tilts with the shape and the base stays on the
    // placement. For height 3 the base is at -1 and the ridge at 2 around the new origin.
    p.at = Apply(place, {0, h, 0});
    Vec3 l0{-x, -h, -z}, r0{x, -h, -z}, a0{0, height - h, -z};
    Vec3 l1{-x, -h, z}, r1{x, -h, z}, a1{0, height - h, z};
    Face(material, p, {l0, r0, a0});
    Face(material, p, {l1, r1, a1});
    Face(material, p, {l0, a0, a1, l1});
    Face(material, p, {r0, a0, a1, r1});
    Face(material, p, {l0, r0, r1, l1});
}

void MeshBuilder::Cylinder(int material, const Place& place, float radius, float height, int sides, bool smooth) {
    float h = height / 2;
    Primitive& p = For(material);
    for (int i = 0; i < sides; ++i) {
        float a0 = 2 * PI * static_cast<float>(i) / static_cast<float>(sides);
        float a1 = 2 * PI * static_cast<float>(i + 1) / static_cast<float>(sides);
        Vec3 d0{std::cos(a0), 0, std::sin(a0)}, d1{std::cos(a1), 0, std::sin(a1)};
        if (!smooth) {
            Face(material, place, {d0 * radius + Vec3{0, -h, 0}, d1 * radius + Vec3{0, -h, 0}, d1 * radius + Vec3{0, h, 0},
                                   d0 * radius + Vec3{0, h, 0}});
        } else {
            Primitive& q = For(material);
            // Read again for every side, because the two cap triangles below append to the same
            // primitive.
            auto base = static_cast<std::uint32_t>(q.positions.size());
            Vec3 corners[4] = {d0 * radius + Vec3{0, -h, 0}, d1 * radius + Vec3{0, -h, 0}, d1 * radius + Vec3{0, h, 0},
                               d0 * radius + Vec3{0, h, 0}};
            // Radial normals: a side's d1 equals the next side's d0, so shading runs smoothly
            // across the edge although the vertices are separate.
            Vec3 normals[4] = {d0, d1, d1, d0};
            float u0 = static_cast<float>(i) / static_cast<float>(sides), u1 = static_cast<float>(i + 1) / static_cast<float>(sides);
            float uvs[4][2] = {{u0, 0}, {u1, 0}, {u1, 1}, {u0, 1}};
            for (int k = 0; k < 4; ++k) {
                q.positions.push_back(Apply(place, corners[k]));
                q.normals.push_back(Normalize(Rotate(place, normals[k])));
                q.uvs.push_back({uvs[k][0], uvs[k][1]});
            }
            // Outward: (c1 - c0) x (c2 - c0) must point along d; check once and order.
            Vec3 cross = Cross(corners[1] - corners[0], corners[2] - corners[0]);
            // Tested in local space, as rotation keeps handedness. With 4 sides, radius 1 and
            // height 2, the first side gives cross (-2, 0, -2) against (1, 0, 1), a dot of -4, so
            // the second order is used.
            if (Dot(cross, d0 + d1) >= 0)
                q.indices.insert(q.indices.end(), {base, base + 1, base + 2, base, base + 2, base + 3});
            else
                q.indices.insert(q.indices.end(), {base, base + 2, base + 1, base, base + 3, base + 2});
        }
        Face(material, place, {Vec3{0, h, 0}, d0 * radius + Vec3{0, h, 0}, d1 * radius + Vec3{0, h, 0}});
        Face(material, place, {Vec3{0, -h, 0}, d0 * radius + Vec3{0, -h, 0}, d1 * radius + Vec3{0, -h, 0}});
    }
    (void)p;
}

void MeshBuilder::Cone(int material, const Place& place, float radius, float height, int sides) {
    // Centre a quarter up so every face points away from it.
    float c = height / 4;
    Place p = place;
    // With height 4 the base sits at -1 and the apex at 3. Left at the placement, the origin would
    // lie in the base plane and Face's test would read zero there.
    p.at = Apply(place, {0, c, 0});
    for (int i = 0; i < sides; ++i) {
        float a0 = 2 * PI * static_cast<float>(i) / static_cast<float>(sides);
        float a1 = 2 * PI * static_cast<float>(i + 1) / static_cast<float>(sides);
        Vec3 d0{std::cos(a0) * radius, -c, std::sin(a0) * radius}, d1{std::cos(a1) * radius, -c, std::sin(a1) * radius};
        Face(material, p, {d0, d1, Vec3{0, height - c, 0}});
        Face(material, p, {d0, d1, Vec3{0, -c, 0}});
    }
}

void MeshBuilder::Ellipsoid(int material, const Place& place, Vec3 r, int rings, int segments) {
    Primitive& q = For(material);
    auto base = static_cast<std::uint32_t>(q.positions.size());
    for (int i = 0; i <= rings; ++i) {
        float v = static_cast<float>(i) / static_cast<float>(rings);
        float phi = v * PI;
        // The last column repeats the first one's positions so u can reach 1 at the seam; 4 rings
        // and 6 segments make 5 x 7 = 35 vertices.
        for (int j = 0; j <= segments; ++j) {
            float u = static_cast<float>(j) / static_cast<float>(segments);
            float theta = u * 2 * PI;
            Vec3 unit{std::sin(phi) * std::cos(theta), -std::cos(phi), std::sin(phi) * std::sin(theta)};
            q.positions.push_back(Apply(place, {unit.x * r.x, unit.y * r.y, unit.z * r.z}));
            // Dividing by the radii keeps normals perpendicular to a stretched surface, so no
            // radius may be zero. With radii (2, 1, 1), the unit direction (0.71, 0.71, 0) gives a
            // normal along (0.35, 0.71, 0), leaning toward the flatter side.
            q.normals.push_back(Normalize(Rotate(place, {unit.x / r.x, unit.y / r.y, unit.z / r.z})));
            q.uvs.push_back({u, v});
        }
    }
    auto row = static_cast<std::uint32_t>(segments + 1);
    for (std::uint32_t i = 0; i < static_cast<std::uint32_t>(rings); ++i)
        for (std::uint32_t j = 0; j < static_cast<std::uint32_t>(segments); ++j) {
            // With base 0 and 6 segments a row is 7 long, so i = 1, j = 2 gives a = 9, b = 16, c =
            // 10, d = 17.
            std::uint32_t a = base + i * row + j, b = a + row, c = a + 1, d = b + 1;
            // Seen from outside, (a, b, c): a at the lower ring, b above it, c beside a.
            Vec3 pa = q.positions[a], pb = q.positions[b], pc = q.positions[c], pd = q.positions[d];
            Vec3 cross = Cross(pb - pa, pd - pa);
            // The stored positions are already placed, so the centre is subtracted to get a
            // direction from it.
            Vec3 out = (pa + pb + pd) * (1.0f / 3.0f) - place.at;
            if (Dot(cross, out) >= 0)
                q.indices.insert(q.indices.end(), {a, b, d, a, d, c});
            else
                q.indices.insert(q.indices.end(), {a, d, b, a, c, d});
            (void)pc;
        }
}

void MeshBuilder::EllipsoidPart(int material, const Place& place, Vec3 r, float phi0, float phi1, float theta0,
                                float theta1, int rings, int segments) {
    Primitive& q = For(material);
    auto point = [&](int i, int j) {
        const float phi = Radians(phi0 + (phi1 - phi0) * static_cast<float>(i) / static_cast<float>(rings));
        const float theta = Radians(theta0 + (theta1 - theta0) * static_cast<float>(j) / static_cast<float>(segments));
        return Vec3{std::cos(phi) * std::cos(theta), std::sin(phi), std::cos(phi) * std::sin(theta)};
    };
    // A point inside the piece: the outward test of every face.
    const Vec3 mid = point(rings / 2, segments / 2);
    const Vec3 inside = Apply(place, {mid.x * r.x * 0.5f, mid.y * r.y * 0.5f, mid.z * r.z * 0.5f});
    auto triangle = [&](Vec3 a, Vec3 b, Vec3 c, Vec3 na, Vec3 nb, Vec3 nc, bool flat) {
        Vec3 n = Cross(b - a, c - a);
        if (Dot(n, (a + b + c) * (1.0f / 3.0f) - inside) < 0) {
            std::swap(b, c);
            std::swap(nb, nc);
            n = n * -1.0f;
        }
        if (flat) na = nb = nc = Normalize(n);
        auto base = static_cast<std::uint32_t>(q.positions.size());
        for (const auto& [p, nn] : {std::pair{a, na}, std::pair{b, nb}, std::pair{c, nc}}) {
            q.positions.push_back(p);
            q.normals.push_back(nn);
            q.uvs.push_back({0.5f, 0.5f});
        }
        q.indices.insert(q.indices.end(), {base, base + 1, base + 2});
    };
    auto at = [&](int i, int j) {
        Vec3 u = point(i, j);
        return Apply(place, {u.x * r.x, u.y * r.y, u.z * r.z});
    };
    auto normal = [&](int i, int j) {
        Vec3 u = point(i, j);
        return Normalize(Rotate(place, {u.x / r.x, u.y / r.y, u.z / r.z}));
    };
    for (int i = 0; i < rings; ++i)
        for (int j = 0; j < segments; ++j) {
            Vec3 a = at(i, j), b = at(i + 1, j), c = at(i + 1, j + 1), d = at(i, j + 1);
            triangle(a, b, c, normal(i, j), normal(i + 1, j), normal(i + 1, j + 1), false);
            triangle(a, c, d, normal(i, j), normal(i + 1, j + 1), normal(i, j + 1), false);
        }
    // The cut faces: each edge of the patch's border fanned to the centre.
    const Vec3 centre = place.at;
    const Vec3 none{0, 1, 0};
    for (int j = 0; j < segments; ++j) {
        triangle(centre, at(0, j), at(0, j + 1), none, none, none, true);
        triangle(centre, at(rings, j), at(rings, j + 1), none, none, none, true);
    }
    for (int i = 0; i < rings; ++i) {
        triangle(centre, at(i, 0), at(i + 1, 0), none, none, none, true);
        triangle(centre, at(i, segments), at(i + 1, segments), none, none, none, true);
    }
}

void MeshBuilder::QuadFront(int material, const Place& place, float width, float height) {
    float x = width / 2, y = height / 2;
    Primitive& p = For(material);
    auto base = static_cast<std::uint32_t>(p.positions.size());
    // Built without Face because the quad passes through its own origin: the centroid is zero and
    // the outward test could not pick a side. The uvs also differ, covering 0 to 1 whatever the
    // size.
    Vec3 corners[4] = {{-x, -y, 0}, {x, -y, 0}, {x, y, 0}, {-x, y, 0}};
    float uvs[4][2] = {{0, 0}, {1, 0}, {1, 1}, {0, 1}};
    for (int k = 0; k < 4; ++k) {
        p.positions.push_back(Apply(place, corners[k]));
        p.normals.push_back(Normalize(Rotate(place, {0, 0, -1})));
        p.uvs.push_back({uvs[k][0], uvs[k][1]});
    }
    // Outward normal -z: (c1 - c0) x (c2 - c0) = (2x, 0, 0) x (2x, 2y, 0) = (0, 0, 4xy): +z, so
    // the order is reversed.
    p.indices.insert(p.indices.end(), {base, base + 2, base + 1, base, base + 3, base + 2});
}

}  // namespace modelgen
