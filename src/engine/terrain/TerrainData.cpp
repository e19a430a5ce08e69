#include "engine/terrain/TerrainData.h"

#include <algorithm>
#include <cmath>

#include "engine/Log.h"

namespace hearth {

namespace {

bool PowerOfTwoPlusOne(int n) {
    const int m = n - 1;
    return m > 0 && (m & (m - 1)) == 0;
}

size_t Cells(int w, int h) { return static_cast<size_t>(std::max(w, 0)) * static_cast<size_t>(std::max(h, 0)); }

}  // namespace

TerrainData::TerrainData() {
    _heights.assign(Cells(_resolution, _resolution), 0.0f);
    _chunkVersions.assign(Cells(ChunkCount(), ChunkCount()), 1);
    _layers.push_back(TerrainLayer{});
    _alpha.assign(Cells(_alphaResolution, _alphaResolution), 1.0f);
    _detail.clear();
}

void TerrainData::SetSize(const Vector3& size) {
    if (!std::isfinite(size.x) || !std::isfinite(size.y) || !std::isfinite(size.z)) {
        Log::Error("TerrainData: the size must be finite; it is kept");
        return;
    }
    Vector3 s = glm::max(size, Vector3(0.001f));
    if (s == _size) return;
    _size = s;
    TouchSamples(0, 0, _resolution - 1, _resolution - 1);
}

bool TerrainData::SetHeightmapResolution(int resolution) {
    if (resolution < MIN_HEIGHTMAP_RESOLUTION || resolution > MAX_HEIGHTMAP_RESOLUTION || !PowerOfTwoPlusOne(resolution)) {
        Log::Error("TerrainData: the heightmap resolution must be 2^n + 1 from 33 to 4097, not " +
                   std::to_string(resolution) + "; it stays " + std::to_string(_resolution));
        return false;
    }
    if (resolution == _resolution) return true;
    _resolution = resolution;
    _heights.assign(Cells(_resolution, _resolution), 0.0f);
    // Every chunk is new: versions start past any a renderer may have seen.
    _chunkVersions.assign(Cells(ChunkCount(), ChunkCount()), _heightsVersion + 1);
    ++_heightsVersion;
    return true;
}

Vector2 TerrainData::HeightmapScale() const {
    const float cells = static_cast<float>(_resolution - 1);
    return Vector2(_size.x / cells, _size.z / cells);
}

float TerrainData::GetHeightNormalised(int x, int z) const {
    x = std::clamp(x, 0, _resolution - 1);
    z = std::clamp(z, 0, _resolution - 1);
    return _heights[static_cast<size_t>(z) * static_cast<size_t>(_resolution) + static_cast<size_t>(x)];
}

float TerrainData::GetHeight(int x, int z) const { return GetHeightNormalised(x, z) * _size.y; }

std::vector<float> TerrainData::GetHeights(int xBase, int zBase, int width, int height) const {
    const int x0 = std::clamp(xBase, 0, _resolution), z0 = std::clamp(zBase, 0, _resolution);
    const int x1 = std::clamp(xBase + std::max(width, 0), 0, _resolution), z1 = std::clamp(zBase + std::max(height, 0), 0, _resolution);
    std::vector<float> out;
    out.reserve(Cells(x1 - x0, z1 - z0));
    for (int z = z0; z < z1; ++z)
        for (int x = x0; x < x1; ++x) out.push_back(_heights[static_cast<size_t>(z) * static_cast<size_t>(_resolution) + static_cast<size_t>(x)]);
    return out;
}

void TerrainData::SetHeights(int xBase, int zBase, const std::vector<float>& heights, int width, int height) {
    if (width < 0 || height < 0 || heights.size() < Cells(width, height)) {
        Log::Error("TerrainData.SetHeights: " + std::to_string(heights.size()) + " heights for a window of " +
                   std::to_string(width) + " x " + std::to_string(height) + "; nothing is written");
        return;
    }
    SetHeights(xBase, zBase, heights.data(), width, height);
}

void TerrainData::SetHeights(int xBase, int zBase, const float* heights, int width, int height) {
    if (!heights || width <= 0 || height <= 0) return;
    const int x0 = std::max(xBase, 0), z0 = std::max(zBase, 0);
    const int x1 = static_cast<int>(std::min<int64_t>(static_cast<int64_t>(xBase) + width, _resolution));
    const int z1 = static_cast<int>(std::min<int64_t>(static_cast<int64_t>(zBase) + height, _resolution));
    if (x0 >= x1 || z0 >= z1) return;
    int bad = 0;
    for (int z = z0; z < z1; ++z) {
        const float* row = heights + static_cast<size_t>(z - zBase) * static_cast<size_t>(width);
        float* dst = _heights.data() + static_cast<size_t>(z) * static_cast<size_t>(_resolution);
        for (int x = x0; x < x1; ++x) {
            float v = row[x - xBase];
            if (!(v >= 0.0f && v <= 1.0f)) {
                ++bad;
                v = std::isnan(v) ? 0.0f : std::clamp(v, 0.0f, 1.0f);
            }
            dst[x] = v;
        }
    }
    if (bad > 0)
        Log::Warning("TerrainData.SetHeights: " + std::to_string(bad) +
                     " heights outside 0..1 or not a number were clamped (NaN as 0)");
    TouchSamples(x0, z0, x1 - 1, z1 - 1);
}

void TerrainData::TouchSamples(int x0, int z0, int x1, int z1) {
    ++_heightsVersion;
    const int n = ChunkCount();
    // A sample on a chunk border belongs to both chunks; its normal reaches one sample further.
    const int cx0 = std::clamp((x0 - 1) / CHUNK_CELLS, 0, n - 1), cx1 = std::clamp((x1 + 1) / CHUNK_CELLS, 0, n - 1);
    const int cz0 = std::clamp((z0 - 1) / CHUNK_CELLS, 0, n - 1), cz1 = std::clamp((z1 + 1) / CHUNK_CELLS, 0, n - 1);
    for (int cz = cz0; cz <= cz1; ++cz)
        for (int cx = cx0; cx <= cx1; ++cx) _chunkVersions[static_cast<size_t>(cz) * static_cast<size_t>(n) + static_cast<size_t>(cx)] = _heightsVersion;
}

float TerrainData::GetInterpolatedHeight(float x, float z) const {
    if (!std::isfinite(x) || !std::isfinite(z)) return 0;
    const float cells = static_cast<float>(_resolution - 1);
    const float gx = std::clamp(x, 0.0f, 1.0f) * cells, gz = std::clamp(z, 0.0f, 1.0f) * cells;
    const int ix = std::min(static_cast<int>(gx), _resolution - 2), iz = std::min(static_cast<int>(gz), _resolution - 2);
    const float tx = gx - static_cast<float>(ix), tz = gz - static_cast<float>(iz);
    const float h00 = GetHeightNormalised(ix, iz), h10 = GetHeightNormalised(ix + 1, iz);
    const float h01 = GetHeightNormalised(ix, iz + 1), h11 = GetHeightNormalised(ix + 1, iz + 1);
    // Each cell is two triangles meeting on its (0, 0)-(1, 1) diagonal.
    const float h = tx >= tz ? h00 + (h10 - h00) * tx + (h11 - h10) * tz : h00 + (h11 - h01) * tx + (h01 - h00) * tz;
    return h * _size.y;
}

Vector3 TerrainData::GetInterpolatedNormal(float x, float z) const {
    if (!std::isfinite(x) || !std::isfinite(z)) return Vector3(0, 1, 0);
    // Central differences of the bilinear height field, one sample apart.
    const float cells = static_cast<float>(_resolution - 1);
    const float d = 1.0f / cells;
    const float hl = GetInterpolatedHeight(x - d, z), hr = GetInterpolatedHeight(x + d, z);
    const float hd = GetInterpolatedHeight(x, z - d), hu = GetInterpolatedHeight(x, z + d);
    const Vector2 step = HeightmapScale();
    const float dx = (std::min(x + d, 1.0f) - std::max(x - d, 0.0f)) * cells * step.x;
    const float dz = (std::min(z + d, 1.0f) - std::max(z - d, 0.0f)) * cells * step.y;
    Vector3 n(-(hr - hl) / std::max(dx, 1e-6f), 1.0f, -(hu - hd) / std::max(dz, 1e-6f));
    return glm::normalize(n);
}

float TerrainData::GetSteepness(float x, float z) const {
    const Vector3 n = GetInterpolatedNormal(x, z);
    return glm::degrees(std::acos(std::clamp(n.y, -1.0f, 1.0f)));
}

void TerrainData::SetAlphamapResolution(int resolution) {
    resolution = std::clamp(resolution, 16, 4096);
    if (resolution == _alphaResolution) return;
    _alphaResolution = resolution;
    const size_t layers = std::max<size_t>(_layers.size(), 1);
    _alpha.assign(Cells(resolution, resolution) * layers, 0.0f);
    for (size_t i = 0; i < Cells(resolution, resolution); ++i) _alpha[i * layers] = 1.0f;
    ++_alphaVersion;
}

void TerrainData::SetTerrainLayers(std::vector<TerrainLayer> layers) {
    const size_t oldCount = _layers.size(), newCount = layers.size();
    const size_t cells = Cells(_alphaResolution, _alphaResolution);
    std::vector<float> alpha(cells * newCount, 0.0f);
    for (size_t i = 0; i < cells; ++i) {
        for (size_t l = 0; l < std::min(oldCount, newCount); ++l) alpha[i * newCount + l] = _alpha[i * oldCount + l];
        if (oldCount == 0 && newCount > 0) alpha[i * newCount] = 1.0f;
    }
    _layers = std::move(layers);
    _alpha = std::move(alpha);
    ++_alphaVersion;
}

AlphaMaps TerrainData::GetAlphamaps(int x, int z, int width, int height) const {
    AlphaMaps out;
    const int x0 = std::clamp(x, 0, _alphaResolution), z0 = std::clamp(z, 0, _alphaResolution);
    const int x1 = std::clamp(x + std::max(width, 0), 0, _alphaResolution);
    const int z1 = std::clamp(z + std::max(height, 0), 0, _alphaResolution);
    out.width = x1 - x0;
    out.height = z1 - z0;
    out.layers = AlphamapLayers();
    out.weights.resize(Cells(out.width, out.height) * static_cast<size_t>(out.layers));
    const size_t L = static_cast<size_t>(out.layers);
    for (int zz = z0; zz < z1; ++zz)
        for (int xx = x0; xx < x1; ++xx)
            for (size_t l = 0; l < L; ++l)
                out.weights[(Cells(zz - z0, out.width) + static_cast<size_t>(xx - x0)) * L + l] =
                    _alpha[(Cells(zz, _alphaResolution) + static_cast<size_t>(xx)) * L + l];
    return out;
}

void TerrainData::SetAlphamaps(int x, int z, const AlphaMaps& maps) {
    if (maps.layers != AlphamapLayers() || maps.width < 0 || maps.height < 0 ||
        maps.weights.size() < Cells(maps.width, maps.height) * static_cast<size_t>(std::max(maps.layers, 0))) {
        Log::Error("TerrainData.SetAlphamaps: the maps have " + std::to_string(maps.layers) + " layers, the terrain " +
                   std::to_string(AlphamapLayers()) + " (or fewer weights than cells); nothing is written");
        return;
    }
    const size_t L = static_cast<size_t>(maps.layers);
    for (int zz = 0; zz < maps.height; ++zz) {
        const int tz = z + zz;
        if (tz < 0 || tz >= _alphaResolution) continue;
        for (int xx = 0; xx < maps.width; ++xx) {
            const int tx = x + xx;
            if (tx < 0 || tx >= _alphaResolution) continue;
            for (size_t l = 0; l < L; ++l) {
                float w = maps.weights[(Cells(zz, maps.width) + static_cast<size_t>(xx)) * L + l];
                _alpha[(Cells(tz, _alphaResolution) + static_cast<size_t>(tx)) * L + l] = std::isfinite(w) ? std::clamp(w, 0.0f, 1.0f) : 0.0f;
            }
        }
    }
    ++_alphaVersion;
}

void TerrainData::SetDetailResolution(int resolution) {
    resolution = std::clamp(resolution, 0, 4096);
    if (resolution == _detailResolution) return;
    _detailResolution = resolution;
    for (auto& layer : _detail) layer.assign(Cells(resolution, resolution), 0);
    ++_detailVersion;
}

void TerrainData::SetDetailPrototypes(std::vector<DetailPrototype> prototypes) {
    _detailPrototypes = std::move(prototypes);
    _detail.resize(_detailPrototypes.size());
    for (auto& layer : _detail)
        if (layer.size() != Cells(_detailResolution, _detailResolution)) layer.assign(Cells(_detailResolution, _detailResolution), 0);
    ++_detailVersion;
}

std::vector<int> TerrainData::GetDetailLayer(int x, int z, int width, int height, int layer) const {
    if (layer < 0 || layer >= static_cast<int>(_detail.size())) {
        Log::Error("TerrainData.GetDetailLayer: there is no detail layer " + std::to_string(layer));
        return {};
    }
    const int x0 = std::clamp(x, 0, _detailResolution), z0 = std::clamp(z, 0, _detailResolution);
    const int x1 = std::clamp(x + std::max(width, 0), 0, _detailResolution);
    const int z1 = std::clamp(z + std::max(height, 0), 0, _detailResolution);
    std::vector<int> out;
    out.reserve(Cells(x1 - x0, z1 - z0));
    const auto& d = _detail[static_cast<size_t>(layer)];
    for (int zz = z0; zz < z1; ++zz)
        for (int xx = x0; xx < x1; ++xx) out.push_back(d[Cells(zz, _detailResolution) + static_cast<size_t>(xx)]);
    return out;
}

void TerrainData::SetDetailLayer(int x, int z, int layer, const std::vector<int>& counts, int width, int height) {
    if (layer < 0 || layer >= static_cast<int>(_detail.size()) || width < 0 || height < 0 || counts.size() < Cells(width, height)) {
        Log::Error("TerrainData.SetDetailLayer: no detail layer " + std::to_string(layer) +
                   ", or fewer counts than cells; nothing is written");
        return;
    }
    auto& d = _detail[static_cast<size_t>(layer)];
    for (int zz = 0; zz < height; ++zz) {
        const int tz = z + zz;
        if (tz < 0 || tz >= _detailResolution) continue;
        for (int xx = 0; xx < width; ++xx) {
            const int tx = x + xx;
            if (tx < 0 || tx >= _detailResolution) continue;
            d[Cells(tz, _detailResolution) + static_cast<size_t>(tx)] =
                static_cast<uint8_t>(std::clamp(counts[Cells(zz, width) + static_cast<size_t>(xx)], 0, MAX_DETAIL_PER_CELL));
        }
    }
    ++_detailVersion;
}

void TerrainData::SetTreePrototypes(std::vector<TreePrototype> prototypes) {
    _treePrototypes = std::move(prototypes);
    const size_t before = _trees.size();
    const int n = static_cast<int>(_treePrototypes.size());
    std::erase_if(_trees, [n](const TreeInstance& t) { return t.prototypeIndex >= n; });
    if (_trees.size() != before)
        Log::Warning("TerrainData: " + std::to_string(before - _trees.size()) +
                     " trees named a prototype that is gone and were removed");
    ++_treeVersion;
}

void TerrainData::SetTreeInstances(std::vector<TreeInstance> trees) {
    const int n = static_cast<int>(_treePrototypes.size());
    size_t dropped = 0;
    std::vector<TreeInstance> kept;
    kept.reserve(trees.size());
    for (TreeInstance& t : trees) {
        if (t.prototypeIndex < 0 || t.prototypeIndex >= n || !std::isfinite(t.position.x) || !std::isfinite(t.position.y) ||
            !std::isfinite(t.position.z)) {
            ++dropped;
            continue;
        }
        t.position = glm::clamp(t.position, Vector3(0), Vector3(1));
        kept.push_back(t);
    }
    if (dropped > 0)
        Log::Warning("TerrainData.SetTreeInstances: " + std::to_string(dropped) +
                     " trees with an unknown prototype or a position that is not a number were left out");
    _trees = std::move(kept);
    ++_treeVersion;
}

}  // namespace hearth
