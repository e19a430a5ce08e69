#pragma once
// The data of a height-map terrain: its size, the heightmap (normalised heights on a grid of
// 2ⁿ+1 samples a side), the texture-weight maps (one weight per layer per cell, blended by the
// surface shader), the detail layers (grass: a count of tufts per cell for each detail
// prototype) and the trees (instances of template objects at normalised positions).
//
// Grids are row-major by z: a map of `width` × `height` cells holds cell (x, z) at
// [z * width + x] (and, for the weight maps, its layers next to each other). Normalised
// positions run 0..1 across the terrain's size in x and z, and 0..1 up to its height in y.
//
// Every write records which surface chunks it touched, so a terrain re-uploads only those.
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "engine/Math.h"
#include "engine/Ref.h"
#include "engine/SceneObject.h"
#include "engine/render/Texture.h"

namespace hearth {

// A layer of the surface: what a weight of 1 in its map looks like. The shader blends the
// colours of the first four layers (a texture's mean colour when it has one, times `tint`).
struct TerrainLayer {
    std::string name;
    Texture2DPtr diffuseTexture;
    Color tint{1, 1, 1, 1};
};

// A kind of grass: its card texture (a generated blade tuft when empty) and its size and colour
// range; each tuft picks between the two colours and sizes by a noise of its place.
struct DetailPrototype {
    Texture2DPtr prototypeTexture;
    Color healthyColor{0.62f, 0.72f, 0.55f, 1};
    Color dryColor{0.80f, 0.78f, 0.62f, 1};
    float minWidth = 0.5f, maxWidth = 0.9f;
    float minHeight = 0.4f, maxHeight = 0.8f;
};

// A kind of tree: a template whose renderers draw each instance and whose collider (capsule or
// box) shapes its navigation obstacle.
struct TreePrototype {
    Ref<SceneObject> prefab;
};

struct TreeInstance {
    Vector3 position{0};  // normalised: 0..1 across the terrain, y 0..1 of its height
    float widthScale = 1, heightScale = 1;
    float rotation = 0;  // about the up axis, radians
    Color color{1, 1, 1, 1};
    Color lightmapColor{1, 1, 1, 1};
    int prototypeIndex = 0;
};

// A window of texture-weight maps: width × height cells of `layers` weights each.
struct AlphaMaps {
    int width = 0, height = 0, layers = 0;
    std::vector<float> weights;  // [(z * width + x) * layers + layer]
    float& At(int x, int z, int layer) {
        return weights[(static_cast<size_t>(z) * static_cast<size_t>(width) + static_cast<size_t>(x)) *
                           static_cast<size_t>(layers) +
                       static_cast<size_t>(layer)];
    }
    float At(int x, int z, int layer) const { return const_cast<AlphaMaps*>(this)->At(x, z, layer); }
};

class TerrainData {
public:
    // The surface is drawn in square chunks of this many heightmap cells a side.
    static constexpr int CHUNK_CELLS = 32;
    static constexpr int MIN_HEIGHTMAP_RESOLUTION = 33, MAX_HEIGHTMAP_RESOLUTION = 4097;
    static constexpr int MAX_DETAIL_PER_CELL = 16;

    TerrainData();

    // World size: x and z across, y the height a normalised height of 1 reaches. Sizes are
    // kept at least 0.001 (a smaller or non-finite one is refused with an error).
    const Vector3& Size() const { return _size; }
    void SetSize(const Vector3& size);

    // Samples a side: 2ⁿ+1 from 33 to 4097; anything else is refused with an error and the
    // resolution is kept. A new resolution flattens the heights to 0.
    int HeightmapResolution() const { return _resolution; }
    bool SetHeightmapResolution(int resolution);
    // World distance between two samples in x and z.
    Vector2 HeightmapScale() const;

    // The normalised height of a sample; coordinates are clamped to the heightmap.
    float GetHeightNormalised(int x, int z) const;
    // The world height of a sample (GetHeightNormalised times Size().y).
    float GetHeight(int x, int z) const;
    // width × height normalised heights from (xBase, zBase); the window is clamped to the map.
    std::vector<float> GetHeights(int xBase, int zBase, int width, int height) const;
    // Writes width × height normalised heights at (xBase, zBase), row-major by z. Parts outside
    // the map are dropped; values outside 0..1 are clamped and NaN counts as 0, with one warning
    // per call. Too few values: refused with an error.
    void SetHeights(int xBase, int zBase, const std::vector<float>& heights, int width, int height);
    void SetHeights(int xBase, int zBase, const float* heights, int width, int height);
    // World height at a normalised (x, z), interpolated across the sample's cell along the
    // same two triangles the surface and the collider are made of.
    float GetInterpolatedHeight(float x, float z) const;
    Vector3 GetInterpolatedNormal(float x, float z) const;
    // The slope at a normalised (x, z) in degrees: 0 flat, 90 vertical.
    float GetSteepness(float x, float z) const;

