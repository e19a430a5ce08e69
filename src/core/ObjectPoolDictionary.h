#pragma once

#include "core/IObjectPool.h"
#include "engine/Behaviour.h"
#include "engine/Math.h"

#include <cstdint>
#include <memory>
#include <string>
#include <unordered_map>
#include <vector>

namespace hearth {
class SceneObject;
class Transform;
} // namespace hearth

namespace chimney {

template <typename T>
class ObjectPool;

// A scene component owning the pools of one owner (a generator, the thrower, the particle
// manager): one pool per template, found by template or by live copy. The template members
// are defined in core/ObjectPool.h, which is the header to include.
class ObjectPoolDictionary final : public hearth::Behaviour {
    HEARTH_COMPONENT(ObjectPoolDictionary)
public:
    ObjectPoolDictionary() = default;
    ~ObjectPoolDictionary() override;

    // A new scene object "PoolDictionary_<name>" with a dictionary on it.
    static ObjectPoolDictionary* Create(const std::string& name);

    // The pool of `prefab`, made on first request with these settings (later requests return
    // it and ignore them). Null, with an error, when the template's pool handles another type.
    template <typename T>
    ObjectPool<T>* GetOrCreate(T* prefab, int preload, int softLimit);
    template <typename T>
    ObjectPool<T>* FindByPrefab(const T* prefab) const;
    template <typename T>
    ObjectPool<T>* FindByInstance(const T* instance) const;

    // Registration of live copies (called by the pools): "Add instance 2 times: {0}" keeps
    // the first entry; removing one that is not registered warns "Unknown instance: {0}".
    void AddInstance(const hearth::SceneObject* instance, IObjectPool* pool);
    void RemoveInstance(const hearth::SceneObject* instance);

    // GetOrCreate(prefab, 1, 0), then the same form of Spawn on that pool.
    template <typename T>
    T* Spawn(T* prefab);
    template <typename T>
    T* Spawn(T* prefab, hearth::Transform* parent);
    template <typename T>
    T* Spawn(T* prefab, const hearth::Vector3& position, const hearth::Quaternion& rotation);
    template <typename T>
    T* Spawn(T* prefab, const hearth::Vector3& position, const hearth::Quaternion& rotation,
             hearth::Transform* parent);

    // Despawns through the copy's pool; "Unknown instance: {0}" when no pool made it.
    template <typename T>
    void Despawn(T* instance, float delay = 0.0f);

    // The same operation on every pool, in the order the pools were made.
    void DespawnAll();
    void CleanUp();

    std::size_t PoolCount() const { return _pools.size(); }

protected:
    // The pools go with the dictionary: pending delayed despawns and pooled objects that
    // outlive it find their pool gone.
    void OnDestroyed() override;

private:
    IObjectPool* PoolOfPrefab(const hearth::SceneObject* prefab) const;
    IObjectPool* PoolOfInstance(const hearth::SceneObject* instance) const;

    // Keyed by the scene object's instance id, which is never reused, so an entry of an
    // object destroyed elsewhere can never be mistaken for a new object.
    std::unordered_map<std::uint64_t, IObjectPool*> _prefabToPoolDictionary;
    std::unordered_map<std::uint64_t, IObjectPool*> _instanceToPoolDictionary;
    std::vector<std::unique_ptr<IObjectPool>> _pools; // owned, in creation order
};

} // namespace chimney
