#pragma once
// Generators that fill the height-map terrain on their own object: heights from fractal noise
// shaped by a curve (and an optional falloff towards the edges), grass in the detail layers and
// trees as terrain tree instances. Each has Generate() and Clear(); without a Terrain (or its
// data) on the object they write an error and do nothing.
#include <vector>

#include "engine/Behaviour.h"
#include "engine/anim/Curve.h"
#include "engine/render/Texture.h"
#include "engine/terrain/Terrain.h"
#include "toolbox/terrain3d/HelperTerrain.h"

namespace chimney {

// The noise settings the three map-driven generators share.
class TerrainNoiseGenerator : public hearth::Behaviour {
public:
    int Octaves = 4;
    float Scale = 40;  // cells per noise unit; 0 or less counts as 0.0001
    float Lacunarity = 2;
    float Persistance = 0.5f;
    float Offset = 0;
    bool RandomOffset = true;  // a new Offset in [0, 9999] at each Generate

    virtual void Generate() = 0;
    virtual void Clear() = 0;
    void DeclareFields(hearth::FieldList& f) override;

protected:
    // The terrain's data, or nullptr with an error naming the generator.
    hearth::TerrainData* Data(const char* who) const;
    hearth::Terrain* GetTerrain() const;
    void DrawOffset();
};

class TerrainHeightGenerator final : public TerrainNoiseGenerator {
    HEARTH_COMPONENT(TerrainHeightGenerator)

public:
    float FalloffDirection = 3;
    float FalloffRange = 3;
    bool UseFalloffMap = false;
    // From 0..1 (the normalised noise) to the terrain's normalised height; a curve without keys
    // counts as the straight line from 0 to 1 (with a warning).
    hearth::AnimationCurve HeightCurve = hearth::AnimationCurve::Linear(0, 0, 1, 1);

    void Generate() override;
    // Every height to 0.
    void Clear() override;
    // The heights Generate would set (size × size, FloatMap::At(x, z)), without setting them.
    FloatMap GenerateHeights(int size);
    void DeclareFields(hearth::FieldList& f) override;
};

class TerrainGrassGenerator final : public TerrainNoiseGenerator {
    HEARTH_COMPONENT(TerrainGrassGenerator)

public:
    float MinHeight = 0;
    float MaxHeight = 100;
    float MaxSteepness = 1;
    float IslandsSize = 0;
    int Density = 1;  // tufts per cell (the terrain keeps 0..16)
    std::vector<hearth::Texture2DPtr> GrassTextures;

    void Generate() override;
    // Removes the detail prototypes (and their layers).
    void Clear() override;
    void DeclareFields(hearth::FieldList& f) override;
};

class TerrainTreeGenerator final : public TerrainNoiseGenerator {
    HEARTH_COMPONENT(TerrainTreeGenerator)

public:
    float MinHeight = 0;
    float MaxHeight = 100;
    float MaxSteepness = 30;
    float IslandsSize = 0;
    float Density = 0.001f;  // the chance of a tree per weight-map cell
    std::vector<hearth::Ref<hearth::SceneObject>> TreePrefabs;

    void Generate() override;
    // Removes the tree prototypes (and so the trees).
    void Clear() override;
    void DeclareFields(hearth::FieldList& f) override;
};

}  // namespace chimney
