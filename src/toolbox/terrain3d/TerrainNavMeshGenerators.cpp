#include "toolbox/terrain3d/TerrainNavMeshGenerators.h"

#include "engine/Log.h"
#include "engine/SceneObject.h"
#include "engine/World.h"
#include "engine/physics/Collider.h"
#include "engine/render/Renderer.h"

namespace chimney {

using namespace hearth;

namespace {

// The combined bounds of the template's renderers, in its own space; false without any.
bool RendererBounds(SceneObject& tree, Bounds& out) {
    const Matrix4 toRoot = glm::inverse(tree.GetTransform()->LocalToWorldMatrix());
    bool any = false;
    for (MeshRenderer* r : tree.GetComponentsInChildren<MeshRenderer>(true)) {
        Mesh* mesh = r->CurrentMesh();
        if (!mesh) continue;
        const Bounds b = mesh->GetBounds().Transformed(toRoot * r->GetTransform()->LocalToWorldMatrix());
        if (!any) out = b, any = true;
        else out.Encapsulate(b);
    }
    return any;
}

}  // namespace

void TerrainNavMeshGeneratorBase::Generate() {
    Terrain* terrain = GetSceneObject()->GetComponent<Terrain>();
    if (!terrain || !terrain->GetTerrainData()) {
        Log::Error(std::string(Who()) + ": no terrain with data on '" + GetSceneObject()->GetName() + "'");
        return;
    }
    const TerrainData& data = *terrain->GetTerrainData();
    Transform* parent = _parentTransform.Get();
    _isStatic = parent ? parent->GetSceneObject()->IsStatic() : false;
    _layer = parent ? parent->GetSceneObject()->GetLayer() : 0;
    _width = data.Size().x;
    _height = data.Size().y;
    _length = data.Size().z;
    const Vector3 origin = terrain->GetPosition();
    const auto& prototypes = data.TreePrototypes();
    int skipped = 0;
    for (const TreeInstance& tree : data.TreeInstances()) {
        SceneObject* prefab = tree.prototypeIndex < static_cast<int>(prototypes.size())
                                  ? prototypes[static_cast<size_t>(tree.prototypeIndex)].prefab.Get()
                                  : nullptr;
        if (!prefab) {
            ++skipped;
            continue;
        }
        SceneObject* o = SceneObject::Create(prefab->GetName());
        if (parent) o->GetTransform()->SetParent(parent, false);
        o->SetStatic(_isStatic);
        o->SetLayer(_layer);
        o->GetTransform()->SetPosition(Vector3(tree.position.x * _width, tree.position.y * _height, tree.position.z * _length) + origin);
        o->GetTransform()->SetRotation(Euler(0, tree.rotation * 57.29578f, 0));
        Decorate(*o, *prefab);
    }
    if (skipped > 0) Log::Warning(std::string(Who()) + ": " + std::to_string(skipped) + " trees have no template and are left out");
}

void TerrainNavMeshGeneratorBase::Clear() {
    Transform* parent = _parentTransform.Get();
    if (!parent) return;
    // A copy: destroying detaches children from the list.
    const std::vector<Transform*> children = parent->Children();
    for (Transform* child : children) DestroyImmediate(child->GetSceneObject());
}

void TerrainNavMeshObstacleGenerator::Decorate(SceneObject& object, SceneObject& tree) {
    auto* obstacle = object.AddComponent<NavMeshObstacle>();
    obstacle->SetCarving(true);
    obstacle->SetCarveOnlyStationary(true);
    Collider* collider = tree.GetComponent<Collider>();
    if (collider && collider->GetKind() == Collider::Kind::Capsule) {
        auto* capsule = static_cast<CapsuleCollider*>(collider);
        obstacle->SetShape(NavMeshObstacle::Shape::Capsule);
        obstacle->SetCenter(capsule->Center());
        obstacle->SetRadius(capsule->Radius());
        obstacle->SetHeight(capsule->Height());
        return;
    }
    obstacle->SetShape(NavMeshObstacle::Shape::Box);
    if (collider && collider->GetKind() == Collider::Kind::Box) {
        obstacle->SetCenter(collider->Center());
        obstacle->SetSize(static_cast<BoxCollider*>(collider)->Size());
        return;
    }
    Bounds b;
    if (!RendererBounds(tree, b))
        Log::Warning("TerrainNavMeshObstacleGenerator: tree template '" + tree.GetName() +
                     "' has neither a capsule or box collider nor renderers; its obstacle has no size");
    obstacle->SetCenter(b.center);
    obstacle->SetSize(b.extents * 2.0f);
}

void TerrainNavMeshModifierVolumeGenerator::Decorate(SceneObject& object, SceneObject& tree) {
    auto* volume = object.AddComponent<NavMeshModifierVolume>();
    volume->SetArea(NavMeshAreas::NOT_WALKABLE);
    if (auto* box = tree.GetComponent<BoxCollider>()) {
        volume->SetCenter(box->Center());
        volume->SetSize(box->Size());
        return;
    }
    Bounds b;
    if (!RendererBounds(tree, b))
        Log::Warning("TerrainNavMeshModifierVolumeGenerator: tree template '" + tree.GetName() +
                     "' has neither a box collider nor renderers; its volume has no size");
    volume->SetCenter(b.center);
    volume->SetSize(b.extents * 2.0f);
}

}  // namespace chimney
