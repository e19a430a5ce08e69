#include "engine/anim/SkinnedMeshRenderer.h"

#include <algorithm>

#include "engine/Log.h"
#include "engine/SceneObject.h"
#include "engine/Time.h"
#include "engine/Transform.h"
#include "engine/anim/Skinning.h"

namespace hearth {

namespace {
// Depth first, each child before its own subtree; the first match wins. The root itself is not
// tested, so callers must do that.
Transform* FindBelow(const Transform& root, const std::string& name) {
    for (Transform* c : root.Children()) {
        if (c->GetSceneObject()->GetName() == name) return c;
        if (Transform* t = FindBelow(*c, name)) return t;
    }
    return nullptr;
}
}  // namespace

void SkinnedMeshRenderer::DeclareFields(FieldList& f) {
    Renderer::DeclareFields(f);
    f("_mesh", _mesh)("_bones", _bones)("_rootBone", _rootBone);
}

void SkinnedMeshRenderer::SetSharedMesh(MeshPtr mesh) {
    _mesh = std::move(mesh);
    // -1 matches no frame, which forces the next draw to compute matrices for the new bind poses.
    // The bone-count warning is armed again because it concerns the mesh.
    _matricesFrame = -1;
    _warnedBones = false;
}

void SkinnedMeshRenderer::SetBones(std::vector<Ref<Transform>> bones) {
    _bones = std::move(bones);
    _matricesFrame = -1;
}

bool SkinnedMeshRenderer::SetBonesByName(const Transform& root, const std::vector<std::string>& names) {
    std::vector<Ref<Transform>> bones;
    bool all = true;
    for (const std::string& n : names) {
        // The root may be a bone itself, and FindBelow does not look at it.
        Transform* t = root.GetSceneObject()->GetName() == n ? const_cast<Transform*>(&root) : FindBelow(root, n);
        if (!t && all) {
            Log::Warning("Skinned mesh on '" + GetSceneObject()->GetName() + "': no bone named '" + n + "'");
            all = false;
        }
        // A missing bone still takes its slot as null, because bones are matched to bind poses by
        // index; leaving it out would shift all later ones.
        bones.emplace_back(t);
    }
    SetBones(std::move(bones));
    return all;
}

const std::vector<Matrix4>& SkinnedMeshRenderer::ComputeBoneMatrices() {
    if (!_mesh) {
        _matrices.clear();
        return _matrices;
    }
    // Recomputed on every call, whatever the frame, so direct callers get the pose as it is now.
    Skinning::ComputeMatrices(_bones, _mesh->BindPoses(), GetTransform()->WorldToLocalMatrix(), _matrices);
    _matricesFrame = Time::FrameCount();
    return _matrices;
}

void SkinnedMeshRenderer::BakeMesh(Mesh& out) {
    if (!_mesh) return;
    const Mesh& m = *_mesh;
    ComputeBoneMatrices();
    const size_t n = m.Vertices().size();
    const auto& bw = m.BoneWeights();
    const bool normals = m.Normals().size() == n;
    // What stays from frame to frame (the weights in the skinning's form, the target's uvs,
    // colours and indices) is made again only when the source mesh or the target changes;
    // a steady frame rewrites positions and normals in place.
    const bool setUp = _bakeSource == &m && _bakeSourceVersion == m.Version() && _bakeTarget == &out &&
                       _bakeTargetIndices == out.IndexVersion() && out.VertexCount() == static_cast<int>(n);
    if (!setUp) {
        _bakeIndices.assign(n, BoneIndices{});
        _bakeWeights.assign(n, Vector4(1, 0, 0, 0));
        for (size_t v = 0; v < n && v < bw.size(); ++v)
            for (int k = 0; k < 4; ++k) {
                _bakeIndices[v].i[k] = bw[v].index[static_cast<size_t>(k)];
                _bakeWeights[v][k] = bw[v].weight[static_cast<size_t>(k)];
            }
        _bakedPositions.resize(n);
        _bakedNormals.resize(normals ? n : 0);
        out.Clear();
        out.SetVertices(m.Vertices().data(), n);
        if (normals) out.SetNormals(m.Normals().data(), n);
        out.SetUVs(m.UVs());
        out.SetColors(m.Colors());
        out.SetSubMeshCount(m.SubMeshCount());
        for (int s = 0; s < m.SubMeshCount(); ++s) out.SetIndices(m.GetTriangles(s), m.Topology(s), s);
        _bakeSource = &m;
        _bakeSourceVersion = m.Version();
        _bakeTarget = &out;
        _bakeTargetIndices = out.IndexVersion();
    }
    if (bw.size() == n && !_matrices.empty()) {
        Skinning::SkinVertices(m.Vertices().data(), normals ? m.Normals().data() : nullptr, n, _bakeIndices.data(),
                               _bakeWeights.data(), _matrices.data(), _matrices.size(), _bakedPositions.data(),
                               normals ? _bakedNormals.data() : nullptr);
    } else {
        std::copy(m.Vertices().begin(), m.Vertices().end(), _bakedPositions.begin());
        if (normals) std::copy(m.Normals().begin(), m.Normals().end(), _bakedNormals.begin());
    }
    out.SetVertices(_bakedPositions.data(), n);
    if (normals) out.SetNormals(_bakedNormals.data(), n);
    out.RecalculateBounds();
}

Bounds SkinnedMeshRenderer::WorldBounds() const {
    const Transform* t = GetTransform();
    if (!_mesh) return Bounds(t->Position(), Vector3(0));
    // The bind-pose box carried by every bone: generous, but it holds every pose.
    const Bounds& local = _mesh->GetBounds();
    const auto& bind = _mesh->BindPoses();
    Bounds out;
    bool any = false;
    for (size_t b = 0; b < bind.size() && b < _bones.size(); ++b) {
        const Transform* bone = _bones[b].Get();
        if (!bone) continue;
        // A skinned vertex is a weighted average of the places its bones carry it to, so a box
        // around all those places contains it.
        Bounds box = local.Transformed(bone->LocalToWorldMatrix() * bind[b]);
        // The first box replaces the default one, which would otherwise be merged in and stretch
        // the result.
        if (!any) out = box;
        else out.Encapsulate(box);
        any = true;
    }
    if (!any) return local.Transformed(t->LocalToWorldMatrix());
    return out;
}

void SkinnedMeshRenderer::CollectDrawItems(const Camera&, DrawList& out) {
    Mesh* mesh = _mesh.get();
    if (!mesh || _materials.empty()) return;
    if (_matricesFrame != Time::FrameCount()) ComputeBoneMatrices();
    bool skinned = !mesh->BoneWeights().empty() && !_matrices.empty();
    if (skinned && (_weightsMesh != mesh || _weightsVersion != mesh->Version())) {
        _maxBoneIndex = -1;
        for (const BoneWeight& w : mesh->BoneWeights())
            for (size_t k = 0; k < 4; ++k)
                if (w.weight[k] != 0) _maxBoneIndex = std::max(_maxBoneIndex, static_cast<int>(w.index[k]));
        _weightsMesh = mesh;
        _weightsVersion = mesh->Version();
    }
    // The shader reads a bone per weighted index: an index past the bones would read past
    // them, so such a mesh is skinned here, where a missing bone keeps its vertices bound.
    const bool pastBones = skinned && _maxBoneIndex >= static_cast<int>(_matrices.size());
    if (skinned && (static_cast<int>(_matrices.size()) > MAX_GPU_BONES || pastBones)) {
        // More bones than the shader takes: skinned here, drawn as a plain mesh.
        if (!_warnedBones) {
            _warnedBones = true;
            if (pastBones)
                Log::Warning("Skinned mesh '" + mesh->GetName() + "' weights bone " + std::to_string(_maxBoneIndex) +
                             " of " + std::to_string(_matrices.size()) + "; it is skinned on the CPU");
            else
                Log::Warning("Skinned mesh '" + mesh->GetName() + "' has " + std::to_string(_matrices.size()) +
                             " bones, more than the GPU path's " + std::to_string(MAX_GPU_BONES) +
                             "; it is skinned on the CPU");
        }
        if (!_cpuMesh) {
            _cpuMesh = std::make_shared<Mesh>(mesh->GetName() + " (skinned)");
            _cpuMesh->MarkDynamic();  // rewritten every frame: updated in place on the GPU
        }
        BakeMesh(*_cpuMesh);
        mesh = _cpuMesh.get();
        skinned = false;
    }
    const Matrix4& world = GetTransform()->LocalToWorldMatrix();
    const int subs = mesh->SubMeshCount();
    const int count = std::max(subs, static_cast<int>(_materials.size()));
    for (int i = 0; i < count; ++i) {
        Material* m = _materials[static_cast<size_t>(std::min(i, static_cast<int>(_materials.size()) - 1))].get();
        if (!m) continue;
        DrawItem item;
        item.mesh = mesh;
        item.subMesh = std::min(i, subs - 1);
        item.material = m;
        item.world = world;
        item.renderer = this;
        if (skinned) {
            item.bones = _matrices.data();
            item.boneCount = std::min(static_cast<int>(_matrices.size()), MAX_GPU_BONES);
        }
        item.castShadows = _shadowCasting != ShadowCastingMode::Off;
        item.visible = _shadowCasting != ShadowCastingMode::ShadowsOnly;
        out.Add(item);
    }
}

}  // namespace hearth
