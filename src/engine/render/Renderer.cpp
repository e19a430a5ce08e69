/*
 * Gives renderers their materials, meshes, cached bounds and draw items. Materials and meshes
 * start out shared and are copied on the first request for an own one; a flag beside each records
 * whether that copy has been made. Enabling a renderer registers it with the render system.
 * Collecting its items then pairs the mesh found through the sibling MeshFilter with the material
 * list.
 */
#include "engine/render/Renderer.h"

#include "engine/SceneObject.h"
#include "engine/Transform.h"
#include "engine/render/Camera.h"
#include "engine/render/RenderSystem.h"

namespace hearth {

void Renderer::SetSharedMaterials(std::vector<MaterialPtr> materials) {
    _materials = std::move(materials);
    // Clearing the flag makes the next GetMaterials copy again, so the caller's materials stay
    // untouched.
    _ownMaterials = false;
}

void Renderer::SetSharedMaterial(MaterialPtr material) {
    if (_materials.empty())
        _materials.push_back(std::move(material));
    else
        _materials[0] = std::move(material);
    _ownMaterials = false;
}

std::vector<MaterialPtr> Renderer::GetMaterials() {
    if (!_ownMaterials) {
        for (MaterialPtr& m : _materials) {
            // Empty slots stay null, so indices still line up with sub-meshes.
            if (!m) continue;
            auto copy = std::make_shared<Material>(*m);
            copy->SetName(m->GetName() + " (Instance)");
            m = std::move(copy);
        }
        _ownMaterials = true;
    }
    return _materials;
}

MaterialPtr Renderer::GetMaterial() {
    // With no materials there is nothing to copy, so a copy of the default material fills slot 0
    // and the shared default is never handed out for editing.
    if (_materials.empty()) {
        _materials.push_back(std::make_shared<Material>(*RenderSystem::Get().DefaultMaterial()));
        _materials[0]->SetName("Default-Material (Instance)");
        _ownMaterials = true;
        return _materials[0];
    }
    return GetMaterials()[0];
}

void Renderer::SetMaterial(MaterialPtr material) {
    // Runs first so the flag is already set: the material stored below is then returned as it is
    // by GetMaterial, not copied.
    GetMaterials();
    if (_materials.empty())
        _materials.push_back(std::move(material));
    else
        _materials[0] = std::move(material);
}

bool Renderer::IsVisible() const {
    const RenderSystem* r = RenderSystem::Instance();
    // The mark starts at -1, so a renderer that has never been drawn is not visible.
    return r && _visibleFrame >= 0 && _visibleFrame == r->FrameIndex();
}

void Renderer::DeclareFields(FieldList& f) {
    // Copies share the materials; a copy's own materials are made when it asks for them.
    f("_materials", _materials)("_sortingOrder", _sortingOrder)("_shadowCasting", _shadowCasting)(
        "_receiveShadows", _receiveShadows);
}

void Renderer::OnEnabled() { RenderSystem::Get().Register(this); }
void Renderer::OnDisabled() {
    // Uses Instance, not Get, so that disabling never creates a render system just to unregister
    // from it.
    if (RenderSystem* r = RenderSystem::Instance()) r->Unregister(this);
}

MeshPtr MeshFilter::GetMesh() {
    if (!_ownMesh && _mesh) {
        auto copy = std::make_shared<Mesh>(*_mesh);
        copy->SetName(_mesh->GetName() + " (Instance)");
        _mesh = std::move(copy);
    }
    // Without a mesh, the filter gets a new empty one, so the result is never null.
    if (!_mesh) _mesh = std::make_shared<Mesh>();
    _ownMesh = true;
    return _mesh;
}

Mesh* MeshRenderer::CurrentMesh() const {
    MeshFilter* f = _filter.Get();
    // The filter is looked up again when the cached one is gone or sits on another object.
    if (!f || f->GetSceneObject() != GetSceneObject()) {
        f = GetComponent<MeshFilter>();
        _filter = f;
    }
    return f ? f->SharedMesh().get() : nullptr;
}

Bounds MeshRenderer::WorldBounds() const {
    const Mesh* mesh = CurrentMesh();
    const Transform* t = GetTransform();
    // Without a mesh the bounds shrink to a zero-size box at the object's position.
    if (!mesh) return Bounds(t->Position(), Vector3(0));
    const uint64_t tv = t->ChangeVersion();
    // The box is recomputed only when the mesh, its version or the transform's version differs
    // from the cached ones.
    if (mesh != _boundsMesh || mesh->Version() != _boundsMeshVersion || tv != _boundsTransformVersion) {
        _bounds = mesh->GetBounds().Transformed(t->LocalToWorldMatrix());
        _boundsMesh = mesh;
        _boundsMeshVersion = mesh->Version();
        _boundsTransformVersion = tv;
    }
    return _bounds;
}

void MeshRenderer::CollectDrawItems(const Camera&, DrawList& out) {
    Mesh* mesh = CurrentMesh();
    if (!mesh || _materials.empty()) return;
    const Matrix4& world = GetTransform()->LocalToWorldMatrix();
    const int subs = mesh->SubMeshCount();
    // The longer list sets the count: 3 sub-meshes with 2 materials give the pairs 0-0, 1-1 and
    // 2-1, while 1 sub-mesh with 2 materials gives 0-0 and 0-1.
    const int count = std::max(subs, static_cast<int>(_materials.size()));
    const bool shadowsOnly = _shadowCasting == ShadowCastingMode::ShadowsOnly;
    for (int i = 0; i < count; ++i) {
        Material* m = _materials[static_cast<size_t>(std::min(i, static_cast<int>(_materials.size()) - 1))].get();
        if (!m) continue;
        DrawItem item;
        item.mesh = mesh;
        item.subMesh = std::min(i, subs - 1);
        item.material = m;
        item.world = world;
        item.renderer = this;
        item.castShadows = _shadowCasting != ShadowCastingMode::Off;
        item.visible = !shadowsOnly;
        out.Add(item);
    }
}

SceneObject* CreatePrimitive(PrimitiveType type, const std::string& name) {
    // Indexed by the enum's value, so the order must match PrimitiveType.
    static const char* names[] = {"Sphere", "Capsule", "Cylinder", "Cube", "Plane", "Quad", "Cone"};
    SceneObject* o = SceneObject::Create(name.empty() ? names[static_cast<int>(type)] : name);
    auto* filter = o->AddComponent<MeshFilter>();
    filter->SetSharedMesh(RenderSystem::Get().PrimitiveMesh(type));
    auto* renderer = o->AddComponent<MeshRenderer>();
    renderer->SetSharedMaterial(RenderSystem::Get().DefaultMaterial());
    return o;
}

}  // namespace hearth
