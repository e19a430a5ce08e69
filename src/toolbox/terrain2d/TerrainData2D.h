#pragma once
// The settings of an endless side-view terrain: the rules that shape its profile and how its
// pieces are drawn and collide. Plain records, shared by the profile generator, the pieces and
// the streaming components.
#include <string>
#include <vector>

#include "engine/Math.h"
#include "engine/render/Material.h"

namespace chimney {

// One stretch of the profile: how far apart its key points lie, how their heights vary, how
// long it lasts and the slope angle of the pieces made under it.
struct TerrainRule2D {
    enum class EStyle : int32_t { Repeated = 0, Random = 1 };
    enum class ELength : int32_t { Infinite = 0, Fixed = 1 };

    EStyle Style = EStyle::Random;
    ELength Length = ELength::Fixed;
    float MinHeight = 0, MaxHeight = 10;
    float MinIncreaseHeight = 0.5f, MaxIncreaseHeight = 5;
    float MinDecreaseHeight = 0.5f, MaxDecreaseHeight = 5;
    float MinDistance = 2, MaxDistance = 3;
    float SmoothDistance = 0.1f;
    float RuleLength = 10;
    float MeshLength = 10;
    float Angle = 0;  // degrees
};

struct TerrainData2D {
    std::vector<TerrainRule2D> Rules;

    hearth::MaterialPtr FrontMaterial;
    float FrontMaterialXTiling = 1, FrontMaterialYTiling = 1;
    float FrontMaterialRotation = 0;
    bool FrontMeshCollider = false;
    bool DrawFrontMeshRenderer = true;
    float FrontPlaneHeight = 10;
    bool FrontPlaneFollowTerrainCurve = false;

    hearth::MaterialPtr TopMaterial;
    float TopMaterialXTiling = 1, TopMaterialYTiling = 1;
    float TopMaterialRotation = 0;
    bool TopMeshCollider = true;
    bool DrawTopMeshRenderer = true;
    float TopPlaneWidth = 1;

    hearth::MaterialPtr DetailMaterial;
    float DetailMaterialXTiling = 1, DetailMaterialYTiling = 1;
    float DetailMaterialRotation = 0;
    bool DetailMeshCollider = false;
    bool DrawDetailMeshRenderer = true;
    float DetailPlaneHeight = 0.1f;
    bool DetailPlaneFollowTerrainCurve = false;
    hearth::Vector3 DetailVertexOffset{0, 0, 0};
    hearth::Vector3 DetailObjectOffset{0, 0, 0};

    float CornerMeshWidth = 0.2f;
    hearth::Vector3 Origin{0, 0, 0};
};

// Why these rules cannot make a profile ("" when they can): none at all ("Terrain rules required
// to generate vertices"), or the first rule with a value that would stall or poison the
// profile: not a number, a minimum above its maximum, a step range that is not above zero (the
// profile would never advance), a piece length that is not above zero, a rule length below zero,
// eased points closer than 0.001 (millions of points per key).
std::string TerrainRulesProblem(const std::vector<TerrainRule2D>& rules);

}  // namespace chimney
