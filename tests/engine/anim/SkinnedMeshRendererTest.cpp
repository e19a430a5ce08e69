#include <gtest/gtest.h>

#include <memory>

#include "engine/SceneObject.h"
#include "engine/anim/Animator.h"
#include "engine/anim/SkinnedMeshRenderer.h"
#include "engine/render/Camera.h"
#include "support/EngineFixture.h"

using namespace hearth;

namespace {

// A two-bone strip standing on y: vertices at y = 0, 1, 2, the middle one shared half and half.
struct Strip {
    SceneObject* root;
    SceneObject* bone0;
    SceneObject* bone1;
    SkinnedMeshRenderer* renderer;
};

// The order matters: the bones are placed before the bind poses are taken, since a bind pose is
// the inverse of where its bone stands at that moment. The root is still at the origin then, so
// world space and mesh space agree. A caller may move the root or turn a bone afterwards.
Strip MakeStrip(int extraBones = 0) {
    Strip s;
    s.root = SceneObject::Create("Strip");
    s.bone0 = SceneObject::Create("Bone0");
    s.bone1 = SceneObject::Create("Bone1");
    s.bone0->GetTransform()->SetParent(s.root->GetTransform(), false);
    s.bone1->GetTransform()->SetParent(s.bone0->GetTransform(), false);
    s.bone1->GetTransform()->SetLocalPosition(Vector3(0, 1, 0));
    auto mesh = std::make_shared<Mesh>("strip");
    mesh->SetVertices({Vector3(0, 0, 0), Vector3(0, 1, 0), Vector3(0, 2, 0)});
    mesh->SetNormals({Vector3(1, 0, 0), Vector3(1, 0, 0), Vector3(1, 0, 0)});
    mesh->SetIndices({0, 1, 1, 2}, MeshTopology::Lines);
    // w0 and w2 keep the default weights, which the cases below rely on to tie the first vertex to
    // bone 0 and the tip to bone 1.
    BoneWeight w0, w1, w2;
    w1.index = {0, 1, 0, 0};
    w1.weight = {0.5f, 0.5f, 0, 0};
    w2.index = {1, 0, 0, 0};
    mesh->SetBoneWeights({w0, w1, w2});
    mesh->RecalculateBounds();
    std::vector<Matrix4> bind{glm::inverse(s.bone0->GetTransform()->LocalToWorldMatrix()),
                              glm::inverse(s.bone1->GetTransform()->LocalToWorldMatrix())};
    std::vector<Ref<Transform>> bones{Ref<Transform>(s.bone0->GetTransform()), Ref<Transform>(s.bone1->GetTransform())};
    // No vertex refers to these bones; they just raise the count. Bind poses and bones are matched
    // by index, so both lists grow together.
    for (int i = 0; i < extraBones; ++i) {
        SceneObject* extra = SceneObject::Create("Extra");
        extra->GetTransform()->SetParent(s.root->GetTransform(), false);
        bind.push_back(Matrix4(1.0f));
        bones.emplace_back(extra->GetTransform());
    }
    mesh->SetBindPoses(bind);
    s.renderer = s.root->AddComponent<SkinnedMeshRenderer>();
    s.renderer->SetSharedMesh(mesh);
    s.renderer->SetBones(bones);
    s.renderer->SetSharedMaterial(std::make_shared<Material>());
    return s;
}

class SkinnedMeshRendererTest : public EngineTest {};

TEST_F(SkinnedMeshRendererTest, AnAnimatedSkeletonDeformsTheMesh) {
    Strip s = MakeStrip();
    auto clip = std::make_shared<AnimationClip>("bend");
    clip->AddRotationKeys("Bone0/Bone1", {{0, IdentityRotation()}, {0.5f, glm::angleAxis(glm::radians(90.0f), Vector3(0, 0, 1))}});
    // The clip ends at 0.5, the very time that is read below. Once holds the last key there, where
    // a loop would start over from the unbent pose.
    clip->SetWrapMode(WrapMode::Once);
    auto c = std::make_shared<AnimatorController>();
    c->AddLayer("Base").AddState("Bend", clip);
    s.root->AddComponent<Animator>()->SetController(c);
    s.root->GetTransform()->SetPosition(Vector3(3, 0, 0));  // the renderer's own placement cancels out
    Step(0.25f);
    Step(0.25f);  // 90 degrees at the joint
    Mesh baked;
    s.renderer->BakeMesh(baked);
    ASSERT_EQ(baked.VertexCount(), 3);
    EXPECT_LT(glm::length(baked.Vertices()[0] - Vector3(0, 0, 0)), 1e-4f);
    // The tip (0, 2, 0) is (0, 1, 0) as seen from the joint, turns to (-1, 0, 0), and with the
    // joint's height added back is (-1, 1, 0). The root's x of 3 is absent because baked vertices
    // are in the renderer's local space.
    EXPECT_LT(glm::length(baked.Vertices()[2] - Vector3(-1, 1, 0)), 1e-4f);
    EXPECT_LT(glm::length(baked.Normals()[2] - Vector3(0, 1, 0)), 1e-4f);

    Camera* camera = SceneObject::Create("Camera")->AddComponent<Camera>();
    DrawList list;
    s.renderer->CollectDrawItems(*camera, list);
    ASSERT_EQ(list.Size(), 1u);
    EXPECT_EQ(list[0].boneCount, 2);
    ASSERT_NE(list[0].bones, nullptr);
    // The GPU gets the same matrices the CPU path used.
    Vector4 tip = list[0].world * list[0].bones[1] * Vector4(0, 2, 0, 1);
    // Here the world matrix is included, so the baked tip (-1, 1, 0) moves by 3 along x to (2, 1,
    // 0).
    EXPECT_LT(glm::length(Vector3(tip) - Vector3(2, 1, 0)), 1e-4f);
    // This point lies on the bent upper half, between (3, 1, 0) and (2, 1, 0). Unbent, the whole
    // strip stands at x = 3, so the bounds must follow the pose.
    EXPECT_TRUE(s.renderer->WorldBounds().Contains(Vector3(2.5f, 1, 0)));
}

TEST_F(SkinnedMeshRendererTest, MeshesShareOneBoneListAndBonesAreFoundByName) {
    Strip s = MakeStrip();
    auto* other = SceneObject::Create("Coat")->AddComponent<SkinnedMeshRenderer>();
    other->SetSharedMesh(s.renderer->SharedMesh());
    other->SetBones(s.renderer->Bones());
    s.bone1->GetTransform()->SetLocalRotation(glm::angleAxis(glm::radians(90.0f), Vector3(0, 0, 1)));
    Mesh a, b;
    s.renderer->BakeMesh(a);
    other->BakeMesh(b);
    EXPECT_LT(glm::length(b.Vertices()[2] - a.Vertices()[2]), 1e-5f);

    auto* byName = SceneObject::Create("Hat")->AddComponent<SkinnedMeshRenderer>();
    EXPECT_TRUE(byName->SetBonesByName(*s.root->GetTransform(), {"Bone0", "Bone1"}));
    // Bones come in the order of the names given, which has to be the order of the bind poses.
    // Bone1 is a child of Bone0, so the search goes deeper than the root's own children.
    EXPECT_EQ(byName->Bones()[1].Get(), s.bone1->GetTransform());
    EXPECT_FALSE(byName->SetBonesByName(*s.root->GetTransform(), {"Bone0", "Tail"}));
    EXPECT_TRUE(Logs().Contains(LogLevel::Warning, "Skinned mesh on 'Hat': no bone named 'Tail'"));
}

TEST_F(SkinnedMeshRendererTest, MoreBonesThanTheGpuTakesAreSkinnedOnTheCpu) {
    Strip s = MakeStrip(SkinnedMeshRenderer::MAX_GPU_BONES);
    s.bone1->GetTransform()->SetLocalRotation(glm::angleAxis(glm::radians(90.0f), Vector3(0, 0, 1)));
    Camera* camera = SceneObject::Create("Camera")->AddComponent<Camera>();
    DrawList list;
    s.renderer->CollectDrawItems(*camera, list);
    ASSERT_EQ(list.Size(), 1u);
    EXPECT_EQ(list[0].bones, nullptr);
    EXPECT_LT(glm::length(list[0].mesh->Vertices()[2] - Vector3(-1, 1, 0)), 1e-4f);
    EXPECT_EQ(Logs().Count(LogLevel::Warning), 1);
    // The next frames rewrite the vertices where they are: the same mesh, its indices
    // untouched (not uploaded again), its storage kept.
    Mesh* baked = list[0].mesh;
    const uint64_t indices = baked->IndexVersion();
    const Vector3* storage = baked->Vertices().data();
    for (float degrees : {-90.0f, 0.0f}) {
        s.bone1->GetTransform()->SetLocalRotation(glm::angleAxis(glm::radians(degrees), Vector3(0, 0, 1)));
        list.Clear();
        Step();
        s.renderer->CollectDrawItems(*camera, list);
        ASSERT_EQ(list[0].mesh, baked);
        EXPECT_EQ(baked->IndexVersion(), indices);
        EXPECT_EQ(baked->Vertices().data(), storage);
        EXPECT_NEAR(baked->Vertices()[2].x, degrees < 0 ? 1.0f : 0.0f, 1e-4f);
    }
}

// A mesh whose weights name a bone its skin does not have is skinned on the CPU (the shader
// would read past its bone matrices); the missing bone keeps its vertices bound.
TEST_F(SkinnedMeshRendererTest, WeightsNamingAMissingBoneAreSkinnedOnTheCpu) {
    Strip s = MakeStrip();
    auto mesh = s.renderer->SharedMesh();
    mesh->SetBindPoses({mesh->BindPoses()[0]});  // the skin knows one bone; the weights name two
    s.renderer->SetSharedMesh(mesh);
    Camera* camera = SceneObject::Create("Camera")->AddComponent<Camera>();
    DrawList list;
    s.renderer->CollectDrawItems(*camera, list);
    ASSERT_EQ(list.Size(), 1u);
    EXPECT_EQ(list[0].bones, nullptr);
    EXPECT_LT(glm::length(list[0].mesh->Vertices()[2] - Vector3(0, 2, 0)), 1e-4f);
    EXPECT_EQ(Logs().Count(LogLevel::Warning), 1);
}

}  // namespace
