#pragma once
// Ground strip generators keep a row of pooled pieces laid out along x around a moving target:
// new pieces ahead as it advances, pieces far enough behind back to their pool. Three variants
// choose the next piece differently: a random gap (distance), a random time (time), or a random
// gap with the height found by probing the 2D physics for solid ground (raycast).
#include <string>
#include <vector>

#include "engine/Behaviour.h"
#include "engine/Math.h"
#include "engine/Ref.h"

#include "core/ObjectPoolDictionary.h"
#include "engine/SceneObject.h"
#include "engine/Transform.h"
#include "engine/render/Camera.h"

namespace chimney {


class GroundGeneratorBase : public hearth::Behaviour {
public:
    virtual void Init() = 0;
    virtual void ResetAll();
    bool IsInitialized() const { return _isInitialized; }
    const std::vector<hearth::Ref<hearth::SceneObject>>& Instances() const { return _instances; }

    // Scene settings.
    void SetTarget(hearth::Transform* target);
    void SetContainer(hearth::Transform* container);
    void AddPrefab(hearth::SceneObject* prefab) { _prefabs.emplace_back(prefab); }
    void SetInitOnAwake(bool v) { _initOnAwake = v; }
    void SetHeightRange(float minY, float maxY) {
        _minY = minY;
        _maxY = maxY;
    }
    void SetWindow(float createDistance, float removeDistance) {
        _createDistance = createDistance;
        _removeDistance = removeDistance;
    }

protected:
    // The pool dictionary is named after the variant.
    virtual const char* PoolName() const = 0;
    void OnCreated() override;
    void OnUpdate() override;
    virtual void Place() = 0;
    void Generate();
    void Create(const hearth::Vector3& position);
    void RemoveBehind();
    float TargetX() const;
    float ContainerZ() const;
    void DeclareCommon(hearth::FieldList& f);

    bool _initOnAwake = true;
    hearth::Ref<hearth::SceneObject> _targetTransform;
    hearth::Ref<hearth::SceneObject> _containerTransform;
    float _minY = 0, _maxY = 0;
    float _createDistance = 1, _removeDistance = 1;
    std::vector<hearth::Ref<hearth::SceneObject>> _prefabs;
    bool _isInitialized = false;
    hearth::Ref<ObjectPoolDictionary> _dictionary;
    std::vector<hearth::Ref<hearth::SceneObject>> _instances;
};

// The distance and raycast variants: a gap drawn from [min, max] after every piece.
class GapGenerator2D : public GroundGeneratorBase {
public:
    void Init() override;
    void ResetAll() override;
    void SetDistances(float minDistance, float maxDistance) {
        _minDistance = minDistance;
        _maxDistance = maxDistance;
    }
    float CreateX() const { return _createX; }

protected:
    void Place() override;
    // The height of a piece at x.
    virtual float HeightAt(float x) = 0;
    void DeclareGaps(hearth::FieldList& f) { f("_minDistance", _minDistance)("_maxDistance", _maxDistance); }

    float _minDistance = 1, _maxDistance = 1;
    float _createX = 0;
};

class DistanceBaseGenerator2D final : public GapGenerator2D {
    HEARTH_COMPONENT(DistanceBaseGenerator2D)

public:
    void DeclareFields(hearth::FieldList& f) override;

protected:
    const char* PoolName() const override { return "DistanceBaseGenerator2D"; }
    float HeightAt(float x) override;
};

class TimeBaseGenerator2D final : public GroundGeneratorBase {
    HEARTH_COMPONENT(TimeBaseGenerator2D)

public:
    void Init() override;
    void ResetAll() override;
    void SetIntervals(float minInterval, float maxInterval) {
        _minInterval = minInterval;
        _maxInterval = maxInterval;
    }
    void SetInitCount(int count) { _initCount = count; }
    float Interval() const { return _interval; }
    void DeclareFields(hearth::FieldList& f) override;

protected:
    const char* PoolName() const override { return "TimeBaseGenerator2D"; }
    void Place() override;

private:
    float _minInterval = 1, _maxInterval = 1;
    int _initCount = 0;
    float _interval = 0;
};

class RaycastBaseGenerator2D final : public GapGenerator2D {
    HEARTH_COMPONENT(RaycastBaseGenerator2D)

public:
    void SetLayerMask(uint32_t mask) { _layerMask = mask; }
    void SetObjectWidth(float width) { _objectWidth = width; }
    void SetRaycastSegment(int segments) { _raycastSegment = segments; }
    void SetCamera(hearth::Camera* camera);
    // The height of a piece at x: the lowest of its centre and its two edges when it has a width.
    float RaycastToFindFinalY(float x);
    // Climbs through solid ground from the lowest height; random when nothing solid is there.
    float RaycastToFindY(float x);
    void DeclareFields(hearth::FieldList& f) override;

protected:
    const char* PoolName() const override { return "RaycastBaseGenerator2D"; }
    void OnCreated() override;
    float HeightAt(float x) override { return RaycastToFindFinalY(x); }

private:
    hearth::Ref<hearth::Camera> _camera;
    uint32_t _layerMask = 1;
    float _objectWidth = 0;
    int _raycastSegment = 10;
};

}  // namespace chimney
