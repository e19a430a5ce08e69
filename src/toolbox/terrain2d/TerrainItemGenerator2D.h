#pragma once
// Places pooled items (pickups, obstacles, decorations) on a side-view terrain's top edge at a
// random spacing ahead of a followed object, and returns them to their pools once they are
// behind it. Items are made only where the terrain exists, so they never run ahead of it.
#include <vector>

#include "core/ObjectPoolDictionary.h"
#include "engine/Behaviour.h"
#include "engine/Math.h"
#include "engine/Ref.h"
#include "engine/SceneObject.h"

namespace chimney {

class TerrainGenerator2D;

class TerrainItemGenerator2D final : public hearth::Behaviour {
    HEARTH_COMPONENT(TerrainItemGenerator2D)

public:
    // A spacing that is not above zero logs "Distance less or equal zero" and the generator
    // stays uninitialised.
    void Init();
    // Returns every live item at or before x to its pool.
    void DespawnItemBelowX(float x);
    void ResetAll();

    bool IsInitialized() const { return _isInitialized; }
    float MinDistance() const { return _minDistance; }
    void SetMinDistance(float v) { _minDistance = v; }
    float MaxDistance() const { return _maxDistance; }
    void SetMaxDistance(float v) { _maxDistance = v; }
    int LimitCount() const { return _limitCount; }
    void SetLimitCount(int v) { _limitCount = v; }
    const std::vector<hearth::Ref<hearth::SceneObject>>& Instances() const { return _instances; }
    int Total() const { return _total; }
    float CreateX() const { return _createX; }
    ObjectPoolDictionary* Dictionary() const { return _dictionary.Get(); }

    // Scene settings.
    void SetInitOnAwake(bool v) { _initOnAwake = v; }
    void SetTerrain(TerrainGenerator2D* terrain);
    void SetTarget(hearth::SceneObject* target) { _targetTransform = target; }
    void SetContainer(hearth::SceneObject* container) { _containerTransform = container; }
    void SetOffsets(float startX, const hearth::Vector3& finalPosition) {
        _offsetStartX = startX;
        _offsetFinalPosition = finalPosition;
    }
    void SetAdaptTerrainAngle(bool v) { _adaptTerrainAngle = v; }
    void SetDistances(float createDistance, float removeDistance) {
        _createDistance = createDistance;
        _removeDistance = removeDistance;
    }
    void AddPrefab(hearth::SceneObject* prefab) { _prefabs.emplace_back(prefab); }

    void DeclareFields(hearth::FieldList& f) override;

protected:
    void OnCreated() override;
    void OnUpdate() override;

private:
    void Generate();
    void Spawn(const hearth::Vector3& position, float angle);
    float NextSpacing() const;

    bool _initOnAwake = true;
    hearth::Ref<TerrainGenerator2D> _terrainGenerator;
    hearth::Ref<hearth::SceneObject> _targetTransform;
    hearth::Ref<hearth::SceneObject> _containerTransform;
    float _offsetStartX = 0;
    hearth::Vector3 _offsetFinalPosition{0, 0, 0};
    float _minDistance = 1, _maxDistance = 1;
    bool _adaptTerrainAngle = false;
    float _createDistance = 1, _removeDistance = 1;
    int _limitCount = 0;
    std::vector<hearth::Ref<hearth::SceneObject>> _prefabs;

    bool _isInitialized = false;
    hearth::Ref<ObjectPoolDictionary> _dictionary;
    std::vector<hearth::Ref<hearth::SceneObject>> _instances;
    int _total = 0;
    float _createX = 0;
    bool _warnedMissing = false;
};

}  // namespace chimney
