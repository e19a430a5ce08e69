#pragma once
// One house of the street, and the generators that lay the street out ahead of the sleigh.
//
// A House knows its size (its mesh renderer's bounds) and its chimneys, shows its state by the
// colour of its outline (white waiting, green served, red missed) and announces a served or a
// missed house through two static events. The HouseGenerator places exactly LimitCount houses
// ahead of the reindeer, judges every house the sleigh has passed and clears served houses far
// behind; the EnvironmentGenerator scatters scenery along the street, never inside a house.
#include <vector>

#include "engine/Behaviour.h"
#include "engine/Event.h"
#include "engine/Math.h"
#include "engine/Ref.h"

#include "engine/SceneObject.h"
#include "engine/Transform.h"
#include "engine/render/Outline.h"
#include "engine/render/Renderer.h"
#include "core/ObjectPoolDictionary.h"
#include "game/Reindeer.h"

namespace chimney {


class House final : public hearth::Behaviour {
    HEARTH_COMPONENT(House)

public:
    static inline hearth::StaticEvent<House*> OnReceiveGift;
    static inline hearth::StaticEvent<House*> OnMissingGift;

    void ReceiveGift();
    void MissingGift();
    void Revive();
    void ResetAll();
    void Init();

    bool IsInitialized() const { return _isInitialized; }
    bool IsReceiveGift() const { return _isReceiveGift; }
    // World size of the mesh renderer's bounds, taken when the component is created.
    const hearth::Vector3& Size() const { return _size; }
    // The house mesh's size measured now (a template that never ran its hooks has no Size yet).
    hearth::Vector3 MeshSize() const;
    hearth::Transform* MeshTransform() const;
    hearth::Transform* LastChimneyTransform() const;
    const std::vector<hearth::Ref<hearth::SceneObject>>& Chimneys() const { return _chimneyTransforms; }
    hearth::Outline* GetOutline() const { return _outline.Get(); }

    // Scene settings.
    void SetHouseRenderer(hearth::Renderer* renderer) { _houseRenderer = renderer; }
    void AddChimney(hearth::SceneObject* chimney) { _chimneyTransforms.emplace_back(chimney); }
    void SetOutline(hearth::Outline* outline) { _outline = outline; }
    void SetColors(const hearth::Color& waiting, const hearth::Color& served, const hearth::Color& missed);
    void DeclareFields(hearth::FieldList& f) override;

protected:
    void OnCreated() override;

private:
    void SetOutlineColor(const hearth::Color& color);

    hearth::Ref<hearth::Renderer> _houseRenderer;
    std::vector<hearth::Ref<hearth::SceneObject>> _chimneyTransforms;
    hearth::Ref<hearth::Outline> _outline;
    hearth::Color _defaultColor{1, 1, 1, 1};
    hearth::Color _receiveGiftColor{0, 1, 0, 1};
    hearth::Color _missingGiftColor{1, 0, 0, 1};
    bool _isInitialized = false;
    bool _isReceiveGift = false;
    hearth::Vector3 _size{0};
};

class HouseGenerator final : public hearth::Behaviour {
    HEARTH_COMPONENT(HouseGenerator)

public:
    void Init();
    void ResetAll();
    void Revive();
    // A house from a random template, or from template `index`, its left edge at `position`.
    House* Create(const hearth::Vector3& position);
    House* Create(int index, const hearth::Vector3& position);
    // The first house whose centre x lies within Size.x / 2 + extendSize of x (inclusive).
    House* GetHouseAtPositionX(float x, float extendSize) const;

    int LimitCount() const { return _limitCount; }
    void SetLimitCount(int count) { _limitCount = count; }
    bool IsInitialized() const { return _isInitialized; }
    float ChimneyCheckDistance() const { return _chimneyCheckDistance; }
    int Total() const { return _total; }
    const std::vector<hearth::Ref<House>>& Houses() const { return _houses; }

    // Scene settings.
    void SetReindeer(Reindeer* reindeer) { _reindeer = reindeer; }
    void AddPrefab(House* prefab) { _prefabs.emplace_back(prefab); }
    void SetDistances(float minDistance, float maxDistance) {
        _minDistance = minDistance;
        _maxDistance = maxDistance;
    }
    void SetStartX(float x) { _startX = x; }
    void SetCreateDistance(float d) { _createDistance = d; }
    void SetRemoveDistance(float d) { _removeDistance = d; }
    void DeclareFields(hearth::FieldList& f) override;

protected:
    void OnCreated() override;
    void OnUpdate() override;
    void OnDestroyed() override;

private:
    void Generate();
    // Fills every template's pool with as many copies as the street can hold at once (from the
    // narrowest house, the shortest gap and how far ahead and behind houses live), so no house
    // is copied during play.
    void ReservePools();
    void HandleMaxSpeedChanged(float maxSpeed);
    float ReindeerX() const;

    hearth::Ref<Reindeer> _reindeer;
    std::vector<hearth::Ref<House>> _prefabs;
    float _startX = 15.0f;
    float _baseY = -20.0f;
    float _minDistance = 8.0f, _maxDistance = 12.0f;
    float _createDistance = 150.0f;
    float _removeDistance = 30.0f;
    int _limitCount = 0;
    bool _isInitialized = false;
    hearth::Ref<ObjectPoolDictionary> _dictionary;
    std::vector<hearth::Ref<House>> _houses;
    int _total = 0;
    float _createX = 0.0f;
    float _chimneyCheckDistance = 10.0f;
};

class EnvironmentGenerator final : public hearth::Behaviour {
    HEARTH_COMPONENT(EnvironmentGenerator)

public:
    void Init();
    void ResetAll();
    bool IsInitialized() const { return _isInitialized; }
    const std::vector<hearth::Ref<hearth::SceneObject>>& Instances() const { return _instances; }

    // Scene settings.
    void SetTarget(hearth::Transform* target);
    void SetHouseGenerator(HouseGenerator* generator) { _houseGenerator = generator; }
    void AddPrefab(hearth::SceneObject* prefab) { _prefabs.emplace_back(prefab); }
    void SetDepthRange(float minZ, float maxZ) {
        _minZ = minZ;
        _mazZ = maxZ;
    }
    void SetDistances(float minDistance, float maxDistance) {
        _minDistance = minDistance;
        _maxDistance = maxDistance;
    }
    void DeclareFields(hearth::FieldList& f) override;

protected:
    void OnCreated() override;
    void OnUpdate() override;

private:
    void Generate();

    hearth::Ref<hearth::SceneObject> _targetTransform;
    hearth::Ref<HouseGenerator> _houseGenerator;
    std::vector<hearth::Ref<hearth::SceneObject>> _prefabs;
    float _startX = -10.0f;
    float _baseY = -20.0f;
    float _minZ = -5.0f, _mazZ = -1.0f;
    float _objectWidth = 4.0f;
    float _minDistance = 5.0f, _maxDistance = 30.0f;
    float _createDistance = 100.0f;
    float _removeDistance = 30.0f;
    bool _isInitialized = false;
    hearth::Ref<ObjectPoolDictionary> _dictionary;
    std::vector<hearth::Ref<hearth::SceneObject>> _instances;
    float _createX = 0.0f;
};

}  // namespace chimney
