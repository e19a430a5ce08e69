#include "game/House.h"

#include <algorithm>
#include <limits>

#include "core/ObjectPool.h"
#include "engine/Log.h"
#include "engine/Random.h"
#include "engine/SceneObject.h"
#include "engine/Transform.h"
#include "engine/render/Outline.h"
#include "engine/render/Renderer.h"
#include "game/Reindeer.h"
#include "level/LevelManager.h"

namespace chimney {

namespace {

bool InPlay() {
    LevelManager* level = LevelManager::Instance();
    return level && level->State() == ELevelState::Play;
}

}  // namespace

// ---- House ---------------------------------------------------------------------------------

void House::DeclareFields(hearth::FieldList& f) {
    f("_houseRenderer", _houseRenderer)("_chimneyTransforms", _chimneyTransforms)("_outline", _outline)(
        "_defaultColor", _defaultColor)("_receiveGiftColor", _receiveGiftColor)("_missingGiftColor", _missingGiftColor);
}

// Only stores the colours; an outline already shown keeps its colour until the next state change.
void House::SetColors(const hearth::Color& waiting, const hearth::Color& served, const hearth::Color& missed) {
    _defaultColor = waiting;
    _receiveGiftColor = served;
    _missingGiftColor = missed;
}

void House::OnCreated() {
    // Without a renderer the size stays zero, and the generators then treat the house as having no
    // width.
    if (hearth::Renderer* renderer = _houseRenderer.Get()) _size = renderer->WorldBounds().Size();
}

hearth::Vector3 House::MeshSize() const {
    hearth::Renderer* renderer = _houseRenderer.Get();
    return renderer ? renderer->WorldBounds().Size() : hearth::Vector3(0);
}

hearth::Transform* House::MeshTransform() const {
    hearth::Renderer* renderer = _houseRenderer.Get();
    return renderer ? renderer->GetTransform() : nullptr;
}

// The last in list order, whatever its x position, skipping chimneys that no longer exist.
hearth::Transform* House::LastChimneyTransform() const {
    for (auto it = _chimneyTransforms.rbegin(); it != _chimneyTransforms.rend(); ++it)
        if (hearth::SceneObject* chimney = it->Get()) return chimney->GetTransform();
    return nullptr;
}

void House::SetOutlineColor(const hearth::Color& color) {
    if (hearth::Outline* outline = _outline.Get()) {
        outline->SetOutlineColor(color);
        outline->SetNeedsUpdate(true);
    }
}

void House::ReceiveGift() {
    if (_isReceiveGift) return;
    // Set before the event is raised, so a listener that calls back in returns at once and a house
    // is served only once until ResetAll.
    _isReceiveGift = true;
    SetOutlineColor(_receiveGiftColor);
    OnReceiveGift.Raise(this);
}

// Sets no flag: a house left unserved raises the event again on each call and can still be served
// later.
void House::MissingGift() {
    if (_isReceiveGift) return;
    SetOutlineColor(_missingGiftColor);
    OnMissingGift.Raise(this);
}

void House::Revive() {
    if (_isReceiveGift) return;
    SetOutlineColor(_defaultColor);
}

// Clears what an earlier use of a pooled house left behind. Create calls it before Init, since it
// also drops _isInitialized.
void House::ResetAll() {
    _isInitialized = false;
    _isReceiveGift = false;
    SetOutlineColor(_defaultColor);
}

void House::Init() { _isInitialized = true; }

// ---- HouseGenerator ------------------------------------------------------------------------

void HouseGenerator::DeclareFields(hearth::FieldList& f) {
    f("_reindeer", _reindeer)("_prefabs", _prefabs)("_startX", _startX)("_baseY", _baseY)("_minDistance", _minDistance)(
        "_maxDistance", _maxDistance)("_createDistance", _createDistance)("_removeDistance", _removeDistance)(
        "_limitCount", _limitCount);
}

void HouseGenerator::OnCreated() {
    _dictionary = ObjectPoolDictionary::Create("HouseGenerator");
    if (ObjectPoolDictionary* pools = _dictionary.Get())
        for (auto& prefab : _prefabs)
            if (House* house = prefab.Get()) pools->GetOrCreate(house, 1, 0);
    // Applies the current speed at once, as the subscription only brings later announcements;
    // without a reindeer the default distance stays.
    if (Reindeer* reindeer = _reindeer.Get()) HandleMaxSpeedChanged(reindeer->MaxSpeed());
    Reindeer::OnMaxSpeedChanged.Add(this, &HouseGenerator::HandleMaxSpeedChanged);
}

// The event is static and outlives this component, so the handler must not stay registered.
void HouseGenerator::OnDestroyed() { Reindeer::OnMaxSpeedChanged.Remove(this, &HouseGenerator::HandleMaxSpeedChanged); }

// Sets how far a chimney must lie behind the reindeer before its house counts as missed; a top
// speed of 10 gives 10 * 2.5 - 15 = 10.
void HouseGenerator::HandleMaxSpeedChanged(float maxSpeed) { _chimneyCheckDistance = maxSpeed * 2.5f - 15.0f; }

float HouseGenerator::ReindeerX() const {
    Reindeer* reindeer = _reindeer.Get();
    return reindeer ? reindeer->GetTransform()->Position().x : 0.0f;
}

void HouseGenerator::Init() {
    if (_isInitialized) return;
    if (_minDistance <= 0 || _maxDistance <= 0) {
        hearth::Log::Error("Distance less or equal zero");
        return;
    }
    _isInitialized = true;
    ReservePools();
    _createX = _startX + hearth::Random::Range(_minDistance, _maxDistance);
    Generate();
}

void HouseGenerator::ReservePools() {
    ObjectPoolDictionary* pools = _dictionary.Get();
    if (!pools) return;
    float narrowest = std::numeric_limits<float>::max(), widest = 0;
    for (auto& prefab : _prefabs)
        if (House* house = prefab.Get()) {
            const float width = house->Size().x > 0 ? house->Size().x : house->MeshSize().x;
            narrowest = std::min(narrowest, width);
            widest = std::max(widest, width);
        }
    const float pitch = narrowest + _minDistance;
    if (widest <= 0 || !(pitch > 0.5f)) return;  // no templates, or sizes too small to bound the count
    // Houses live from where they are made (ahead of the reindeer) until they are removed or
    // found missed behind it; the random template may be the same one every time.
    const float span = _createDistance + std::max(_removeDistance, _chimneyCheckDistance) + widest;
    // The level's house count does not bound it: the last level's houses may still be on
    // their way back when this one starts.
    const int need = static_cast<int>(std::min(span / pitch, 4096.0f)) + 2;
    for (auto& prefab : _prefabs)
        if (House* house = prefab.Get())
            if (ObjectPool<House>* pool = pools->GetOrCreate(house, 1, 0)) pool->Reserve(need);
    _houses.reserve(static_cast<size_t>(need));
}

House* HouseGenerator::Create(const hearth::Vector3& position) {
    if (_prefabs.empty()) return nullptr;
    return Create(hearth::Random::Range(0, static_cast<int>(_prefabs.size())), position);
}

House* HouseGenerator::Create(int index, const hearth::Vector3& position) {
    if (index < 0 || index >= static_cast<int>(_prefabs.size())) {
        hearth::Log::Error("No house template " + std::to_string(index));
        return nullptr;
    }
    House* prefab = _prefabs[static_cast<size_t>(index)].Get();
    ObjectPoolDictionary* pools = _dictionary.Get();
    if (!prefab || !pools) return nullptr;
    House* house = pools->Spawn(prefab, position, hearth::IdentityRotation(), GetTransform());
    if (!house) return nullptr;
    hearth::Transform* t = house->GetTransform();
    hearth::Vector3 p = t->Position();
    // Shifts the house from its left edge to its centre: a width of 10 at position 20 puts the
    // centre at 25.
    p.x = position.x + house->Size().x / 2.0f;
    t->SetPosition(p);
    house->ResetAll();
    house->Init();
    _houses.emplace_back(house);
    // Counts houses made since the last reset, not live ones, so despawning makes no room under
    // _limitCount.
    ++_total;
    return house;
}

// Scans in creation order, so the earliest house wins where reaches overlap. A width of 10 centred
// at 25 with extendSize 2 covers 18 to 32.
House* HouseGenerator::GetHouseAtPositionX(float x, float extendSize) const {
    for (const auto& ref : _houses) {
        House* house = ref.Get();
        if (!house) continue;
        float centre = house->GetTransform()->Position().x;
        float reach = house->Size().x / 2.0f + extendSize;
        if (x >= centre - reach && x <= centre + reach) return house;
    }
    return nullptr;
}

void HouseGenerator::Generate() {
    const float r = ReindeerX();
    // A limit of zero or less means no limit.
    while (_createX <= r + _createDistance && (_limitCount <= 0 || _total < _limitCount)) {
        House* house = Create(hearth::Vector3(_createX, _baseY, 0));
        if (!house) break;  // no template could be placed: never loop without progress
        _createX += house->Size().x + hearth::Random::Range(_minDistance, _maxDistance);
    }
    ObjectPoolDictionary* pools = _dictionary.Get();
    for (size_t i = _houses.size(); i-- > 0;) {
        House* house = _houses[i].Get();
        if (!house) {
            _houses.erase(_houses.begin() + static_cast<long>(i));
            continue;
        }
        // Only served houses are despawned here; unserved ones stay listed, so they can still be
        // served.
        if (house->IsReceiveGift()) {
            float rightEdge = house->GetTransform()->Position().x + house->Size().x / 2.0f;
            if (rightEdge <= r - _removeDistance) {
                _houses.erase(_houses.begin() + static_cast<long>(i));
                if (pools) pools->Despawn(house);
            }
        } else if (hearth::Transform* chimney = house->LastChimneyTransform()) {
            // With the reindeer at 50 and a check distance of 10, a chimney at 40 or less makes
            // the house missed. A house without chimneys is not judged here.
            if (chimney->Position().x <= r - _chimneyCheckDistance) house->MissingGift();
        }
    }
}

void HouseGenerator::OnUpdate() {
    if (_isInitialized && InPlay()) Generate();
}

// Leaves _createX alone, as Init draws it afresh; the houses' own state is cleared when Create
// reuses them.
void HouseGenerator::ResetAll() {
    _isInitialized = false;
    ObjectPoolDictionary* pools = _dictionary.Get();
    for (auto& ref : _houses)
        if (House* house = ref.Get(); house && pools) pools->Despawn(house);
    _houses.clear();
    _total = 0;
}

// Clears served houses as soon as they are fully behind the reindeer, without the _removeDistance
// margin. Unserved houses are left alone, and _total is untouched, so cleared houses still count
// against the limit.
void HouseGenerator::Revive() {
    const float r = ReindeerX();
    ObjectPoolDictionary* pools = _dictionary.Get();
    for (size_t i = _houses.size(); i-- > 0;) {
        House* house = _houses[i].Get();
        if (!house || !house->IsReceiveGift()) continue;
        float rightEdge = house->GetTransform()->Position().x + house->Size().x / 2.0f;
        if (rightEdge <= r) {
            _houses.erase(_houses.begin() + static_cast<long>(i));
            if (pools) pools->Despawn(house);
        }
    }
}

// ---- EnvironmentGenerator ------------------------------------------------------------------

void EnvironmentGenerator::DeclareFields(hearth::FieldList& f) {
    f("_targetTransform", _targetTransform)("_houseGenerator", _houseGenerator)("_prefabs", _prefabs)("_startX", _startX)(
        "_baseY", _baseY)("_minZ", _minZ)("_mazZ", _mazZ)("_objectWidth", _objectWidth)("_minDistance", _minDistance)(
        "_maxDistance", _maxDistance)("_createDistance", _createDistance)("_removeDistance", _removeDistance);
}

void EnvironmentGenerator::SetTarget(hearth::Transform* target) {
    _targetTransform = target ? target->GetSceneObject() : nullptr;
}

void EnvironmentGenerator::OnCreated() {
    _dictionary = ObjectPoolDictionary::Create("EnvironmentGenerator");
    if (ObjectPoolDictionary* pools = _dictionary.Get())
        for (auto& prefab : _prefabs)
            if (hearth::SceneObject* object = prefab.Get()) pools->GetOrCreate(object, 1, 0);
}

void EnvironmentGenerator::Init() {
    if (_isInitialized) return;
    _isInitialized = true;
    _createX = _startX + hearth::Random::Range(_minDistance, _maxDistance);
    HouseGenerator* houses = _houseGenerator.Get();
    // If the houses are not laid out yet, the first fill waits for OnUpdate; scenery placed now
    // could not avoid them.
    if (houses && houses->IsInitialized()) Generate();
}

void EnvironmentGenerator::Generate() {
    hearth::SceneObject* target = _targetTransform.Get();
    ObjectPoolDictionary* pools = _dictionary.Get();
    if (!target || !pools || _prefabs.empty()) return;
    const float t = target->GetTransform()->Position().x;
    // A gap that is not positive would place objects forever in one frame.
    const bool canAdvance = _minDistance > 0 || _maxDistance > 0;
    while (canAdvance && _createX <= t + _createDistance) {
        HouseGenerator* houses = _houseGenerator.Get();
        // With the default distances houses are laid 150 ahead and scenery 100, so when both
        // follow the same object a house near _createX is already there to be found.
        House* house = houses ? houses->GetHouseAtPositionX(_createX, _objectWidth / 2.0f) : nullptr;
        float z = hearth::Random::Range(_minZ, _mazZ);
        if (house) {
            hearth::Transform* mesh = house->MeshTransform();
            float meshZ = mesh ? mesh->Position().z : house->GetTransform()->Position().z;
            // Moves the object clear of the house on its lower z side. A mesh at 0 with depth 10,
            // _objectWidth 4 and a drawn z of -3 give -3 - 5 - 2 = -10, so the object ends at -8
            // while the house begins at -5.
            z = z + (meshZ - house->Size().z / 2.0f) - _objectWidth / 2.0f;
        }
        int index = hearth::Random::Range(0, static_cast<int>(_prefabs.size()));
        if (hearth::SceneObject* prefab = _prefabs[static_cast<size_t>(index)].Get()) {
            hearth::Quaternion rotation = prefab->GetTransform()->Rotation();
            if (hearth::SceneObject* copy = pools->Spawn(prefab, hearth::Vector3(_createX, _baseY, z), rotation, GetTransform()))
                _instances.emplace_back(copy);
        }
        // Advances even when nothing was spawned, so an empty template slot leaves a hole in the
        // row and does not stall the loop.
        _createX += hearth::Random::Range(_minDistance, _maxDistance);
    }
    for (size_t i = _instances.size(); i-- > 0;) {
        hearth::SceneObject* object = _instances[i].Get();
        if (!object) {
            _instances.erase(_instances.begin() + static_cast<long>(i));
            continue;
        }
        if (object->GetTransform()->Position().x <= t - _removeDistance) {
            _instances.erase(_instances.begin() + static_cast<long>(i));
            pools->Despawn(object);
        }
    }
}

void EnvironmentGenerator::OnUpdate() {
    HouseGenerator* houses = _houseGenerator.Get();
    if (_isInitialized && InPlay() && houses && houses->IsInitialized()) Generate();
}

void EnvironmentGenerator::ResetAll() {
    _isInitialized = false;
    ObjectPoolDictionary* pools = _dictionary.Get();
    for (auto& ref : _instances)
        if (hearth::SceneObject* object = ref.Get(); object && pools) pools->Despawn(object);
    _instances.clear();
}

}  // namespace chimney