    // Texture-weight maps: alphamapResolution cells a side (16 to 4096), one weight per layer.
    // New maps put the whole weight on layer 0.
    int AlphamapResolution() const { return _alphaResolution; }
    int AlphamapWidth() const { return _alphaResolution; }
    int AlphamapHeight() const { return _alphaResolution; }
    void SetAlphamapResolution(int resolution);
    int AlphamapLayers() const { return static_cast<int>(_layers.size()); }
    const std::vector<TerrainLayer>& TerrainLayers() const { return _layers; }
    // Replacing the layers keeps the weights of the layers that remain; new ones start at 0
    // (layer 0 at 1 when there was none).
    void SetTerrainLayers(std::vector<TerrainLayer> layers);
    AlphaMaps GetAlphamaps(int x, int z, int width, int height) const;
    // Writes the window back; maps of another layer count are refused with an error.
    void SetAlphamaps(int x, int z, const AlphaMaps& maps);
    uint64_t AlphamapVersion() const { return _alphaVersion; }

    // Detail (grass) layers: detailResolution cells a side (0 to 4096), a tuft count of 0..16
    // per cell for each prototype.
    int DetailResolution() const { return _detailResolution; }
    int DetailWidth() const { return _detailResolution; }
    int DetailHeight() const { return _detailResolution; }
    void SetDetailResolution(int resolution);
    const std::vector<DetailPrototype>& DetailPrototypes() const { return _detailPrototypes; }
    // Layers follow the prototypes: kept for the ones that remain, empty for new ones.
    void SetDetailPrototypes(std::vector<DetailPrototype> prototypes);
    // width × height counts of a layer from (x, z); an unknown layer gives an empty list and an error.
    std::vector<int> GetDetailLayer(int x, int z, int width, int height, int layer) const;
    // Counts are clamped to 0..16; an unknown layer or too few values: refused with an error.
    void SetDetailLayer(int x, int z, int layer, const std::vector<int>& counts, int width, int height);
    uint64_t DetailVersion() const { return _detailVersion; }

    // Trees.
    const std::vector<TreePrototype>& TreePrototypes() const { return _treePrototypes; }
    // Instances whose prototype no longer exists are removed (with a warning naming how many).
    void SetTreePrototypes(std::vector<TreePrototype> prototypes);
    const std::vector<TreeInstance>& TreeInstances() const { return _trees; }
    int TreeInstanceCount() const { return static_cast<int>(_trees.size()); }
    // Instances naming a prototype that does not exist, or with a position that is not finite,
    // are left out with one warning; positions are clamped to 0..1.
    void SetTreeInstances(std::vector<TreeInstance> trees);
    uint64_t TreeVersion() const { return _treeVersion; }

    // Change tracking of the surface: the version of each chunk (ChunkCount() a side) moves
    // when a write touches its samples; HeightsVersion() moves with every height write.
    int ChunkCount() const { return (_resolution - 1) / CHUNK_CELLS; }
    uint64_t ChunkVersion(int cx, int cz) const {
        return _chunkVersions[static_cast<size_t>(cz) * static_cast<size_t>(ChunkCount()) + static_cast<size_t>(cx)];
    }
    uint64_t HeightsVersion() const { return _heightsVersion; }
    const std::vector<float>& RawHeights() const { return _heights; }

private:
    void TouchSamples(int x0, int z0, int x1, int z1);
    Vector3 _size{1000, 600, 1000};
    int _resolution = 513;
    std::vector<float> _heights;
    std::vector<uint64_t> _chunkVersions;
    uint64_t _heightsVersion = 1;
    int _alphaResolution = 512;
    std::vector<TerrainLayer> _layers;
    std::vector<float> _alpha;  // [(z * res + x) * layers + layer]
    uint64_t _alphaVersion = 1;
    int _detailResolution = 1024;
    std::vector<DetailPrototype> _detailPrototypes;
    std::vector<std::vector<uint8_t>> _detail;  // per prototype, [z * res + x]
    uint64_t _detailVersion = 1;
    std::vector<TreePrototype> _treePrototypes;
    std::vector<TreeInstance> _trees;
    uint64_t _treeVersion = 1;
};

using TerrainDataPtr = std::shared_ptr<TerrainData>;

}  // namespace hearth
