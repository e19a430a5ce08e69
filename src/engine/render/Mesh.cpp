#include "engine/render/Mesh.h"

#include <algorithm>
#include <cmath>
#include <unordered_map>

#include "engine/Log.h"
#include "engine/Gl.h"

namespace hearth {

void GpuMesh::Release() {
    // The names are deleted only if they belong to the current GL generation. After a context is
    // replaced, the same numbers could belong to other objects, so stale ones are just forgotten.
    if (generation != 0 && generation == gl::Generation()) {
        unsigned buffers[] = {vbo, ibo, skinVbo, outlineVbo};
        for (unsigned b : buffers)
            if (b) gl::DeleteBuffers(1, &b);
        unsigned arrays[] = {vao, outlineVao};
        for (unsigned a : arrays)
            if (a) gl::DeleteVertexArrays(1, &a);
    }
    *this = GpuMesh{};
}

// Deletes GL objects, so a mesh that has been uploaded must be destroyed where the GL context is
// current.
Mesh::~Mesh() { _gpu.Release(); }

// The GPU handles are left out: two meshes holding the same names would each delete them. The
// smooth normal cache and a pending request to drop the data are not copied either.
Mesh::Mesh(const Mesh& o)
    : _name(o._name), _positions(o._positions), _normals(o._normals), _tangents(o._tangents), _uvs(o._uvs),
      _colors(o._colors), _boneWeights(o._boneWeights), _bindPoses(o._bindPoses), _subMeshes(o._subMeshes),
      _bounds(o._bounds), _readable(true), _dynamic(o._dynamic) {}

void Mesh::Clear() {
    _positions.clear();
    _normals.clear();
    _tangents.clear();
    _uvs.clear();
    _colors.clear();
    _boneWeights.clear();
    _subMeshes.clear();
    _bounds = Bounds();
    _readable = true;
    TouchIndices();
}

void Mesh::SetVertices(std::vector<Vector3> p) {
    _positions = std::move(p);
    _readable = true;
    Touch();
}
// Copies into a list that keeps its room: a mesh refilled every frame with a little more than
// before (particles while their count rises) grows in doubling steps instead of reallocating
// on each refill; a mesh set once still holds exactly what it was given.
template <typename T>
static void AssignKeepingRoom(std::vector<T>& list, const T* from, size_t n) {
    if (n > list.capacity() && list.capacity() > 0) list.reserve(std::max(n, list.capacity() * 2));
    list.assign(from, from + n);
}

void Mesh::SetVertices(const Vector3* p, size_t n) {
    AssignKeepingRoom(_positions, p, n);
    _readable = true;
    Touch();
}
void Mesh::SetUVs(const Vector2* uv, size_t n) {
    AssignKeepingRoom(_uvs, uv, n);
    Touch();
}
void Mesh::SetColors(const Color* c, size_t n) {
    AssignKeepingRoom(_colors, c, n);
    Touch();
}
bool Mesh::SetIndices(const uint32_t* indices, size_t count, MeshTopology topology, int subMesh) {
    if (subMesh < 0) return false;
    const size_t n = _positions.size();
    for (size_t i = 0; i < count; ++i)
        if (indices[i] >= n) {
            Log::Error("Mesh '" + _name + "': index " + std::to_string(indices[i]) + " is out of range of " +
                       std::to_string(n) + " vertices");
            return false;
        }
    if (static_cast<size_t>(subMesh) >= _subMeshes.size()) _subMeshes.resize(static_cast<size_t>(subMesh) + 1);
    AssignKeepingRoom(_subMeshes[static_cast<size_t>(subMesh)].indices, indices, count);
    _subMeshes[static_cast<size_t>(subMesh)].topology = topology;
    TouchIndices();
    return true;
}
void Mesh::SetNormals(const Vector3* n, size_t count) {
    AssignKeepingRoom(_normals, n, count);
    Touch();
}
void Mesh::SetNormals(std::vector<Vector3> n) {
    _normals = std::move(n);
    Touch();
}
void Mesh::SetTangents(std::vector<Vector4> t) {
    _tangents = std::move(t);
    Touch();
}
void Mesh::SetUVs(std::vector<Vector2> uv) {
    _uvs = std::move(uv);
    Touch();
}
void Mesh::SetColors(std::vector<Color> c) {
    _colors = std::move(c);
    Touch();
}
void Mesh::SetBoneWeights(std::vector<BoneWeight> w) {
    _boneWeights = std::move(w);
    Touch();
}

void Mesh::SetSubMeshCount(int count) {
    if (count < 0) count = 0;
    _subMeshes.resize(static_cast<size_t>(count));
    TouchIndices();
}

bool Mesh::SetTriangles(std::vector<uint32_t> indices, int subMesh, bool recalculateBounds) {
    if (indices.size() % 3 != 0) {
        Log::Error("Mesh '" + _name + "': the triangle list's length is not a multiple of 3");
        return false;
    }
    if (!SetIndices(std::move(indices), MeshTopology::Triangles, subMesh)) return false;
    // Runs only after the indices were accepted. The bounds come from all vertices, whether or not
    // a triangle uses them.
    if (recalculateBounds) RecalculateBounds();
    return true;
}

bool Mesh::SetIndices(std::vector<uint32_t> indices, MeshTopology topology, int subMesh) {
    if (subMesh < 0) {
        Log::Error("Mesh '" + _name + "': negative sub-mesh index");
        return false;
    }
    const size_t n = _positions.size();
    for (uint32_t i : indices)
        if (i >= n) {
            Log::Error("Mesh '" + _name + "': index " + std::to_string(i) + " is out of range of " +
                       std::to_string(n) + " vertices");
            return false;
        }
    if (static_cast<size_t>(subMesh) >= _subMeshes.size()) _subMeshes.resize(static_cast<size_t>(subMesh) + 1);
    _subMeshes[static_cast<size_t>(subMesh)].indices = std::move(indices);
    _subMeshes[static_cast<size_t>(subMesh)].topology = topology;
    TouchIndices();
    return true;
}

// Returns the raw index list whatever the topology, and a shared empty list for a bad sub-mesh
// number. The reference lasts only until the sub-meshes are resized.
const std::vector<uint32_t>& Mesh::GetTriangles(int subMesh) const {
    static const std::vector<uint32_t> empty;
    if (subMesh < 0 || static_cast<size_t>(subMesh) >= _subMeshes.size()) return empty;
    return _subMeshes[static_cast<size_t>(subMesh)].indices;
}

std::vector<uint32_t> Mesh::Triangles() const {
    std::vector<uint32_t> all;
    for (const auto& s : _subMeshes) all.insert(all.end(), s.indices.begin(), s.indices.end());
    return all;
}

MeshTopology Mesh::Topology(int subMesh) const {
    if (subMesh < 0 || static_cast<size_t>(subMesh) >= _subMeshes.size()) return MeshTopology::Triangles;
    return _subMeshes[static_cast<size_t>(subMesh)].topology;
}

// Offset of a sub-mesh when the lists are laid end to end, in the same order as Triangles(). With
// lists of 6, 3 and 9 indices, sub-mesh 2 starts at 9.
size_t Mesh::IndexStart(int subMesh) const {
    size_t start = 0;
    for (int i = 0; i < subMesh && i < SubMeshCount(); ++i) start += _subMeshes[static_cast<size_t>(i)].indices.size();
    return start;
}

size_t Mesh::IndexCount(int subMesh) const { return GetTriangles(subMesh).size(); }

void Mesh::SetBounds(const Bounds& bounds) {
    if (bounds == _bounds) return;
    _bounds = bounds;
    Touch();
}

void Mesh::RecalculateBounds() {
    if (_positions.empty()) {
        SetBounds(Bounds());
        return;
    }
    Vector3 lo = _positions[0], hi = _positions[0];
    for (const Vector3& p : _positions) {
        lo = glm::min(lo, p);
        hi = glm::max(hi, p);
    }
    SetBounds(Bounds::FromMinMax(lo, hi));
}

void Mesh::RecalculateNormals() {
    std::vector<Vector3> normals(_positions.size(), Vector3(0));
    for (const auto& s : _subMeshes) {
        if (s.topology != MeshTopology::Triangles) continue;
        for (size_t i = 0; i + 2 < s.indices.size(); i += 3) {
            uint32_t a = s.indices[i], b = s.indices[i + 1], c = s.indices[i + 2];
            // Left-handed, clockwise front faces: (b - a) × (c - a) points out of the front.
            Vector3 n = glm::cross(_positions[b] - _positions[a], _positions[c] - _positions[a]);
            normals[a] += n;
            normals[b] += n;
            normals[c] += n;
        }
    }
    for (Vector3& n : normals) {
        float len = glm::length(n);
        // Vertices that no triangle uses, or whose normals cancel out, point up instead of
        // becoming NaN.
        n = len > 1e-12f ? n / len : Vector3(0, 1, 0);
    }
    _normals = std::move(normals);
    Touch();
}

void Mesh::RecalculateTangents() {
    const size_t n = _positions.size();
    if (_normals.size() != n || _uvs.size() != n) {
        Log::Warning("Mesh '" + _name + "': tangents need normals and uvs for every vertex");
        return;
    }
    std::vector<Vector3> tan(n, Vector3(0)), bit(n, Vector3(0));
    for (const auto& s : _subMeshes) {
        if (s.topology != MeshTopology::Triangles) continue;
        for (size_t i = 0; i + 2 < s.indices.size(); i += 3) {
            uint32_t a = s.indices[i], b = s.indices[i + 1], c = s.indices[i + 2];
            Vector3 e1 = _positions[b] - _positions[a], e2 = _positions[c] - _positions[a];
            Vector2 d1 = _uvs[b] - _uvs[a], d2 = _uvs[c] - _uvs[a];
            float det = d1.x * d2.y - d2.x * d1.y;
            // The triangle covers no area in uv space, so it has no tangent direction, and
            // dividing by det would blow up.
            if (std::fabs(det) < 1e-12f) continue;
            float r = 1.0f / det;
            // Solves for the directions in which u and v grow. With edges (1,0,0) and (0,1,0) and
            // uv steps (1,0) and (0,1), det is 1, t is (1,0,0) and bt is (0,1,0).
            Vector3 t = (e1 * d2.y - e2 * d1.y) * r, bt = (e2 * d1.x - e1 * d2.x) * r;
            for (uint32_t v : {a, b, c}) {
                tan[v] += t;
                bit[v] += bt;
            }
        }
    }
    std::vector<Vector4> out(n);
    for (size_t v = 0; v < n; ++v) {
        Vector3 nn = _normals[v];
        // Removes the part along the normal, leaving the tangent in the surface plane.
        Vector3 t = tan[v] - nn * glm::dot(nn, tan[v]);
        float len = glm::length(t);
        t = len > 1e-12f ? t / len : Vector3(1, 0, 0);
        // The sign tells which way the bitangent runs, so it can be rebuilt as cross(normal,
        // tangent) * w; mirrored uvs give -1.
        float w = glm::dot(glm::cross(nn, t), bit[v]) < 0 ? -1.0f : 1.0f;
        out[v] = Vector4(t, w);
    }
    _tangents = std::move(out);
    Touch();
}

// Only records the request and uploads nothing itself. Passing false does not cancel an earlier
// request.
void Mesh::UploadMeshData(bool markNoLongerReadable) {
    if (markNoLongerReadable) _dropAfterUpload = true;
}

void Mesh::DropCpuData() {
    // Bounds and index counts stay; the streams go.
    if (!_dropAfterUpload) return;
    _dropAfterUpload = false;
    _readable = false;
    // Swapping with an empty temporary frees the memory, whereas clear() would keep the capacity.
    std::vector<Vector3>().swap(_positions);
    std::vector<Vector3>().swap(_normals);
    std::vector<Vector4>().swap(_tangents);
    std::vector<Vector2>().swap(_uvs);
    std::vector<Color>().swap(_colors);
    std::vector<BoneWeight>().swap(_boneWeights);
}

// Gives vertices at the same place one common normal, even where a hard edge splits them into
// several vertices. It is const but refills a cache, so the returned reference shows new values
// after the mesh changes and this is called again.
const std::vector<Vector3>& Mesh::SmoothNormals() const {
    if (_smoothVersion == _version) return _smoothNormals;
    _smoothVersion = _version;
    _smoothNormals.assign(_positions.size(), Vector3(0));
    // Group vertices by position (quantised) and average the normals of each group.
    struct Key {
        int64_t x, y, z;
        bool operator==(const Key&) const = default;
    };
    struct Hash {
        size_t operator()(const Key& k) const {
            return static_cast<size_t>(k.x * 73856093 ^ k.y * 19349663 ^ k.z * 83492791);
        }
    };
    std::unordered_map<Key, Vector3, Hash> sums;
    auto key = [](const Vector3& p) {
        // Positions are rounded to steps of 0.0001, so x = 0.5 and x = 0.50001 both become 5000
        // and share a group.
        return Key{std::llround(p.x * 1e4), std::llround(p.y * 1e4), std::llround(p.z * 1e4)};
    };
    const bool haveNormals = _normals.size() == _positions.size();
    for (size_t i = 0; i < _positions.size(); ++i) {
        Vector3 n = haveNormals ? _normals[i] : Vector3(0);
        // A new key starts from a zero vector. At a cube corner the normals (1,0,0), (0,1,0) and
        // (0,0,1) add up to (1,1,1), which becomes about 0.577 on each axis once normalised.
        sums[key(_positions[i])] += n;
    }
    for (size_t i = 0; i < _positions.size(); ++i) {
        Vector3 s = sums[key(_positions[i])];
        float len = glm::length(s);
        // Normals that cancel out, as on the two sides of a thin sheet, leave each vertex its own
        // normal. Without one normal per vertex the result is zero.
        _smoothNormals[i] = len > 1e-8f ? s / len : (haveNormals ? _normals[i] : Vector3(0));
    }
    return _smoothNormals;
}

}  // namespace hearth
