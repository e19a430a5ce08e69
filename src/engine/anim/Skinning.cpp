/*
 * Prepares bone weights and deforms vertices with them, keeping no state between calls.
 * PackWeights and Sanitize bring weights into the form of four per vertex summing to 1;
 * ComputeMatrices turns the current bones into matrices, and SkinVertices blends those by the
 * weights.
 */
#include "engine/anim/Skinning.h"

#include <algorithm>
#include <cmath>

#include "engine/Log.h"
#include "engine/Transform.h"

namespace hearth::Skinning {

int Sanitize(SkinData& skin, size_t vertexCount, const std::string& meshName) {
    int mended = 0;
    const size_t bones = skin.bindPoses.size();
    if (skin.boneIndices.size() != vertexCount || skin.boneWeights.size() != vertexCount) {
        mended += static_cast<int>(vertexCount);
        skin.boneIndices.resize(vertexCount);
        // Only added vertices get this value, full weight on bone 0; existing ones keep theirs.
        skin.boneWeights.resize(vertexCount, Vector4(1, 0, 0, 0));
    }
    for (size_t v = 0; v < vertexCount; ++v) {
        BoneIndices& idx = skin.boneIndices[v];
        Vector4& w = skin.boneWeights[v];
        bool bad = false;
        float sum = 0;
        for (int k = 0; k < 4; ++k) {
            if (!std::isfinite(w[k]) || w[k] < 0 || idx.i[k] >= bones) {
                // A zero weight with a bad index has no effect, so it is reset without being
                // counted as mended.
                if (w[k] != 0) bad = true;
                w[k] = 0;
                idx.i[k] = 0;
            }
            sum += w[k];
        }
        // With nothing left to follow, the vertex is tied to bone 0. A skin without bones ends
        // here for every vertex, and that is not counted.
        if (sum <= 0) {
            if (bones > 0) bad = true;
            w = Vector4(1, 0, 0, 0);
            idx = BoneIndices{};
        } else if (std::abs(sum - 1.0f) > 1e-3f) {
            // Weights 0.5 and 0.25 sum to 0.75 and become 0.667 and 0.333.
            w /= sum;
            bad = true;
        }
        if (bad) ++mended;
    }
    if (mended > 0)
        Log::Warning("Skin of '" + meshName + "': " + std::to_string(mended) +
                     " vertices had bone weights out of order and were mended");
    return mended;
}

// Keeps the four strongest influences, strongest first. Weights 0.1, 0.4, 0.2, 0.05, 0.3 fill the
// slots until 0.3 pushes out 0.05, leaving 0.4, 0.3, 0.2, 0.1. With no usable influence the vertex
// goes to bone 0.
void PackWeights(const std::vector<std::pair<int, float>>& influences, BoneIndices& indices, Vector4& weights) {
    std::pair<int, float> top[4] = {{0, 0}, {0, 0}, {0, 0}, {0, 0}};
    for (const auto& inf : influences) {
        if (!(inf.second > 0) || inf.first < 0) continue;
        int slot = 3;
        if (inf.second <= top[3].second) continue;
        top[slot] = inf;
        while (slot > 0 && top[slot].second > top[slot - 1].second) {
            std::swap(top[slot], top[slot - 1]);
            --slot;
        }
    }
    float sum = top[0].second + top[1].second + top[2].second + top[3].second;
    for (int k = 0; k < 4; ++k) {
        indices.i[k] = static_cast<uint16_t>(top[k].first);
        weights[k] = sum > 0 ? top[k].second / sum : (k == 0 ? 1.0f : 0.0f);
    }
}

void ComputeMatrices(const std::vector<Ref<Transform>>& bones, const std::vector<Matrix4>& bindPoses,
                     const Matrix4& worldToMesh, std::vector<Matrix4>& out) {
    out.resize(bindPoses.size());
    for (size_t b = 0; b < bindPoses.size(); ++b) {
        Transform* t = b < bones.size() ? bones[b].Get() : nullptr;
        // Read right to left: from the bind pose into the bone's space, out to the world, back
        // into the mesh's space. A missing bone gives identity, so its vertices keep their bind
        // position.
        out[b] = t ? worldToMesh * t->LocalToWorldMatrix() * bindPoses[b] : Matrix4(1.0f);
    }
}

void SkinVertices(const Vector3* positions, const Vector3* normals, size_t count, const BoneIndices* indices,
                  const Vector4* weights, const Matrix4* matrices, size_t matrixCount, Vector3* outPositions,
                  Vector3* outNormals) {
    for (size_t v = 0; v < count; ++v) {
        Matrix4 m(0.0f);
        for (int k = 0; k < 4; ++k) {
            float w = weights[v][k];
            if (w == 0) continue;
            size_t b = indices[v].i[k];
            m += (b < matrixCount ? matrices[b] : Matrix4(1.0f)) * w;
        }
        // No division by p.w is made: with affine matrices and weights that sum to 1 it stays 1.
        Vector4 p = m * Vector4(positions[v], 1.0f);
        outPositions[v] = Vector3(p);
        if (normals && outNormals) {
            Vector3 n = glm::mat3(m) * normals[v];
            float len = glm::length(n);
            // A normal flattened to zero length cannot be normalised and keeps its original
            // direction.
            outNormals[v] = len > 0 ? n / len : normals[v];
        }
    }
}

}  // namespace hearth::Skinning
