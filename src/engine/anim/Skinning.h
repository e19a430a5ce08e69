#pragma once
// Skinning data and the CPU skinning path. A skin gives each vertex up to four bone indices
// and weights, and each bone its bind pose (the inverse of its world matrix when the mesh
// was bound, in the mesh's space). Vertex = sum of weight x (root^-1 x bone x bindPose) x v.
#include <cstdint>
#include <string>
#include <vector>

#include "engine/Math.h"
#include "engine/Ref.h"

namespace hearth {

class Transform;

struct BoneIndices {
    uint16_t i[4] = {0, 0, 0, 0};
};

struct SkinData {
    std::vector<BoneIndices> boneIndices;  // per vertex
    std::vector<Vector4> boneWeights;      // per vertex
    std::vector<Matrix4> bindPoses;        // per bone
};

namespace Skinning {

// Brings a skin in order for `vertexCount` vertices: weights of bones that do not exist,
// negative or not finite become 0, the rest are scaled to sum 1; a vertex left without
// weight follows bone 0. Returns how many vertices needed mending (one warning names it).
int Sanitize(SkinData& skin, size_t vertexCount, const std::string& meshName);

// Keeps the four largest of any number of (bone, weight) pairs, scaled to sum 1.
void PackWeights(const std::vector<std::pair<int, float>>& influences, BoneIndices& indices, Vector4& weights);

// The skinning matrices: worldToMesh x bone world matrix x bind pose. A missing bone
// (destroyed) uses its bind pose's inverse, so its vertices stay where they were bound.
void ComputeMatrices(const std::vector<Ref<Transform>>& bones, const std::vector<Matrix4>& bindPoses,
                     const Matrix4& worldToMesh, std::vector<Matrix4>& out);

// Skins positions (and normals when both pointers are given) into the output arrays.
void SkinVertices(const Vector3* positions, const Vector3* normals, size_t count, const BoneIndices* indices,
                  const Vector4* weights, const Matrix4* matrices, size_t matrixCount, Vector3* outPositions,
                  Vector3* outNormals);

}  // namespace Skinning
}  // namespace hearth
