#include "game/GroundGenerators.h"

#include <algorithm>

#include "core/ObjectPool.h"
#include "engine/Log.h"
#include "engine/Random.h"
#include "engine/SceneObject.h"
#include "engine/Time.h"
#include "engine/Transform.h"
#include "engine/physics2d/Physics2D.h"
#include "engine/render/Camera.h"

namespace chimney {

// ---- the common part -----------------------------------------------------------------------

void GroundGeneratorBase::DeclareCommon(hearth::FieldList& f) {
    f("_initOnAwake", _initOnAwake)("_targetTransform", _targetTransform)("_containerTransform", _containerTransform)(
        "_minY", _minY)("_maxY", _maxY)("_createDistance", _createDistance)("_removeDistance", _removeDistance)(
        "_prefabs", _prefabs);
}

// Keeps the owning scene object; TargetX fetches its transform on each read. Null clears the
// target, which then counts as x = 0.
void GroundGeneratorBase::SetTarget(hearth::Transform* target) {
    _targetTransform = target ? target->GetSceneObject() : nullptr;
}
void GroundGeneratorBase::SetContainer(hearth::Transform* container) {
    _containerTransform = container ? container->GetSceneObject() : nullptr;
}

// The pools are set up before Init because Init may already spawn pieces. With _initOnAwake off, a
// caller has to run Init itself.
void GroundGeneratorBase::OnCreated() {
    _dictionary = ObjectPoolDictionary::Create(PoolName());
    if (ObjectPoolDictionary* pools = _dictionary.Get())
        for (auto& prefab : _prefabs)
            if (hearth::SceneObject* object = prefab.Get()) pools->GetOrCreate(object, 1, 0);
    if (_initOnAwake) Init();
}

void GroundGeneratorBase::OnUpdate() {
    if (_isInitialized) Generate();
}

float GroundGeneratorBase::TargetX() const {
    hearth::SceneObject* target = _targetTransform.Get();
    return target ? target->GetTransform()->Position().x : 0.0f;
}

float GroundGeneratorBase::ContainerZ() const {
    hearth::SceneObject* container = _containerTransform.Get();
    return container ? container->GetTransform()->Position().z : 0.0f;
}

void GroundGeneratorBase::Generate() {
    Place();
    RemoveBehind();
}

// Spawns one random template and records it for RemoveBehind. An empty template slot or a failed
// spawn adds no piece and reports nothing to the caller.
void GroundGeneratorBase::Create(const hearth::Vector3& position) {
    ObjectPoolDictionary* pools = _dictionary.Get();
    if (!pools || _prefabs.empty()) return;
    hearth::SceneObject* prefab = _prefabs[static_cast<size_t>(hearth::Random::Range(0, static_cast<int>(_prefabs.size())))].Get();
    if (!prefab) return;
    hearth::SceneObject* container = _containerTransform.Get();
    hearth::SceneObject* piece =
        pools->Spawn(prefab, position, hearth::IdentityRotation(), container ? container->GetTransform() : nullptr);
    if (piece) _instances.emplace_back(piece);
}

void GroundGeneratorBase::RemoveBehind() {
    const float limit = TargetX() - _removeDistance;
    ObjectPoolDictionary* pools = _dictionary.Get();
    // Runs from the back so that erasing entry i does not shift the entries still to be visited.
    for (size_t i = _instances.size(); i-- > 0;) {
        hearth::SceneObject* piece = _instances[i].Get();
        if (!piece) {
            _instances.erase(_instances.begin() + static_cast<long>(i));
            continue;
        }
        if (piece->GetTransform()->Position().x <= limit) {
            _instances.erase(_instances.begin() + static_cast<long>(i));
            if (pools) pools->Despawn(piece);
        }
    }
}

void GroundGeneratorBase::ResetAll() {
    _isInitialized = false;
    if (ObjectPoolDictionary* pools = _dictionary.Get()) pools->DespawnAll();
    _instances.clear();
}

// ---- distance ------------------------------------------------------------------------------

void GapGenerator2D::Init() {
    if (_isInitialized) return;
    // Place steps by a gap drawn from this range, so a zero gap would keep its loop from ending.
    // Returning before the flag is set leaves OnUpdate idle.
    if (_minDistance <= 0 || _maxDistance <= 0) {
        hearth::Log::Error("Distance less or equal zero, infinite loop");
        return;
    }
    _isInitialized = true;
    // Starting at the rear edge lets the first Generate lay pieces behind the target as well as
    // ahead.
    _createX = TargetX() - _removeDistance;
    Generate();
}

void GapGenerator2D::Place() {
    const float limit = TargetX() + _createDistance;
    const float z = ContainerZ();
    while (_createX <= limit) {
        Create(hearth::Vector3(_createX, HeightAt(_createX), z));
        _createX += hearth::Random::Range(_minDistance, _maxDistance);
    }
    // A target set back (a revived run goes back further than pieces are kept behind it)
    // finds the strip behind it returned: it is laid again from the first piece backwards,
    // the widest gap apart, as far as pieces are kept.
    float first = _createX;
    for (const auto& ref : _instances)
        if (hearth::SceneObject* piece = ref.Get()) first = std::min(first, piece->GetTransform()->Position().x);
    const float keep = TargetX() - _removeDistance;
    while (first - _maxDistance > keep) {
        first -= _maxDistance;
        Create(hearth::Vector3(first, HeightAt(first), z));
    }
}

void GapGenerator2D::ResetAll() {
    GroundGeneratorBase::ResetAll();
    _createX = 0;
}

void DistanceBaseGenerator2D::DeclareFields(hearth::FieldList& f) {
    DeclareCommon(f);
    DeclareGaps(f);
}

float DistanceBaseGenerator2D::HeightAt(float) { return hearth::Random::Range(_minY, _maxY); }

// ---- time ----------------------------------------------------------------------------------

void TimeBaseGenerator2D::DeclareFields(hearth::FieldList& f) {
    DeclareCommon(f);
    f("_minInterval", _minInterval)("_maxInterval", _maxInterval)("_initCount", _initCount);
}

void TimeBaseGenerator2D::Init() {
    if (_isInitialized) return;
    _isInitialized = true;
    const float start = TargetX() - _removeDistance;
    const float window = _createDistance + _removeDistance;
    const float z = ContainerZ();
    if (_initCount > 0) {
        // Each piece gets an equal slot and stays in its middle half, so neighbours are at least
        // half a slot apart. With a window of 40 and 4 pieces a slot is 10 wide; one starting at
        // -10 takes its piece between -7.5 and -2.5.
        const float a = window / static_cast<float>(_initCount);
        for (int i = 0; i < _initCount; ++i) {
            float slot = start + static_cast<float>(i) * a;
            Create(hearth::Vector3(hearth::Random::Range(slot + 0.25f * a, slot + 0.75f * a), hearth::Random::Range(_minY, _maxY), z));
        }
    }
    _interval = hearth::Random::Range(_minInterval, _maxInterval);
}

void TimeBaseGenerator2D::Place() {
    // At most one piece is placed per update; the timer is then redrawn, without carrying over any
    // overshoot.
    _interval -= hearth::Time::DeltaTime();
    if (_interval > 0) return;
    _interval = hearth::Random::Range(_minInterval, _maxInterval);
    Create(hearth::Vector3(TargetX() + _createDistance, hearth::Random::Range(_minY, _maxY), ContainerZ()));
}

void TimeBaseGenerator2D::ResetAll() {
    GroundGeneratorBase::ResetAll();
    _interval = 0;
}

// ---- raycast -------------------------------------------------------------------------------

void RaycastBaseGenerator2D::DeclareFields(hearth::FieldList& f) {
    DeclareCommon(f);
    DeclareGaps(f);
    f("_camera", _camera)("_layerMask", _layerMask)("_objectWidth", _objectWidth)("_raycastSegment", _raycastSegment);
}

void RaycastBaseGenerator2D::SetCamera(hearth::Camera* camera) { _camera = camera; }

void RaycastBaseGenerator2D::OnCreated() {
    // The camera is settled first because the base OnCreated may run Init, whose height probes
    // read it.
    if (!_camera.Get()) _camera = hearth::Camera::Main();
    GroundGeneratorBase::OnCreated();
}

float RaycastBaseGenerator2D::RaycastToFindFinalY(float x) {
    if (_objectWidth <= 0) return RaycastToFindY(x);
    float centre = RaycastToFindY(x);
    float left = RaycastToFindY(x - 0.5f * _objectWidth);
    float right = RaycastToFindY(x + 0.5f * _objectWidth);
    return std::min({centre, left, right});
}

float RaycastBaseGenerator2D::RaycastToFindY(float x) {
    if (_raycastSegment <= 0) return hearth::Random::Range(_minY, _maxY);
    const float step = (_maxY - _minY) / static_cast<float>(_raycastSegment);
    hearth::Camera* camera = _camera.Get();
    const float distance = camera ? camera->FarClipPlane() : 1000.0f;
    // One hit, reused by every probe: the zero direction asks for a collider containing the point.
    hearth::RaycastHit2D hits[1];
    bool hitAny = false;
    float result = 0;
    // Both ends of the range are probed, so 5 segments over 0 to 10 test y = 0, 2, 4, 6, 8 and 10.
    // The first empty point ends the climb: hits up to 4 and a miss at 6 return the hit from the
    // probe at 4, and ground above the gap is not seen.
    for (int i = 0; i <= _raycastSegment; ++i) {
        float y = _minY + step * static_cast<float>(i);
        int count = hearth::Physics2D::RaycastNonAlloc(hearth::Vector2(x, y), hearth::Vector2(0, 0), hits, 1, distance, _layerMask);
        if (count > 0) {
            hitAny = true;
            result = hits[0].point.y;
        } else {
            return hitAny ? result : hearth::Random::Range(_minY, _maxY);
        }
    }
    return result;
}

}  // namespace chimney
