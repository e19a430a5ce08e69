#pragma once
// A triangle mesh: vertex streams (positions, normals, tangents, uvs, colours, bone weights),
// index lists per sub-mesh and bounds. The GPU copy is made on first draw and again only when
// the mesh changed since; it is released with the mesh.
#include <array>
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "engine/Math.h"
#include "engine/render/Bounds.h"

namespace hearth {

// Up to four bones per vertex; weights sum to 1.
struct BoneWeight {
    std::array<uint8_t, 4> index{0, 0, 0, 0};
    std::array<float, 4> weight{1, 0, 0, 0};
};

enum class MeshTopology : uint8_t { Triangles, Lines };

// The renderer's handles for a mesh (owned by the mesh, filled in by the renderer).
struct GpuMesh {
    uint64_t generation = 0;  // the GL context generation the handles belong to
    uint64_t version = ~0ull; // the mesh version uploaded
    uint64_t indexVersion = ~0ull;  // the index lists' version uploaded
    unsigned vao = 0, vbo = 0, ibo = 0, skinVbo = 0, outlineVbo = 0, outlineVao = 0;
    size_t vboBytes = 0, iboBytes = 0, skinBytes = 0;
    uint64_t outlineVersion = ~0ull;
    unsigned instanceVboBound = 0;  // the instance buffer the vao's per-instance attributes read
    unsigned outlineInstanceVboBound = 0;
    void Release();
};

class Mesh {
public:
    Mesh() = default;
    explicit Mesh(std::string name) : _name(std::move(name)) {}
    ~Mesh();
    Mesh(const Mesh& other);             // a copy of the data; GPU handles are not shared
    Mesh& operator=(const Mesh&) = delete;

    const std::string& GetName() const { return _name; }
    void SetName(std::string name) { _name = std::move(name); }

    // Empties every stream and sub-mesh.
    void Clear();

    int VertexCount() const { return static_cast<int>(_positions.size()); }
    const std::vector<Vector3>& Vertices() const { return _positions; }
    void SetVertices(std::vector<Vector3> positions);
    // Copies into the existing storage (no allocation once it is large enough): for meshes
    // rewritten every frame.
    void SetVertices(const Vector3* positions, size_t count);
    void SetUVs(const Vector2* uvs, size_t count);
    void SetColors(const Color* colors, size_t count);
    // Copies indices of one sub-mesh into its existing storage (checked like SetIndices).
    bool SetIndices(const uint32_t* indices, size_t count, MeshTopology topology, int subMesh = 0);
    const std::vector<Vector3>& Normals() const { return _normals; }
    void SetNormals(std::vector<Vector3> normals);
    // Copies into the existing storage, like SetVertices(positions, count).
    void SetNormals(const Vector3* normals, size_t count);
    const std::vector<Vector4>& Tangents() const { return _tangents; }
    void SetTangents(std::vector<Vector4> tangents);
    const std::vector<Vector2>& UVs() const { return _uvs; }
    void SetUVs(std::vector<Vector2> uvs);
    const std::vector<Color>& Colors() const { return _colors; }
    void SetColors(std::vector<Color> colors);
    const std::vector<BoneWeight>& BoneWeights() const { return _boneWeights; }
    void SetBoneWeights(std::vector<BoneWeight> weights);
    // Bind poses (inverse bind matrices) of the bones the weights name.
    const std::vector<Matrix4>& BindPoses() const { return _bindPoses; }
    void SetBindPoses(std::vector<Matrix4> poses) { _bindPoses = std::move(poses); }

    int SubMeshCount() const { return static_cast<int>(_subMeshes.size()); }
    // Keeps the first `count` lists (new ones empty).
    void SetSubMeshCount(int count);
    // Indices into the vertices, three per triangle (two per line); out-of-range indices are
    // refused with an error and the list is left as it was.
    bool SetTriangles(std::vector<uint32_t> indices, int subMesh = 0, bool recalculateBounds = true);
    bool SetIndices(std::vector<uint32_t> indices, MeshTopology topology, int subMesh = 0);
    const std::vector<uint32_t>& GetTriangles(int subMesh = 0) const;
    // All sub-meshes' indices in one list.
    std::vector<uint32_t> Triangles() const;
    MeshTopology Topology(int subMesh) const;
    // Offset (in indices) of a sub-mesh within the packed index buffer.
    size_t IndexStart(int subMesh) const;
    size_t IndexCount(int subMesh) const;

    const Bounds& GetBounds() const { return _bounds; }
    // A change of bounds changes the version too, so renderers see the new bounds (culling).
    void SetBounds(const Bounds& bounds);
    void RecalculateBounds();
    // Smooth normals per vertex from the triangles (area-weighted); vertices that share a
    // position but not an index stay split (hard edges).
    void RecalculateNormals();
    // Tangents from the uvs (needs normals and uvs).
    void RecalculateTangents();

    // The CPU copy is kept (readable) until UploadMeshData(true) drops it after the upload.
    bool IsReadable() const { return _readable; }
    void UploadMeshData(bool markNoLongerReadable);
    // Rewritten often: the GPU buffer is updated in place.
    void MarkDynamic() { _dynamic = true; }
    bool IsDynamic() const { return _dynamic; }

    // Changes whenever the data changes (the renderer re-uploads).
    uint64_t Version() const { return _version; }
    // Changes only when the index lists change (their upload is skipped otherwise).
    uint64_t IndexVersion() const { return _indexVersion; }
    GpuMesh& Gpu() const { return _gpu; }
    // Normals averaged over vertices that share a position: what outlines extrude along.
    const std::vector<Vector3>& SmoothNormals() const;
    // Whether the CPU data must stay until the renderer has uploaded it once more.
    bool PendingRelease() const { return _dropAfterUpload; }
    void DropCpuData();

private:
    void Touch() { ++_version; }
    void TouchIndices() {
        ++_indexVersion;
        ++_version;
    }
    std::string _name;
    std::vector<Vector3> _positions, _normals;
    std::vector<Vector4> _tangents;
    std::vector<Vector2> _uvs;
    std::vector<Color> _colors;
    std::vector<BoneWeight> _boneWeights;
    std::vector<Matrix4> _bindPoses;
    struct SubMesh {
        std::vector<uint32_t> indices;
        MeshTopology topology = MeshTopology::Triangles;
    };
    std::vector<SubMesh> _subMeshes;
    Bounds _bounds;
    bool _readable = true;
    bool _dynamic = false;
    bool _dropAfterUpload = false;
    uint64_t _version = 1;
    uint64_t _indexVersion = 1;
    mutable std::vector<Vector3> _smoothNormals;
    mutable uint64_t _smoothVersion = 0;
    mutable GpuMesh _gpu;
};

using MeshPtr = std::shared_ptr<Mesh>;

enum class PrimitiveType { Sphere, Capsule, Cylinder, Cube, Plane, Quad, Cone };

// Procedural meshes, all centred on the origin with outward normals and uvs in 0..1:
// Cube 1×1×1; Sphere diameter 1; Capsule height 2 and diameter 1 along y; Cylinder height 2 and
// diameter 1 along y; Cone height 1 (apex up) and base diameter 1; Plane 10×10 in xz facing
// +y; Quad 1×1 in xy facing -z (towards a camera looking along +z). Round primitives have
// `segments` around (3..256; fewer for a low-poly look).
MeshPtr CreatePrimitiveMesh(PrimitiveType type, int segments = 24);

}  // namespace hearth
