#include "toolbox/terrain3d/HelperTerrain.h"

#include <algorithm>
#include <cfenv>
#include <cmath>
#include <limits>
#include <thread>

#include "engine/Log.h"
#include "engine/Noise.h"

namespace chimney {

using namespace hearth;

FloatMap HelperTerrain::GeneratePerlinMap(int size, int octaves, float scale, float lacunarity, float persistance,
                                          float offset, float& minHeight, float& maxHeight) {
    minHeight = std::numeric_limits<float>::max();
    maxHeight = -std::numeric_limits<float>::max();
    FloatMap map;
    map.size = std::max(size, 0);
    map.values.assign(static_cast<size_t>(map.size) * static_cast<size_t>(map.size), 0.0f);
    if (map.size == 0) return map;
    if (scale <= 0) scale = 0.0001f;
    octaves = std::max(octaves, 0);
    const float half = static_cast<float>(map.size) / 2.0f;
    // Each layer's frequency and amplitude, worked out once.
    std::vector<float> frequency(static_cast<size_t>(octaves)), amplitude(static_cast<size_t>(octaves));
    float f = 1, a = 1;
    for (int o = 0; o < octaves; ++o) {
        frequency[static_cast<size_t>(o)] = f;
        amplitude[static_cast<size_t>(o)] = a;
        f *= lacunarity;
        a *= persistance;
    }
    auto fillRows = [&](int x0, int x1) {
        for (int x = x0; x < x1; ++x)
            for (int y = 0; y < map.size; ++y) {
                float sum = 0;
                const float px = (static_cast<float>(x) - half + offset) / scale, py = (static_cast<float>(y) - half + offset) / scale;
                for (int o = 0; o < octaves; ++o) {
                    const float fr = frequency[static_cast<size_t>(o)];
                    const float n = Noise::Perlin(fr * px, fr * py);
                    const float add = amplitude[static_cast<size_t>(o)] * (2.0f * n - 1.0f);
                    if (std::isfinite(add)) sum += add;  // an amplitude grown past float's range adds nothing
                }
                map.At(x, y) = sum;
            }
    };
    const size_t work = static_cast<size_t>(map.size) * static_cast<size_t>(map.size) * static_cast<size_t>(std::max(octaves, 1));
    const int threads = static_cast<int>(std::clamp<size_t>(std::min<size_t>(std::thread::hardware_concurrency(), 15), 1,
                                                            std::max<size_t>(work / 65536, 1)));
    if (threads <= 1) {
        fillRows(0, map.size);
    } else {
        std::vector<std::thread> pool;
        const int rows = (map.size + threads - 1) / threads;
        for (int t = 0; t < threads; ++t) {
            const int x0 = t * rows, x1 = std::min(map.size, x0 + rows);
            if (x0 < x1) pool.emplace_back(fillRows, x0, x1);
        }
        for (auto& th : pool) th.join();
    }
    // The running extremes in fill order (x, then y): a new largest is not also tested as a new
    // smallest, so the first cell only sets the largest.
    for (size_t i = 0; i < map.values.size(); ++i) {
        const float v = map.values[i];
        if (v > maxHeight) maxHeight = v;
        else if (v < minHeight) minHeight = v;
    }
    return map;
}

FloatMap HelperTerrain::GenerateFalloffMap(int size, float direction, float range) {
    FloatMap map;
    map.size = std::max(size, 0);
    map.values.assign(static_cast<size_t>(map.size) * static_cast<size_t>(map.size), 0.0f);
    const float s = static_cast<float>(map.size);
    for (int i = 0; i < map.size; ++i)
        for (int j = 0; j < map.size; ++j) {
            const float v = std::max(std::fabs(2.0f * static_cast<float>(i) / s - 1.0f), std::fabs(2.0f * static_cast<float>(j) / s - 1.0f));
            const float a = std::pow(v, direction), b = std::pow(range - range * v, direction);
            const float value = a / (a + b);
            map.At(i, j) = std::isfinite(value) ? value : (v >= 1 ? 1.0f : 0.0f);
        }
    return map;
}

void HelperTerrain::Replace(AlphaMaps& maps, int oldLayer, int newLayer) {
    if (oldLayer < 0 || newLayer < 0 || oldLayer >= maps.layers || newLayer >= maps.layers) {
        Log::Error("HelperTerrain.Replace: layer " + std::to_string(oldLayer) + " or " + std::to_string(newLayer) +
                   " is not one of the maps' " + std::to_string(maps.layers) + " layers; nothing changes");
        return;
    }
    if (oldLayer == newLayer) return;
    for (int z = 0; z < maps.height; ++z)
        for (int x = 0; x < maps.width; ++x)
            if (maps.At(x, z, oldLayer) > 0) {
                maps.At(x, z, newLayer) = maps.At(x, z, oldLayer);
                maps.At(x, z, oldLayer) = 0;
            }
}

void HelperTerrain::Replace(AlphaMaps& maps, const std::vector<int>& oldLayers, const std::vector<int>& newLayers) {
    if (oldLayers.size() != newLayers.size()) {
        Log::Error("Must same layer count");
        return;
    }
    for (size_t k = 0; k < oldLayers.size(); ++k)
        if (oldLayers[k] < 0 || newLayers[k] < 0 || oldLayers[k] >= maps.layers || newLayers[k] >= maps.layers) {
            Log::Error("HelperTerrain.Replace: a layer of the lists is not one of the maps' " + std::to_string(maps.layers) +
                       " layers; nothing changes");
            return;
        }
    for (int z = 0; z < maps.height; ++z)
        for (int x = 0; x < maps.width; ++x)
            for (size_t k = 0; k < oldLayers.size(); ++k) {
                const int from = oldLayers[k], to = newLayers[k];
                if (from == to || maps.At(x, z, from) <= 0) continue;
                maps.At(x, z, to) = maps.At(x, z, from);
                maps.At(x, z, from) = 0;
            }
}

AlphaMaps HelperTerrain::GetMaps(const TerrainData& terrainData, const Vector3& targetPosition, const Vector3& terrainPosition,
                                 int width, int height, int& mapX, int& mapZ) {
    const Vector3& size = terrainData.Size();
    // Half the window in whole cells (integer halves), then rounded half to even.
    const float x = (targetPosition.x - terrainPosition.x) / size.x * static_cast<float>(terrainData.AlphamapWidth()) -
                    static_cast<float>(width / 2);
    const float z = (targetPosition.z - terrainPosition.z) / size.z * static_cast<float>(terrainData.AlphamapHeight()) -
                    static_cast<float>(height / 2);
    const int saved = std::fegetround();
    std::fesetround(FE_TONEAREST);
    auto round = [](float v) {
        if (!std::isfinite(v)) return 0;
        return static_cast<int>(std::clamp(std::nearbyint(static_cast<double>(v)), -1e9, 1e9));
    };
    mapX = round(x);
    mapZ = round(z);
    std::fesetround(saved);
    return terrainData.GetAlphamaps(mapX, mapZ, width, height);
}

}  // namespace chimney
