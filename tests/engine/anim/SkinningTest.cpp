/*
 * Checks the skinning arithmetic by itself, without a renderer or an animator. The first case
 * takes matrices from ComputeMatrices into SkinVertices and compares the results with positions
 * worked out by hand, then repeats this with one bone destroyed. The second covers the preparation
 * of weights: Sanitize repairs what a skin came with, and PackWeights cuts a longer list of
 * influences down to four.
 */
#include <gtest/gtest.h>

#include "engine/SceneObject.h"
#include "engine/World.h"
#include "engine/anim/Skinning.h"
#include "support/EngineFixture.h"

using namespace hearth;

namespace {

class SkinningTest : public EngineTest {};

TEST_F(SkinningTest, VerticesFollowTheirBonesByWeight) {
    // Two bones along y: the second, at y = 1, turns 90 degrees about z.
    SceneObject* mesh = SceneObject::Create("Mesh");
    SceneObject* b0 = SceneObject::Create("B0");
    SceneObject* b1 = SceneObject::Create("B1");
    b0->GetTransform()->SetParent(mesh->GetTransform(), false);
    b1->GetTransform()->SetParent(b0->GetTransform(), false);
    b1->GetTransform()->SetLocalPosition(Vector3(0, 1, 0));
    std::vector<Ref<Transform>> bones{Ref<Transform>(b0->GetTransform()), Ref<Transform>(b1->GetTransform())};
    // Taken while the mesh is at the origin and both bones are unturned; the move and the turn
    // below must come after, or they would become part of the rest pose and nothing would bend.
    std::vector<Matrix4> bind{glm::inverse(b0->GetTransform()->LocalToWorldMatrix()),
                              glm::inverse(b1->GetTransform()->LocalToWorldMatrix())};
    mesh->GetTransform()->SetPosition(Vector3(5, 0, 0));  // the mesh's own placement cancels out
    b1->GetTransform()->SetLocalRotation(glm::angleAxis(glm::radians(90.0f), Vector3(0, 0, 1)));

    std::vector<Matrix4> matrices;
    Skinning::ComputeMatrices(bones, bind, mesh->GetTransform()->WorldToLocalMatrix(), matrices);
    Vector3 positions[3] = {Vector3(0, 0.5f, 0), Vector3(0, 2, 0), Vector3(1, 1, 0)};
    Vector3 normals[3] = {Vector3(1, 0, 0), Vector3(1, 0, 0), Vector3(1, 0, 0)};
    BoneIndices idx[3];
    idx[0].i[0] = 0;
    idx[1].i[0] = 1;
    idx[2].i[0] = 0;
    idx[2].i[1] = 1;
    Vector4 weights[3] = {Vector4(1, 0, 0, 0), Vector4(1, 0, 0, 0), Vector4(0.5f, 0.5f, 0, 0)};
    Vector3 out[3], outN[3];
    Skinning::SkinVertices(positions, normals, 3, idx, weights, matrices.data(), matrices.size(), out, outN);
    EXPECT_LT(glm::length(out[0] - Vector3(0, 0.5f, 0)), 1e-5f);
    // From (0, 2) the bind pose gives (0, 1) relative to the joint, the turn gives (-1, 0), and
    // the joint at y = 1 brings it to (-1, 1).
    EXPECT_LT(glm::length(out[1] - Vector3(-1, 1, 0)), 1e-5f);  // turned about the joint
    EXPECT_LT(glm::length(outN[1] - Vector3(0, 1, 0)), 1e-5f);
    // Half on each bone: halfway between (1, 1) and its turn about the joint, (0, 2).
    EXPECT_LT(glm::length(out[2] - Vector3(0.5f, 1.5f, 0)), 1e-5f);

    DestroyImmediate(b1);  // a destroyed bone leaves its vertices where they were bound
    Skinning::ComputeMatrices(bones, bind, mesh->GetTransform()->WorldToLocalMatrix(), matrices);
    // Normals may be left out by passing null for both the input and the output.
    Skinning::SkinVertices(positions, nullptr, 3, idx, weights, matrices.data(), matrices.size(), out, nullptr);
    EXPECT_LT(glm::length(out[1] - Vector3(0, 2, 0)), 1e-5f);
}

TEST_F(SkinningTest, SanitizeMendsWeightsAndPackKeepsTheFourLargest) {
    SkinData skin;
    // Two bind poses make 0 and 1 the valid bone indices, so the 7 below points at no bone.
    skin.bindPoses.resize(2, Matrix4(1.0f));
    BoneIndices outOfRange;
    outOfRange.i[0] = 7;
    outOfRange.i[1] = 1;
    skin.boneIndices = {BoneIndices{}, outOfRange, BoneIndices{}, BoneIndices{}};
    skin.boneWeights = {Vector4(1, 0, 0, 0), Vector4(0.5f, 0.5f, 0, 0), Vector4(2, 2, 0, 0), Vector4(NAN, 0, 0, 0)};
    // The first vertex is in order and is not counted. The others have a missing bone, weights
    // that add up to 4, and a NaN.
    EXPECT_EQ(Skinning::Sanitize(skin, 4, "strip"), 3);
    EXPECT_EQ(skin.boneWeights[1], Vector4(0, 1, 0, 0));  // the missing bone's share moved on
    EXPECT_EQ(skin.boneWeights[2], Vector4(0.5f, 0.5f, 0, 0));
    // With no usable weight left, the vertex goes wholly to its first slot, so the weights still
    // add up to 1.
    EXPECT_EQ(skin.boneWeights[3], Vector4(1, 0, 0, 0));
    EXPECT_TRUE(Logs().Contains(LogLevel::Warning,
                                "Skin of 'strip': 3 vertices had bone weights out of order and were mended"));

    BoneIndices idx;
    Vector4 w;
    // Bone 4 has the smallest share, 0.05, and is dropped. The other four are sorted from the
    // largest down and divided by their sum of 0.95, which makes the first about 0.421.
    Skinning::PackWeights({{1, 0.1f}, {2, 0.4f}, {3, 0.2f}, {4, 0.05f}, {5, 0.25f}}, idx, w);
    EXPECT_EQ(idx.i[0], 2);
    EXPECT_EQ(idx.i[1], 5);
    EXPECT_EQ(idx.i[2], 3);
    EXPECT_EQ(idx.i[3], 1);
    EXPECT_NEAR(w.x + w.y + w.z + w.w, 1.0f, 1e-6f);
    EXPECT_NEAR(w.x, 0.4f / 0.95f, 1e-6f);
}

}  // namespace
