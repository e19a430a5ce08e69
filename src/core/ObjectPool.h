#pragma once
// Object pools: copies of one template are hidden and parked under the pool's holder object
// while idle, and placed, parented and shown when spawned, instead of being made and destroyed
// over and over.
//
//   auto* pools = ObjectPoolDictionary::Create("Gifts");
//   pools->GetOrCreate(giftTemplate, 10, 20);                 // preload 10, keep at most 20
//   Gift* gift = pools->Spawn(giftTemplate, position, rotation);
//   pools->Despawn(gift, 1.0f);                               // back to its pool in 1 s
//
// T is the type by which copies are handled: a component type (the copy is the matching
// component of the copied object) or hearth::SceneObject for bare objects. Copies are held
// through weak handles, so a copy destroyed elsewhere is dropped from its pool, never reached.
#include "core/IObjectPool.h"
#include "core/ObjectPoolBehaviour.h"
#include "core/ObjectPoolDictionary.h"
#include "engine/Dispatcher.h"
#include "engine/Format.h"
#include "engine/Log.h"
#include "engine/Ref.h"
#include "engine/Routine.h"
#include "engine/SceneObject.h"
#include "engine/World.h"

#include <algorithm>
#include <cstdint>
#include <memory>
#include <string>
#include <type_traits>
#include <vector>

namespace chimney {

namespace detail {

template <typename T>
hearth::SceneObject* ObjectOf(const T* instance) {
    if (instance == nullptr) {
        return nullptr;
    }
    if constexpr (std::is_same_v<T, hearth::SceneObject>) {
        return const_cast<hearth::SceneObject*>(instance);
    } else {
        return instance->GetSceneObject();
    }
}

template <typename T>
const char* ShortTypeName() {
    if constexpr (std::is_same_v<T, hearth::SceneObject>) {
        return "SceneObject";
    } else {
        return T::StaticTypeName();
    }
}

template <typename T>
std::string NameOf(const T* instance) {
    const hearth::SceneObject* object = ObjectOf(instance);
    return hearth::IsAlive(object) ? object->GetName() : std::string();
}

} // namespace detail

template <typename T>
class ObjectPool final : public IObjectPool {
    static_assert(std::is_same_v<T, hearth::SceneObject> || std::is_base_of_v<hearth::Component, T>,
                  "pooled copies are handled by a component type or as scene objects");

public:
    // Copies made at construction, and the total that CleanUp shrinks back to.
    int Preload = 0;
    // 0 or less: no limit. Otherwise the most copies that despawning keeps alive in total.
    int SoftLimit = 0;

    // Makes the holder "Pool_<template>_<type>" (with the template's layer and tag, under the
    // dictionary's object when there is one) and `preload` idle copies under it.
    ObjectPool(T* prefab, int preload, int softLimit, ObjectPoolDictionary* dictionary);
    ~ObjectPool() override = default;

    ObjectPoolDictionary* Dictionary() const { return _dictionary.Get(); }
    hearth::SceneObject* Holder() const { return _holder.Get(); }
    T* Prefab() const { return _prefab.Get(); }

    // At the template's world placement under the holder, at the template's placement under
    // `parent`, at a placement under the holder, or at a placement under `parent`. Takes the
    // idle copy returned last, or makes a new one; the soft limit never refuses a spawn.
    T* Spawn() { return Spawn(PrefabPosition(), PrefabRotation(), HolderTransform()); }
    T* Spawn(hearth::Transform* parent) { return Spawn(PrefabPosition(), PrefabRotation(), parent); }
    T* Spawn(const hearth::Vector3& position, const hearth::Quaternion& rotation) {
        return Spawn(position, rotation, HolderTransform());
    }
    T* Spawn(const hearth::Vector3& position, const hearth::Quaternion& rotation, hearth::Transform* parent);

