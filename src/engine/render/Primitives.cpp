// Procedural primitive meshes. Front faces wind clockwise seen from outside (left-handed).
#include <algorithm>
#include <cmath>

#include "engine/render/Mesh.h"

namespace hearth {

namespace {

constexpr float PI = 3.14159265358979f;

struct Builder {
    std::vector<Vector3> p, n;
    std::vector<Vector2> uv;
    std::vector<uint32_t> idx;
    uint32_t Add(const Vector3& pos, const Vector3& normal, const Vector2& t) {
        p.push_back(pos);
        n.push_back(normal);
        uv.push_back(t);
        return static_cast<uint32_t>(p.size() - 1);
    }
    // A quad of four vertices a b c d in clockwise order seen from the front.
    void Quad(uint32_t a, uint32_t b, uint32_t c, uint32_t d) { idx.insert(idx.end(), {a, b, c, a, c, d}); }
    void Tri(uint32_t a, uint32_t b, uint32_t c) { idx.insert(idx.end(), {a, b, c}); }
    MeshPtr Finish(const char* name) {
        auto m = std::make_shared<Mesh>(name);
        m->SetVertices(std::move(p));
        m->SetNormals(std::move(n));
        m->SetUVs(std::move(uv));
        m->SetTriangles(std::move(idx));
        m->RecalculateTangents();
        return m;
    }
};

// A face of the unit cube: normal n, with u and v axes such that u × v = -n... built so the
// winding faces out.
void CubeFace(Builder& b, const Vector3& n, const Vector3& u, const Vector3& v) {
    // Corners at centre n/2 ± u/2 ± v/2; (bottom-left, top-left, top-right, bottom-right) seen
    // from outside along -n with u to the right and v up.
    Vector3 c = n * 0.5f;
    uint32_t a = b.Add(c - u * 0.5f - v * 0.5f, n, {0, 0});
    uint32_t bb = b.Add(c - u * 0.5f + v * 0.5f, n, {0, 1});
    uint32_t cc = b.Add(c + u * 0.5f + v * 0.5f, n, {1, 1});
    uint32_t d = b.Add(c + u * 0.5f - v * 0.5f, n, {1, 0});
    b.Quad(a, bb, cc, d);
}

MeshPtr Cube() {
    Builder b;
    // For a viewer outside looking along -n, "right" u and "up" v with u × v = -n in a
    // left-handed system give clockwise corners.
    CubeFace(b, {0, 0, -1}, {1, 0, 0}, {0, 1, 0});   // front (towards -z)
    CubeFace(b, {0, 0, 1}, {-1, 0, 0}, {0, 1, 0});   // back
    CubeFace(b, {1, 0, 0}, {0, 0, 1}, {0, 1, 0});    // right
    CubeFace(b, {-1, 0, 0}, {0, 0, -1}, {0, 1, 0});  // left
    CubeFace(b, {0, 1, 0}, {1, 0, 0}, {0, 0, 1});    // top
    CubeFace(b, {0, -1, 0}, {1, 0, 0}, {0, 0, -1});  // bottom
    return b.Finish("Cube");
}

// A surface of revolution about y: profile points (radius, y) with normals (nr, ny), from
// bottom to top, each ring with `segments` + 1 vertices (the seam repeats for the uvs).
void Revolve(Builder& b, const std::vector<Vector2>& profile, const std::vector<Vector2>& normals,
             const std::vector<float>& vs, int segments) {
    uint32_t base = static_cast<uint32_t>(b.p.size());
    for (size_t r = 0; r < profile.size(); ++r) {
        for (int s = 0; s <= segments; ++s) {
            float a = 2 * PI * static_cast<float>(s) / static_cast<float>(segments);
            float ca = std::cos(a), sa = std::sin(a);
            Vector3 pos(profile[r].x * ca, profile[r].y, profile[r].x * sa);
            Vector3 nrm(normals[r].x * ca, normals[r].y, normals[r].x * sa);
            float len = glm::length(nrm);
            b.Add(pos, len > 0 ? nrm / len : Vector3(0, 1, 0), {static_cast<float>(s) / static_cast<float>(segments), vs[r]});
        }
    }
    const uint32_t ring = static_cast<uint32_t>(segments + 1);
    for (size_t r = 0; r + 1 < profile.size(); ++r)
        for (int s = 0; s < segments; ++s) {
            uint32_t i0 = base + static_cast<uint32_t>(r) * ring + static_cast<uint32_t>(s);
            uint32_t i1 = i0 + 1, j0 = i0 + ring, j1 = j0 + 1;
            // The angle grows from +x towards +z: seen from outside that runs left to right,
            // so (i0, j0, j1, i1) is clockwise.
            // A ring that is a point (a pole, a cone's tip) makes triangles, not quads with a
            // repeated corner that would only cost the rasterizer.
            const bool lowPoint = profile[r].x == 0, highPoint = profile[r + 1].x == 0;
            if (lowPoint && highPoint) continue;
            if (highPoint)
                b.Tri(i0, j1, i1);
            else if (lowPoint)
                b.Tri(i0, j0, j1);
            else
                b.Quad(i0, j0, j1, i1);
        }
}

void Cap(Builder& b, float y, float radius, bool up, int segments) {
    Vector3 n(0, up ? 1.0f : -1.0f, 0);
    uint32_t centre = b.Add({0, y, 0}, n, {0.5f, 0.5f});
    uint32_t first = static_cast<uint32_t>(b.p.size());
    for (int s = 0; s <= segments; ++s) {
        float a = 2 * PI * static_cast<float>(s) / static_cast<float>(segments);
        b.Add({radius * std::cos(a), y, radius * std::sin(a)}, n, {0.5f + 0.5f * std::cos(a), 0.5f + 0.5f * std::sin(a)});
    }
    for (int s = 0; s < segments; ++s) {
        uint32_t a = first + static_cast<uint32_t>(s), c = a + 1;
        if (up)
            b.Tri(centre, c, a);
        else
            b.Tri(centre, a, c);
    }
}

MeshPtr Sphere(int segments) {
    Builder b;
    const int rings = std::max(2, segments * 2 / 3);
    std::vector<Vector2> prof, nor;
    std::vector<float> vs;
    for (int r = 0; r <= rings; ++r) {
        float t = -PI / 2 + PI * static_cast<float>(r) / rings;
        prof.push_back({0.5f * std::cos(t), 0.5f * std::sin(t)});
        nor.push_back({std::cos(t), std::sin(t)});
        vs.push_back(static_cast<float>(r) / rings);
    }
    prof.front().x = prof.back().x = 0;
    Revolve(b, prof, nor, vs, segments);
    // Triangles at the poles: the zero-radius rings are skipped by Revolve's test only when
    // both rings are points, so the pole quads become triangles with one repeated corner.
    return b.Finish("Sphere");
}

MeshPtr Capsule(int segments) {
    Builder b;
    const int half = std::max(1, segments / 3);
    std::vector<Vector2> prof, nor;
    std::vector<float> vs;
    // Bottom hemisphere centred at y = -0.5, top at +0.5, radius 0.5; total height 2.
    for (int r = 0; r <= half; ++r) {
        float t = -PI / 2 + (PI / 2) * static_cast<float>(r) / half;
        prof.push_back({0.5f * std::cos(t), -0.5f + 0.5f * std::sin(t)});
        nor.push_back({std::cos(t), std::sin(t)});
    }
    for (int r = 0; r <= half; ++r) {
        float t = (PI / 2) * static_cast<float>(r) / half;
        prof.push_back({0.5f * std::cos(t), 0.5f + 0.5f * std::sin(t)});
        nor.push_back({std::cos(t), std::sin(t)});
    }
    prof.front().x = prof.back().x = 0;
    for (const Vector2& p : prof) vs.push_back((p.y + 1.0f) / 2.0f);
    Revolve(b, prof, nor, vs, segments);
    return b.Finish("Capsule");
}

MeshPtr Cylinder(int segments) {
    Builder b;
    Revolve(b, {{0.5f, -1}, {0.5f, 1}}, {{1, 0}, {1, 0}}, {0, 1}, segments);
    Cap(b, 1, 0.5f, true, segments);
    Cap(b, -1, 0.5f, false, segments);
    return b.Finish("Cylinder");
}

MeshPtr Cone(int segments) {
    Builder b;
    // Slope normal: the side rises 1 over a run of 0.5.
    Vector2 n = glm::normalize(Vector2(1.0f, 0.5f));
    Revolve(b, {{0.5f, -0.5f}, {0.0f, 0.5f}}, {n, n}, {0, 1}, segments);
    Cap(b, -0.5f, 0.5f, false, segments);
    return b.Finish("Cone");
}

MeshPtr PlaneMesh() {
    Builder b;
    const int cells = 10;
    for (int z = 0; z <= cells; ++z)
        for (int x = 0; x <= cells; ++x)
            b.Add({-5.0f + static_cast<float>(x), 0, -5.0f + static_cast<float>(z)}, {0, 1, 0},
                  {static_cast<float>(x) / cells, static_cast<float>(z) / cells});
    for (int z = 0; z < cells; ++z)
        for (int x = 0; x < cells; ++x) {
            uint32_t i = static_cast<uint32_t>(z * (cells + 1) + x);
            uint32_t right = i + 1, fwd = i + cells + 1, both = fwd + 1;
            // Seen from above (looking down -y) with +x right and +z up the picture.
            b.Quad(i, fwd, both, right);
        }
    return b.Finish("Plane");
}

MeshPtr QuadMesh() {
    Builder b;
    Vector3 n(0, 0, -1);
    uint32_t a = b.Add({-0.5f, -0.5f, 0}, n, {0, 0});
    uint32_t c = b.Add({-0.5f, 0.5f, 0}, n, {0, 1});
    uint32_t d = b.Add({0.5f, 0.5f, 0}, n, {1, 1});
    uint32_t e = b.Add({0.5f, -0.5f, 0}, n, {1, 0});
    b.Quad(a, c, d, e);
    return b.Finish("Quad");
}

}  // namespace

MeshPtr CreatePrimitiveMesh(PrimitiveType type, int segments) {
    segments = std::clamp(segments, 3, 256);
    switch (type) {
        case PrimitiveType::Cube: return Cube();
        case PrimitiveType::Sphere: return Sphere(segments);
        case PrimitiveType::Capsule: return Capsule(segments);
        case PrimitiveType::Cylinder: return Cylinder(segments);
        case PrimitiveType::Cone: return Cone(segments);
        case PrimitiveType::Plane: return PlaneMesh();
        case PrimitiveType::Quad: return QuadMesh();
    }
    return Cube();
}

}  // namespace hearth
