#pragma once
// The pieces of a side-view terrain. A TerrainMeshPiece2D is one face of a piece: the front face
// (the profile's curve down to FrontPlaneHeight below it, facing the camera), the top face (the
// curve reaching back TopPlaneWidth along z: what a body rides on) or the detail strip (a thin
// band along the top edge). Each is a scene object with a mesh, a renderer and a concave mesh
// collider as the settings ask. A TerrainPiece2D is the scene object "Piece2D" holding one of
// each; a corner piece bridges two pieces whose slope angles differ.
#include <memory>
#include <vector>

#include "engine/Math.h"
#include "engine/Ref.h"
#include "engine/SceneObject.h"
#include "engine/physics/Collider.h"
#include "engine/render/Mesh.h"
#include "engine/render/Renderer.h"
#include "toolbox/terrain2d/TerrainData2D.h"
#include "toolbox/terrain2d/TerrainHelper2D.h"
#include "toolbox/terrain2d/TerrainVertexGenerator2D.h"

namespace chimney {

class TerrainMeshPiece2D {
public:
    using EPlaneType = ETerrainPlaneType;
    using Points = std::vector<hearth::Vector3>;

    TerrainMeshPiece2D(TerrainVertexGenerator2D* vertexGenerator, EPlaneType planeType, const TerrainData2D& data);
    TerrainMeshPiece2D(const TerrainMeshPiece2D&) = delete;
    TerrainMeshPiece2D& operator=(const TerrainMeshPiece2D&) = delete;

    EPlaneType PlaneType() const { return _planeType; }
    hearth::SceneObject* MeshObject() const { return _meshObject.Get(); }
    // Whether the last CreateMesh built the mesh (false when it had too few points).
    bool Built() const { return _built; }
    const hearth::MeshPtr& GetMesh() const { return _mesh; }
    hearth::MeshCollider* GetCollider() const { return _meshCollider.Get(); }

    Points KeyTopVerticies, AllTopVerticies, KeyBottomVerticies, AllBottomVerticies;
    Points PlaneVerticies;          // lower points at even, upper at odd positions
    Points RotatedPlaneVerticies;   // the mesh's vertices

    hearth::Vector3 BottomLeftCorner() const { return Corner(0); }
    hearth::Vector3 TopLeftCorner() const { return Corner(1); }
    hearth::Vector3 BottomRightCorner() const { return Corner(RotatedPlaneVerticies.size() - 2); }
    hearth::Vector3 TopRightCorner() const { return Corner(RotatedPlaneVerticies.size() - 1); }
    hearth::Vector3 StartTopMesh() const { return PlaneVerticies.size() > 1 ? PlaneVerticies[1] : hearth::Vector3(0); }

    void PopulateKeyVerticies(const hearth::Vector3& origin, EPlaneType planeType);
    // With `keyVerticies`, they become KeyTopVerticies; then the eased edges, the plane points
    // and their rotation by `angle` about the origin.
    void SetVerticies(hearth::Vector3 origin, float angle, const Points* keyVerticies);
    void Create(const hearth::Vector3& origin, float angle, const Points* keyVerticies) {
        SetVerticies(origin, angle, keyVerticies);
        CreateMesh();
    }
    void CreateCorner(const Points& keyTopVerticies, const Points& keyBottomVerticies) {
        SetCornerVerticies(keyTopVerticies, keyBottomVerticies);
        CreateMesh();
    }
    // Moves every point list so that its start (point 1, point 0 for the top face) lands on
    // `newStartVertex`, then rebuilds the mesh.
    void MoveMesh(const hearth::Vector3& newStartVertex, EPlaneType plane);
    // Builds (or rebuilds) the mesh from RotatedPlaneVerticies; the scene object is made on the
    // first build.
    void CreateMesh();