    // True when the copy is in use in this pool.
    bool CanDespawn(const T* instance) const { return IndexOf(_unavailables, instance) >= 0; }
    // True when the copy is idle or in use in this pool.
    bool Contain(const T* instance) const {
        return CanDespawn(instance) || IndexOf(_availables, instance) >= 0;
    }
    // Returns a copy now (delay <= 0) or after `delay` seconds of scaled time; a copy already
    // waiting keeps its first delay.
    void Despawn(T* instance, float delay = 0.0f);
    void DespawnAll() override;
    void CleanUp() override;
    bool IsSamePrefab(const ObjectPool& other) const {
        return _prefab.Get() == other._prefab.Get() && _prefabTransform.Get() == other._prefabTransform.Get();
    }

    int AvailableCount() const { return static_cast<int>(_availables.size()); }
    int UnavailableCount() const { return static_cast<int>(_unavailables.size()); }
    int PendingCount() const { return static_cast<int>(_delayDespawnList.size()); }

private:
    using Handle = hearth::Ref<T>;
    // A copy waiting for a delayed despawn, with the number of the routine that will return it:
    // a routine whose wait was superseded (the copy was returned meanwhile and is now waiting
    // again, under a newer routine) finds another number and does nothing.
    struct Pending {
        Handle instance;
        std::uint64_t ticket = 0;
    };

    static int IndexOf(const std::vector<Handle>& list, const T* instance) {
        if (instance == nullptr) {
            return -1;
        }
        for (std::size_t i = list.size(); i-- > 0;) {
            if (list[i].Get() == instance) {
                return static_cast<int>(i);
            }
        }
        return -1;
    }
    static bool RemoveFrom(std::vector<Handle>& list, const T* instance) {
        const int index = IndexOf(list, instance);
        if (index < 0) {
            return false;
        }
        list.erase(list.begin() + index);
        return true;
    }
    static int IndexOf(const std::vector<Pending>& list, const T* instance) {
        if (instance == nullptr) {
            return -1;
        }
        for (std::size_t i = list.size(); i-- > 0;) {
            if (list[i].instance.Get() == instance) {
                return static_cast<int>(i);
            }
        }
        return -1;
    }
    static bool RemoveFrom(std::vector<Pending>& list, const T* instance) {
        const int index = IndexOf(list, instance);
        if (index < 0) {
            return false;
        }
        list.erase(list.begin() + index);
        return true;
    }
    // Drops handles of copies destroyed elsewhere.
    void Prune() {
        const auto dead = [](const Handle& h) { return h.Get() == nullptr; };
        std::erase_if(_availables, dead);
        std::erase_if(_unavailables, dead);
        std::erase_if(_delayDespawnList, [](const Pending& p) { return p.instance.Get() == nullptr; });
    }

    hearth::Vector3 PrefabPosition() const {
        const hearth::SceneObject* object = _prefabTransform.Get();
        return object != nullptr ? object->GetTransform()->Position() : hearth::Vector3(0.0f);
    }
    hearth::Quaternion PrefabRotation() const {
        const hearth::SceneObject* object = _prefabTransform.Get();
        return object != nullptr ? object->GetTransform()->Rotation() : hearth::IdentityRotation();
    }
    hearth::Transform* HolderTransform() const {
        hearth::SceneObject* holder = _holder.Get();
        return holder != nullptr ? holder->GetTransform() : nullptr;
    }

    T* MakeCopy(hearth::Transform* parent);
    void DespawnNow(T* instance);
    void FinishDelayedDespawn(T* instance, std::uint64_t ticket);
    static hearth::Routine DelayedDespawn(std::weak_ptr<const int> poolLifetime, ObjectPool* pool,
                                          Handle instance, std::uint64_t ticket, float delay);

