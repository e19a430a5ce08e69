#include "toolbox/physics/HelperPhysic.h"

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <map>
#include <tuple>

#include "engine/Format.h"
#include "engine/Log.h"
#include "engine/SceneObject.h"
#include "engine/Transform.h"
#include "engine/physics/Collider.h"
#include "engine/physics/Physics.h"
#include "engine/physics/Rigidbody.h"
#include "engine/render/Camera.h"
#include "engine/render/Mesh.h"
#include "engine/render/Renderer.h"

namespace chimney {

using namespace hearth;

float HelperPhysic::CalculateJumpVerticalSpeed(float targetJumpHeight, float gravity) {
    const float product = 2 * targetJumpHeight * gravity;
    return product > 0 ? std::sqrt(product) : 0.0f;
}

float HelperPhysic::SignedVolumeOfTriangle(const Vector3& p1, const Vector3& p2, const Vector3& p3) {
    return glm::dot(p1, glm::cross(p2, p3)) / 6.0f;
}

namespace {

bool FiniteCorner(const Vector3& p) { return std::isfinite(p.x) && std::isfinite(p.y) && std::isfinite(p.z); }

template <typename F>
void ForEachTriangle(const Mesh& mesh, F&& f) {
    const std::vector<Vector3>& v = mesh.Vertices();
    for (int s = 0; s < mesh.SubMeshCount(); ++s) {
        if (mesh.Topology(s) != MeshTopology::Triangles) continue;
        const std::vector<uint32_t>& idx = mesh.GetTriangles(s);
        for (size_t i = 0; i + 2 < idx.size(); i += 3)
            if (idx[i] < v.size() && idx[i + 1] < v.size() && idx[i + 2] < v.size() && FiniteCorner(v[idx[i]]) &&
                FiniteCorner(v[idx[i + 1]]) && FiniteCorner(v[idx[i + 2]]))
                f(v[idx[i]], v[idx[i + 1]], v[idx[i + 2]]);  // a triangle with a broken corner is left out
    }
}

}  // namespace

float HelperPhysic::VolumeOfMesh(const Mesh& mesh) {
    double sum = 0;  // many small terms of both signs
    ForEachTriangle(mesh, [&](const Vector3& a, const Vector3& b, const Vector3& c) { sum += SignedVolumeOfTriangle(a, b, c); });
    return static_cast<float>(std::fabs(sum));
}

bool HelperPhysic::IsClosed(const Mesh& mesh) {
    // Vertices split for normals or uvs share a position (up to rounding: a seam's cos 2π is
    // not quite cos 0): edges are counted between positions welded on a fine grid. Triangles
    // with two corners welded together (a sphere's poles) have no area and no edges.
    const Vector3 size = mesh.GetBounds().Size();
    const double cell = std::max(1e-6, 1e-5 * std::max({size.x, size.y, size.z}));
    using Key = std::tuple<int64_t, int64_t, int64_t>;
    std::map<Key, uint32_t> ids;
    auto id = [&](const Vector3& p) {
        const Key key{std::llround(p.x / cell), std::llround(p.y / cell), std::llround(p.z / cell)};
        return ids.emplace(key, static_cast<uint32_t>(ids.size())).first->second;
    };
    std::map<std::pair<uint32_t, uint32_t>, int> edges;
    bool any = false;
    ForEachTriangle(mesh, [&](const Vector3& a, const Vector3& b, const Vector3& c) {
        const uint32_t t[3] = {id(a), id(b), id(c)};
        if (t[0] == t[1] || t[1] == t[2] || t[0] == t[2]) return;
        any = true;
        for (int e = 0; e < 3; ++e) {
            uint32_t u = t[e], w = t[(e + 1) % 3];
            if (u > w) std::swap(u, w);
            ++edges[{u, w}];
        }
    });
    if (!any) return false;
    for (const auto& [edge, count] : edges)
        if (count != 2) return false;
    return true;
}

bool HelperPhysic::CalculateMass(Rigidbody& rigidbody, float importScale, float globalScale) {
    SceneObject* owner = rigidbody.GetSceneObject();
    double volume = 0;
    for (MeshFilter* filter : owner->GetComponentsInChildren<MeshFilter>(true)) {
        const MeshPtr& mesh = filter->SharedMesh();
        if (!mesh) continue;
        if (!IsClosed(*mesh))
            Log::Warning(Format("Mass of '{0}': the mesh '{1}' is not closed; its volume is only an estimate",
                                owner->GetName(), mesh->GetName()));
        const Vector3 s = filter->GetTransform()->LossyScale();
        volume += static_cast<double>(VolumeOfMesh(*mesh)) * std::fabs(static_cast<double>(s.x) * s.y * s.z);
    }
    const double mass = volume * importScale * globalScale;
    if (!(mass > 0) || !std::isfinite(mass) || mass > 3.0e38) {
        Log::Warning(Format("Mass of '{0}': its meshes give a mass of {1}; it keeps its mass of {2}", owner->GetName(),
                            mass, rigidbody.Mass()));
        return false;
    }
    rigidbody.SetMass(static_cast<float>(mass));
    return true;
}

bool HelperPhysic::Raycast(const Camera& camera, const Vector3& worldPosition, uint32_t layerMask) {
    const Vector3 from = camera.GetTransform()->Position();
    const Vector3 d = worldPosition - from;
    const float distance = glm::length(d);
    const Vector3 direction = distance > 0.00001f ? d / distance : Vector3(0);
    return Physics::Raycast(from, direction, nullptr, distance, layerMask);
}

namespace {

template <typename T, typename F>
Bounds Around(const std::vector<T*>& items, F&& bounds) {
    Bounds out;
    bool first = true;
    for (T* item : items) {
        if (!item) continue;
        const Bounds b = bounds(*item);
        if (first) out = b;
        else out.Encapsulate(b);
        first = false;
    }
    return out;
}

}  // namespace

Bounds HelperPhysic::CalculateBounds(const std::vector<Collider*>& colliders) {
    return Around(colliders, [](const Collider& c) { return c.GetBounds(); });
}

Bounds HelperPhysic::CalculateBounds(const std::vector<Renderer*>& renderers) {
    return Around(renderers, [](const Renderer& r) { return r.WorldBounds(); });
}

}  // namespace chimney