    // Triangles (i, i+1, i+3) and (i+3, i+2, i) for each quad of the interleaved points.
    static void GetMeshTriangles(size_t pointCount, std::vector<uint32_t>& out);
    void GetUVMapping(const Points& points, std::vector<hearth::Vector2>& out) const;

private:
    hearth::Vector3 Corner(size_t i) const {
        return i < RotatedPlaneVerticies.size() ? RotatedPlaneVerticies[i] : hearth::Vector3(0);
    }
    void SetCornerVerticies(const Points& keyTop, const Points& keyBottom);
    void ComputeNormals(const Points& points, std::vector<hearth::Vector3>& out) const;
    bool BelowMinVerts() const;
    void AddMeshComponents();
    bool DrawFlag() const;
    bool ColliderFlag() const;
    const hearth::MaterialPtr& Material() const;

    TerrainVertexGenerator2D* _vertexGenerator;
    const TerrainData2D* _data;
    EPlaneType _planeType;
    bool _built = false;
    hearth::Ref<hearth::SceneObject> _meshObject;
    hearth::Ref<hearth::MeshFilter> _meshFilter;
    hearth::Ref<hearth::MeshRenderer> _meshRenderer;
    hearth::Ref<hearth::MeshCollider> _meshCollider;
    hearth::MeshPtr _mesh;
    std::shared_ptr<hearth::CollisionMesh> _collisionMesh;
    // Scratch kept between builds, so a rebuilt mesh reuses its storage.
    std::vector<uint32_t> _triangles;
    std::vector<hearth::Vector2> _uvs;
    std::vector<hearth::Vector3> _normals;
};

class TerrainPiece2D {
public:
    using Points = std::vector<hearth::Vector3>;

    explicit TerrainPiece2D(const TerrainData2D& data) : _data(&data) {}
    TerrainPiece2D(const TerrainPiece2D&) = delete;
    TerrainPiece2D& operator=(const TerrainPiece2D&) = delete;
    ~TerrainPiece2D();

    float Angle = 0;
    hearth::SceneObject* TerrainObject() const { return _terrainObject.Get(); }
    // In creation order: front first.
    std::vector<std::unique_ptr<TerrainMeshPiece2D>> MeshPieces;
    TerrainMeshPiece2D* FrontMesh() const { return Find(ETerrainPlaneType::Front); }
    TerrainMeshPiece2D* TopMesh() const { return Find(ETerrainPlaneType::Top); }
    TerrainMeshPiece2D* DetailMesh() const { return Find(ETerrainPlaneType::Detail); }
    // The front face's top-right corner, or the terrain's origin without a front face.
    hearth::Vector3 NextPieceOrigin() const;
    bool IsCorner() const { return _corner; }

    // Builds the piece at `origin` under the vertex generator's current rule: the front face,
    // then the top face and the detail strip when wanted. False (and no TerrainObject) when the
    // front face could not be built (too few points, or the rules are used up). A piece built
    // before and hidden (Hide) is built again into its own objects and meshes.
    bool Create(TerrainVertexGenerator2D& vertexGenerator, const hearth::Vector3& origin, hearth::SceneObject* parent);
    bool CreateCorner(TerrainVertexGenerator2D& vertexGenerator, const TerrainPiece2D& previousPiece,
                      const TerrainPiece2D& currentPiece, hearth::SceneObject* parent);
    // The two corner points between the pieces' front (or detail) faces: their top corners with
    // `topVerts`, else their bottom ones. Empty for the top face, or when a face is missing.
    static Points GetCornerVerts(const TerrainPiece2D& previousPiece, const TerrainPiece2D& currentPiece,
                                 ETerrainPlaneType plane, bool topVerts);

    // Parks the piece's scene object inactive, meshes kept, for a later Create.
    void Hide();
    // Destroys the scene object (and the meshes' objects under it).
    void Destroy();

private:
    TerrainMeshPiece2D* Find(ETerrainPlaneType type) const;
    TerrainMeshPiece2D& Mesh(TerrainVertexGenerator2D& vertexGenerator, ETerrainPlaneType type);
    bool MakeObject(hearth::SceneObject* parent);
    void Adopt(TerrainMeshPiece2D& mesh);
    bool TopWanted() const { return _data->TopMeshCollider || _data->DrawTopMeshRenderer; }
    bool DetailWanted() const { return _data->DetailMeshCollider || _data->DrawDetailMeshRenderer; }

    const TerrainData2D* _data;
    hearth::Ref<hearth::SceneObject> _terrainObject;
    bool _corner = false;
};

}  // namespace chimney
