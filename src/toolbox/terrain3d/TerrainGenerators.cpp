#include "toolbox/terrain3d/TerrainGenerators.h"

#include <algorithm>
#include <cmath>

#include "engine/Log.h"
#include "engine/Random.h"
#include "engine/SceneObject.h"

namespace chimney {

using namespace hearth;

void TerrainNoiseGenerator::DeclareFields(FieldList& f) {
    f("Octaves", Octaves)("Scale", Scale)("Lacunarity", Lacunarity)("Persistance", Persistance)("Offset", Offset)(
        "RandomOffset", RandomOffset);
}

Terrain* TerrainNoiseGenerator::GetTerrain() const { return GetSceneObject()->GetComponent<Terrain>(); }

TerrainData* TerrainNoiseGenerator::Data(const char* who) const {
    Terrain* t = GetTerrain();
    if (!t || !t->GetTerrainData()) {
        Log::Error(std::string(who) + ": no terrain with data on '" + GetSceneObject()->GetName() + "'");
        return nullptr;
    }
    return t->GetTerrainData().get();
}

void TerrainNoiseGenerator::DrawOffset() {
    if (RandomOffset) Offset = Random::Range(0.0f, 9999.0f);
}

// ----- heights -----

void TerrainHeightGenerator::DeclareFields(FieldList& f) {
    TerrainNoiseGenerator::DeclareFields(f);
    f("FalloffDirection", FalloffDirection)("FalloffRange", FalloffRange)("UseFalloffMap", UseFalloffMap)("HeightCurve",
                                                                                                        HeightCurve);
}

FloatMap TerrainHeightGenerator::GenerateHeights(int size) {
    FloatMap falloff;
    if (UseFalloffMap) falloff = HelperTerrain::GenerateFalloffMap(size, FalloffDirection, FalloffRange);
    float mn = 0, mx = 0;
    FloatMap map = HelperTerrain::GeneratePerlinMap(size, Octaves, Scale, Lacunarity, Persistance, Offset, mn, mx);
    const bool curve = HeightCurve.KeyCount() > 0;
    if (!curve) Log::Warning("TerrainHeightGenerator: HeightCurve has no keys; heights follow the noise straight");
    const float span = mx - mn;
    for (int x = 0; x < map.size; ++x)
        for (int y = 0; y < map.size; ++y) {
            float t = mx == mn ? 0.0f : std::clamp((map.At(x, y) - mn) / span, 0.0f, 1.0f);
            if (UseFalloffMap) t -= falloff.At(x, y);
            map.At(x, y) = t >= 0 ? (curve ? HeightCurve.Evaluate(t) : t) : 0.0f;
        }
    return map;
}

void TerrainHeightGenerator::Generate() {
    TerrainData* data = Data("TerrainHeightGenerator");
    if (!data) return;
    DrawOffset();
    const int res = data->HeightmapResolution();
    const FloatMap map = GenerateHeights(res);
    // The map's first index runs along x: the terrain's rows run along z.
    std::vector<float> rows(map.values.size());
    for (int x = 0; x < res; ++x)
        for (int z = 0; z < res; ++z) rows[static_cast<size_t>(z) * static_cast<size_t>(res) + static_cast<size_t>(x)] = map.At(x, z);
    data->SetHeights(0, 0, rows, res, res);
}

void TerrainHeightGenerator::Clear() {
    TerrainData* data = Data("TerrainHeightGenerator");
    if (!data) return;
    const int res = data->HeightmapResolution();
    data->SetHeights(0, 0, std::vector<float>(static_cast<size_t>(res) * static_cast<size_t>(res), 0.0f), res, res);
}

// ----- grass -----

void TerrainGrassGenerator::DeclareFields(FieldList& f) {
    TerrainNoiseGenerator::DeclareFields(f);
    f("MinHeight", MinHeight)("MaxHeight", MaxHeight)("MaxSteepness", MaxSteepness)("IslandsSize", IslandsSize)(
        "Density", Density)("GrassTextures", GrassTextures);
}

void TerrainGrassGenerator::Generate() {
    TerrainData* data = Data("TerrainGrassGenerator");
    if (!data) return;
    DrawOffset();
    std::vector<DetailPrototype> prototypes;
    for (const Texture2DPtr& texture : GrassTextures) {
        DetailPrototype p;
        p.prototypeTexture = texture;
        prototypes.push_back(p);
    }
    data->SetDetailPrototypes(std::move(prototypes));
    const int dw = data->DetailWidth(), dh = data->DetailHeight();
    float mn = 0, mx = 0;
    const FloatMap noise = HelperTerrain::GeneratePerlinMap(dw, Octaves, Scale, Lacunarity, Persistance, Offset, mn, mx);
    const int aw = data->AlphamapWidth(), ah = data->AlphamapHeight();
    // Cells of the weight map's size that the detail layer also has (a detail layer smaller
    // than the weight map is filled only where it reaches).
    const int w = std::min(aw, dw), h = std::min(ah, dh);
    for (int layer = 0; layer < static_cast<int>(data->DetailPrototypes().size()); ++layer) {
        std::vector<int> cells = data->GetDetailLayer(0, 0, dw, dh, layer);
        for (int i = 0; i < w; ++i)
            for (int j = 0; j < h; ++j) {
                const float height = data->GetHeight(i, j);
                const float r1 = Random::Range(-1.0f, 1.0f), r2 = Random::Range(-1.0f, 1.0f);
                const float steepness = data->GetSteepness((static_cast<float>(i) + r1) / static_cast<float>(aw),
                                                           (static_cast<float>(j) + r2) / static_cast<float>(ah));
                const bool grows = noise.At(i, j) < IslandsSize && steepness < MaxSteepness && MinHeight < height &&
                                   height < MaxHeight;
                // Cell (i, j) of the layer: i across, j along the rows.
                cells[static_cast<size_t>(j) * static_cast<size_t>(dw) + static_cast<size_t>(i)] = grows ? Density : 0;
            }
        data->SetDetailLayer(0, 0, layer, cells, dw, dh);
    }
}

void TerrainGrassGenerator::Clear() {
    if (TerrainData* data = Data("TerrainGrassGenerator")) data->SetDetailPrototypes({});
}

// ----- trees -----

void TerrainTreeGenerator::DeclareFields(FieldList& f) {
    TerrainNoiseGenerator::DeclareFields(f);
    f("MinHeight", MinHeight)("MaxHeight", MaxHeight)("MaxSteepness", MaxSteepness)("IslandsSize", IslandsSize)(
        "Density", Density)("TreePrefabs", TreePrefabs);
}

void TerrainTreeGenerator::Generate() {
    TerrainData* data = Data("TerrainTreeGenerator");
    if (!data) return;
    DrawOffset();
    std::vector<TreePrototype> prototypes;
    for (const auto& prefab : TreePrefabs)
        if (prefab) prototypes.push_back(TreePrototype{prefab});
    if (prototypes.size() != TreePrefabs.size())
        Log::Warning("TerrainTreeGenerator: " + std::to_string(TreePrefabs.size() - prototypes.size()) +
                     " of TreePrefabs are empty and are left out");
    data->SetTreePrototypes(prototypes);
    if (prototypes.empty()) {
        Log::Warning("TerrainTreeGenerator: no tree templates; no trees are placed");
        data->SetTreeInstances({});
        return;
    }
    const int dw = data->DetailWidth();
    float mn = 0, mx = 0;
    const FloatMap noise = HelperTerrain::GeneratePerlinMap(dw, Octaves, Scale, Lacunarity, Persistance, Offset, mn, mx);
    const int aw = data->AlphamapWidth(), ah = data->AlphamapHeight();
    const float terrainHeight = data->Size().y;
    std::vector<Vector3> points;
    for (int i = 0; i < aw; ++i)
        for (int j = 0; j < ah; ++j) {
            const float height = data->GetHeight(i, j);
            const float x = (static_cast<float>(i) + Random::Range(-1.0f, 1.0f)) / static_cast<float>(aw);
            const float z = (static_cast<float>(j) + Random::Range(-1.0f, 1.0f)) / static_cast<float>(ah);
            const float steepness = data->GetSteepness(x, z);
            const float r = Random::Value();
            // The noise covers the detail layer's cells; beyond them a cell has no island.
            const bool island = i < noise.size && j < noise.size && noise.At(i, j) < IslandsSize;
            if (Density > r && island && steepness < MaxSteepness && MinHeight < height && height < MaxHeight)
                points.emplace_back(x, height / terrainHeight, z);
        }
    std::vector<TreeInstance> trees;
    trees.reserve(points.size());
    const int kinds = static_cast<int>(prototypes.size());
    for (const Vector3& p : points) {
        TreeInstance t;
        t.position = p;
        t.prototypeIndex = Random::Range(0, kinds);
        t.color = t.lightmapColor = Color(1, 1, 1, 1);
        t.heightScale = 1 + Random::Range(-0.25f, 0.5f);
        t.widthScale = 1 + Random::Range(-0.5f, 0.25f);
        t.rotation = 0;
        trees.push_back(t);
    }
    data->SetTreeInstances(std::move(trees));
}

void TerrainTreeGenerator::Clear() {
    if (TerrainData* data = Data("TerrainTreeGenerator")) data->SetTreePrototypes({});
}

}  // namespace chimney
