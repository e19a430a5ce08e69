/*
 * Finds the pool for a template or a live copy through two maps keyed by instance id, and owns the
 * pools in a separate vector. The maps hold plain pointers to what the vector owns, so their
 * entries must not outlive it. Copies are registered and removed singly, while DespawnAll and
 * CleanUp walk the vector.
 */
#include "core/ObjectPool.h"

namespace chimney {

ObjectPoolDictionary::~ObjectPoolDictionary() = default;

void ObjectPoolDictionary::OnDestroyed() {
    // The maps go first, so neither holds a pointer to a pool already destroyed.
    _prefabToPoolDictionary.clear();
    _instanceToPoolDictionary.clear();
    _pools.clear();
}

ObjectPoolDictionary* ObjectPoolDictionary::Create(const std::string& name) {
    hearth::SceneObject* object = hearth::SceneObject::Create(hearth::Format("PoolDictionary_{0}", name));
    return object->AddComponent<ObjectPoolDictionary>();
}

void ObjectPoolDictionary::AddInstance(const hearth::SceneObject* instance, IObjectPool* pool) {
    if (instance == nullptr) {
        return;
    }
    if (!_instanceToPoolDictionary.try_emplace(instance->GetInstanceId(), pool).second) {
        hearth::Log::Warning(hearth::Format("Add instance 2 times: {0}", instance->GetName()));
    }
}

void ObjectPoolDictionary::RemoveInstance(const hearth::SceneObject* instance) {
    // Null also ends in the warning, with an empty name, whereas AddInstance ignores it silently.
    if (instance == nullptr || _instanceToPoolDictionary.erase(instance->GetInstanceId()) == 0) {
        hearth::Log::Warning(
            hearth::Format("Unknown instance: {0}", instance != nullptr ? instance->GetName() : std::string()));
    }
}

IObjectPool* ObjectPoolDictionary::PoolOfPrefab(const hearth::SceneObject* prefab) const {
    if (prefab == nullptr) {
        return nullptr;
    }
    const auto it = _prefabToPoolDictionary.find(prefab->GetInstanceId());
    return it == _prefabToPoolDictionary.end() ? nullptr : it->second;
}

IObjectPool* ObjectPoolDictionary::PoolOfInstance(const hearth::SceneObject* instance) const {
    if (instance == nullptr) {
        return nullptr;
    }
    const auto it = _instanceToPoolDictionary.find(instance->GetInstanceId());
    return it == _instanceToPoolDictionary.end() ? nullptr : it->second;
}

void ObjectPoolDictionary::DespawnAll() {
    // An index checked against the current size stays valid if a call adds a pool to the vector;
    // that pool is then visited too.
    for (std::size_t i = 0; i < _pools.size(); ++i) {
        _pools[i]->DespawnAll();
    }
}

void ObjectPoolDictionary::CleanUp() {
    for (std::size_t i = 0; i < _pools.size(); ++i) {
        _pools[i]->CleanUp();
    }
}

} // namespace chimney
