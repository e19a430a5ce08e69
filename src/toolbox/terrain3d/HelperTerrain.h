#pragma once
// Maps for terrain decoration: fractal gradient noise, an edge falloff, and two helpers on a
// terrain's texture-weight maps. Maps are size × size floats indexed map[x * size + y]
// (`FloatMap::At(x, y)`).
#include <vector>

#include "engine/Math.h"
#include "engine/terrain/TerrainData.h"

namespace chimney {

struct FloatMap {
    int size = 0;
    std::vector<float> values;
    float& At(int x, int y) { return values[static_cast<size_t>(x) * static_cast<size_t>(size) + static_cast<size_t>(y)]; }
    float At(int x, int y) const { return values[static_cast<size_t>(x) * static_cast<size_t>(size) + static_cast<size_t>(y)]; }
};

class HelperTerrain {
public:
    // Sums `octaves` layers of the engine's Perlin noise (each 2n - 1, frequency times
    // `lacunarity` and amplitude times `persistance` per layer) around the map's middle.
    // `scale` of 0 or less counts as 0.0001; octaves below 0 count as 0. `minHeight` and
    // `maxHeight` receive the smallest and largest sums as the fill meets them (the first cell
    // can only raise the largest). Rows are filled on several threads.
    static FloatMap GeneratePerlinMap(int size, int octaves, float scale, float lacunarity, float persistance, float offset,
                                      float& minHeight, float& maxHeight);
    // 0 in the middle rising towards 1 at the edges: v = max(|2i/size - 1|, |2j/size - 1|),
    // v^direction / (v^direction + (range - range·v)^direction).
    static FloatMap GenerateFalloffMap(int size, float direction, float range);
    // For every cell with weight in `oldLayer`, moves that weight to `newLayer` (overwriting it)
    // and clears `oldLayer`. A layer the maps do not have: an error, nothing changes.
    static void Replace(hearth::AlphaMaps& maps, int oldLayer, int newLayer);
    // The same for each pair of the lists; lists of different lengths: "Must same layer count"
    // in the error log, nothing changes.
    static void Replace(hearth::AlphaMaps& maps, const std::vector<int>& oldLayers, const std::vector<int>& newLayers);
    // The weight maps of a width × height window centred on a world position; mapX and mapZ
    // receive the window's corner in weight-map cells (rounded half to even).
    static hearth::AlphaMaps GetMaps(const hearth::TerrainData& terrainData, const hearth::Vector3& targetPosition,
                                     const hearth::Vector3& terrainPosition, int width, int height, int& mapX, int& mapZ);
};

}  // namespace chimney
