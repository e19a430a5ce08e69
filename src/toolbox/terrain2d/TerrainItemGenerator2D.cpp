#include "toolbox/terrain2d/TerrainItemGenerator2D.h"

#include <algorithm>
#include <cmath>

#include "core/ObjectPool.h"
#include "engine/Format.h"
#include "engine/Log.h"
#include "engine/Random.h"
#include "engine/Transform.h"
#include "toolbox/terrain2d/TerrainGenerator2D.h"

namespace chimney {

void TerrainItemGenerator2D::DeclareFields(hearth::FieldList& f) {
    Behaviour::DeclareFields(f);
    f("_initOnAwake", _initOnAwake)("_terrainGenerator", _terrainGenerator)("_targetTransform", _targetTransform)(
        "_containerTransform", _containerTransform)("_offsetStartX", _offsetStartX)("_offsetFinalPosition",
                                                                                    _offsetFinalPosition)(
        "_minDistance", _minDistance)("_maxDistance", _maxDistance)("_adaptTerrainAngle", _adaptTerrainAngle)(
        "_createDistance", _createDistance)("_removeDistance", _removeDistance)("_limitCount", _limitCount)(
        "_prefabs", _prefabs);
}

void TerrainItemGenerator2D::SetTerrain(TerrainGenerator2D* terrain) { _terrainGenerator = terrain; }

void TerrainItemGenerator2D::OnCreated() {
    _dictionary = ObjectPoolDictionary::Create("TerrainItemGenerator2D");
    if (ObjectPoolDictionary* pools = _dictionary.Get())
        for (auto& prefab : _prefabs)
            if (hearth::SceneObject* object = prefab.Get()) pools->GetOrCreate(object, 1, 0);
    if (_initOnAwake) Init();
}

void TerrainItemGenerator2D::OnUpdate() {
    if (_isInitialized) Generate();
}

float TerrainItemGenerator2D::NextSpacing() const {
    return _minDistance == _maxDistance ? _minDistance : hearth::Random::Range(_minDistance, _maxDistance);
}

void TerrainItemGenerator2D::Init() {
    if (_isInitialized) return;
    // Not-a-number counts as zero or less: a spacing that never advances.
    if (!(_minDistance > 0) || !(_maxDistance > 0) || !std::isfinite(_minDistance) || !std::isfinite(_maxDistance)) {
        hearth::Log::Error("Distance less or equal zero");
        return;
    }
    _isInitialized = true;
    _createX = _offsetStartX + NextSpacing();
    Generate();
}

void TerrainItemGenerator2D::Generate() {
    TerrainGenerator2D* terrain = _terrainGenerator.Get();
    if (!terrain || !terrain->IsInitialized()) return;
    hearth::SceneObject* target = _targetTransform.Get();
    const float targetX = target ? target->GetTransform()->Position().x : 0.0f;
    const float removeX = targetX - _removeDistance;
    if (_limitCount <= 0 || _total < _limitCount) {
        // Items that would be born behind the target and returned in the same frame (the target
        // jumped ahead) are not made; nor is there terrain before its start to put them on.
        if (_createX <= removeX) _createX = removeX + NextSpacing();
        if (_createX < terrain->GetNearestX()) _createX = terrain->GetNearestX();
        const float end = std::min(targetX + _createDistance, terrain->GetFarthestX());
        while (_createX <= end) {
            if (_limitCount > 0 && _total >= _limitCount) break;
            hearth::Vector3 position;
            float angle = 0;
            const bool sampled = _adaptTerrainAngle ? terrain->GetPositionAndAngle(_createX, position, angle)
                                                    : terrain->GetPosition(_createX, position);
            if (!sampled) break;
            Spawn(position + _offsetFinalPosition, angle);
            _createX += NextSpacing();
        }
    }
    DespawnItemBelowX(removeX);
}

void TerrainItemGenerator2D::Spawn(const hearth::Vector3& position, float angle) {
    ObjectPoolDictionary* pools = _dictionary.Get();
    const int count = static_cast<int>(_prefabs.size());
    const int index = count > 0 ? hearth::Random::Range(0, count) : -1;
    hearth::SceneObject* prefab = index >= 0 ? _prefabs[static_cast<size_t>(index)].Get() : nullptr;
    hearth::SceneObject* item = nullptr;
    if (pools && prefab) {
        const hearth::Quaternion rotation =
            _adaptTerrainAngle ? hearth::Euler(0, 0, angle * 57.29577951f) : hearth::IdentityRotation();
        hearth::SceneObject* container = _containerTransform.Get();
        item = pools->Spawn(prefab, position, rotation, container ? container->GetTransform() : nullptr);
    }
    if (!item) {
        // The place is used up all the same, so a missing template never stalls the generator.
        if (!_warnedMissing)
            hearth::Log::Error(hearth::Format("TerrainItemGenerator2D: no item made at x {0}: {1}", position.x,
                                              count == 0 ? "no item templates"
                                              : !pools   ? "its pools are gone"
                                                         : "the item's template or pool is missing"));
        _warnedMissing = true;
        return;
    }
    _instances.emplace_back(item);
    ++_total;
}

void TerrainItemGenerator2D::DespawnItemBelowX(float x) {
    ObjectPoolDictionary* pools = _dictionary.Get();
    for (size_t i = _instances.size(); i-- > 0;) {
        hearth::SceneObject* item = _instances[i].Get();
        if (item && !(x >= item->GetTransform()->Position().x)) continue;
        _instances.erase(_instances.begin() + static_cast<long>(i));
        if (item && pools) pools->Despawn(item, 0.0f);
    }
}

void TerrainItemGenerator2D::ResetAll() {
    _isInitialized = false;
    if (ObjectPoolDictionary* pools = _dictionary.Get()) pools->DespawnAll();
    _instances.clear();
    _total = 0;
    _warnedMissing = false;
}

}  // namespace chimney
