#pragma once
// For each tree of the terrain on their object, a scene object under `_parentTransform` at the
// tree's place with a navigation obstacle (that carves while stationary) or a not-walkable
// modifier volume, shaped from the tree's template (its capsule or box collider, else the
// bounds of its renderers), so that agents walk around the trees.
#include "engine/Behaviour.h"
#include "engine/Ref.h"
#include "engine/Transform.h"
#include "engine/nav/NavMesh.h"
#include "engine/terrain/Terrain.h"

namespace chimney {

class TerrainNavMeshGeneratorBase : public hearth::Behaviour {
public:
    hearth::Ref<hearth::Transform> _parentTransform;
    void Generate();
    // Destroys every child of _parentTransform (nothing when it is not set).
    void Clear();
    void DeclareFields(hearth::FieldList& f) override { f("_parentTransform", _parentTransform); }

protected:
    virtual void Decorate(hearth::SceneObject& object, hearth::SceneObject& tree) = 0;
    virtual const char* Who() const = 0;
    bool _isStatic = false;
    int _layer = 0;
    float _width = 0, _height = 0, _length = 0;
};

class TerrainNavMeshObstacleGenerator final : public TerrainNavMeshGeneratorBase {
    HEARTH_COMPONENT(TerrainNavMeshObstacleGenerator)

protected:
    void Decorate(hearth::SceneObject& object, hearth::SceneObject& tree) override;
    const char* Who() const override { return "TerrainNavMeshObstacleGenerator"; }
};

class TerrainNavMeshModifierVolumeGenerator final : public TerrainNavMeshGeneratorBase {
    HEARTH_COMPONENT(TerrainNavMeshModifierVolumeGenerator)

protected:
    void Decorate(hearth::SceneObject& object, hearth::SceneObject& tree) override;
    const char* Who() const override { return "TerrainNavMeshModifierVolumeGenerator"; }
};

}  // namespace chimney