    std::vector<Handle> _availables;       // idle; the most recently despawned last (top)
    std::vector<Handle> _unavailables;     // in use, in spawn order
    std::vector<Pending> _delayDespawnList; // waiting for a delayed despawn
    std::uint64_t _lastTicket = 0;
    Handle _prefab;
    hearth::Ref<hearth::SceneObject> _prefabTransform;
    hearth::Ref<hearth::SceneObject> _holder;
    hearth::Ref<ObjectPoolDictionary> _dictionary;
};

// ---- ObjectPool<T> -------------------------------------------------------------------------

template <typename T>
ObjectPool<T>::ObjectPool(T* prefab, int preload, int softLimit, ObjectPoolDictionary* dictionary)
    : Preload(preload), SoftLimit(softLimit), _prefab(prefab), _prefabTransform(detail::ObjectOf(prefab)),
      _dictionary(dictionary) {
    const hearth::SceneObject* prefabObject = _prefabTransform.Get();
    const std::string prefabName = prefabObject != nullptr ? prefabObject->GetName() : std::string();
    hearth::SceneObject* holder =
        hearth::SceneObject::Create(hearth::Format("Pool_{0}_{1}", prefabName, detail::ShortTypeName<T>()));
    if (prefabObject != nullptr) {
        holder->SetLayer(prefabObject->GetLayer());
        holder->SetTag(prefabObject->GetTag());
    }
    if (dictionary != nullptr) {
        holder->GetTransform()->SetParent(dictionary->GetTransform(), true);
    }
    _holder = holder;
    if (prefabObject == nullptr) {
        hearth::Log::Error(hearth::Format("Pool without a template: {0}", holder->GetName()));
        return;
    }
    _availables.reserve(static_cast<std::size_t>(std::max(preload, 0)));
    for (int i = 0; i < preload; ++i) {
        T* copy = MakeCopy(holder->GetTransform());
        if (copy == nullptr) {
            break;
        }
        detail::ObjectOf(copy)->SetActive(false);
        _availables.emplace_back(copy);
    }
}

template <typename T>
T* ObjectPool<T>::MakeCopy(hearth::Transform* parent) {
    T* prefab = _prefab.Get();
    if (prefab == nullptr) {
        hearth::Log::Error(hearth::Format("The template of a pool is gone: {0}", detail::NameOf(_holder.Get())));
        return nullptr;
    }
    // The copy is made under an inactive stand-in parent and switched off before it moves to
    // `parent`, so that none of its hooks runs now: it is first enabled when a spawn has placed
    // it and given it its pool.
    hearth::SceneObject* staging = hearth::SceneObject::Create("PoolStaging");
    staging->SetActive(false);
    T* copy = hearth::Instantiate(*prefab, staging->GetTransform(), true);
    if (copy != nullptr) {
        hearth::SceneObject* object = detail::ObjectOf(copy);
        object->SetActive(false);
        object->GetTransform()->SetParent(parent, true);
    }
    hearth::DestroyImmediate(staging);
    if (copy == nullptr) {
        return nullptr;
    }
    if (ObjectPoolDictionary* dictionary = _dictionary.Get()) {
        dictionary->AddInstance(detail::ObjectOf(copy), this);
    }
    return copy;
}

template <typename T>
T* ObjectPool<T>::Spawn(const hearth::Vector3& position, const hearth::Quaternion& rotation,
                       hearth::Transform* parent) {
    T* copy = nullptr;
    while (copy == nullptr && !_availables.empty()) {
        copy = _availables.back().Get(); // a copy destroyed elsewhere is skipped
        _availables.pop_back();
    }
    hearth::SceneObject* object = nullptr;
    if (copy == nullptr) {
        copy = MakeCopy(parent);
        if (copy == nullptr) {
            return nullptr;
        }
        object = detail::ObjectOf(copy);
    } else {
        object = detail::ObjectOf(copy);
        object->GetTransform()->SetParent(parent, true);
    }
    object->GetTransform()->SetPositionAndRotation(position, rotation);
    if constexpr (std::is_base_of_v<ObjectPoolBehaviour, T>) {
        copy->SetPool(this);
    } else if constexpr (!std::is_same_v<T, hearth::SceneObject>) {
        if (auto* pooled = dynamic_cast<ObjectPoolBehaviour*>(copy)) {
            pooled->SetPool(this);
        }
    }
    object->SetActive(true);
    _unavailables.emplace_back(copy);
    return copy;
}

template <typename T>
void ObjectPool<T>::Despawn(T* instance, float delay) {
    if (delay <= 0.0f) {
        DespawnNow(instance);
        return;
    }
    if (IndexOf(_delayDespawnList, instance) >= 0) {
        return; // the first pending despawn stands
    }
    const std::uint64_t ticket = ++_lastTicket;
    _delayDespawnList.push_back(Pending{Handle(instance), ticket});
    hearth::Dispatcher::StartRoutine(DelayedDespawn(Lifetime(), this, Handle(instance), ticket, delay));
}

template <typename T>
hearth::Routine ObjectPool<T>::DelayedDespawn(std::weak_ptr<const int> poolLifetime, ObjectPool* pool,
                                              Handle instance, std::uint64_t ticket, float delay) {
    co_await hearth::WaitSeconds(delay);
    if (poolLifetime.expired()) {
        co_return; // the pool (and its dictionary) went away meanwhile
    }
    pool->FinishDelayedDespawn(instance.Get(), ticket);
}

template <typename T>
void ObjectPool<T>::FinishDelayedDespawn(T* instance, std::uint64_t ticket) {
    if (instance == nullptr) {
        Prune();
        return;
    }
    const int index = IndexOf(_delayDespawnList, instance);
    if (index < 0 || _delayDespawnList[static_cast<std::size_t>(index)].ticket != ticket) {
        return; // returned meanwhile; a newer wait, if any, stands
    }
    _delayDespawnList.erase(_delayDespawnList.begin() + index);
    DespawnNow(instance);
}

template <typename T>
void ObjectPool<T>::DespawnNow(T* instance) {
    const int inUse = IndexOf(_unavailables, instance);
    if (inUse < 0) {
        if (IndexOf(_availables, instance) >= 0) {
            hearth::Log::Warning(hearth::Format("Despawn instance 2 times: {0}", detail::NameOf(instance)));
        } else {
            hearth::Log::Warning(hearth::Format("Unknown instance: {0}", detail::NameOf(instance)));
        }
        return;
    }
    hearth::SceneObject* object = detail::ObjectOf(instance);
    if (SoftLimit > 0 && static_cast<std::size_t>(SoftLimit) < _availables.size() + _unavailables.size()) {
        Prune(); // count only copies that still exist
        if (static_cast<std::size_t>(SoftLimit) < _availables.size() + _unavailables.size()) {
            RemoveFrom(_unavailables, instance);
            RemoveFrom(_delayDespawnList, instance);
            if (ObjectPoolDictionary* dictionary = _dictionary.Get()) {
                dictionary->RemoveInstance(object);
            }
            hearth::Destroy(object);
            return;
        }
    }
    object->SetActive(false);
    object->GetTransform()->SetParent(HolderTransform(), true);
    _availables.emplace_back(instance);
    RemoveFrom(_unavailables, instance);
    RemoveFrom(_delayDespawnList, instance);
}

template <typename T>
void ObjectPool<T>::DespawnAll() {
    Prune();
    while (!_unavailables.empty()) {
        const std::size_t before = _unavailables.size();
        DespawnNow(_unavailables.back().Get());
        if (_unavailables.size() == before) {
            _unavailables.pop_back(); // cannot happen for a live copy; never loop for ever
        }
    }
}

template <typename T>
void ObjectPool<T>::CleanUp() {
    Prune();
    while (!_availables.empty() &&
           static_cast<std::size_t>(std::max(Preload, 0)) < _availables.size() + _unavailables.size()) {
        T* copy = _availables.back().Get();
        _availables.pop_back();
        hearth::SceneObject* object = detail::ObjectOf(copy);
        if (ObjectPoolDictionary* dictionary = _dictionary.Get()) {
            dictionary->RemoveInstance(object);
        }
        hearth::Destroy(object);
    }
}

// ---- ObjectPoolDictionary ------------------------------------------------------------------

template <typename T>
ObjectPool<T>* ObjectPoolDictionary::GetOrCreate(T* prefab, int preload, int softLimit) {
    const hearth::SceneObject* prefabObject = detail::ObjectOf(prefab);
    if (prefabObject == nullptr) {
        hearth::Log::Error("A pool needs a template");
        return nullptr;
    }
    if (IObjectPool* existing = PoolOfPrefab(prefabObject)) {
        auto* pool = dynamic_cast<ObjectPool<T>*>(existing);
        if (pool == nullptr) {
            hearth::Log::Error(hearth::Format("The pool of {0} handles another type than {1}",
                                              prefabObject->GetName(), detail::ShortTypeName<T>()));
        }
        return pool;
    }
    auto pool = std::make_unique<ObjectPool<T>>(prefab, preload, softLimit, this);
    ObjectPool<T>* raw = pool.get();
    _prefabToPoolDictionary.emplace(prefabObject->GetInstanceId(), raw);
    _pools.push_back(std::move(pool));
    return raw;
}

template <typename T>
ObjectPool<T>* ObjectPoolDictionary::FindByPrefab(const T* prefab) const {
    return dynamic_cast<ObjectPool<T>*>(PoolOfPrefab(detail::ObjectOf(prefab)));
}

template <typename T>
ObjectPool<T>* ObjectPoolDictionary::FindByInstance(const T* instance) const {
    return dynamic_cast<ObjectPool<T>*>(PoolOfInstance(detail::ObjectOf(instance)));
}

template <typename T>
T* ObjectPoolDictionary::Spawn(T* prefab) {
    ObjectPool<T>* pool = GetOrCreate(prefab, 1, 0);
    return pool != nullptr ? pool->Spawn() : nullptr;
}

template <typename T>
T* ObjectPoolDictionary::Spawn(T* prefab, hearth::Transform* parent) {
    ObjectPool<T>* pool = GetOrCreate(prefab, 1, 0);
    return pool != nullptr ? pool->Spawn(parent) : nullptr;
}

template <typename T>
T* ObjectPoolDictionary::Spawn(T* prefab, const hearth::Vector3& position, const hearth::Quaternion& rotation) {
    ObjectPool<T>* pool = GetOrCreate(prefab, 1, 0);
    return pool != nullptr ? pool->Spawn(position, rotation) : nullptr;
}

template <typename T>
T* ObjectPoolDictionary::Spawn(T* prefab, const hearth::Vector3& position, const hearth::Quaternion& rotation,
                               hearth::Transform* parent) {
    ObjectPool<T>* pool = GetOrCreate(prefab, 1, 0);
    return pool != nullptr ? pool->Spawn(position, rotation, parent) : nullptr;
}

template <typename T>
void ObjectPoolDictionary::Despawn(T* instance, float delay) {
    if (ObjectPool<T>* pool = FindByInstance(instance)) {
        pool->Despawn(instance, delay);
        return;
    }
    hearth::Log::Warning(hearth::Format("Unknown instance: {0}", detail::NameOf(instance)));
}

// ---- ObjectPoolBehaviour -------------------------------------------------------------------

template <typename T>
void ObjectPoolBehaviour::Despawn(T* instance, float delay) {
    IObjectPool* pool = Pool();
    if (pool == nullptr) {
        hearth::Log::Warning(hearth::Format("Null pool: {0}", detail::NameOf(instance)));
        return;
    }
    auto* typed = dynamic_cast<ObjectPool<T>*>(pool);
    if (typed == nullptr) {
        hearth::Log::Warning(hearth::Format("Unknown pool: {0}", detail::NameOf(instance)));
        return;
    }
    typed->Despawn(instance, delay);
}

} // namespace chimney
