#pragma once
// Draws a mesh deformed by a skeleton: the mesh's bone weights (up to four per vertex) and
// bind poses, and a list of bone transforms in the same order. The bone matrices go to the
// GPU with the draw (the lit shader's skinned variant, up to 64 bones); BakeMesh skins on
// the CPU (tests, picking, headless checks). Several renderers may share one bone list, so
// separate meshes (clothes, parts) follow one skeleton.
#include <string>
#include <vector>

#include "engine/Ref.h"
#include "engine/anim/Skinning.h"
#include "engine/render/Renderer.h"

namespace hearth {

class Transform;

class SkinnedMeshRenderer final : public Renderer {
    HEARTH_COMPONENT(SkinnedMeshRenderer)

public:
    static constexpr int MAX_GPU_BONES = 64;

    const MeshPtr& SharedMesh() const { return _mesh; }
    void SetSharedMesh(MeshPtr mesh);
    const std::vector<Ref<Transform>>& Bones() const { return _bones; }
    // Takes a bone list (another renderer's Bones() to follow its skeleton).
    void SetBones(std::vector<Ref<Transform>> bones);
    // Finds each named bone below `root` (depth first); false, with a warning naming the
    // first missing one, when some are not there (those stay at their bind pose).
    bool SetBonesByName(const Transform& root, const std::vector<std::string>& names);
    Transform* RootBone() const { return _rootBone.Get(); }
    void SetRootBone(Transform* bone) { _rootBone = Ref<Transform>(bone); }

    // The skinning matrices for the pose now: the renderer's space from each bone's bind space.
    const std::vector<Matrix4>& ComputeBoneMatrices();
    // The skinned positions and normals now, in the renderer's space (the CPU path).
    void BakeMesh(Mesh& out);

    Bounds WorldBounds() const override;
    void CollectDrawItems(const Camera& camera, DrawList& out) override;
    void DeclareFields(FieldList& f) override;

private:
    MeshPtr _mesh;
    std::vector<Ref<Transform>> _bones;
    Ref<Transform> _rootBone;
    std::vector<Matrix4> _matrices;
    std::vector<Vector3> _bakedPositions, _bakedNormals;
    std::vector<BoneIndices> _bakeIndices;
    std::vector<Vector4> _bakeWeights;
    const Mesh* _bakeSource = nullptr;  // what the bake's set-up was made for
    uint64_t _bakeSourceVersion = 0;
    const Mesh* _bakeTarget = nullptr;
    uint64_t _bakeTargetIndices = 0;
    MeshPtr _cpuMesh;  // drawn instead when the skeleton has more bones than the GPU path takes
    int64_t _matricesFrame = -1;
    // The largest bone index the mesh's weights use (for the mesh version in _weightsVersion).
    int _maxBoneIndex = -1;
    const Mesh* _weightsMesh = nullptr;
    uint64_t _weightsVersion = 0;
    bool _warnedBones = false;
};

}  // namespace hearth
