#pragma once
// A height-map terrain in the scene: `Terrain` holds the data and the settings, answers height
// queries in world space and keeps the object's height-field collider in step with the heights;
// `TerrainRenderer` draws the surface in chunks with levels of detail (texture weights blended by
// the "Nature/Terrain" shader), the grass of the detail layers as crossed cards and the trees as
// copies of their templates' meshes. Only the chunks a write touched are rebuilt and uploaded.
//
// The terrain's first sample sits at its object's position; the terrain spans +x and +z.
#include <cstdint>
#include <memory>
#include <vector>

#include "engine/Behaviour.h"
#include "engine/Ref.h"
#include "engine/render/Material.h"
#include "engine/render/Mesh.h"
#include "engine/render/Renderer.h"
#include "engine/terrain/TerrainData.h"

namespace hearth {

class HeightFieldCollider;
class TerrainRenderer;

class Terrain final : public Behaviour {
    HEARTH_COMPONENT(Terrain)

public:
    const TerrainDataPtr& GetTerrainData() const { return _data; }
    void SetTerrainData(TerrainDataPtr data);

    // The level of detail steps down (half the samples) each time the distance to a chunk
    // doubles past `LodDistance()` (world units; 0 draws every chunk at full detail).
    float LodDistance() const { return _lodDistance; }
    void SetLodDistance(float d) { _lodDistance = std::max(d, 0.0f); }
    // Grass is drawn up to this distance, with this share (0..1) of its tufts.
    float DetailObjectDistance() const { return _detailDistance; }
    void SetDetailObjectDistance(float d) { _detailDistance = std::max(d, 0.0f); }
    float DetailObjectDensity() const { return _detailDensity; }
    void SetDetailObjectDensity(float d) { _detailDensity = std::clamp(d, 0.0f, 1.0f); }
    float TreeDistance() const { return _treeDistance; }
    void SetTreeDistance(float d) { _treeDistance = std::max(d, 0.0f); }
    bool DrawTreesAndFoliage() const { return _drawTreesAndFoliage; }
    void SetDrawTreesAndFoliage(bool draw) { _drawTreesAndFoliage = draw; }

    // The terrain's corner in the world.
    Vector3 GetPosition() const;
    // The world height of the surface below (or above) a world position, relative to the
    // terrain's own height (its object's y); 0 off the terrain or without data.
    float SampleHeight(const Vector3& worldPosition) const;
    // Normalised terrain coordinates of a world position (0..1 over the terrain in x and z).
    Vector3 WorldToNormalised(const Vector3& worldPosition) const;
    // World position of a tree instance, standing on the surface.
    Vector3 TreeWorldPosition(const TreeInstance& tree) const;

    // Brings the height-field collider on this object up to the heights now (it follows by
    // itself at the end of every frame).
    void Flush();

    void OnLateUpdate() override;
    void DeclareFields(FieldList& f) override;

protected:
    void OnEnabled() override;

private:
    TerrainDataPtr _data;
    float _lodDistance = 60;
    float _detailDistance = 80;
    float _detailDensity = 1;
    float _treeDistance = 2000;
    bool _drawTreesAndFoliage = true;
    const TerrainData* _colliderData = nullptr;
    uint64_t _colliderVersion = 0;
    Vector3 _colliderSize{0};
};

class TerrainRenderer final : public Renderer {
    HEARTH_COMPONENT(TerrainRenderer)

public:
    static constexpr int LOD_LEVELS = 4;

    Bounds WorldBounds() const override;
    void CollectDrawItems(const Camera& camera, DrawList& out) override;

    // The surface material (a "Nature/Terrain" material made on first use when none is set);
    // the renderer keeps its "_MainTex" (the weight texture) and "_LayerColor0..3" current.
    MaterialPtr SurfaceMaterial();
    // The grass material: cut-out and lit (the cards carry both windings); made on first use.
    MaterialPtr GrassMaterial();

    // What the last frame drew (the last camera's collect): chunks per level of detail, grass
    // tufts and tree instances.
    struct Stats {
        int chunks[LOD_LEVELS] = {};
        int grassChunks = 0;
        int trees = 0;
        int chunkUploads = 0;  // chunk meshes rebuilt since the renderer started
    };
    const Stats& LastStats() const { return _stats; }
    // The mesh of chunk (cx, cz) at a level of detail, built when needed (tests, tools).
    const Mesh* ChunkMesh(int cx, int cz, int lod);

    void DeclareFields(FieldList& f) override;

private:
    struct Chunk {
        MeshPtr meshes[LOD_LEVELS];
        uint64_t built[LOD_LEVELS] = {};
        Bounds bounds;  // local
        uint64_t boundsVersion = 0;
        MeshPtr grass;
        uint64_t grassDetail = 0, grassHeights = 0;
        float grassDensity = -1;
        std::vector<int> trees;  // indices into the data's instances
    };
    struct TreePart {
        Mesh* mesh = nullptr;
        MeshPtr keepMesh;
        int subMesh = 0;
        MaterialPtr material;
        Matrix4 local{1};
        bool castShadows = true;
    };
    struct TreeKind {
        std::vector<TreePart> parts;
        float height = 1;  // the template's height (for culling)
    };
    Terrain* Owner() const;
    void Sync(const TerrainData& data);
    void BuildChunkMesh(const TerrainData& data, int cx, int cz, int lod);
    void UpdateChunkBounds(const TerrainData& data, Chunk& c, int cx, int cz);
    void BuildGrass(const TerrainData& data, Chunk& c, int cx, int cz, float density);
    void BuildTreeKinds(const TerrainData& data);
    void UpdateWeightTexture(const TerrainData& data);

    mutable Ref<Terrain> _terrain;
    const TerrainData* _syncedData = nullptr;
    int _chunkCount = 0;
    std::vector<Chunk> _chunks;
    uint64_t _treeVersion = 0, _alphaVersion = 0;
    std::vector<TreeKind> _treeKinds;
    float _treeReach = 0;  // the tallest tree, for culling chunks with trees
    MaterialPtr _surface, _grass;
    std::shared_ptr<Texture2D> _weights;
    Stats _stats;
};

// A scene object with a Terrain, its renderer and its height-field collider, on the data.
SceneObject* CreateTerrainObject(const std::string& name, TerrainDataPtr data);

}  // namespace hearth
