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
#include "engine/Time.h"
#include "engine/World.h"

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <memory>
#include <string>
#include <type_traits>
#include <unordered_map>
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
    bool CanDespawn(const T* instance) const {
        const Slot* slot = Find(instance);
        return slot != nullptr && slot->inUse;
    }
    // True when the copy is idle or in use in this pool.
    bool Contain(const T* instance) const { return Find(instance) != nullptr; }
    // Returns a copy now, or after `delay` seconds of scaled time when the delay is a finite
    // positive number (anything else returns it now); a copy already waiting keeps its first
    // delay. Returning a copy that is not in use changes nothing (with a warning).
    void Despawn(T* instance, float delay = 0.0f);
    void DespawnAll() override;
    void CleanUp() override;
    bool IsSamePrefab(const ObjectPool& other) const {
        return _prefab.Get() == other._prefab.Get() && _prefabTransform.Get() == other._prefabTransform.Get();
    }

    // Makes idle copies until the pool holds `total` (idle and in use), and keeps room for that
    // many in use, so spawning up to it later makes no copy and no allocation. CleanUp keeps
    // them (Preload rises to `total`). Returns how many the pool holds.
    int Reserve(int total);

    int AvailableCount() const { return static_cast<int>(_availables.size()); }
    int UnavailableCount() const { return _inUseCount; }
    int PendingCount() const { return _pendingCount; }

private:
    using Handle = hearth::Ref<T>;
    static constexpr std::size_t NOT_IN_USE = static_cast<std::size_t>(-1);
    // What the pool knows of each copy it made and still holds, found by the copy's address in
    // constant time. An entry whose copy was destroyed elsewhere reads as absent (its handle
    // is empty) until Prune drops it; a new copy at the same address replaces it.
    struct Slot {
        Handle copy;
        bool inUse = false;
        std::size_t inUseAt = NOT_IN_USE; // index in _unavailables while in use
        // The number of the routine that will return the copy, 0 when none waits: a routine
        // whose wait was superseded (the copy was returned meanwhile and is now waiting again,
        // under a newer routine) finds another number and does nothing.
        std::uint64_t ticket = 0;
        // Being switched off on its way back: a despawn from its own disable hook is expected
        // and does nothing.
        bool returning = false;
    };

    Slot* Find(const T* instance) {
        return const_cast<Slot*>(static_cast<const ObjectPool*>(this)->Find(instance));
    }
    const Slot* Find(const T* instance) const {
        if (instance == nullptr) {
            return nullptr;
        }
        const auto it = _slots.find(instance);
        if (it == _slots.end() || it->second.copy.Get() != instance) {
            return nullptr;
        }
        return &it->second;
    }
    // Takes a copy off the in-use list (leaving a gap that keeps the others in spawn order)
    // and drops its pending wait.
    void Release(Slot& slot) {
        if (slot.inUse) {
            _unavailables[slot.inUseAt] = nullptr;
            slot.inUse = false;
            slot.inUseAt = NOT_IN_USE;
            --_inUseCount;
            ++_gaps;
            while (!_unavailables.empty() && _unavailables.back() == nullptr) {
                _unavailables.pop_back();
                --_gaps;
            }
            // Closing the gaps once they are half the list keeps returning copies in any order
            // constant time on average.
            if (_gaps > 0 && _gaps * 2 >= _unavailables.size()) {
                CloseGaps();
            }
        }
        if (slot.ticket != 0) {
            slot.ticket = 0;
            --_pendingCount;
        }
    }
    // Moves the copies in use together, in spawn order; entries of copies destroyed elsewhere
    // go too (their slots keep counting until Prune).
    void CloseGaps() {
        std::size_t kept = 0;
        for (std::size_t i = 0; i < _unavailables.size(); ++i) {
            Slot* slot = Find(_unavailables[i]);
            if (slot == nullptr || !slot->inUse || slot->inUseAt != i) {
                continue;
            }
            slot->inUseAt = kept;
            _unavailables[kept++] = _unavailables[i];
        }
        _unavailables.resize(kept);
        _gaps = 0;
    }
    // Stops counting a slot whose copy was destroyed elsewhere.
    void Uncount(const Slot& slot) {
        if (slot.inUse) {
            --_inUseCount;
        }
        if (slot.ticket != 0) {
            --_pendingCount;
        }
    }
    // Drops what the pool knows of copies destroyed elsewhere.
    void Prune() {
        std::erase_if(_availables, [](const Handle& h) { return h.Get() == nullptr; });
        for (auto it = _slots.begin(); it != _slots.end();) {
            if (it->second.copy.Get() == nullptr) {
                Uncount(it->second);
                it = _slots.erase(it);
            } else {
                ++it;
            }
        }
        CloseGaps();
    }
    // Forgets a copy the pool destroys itself.
    void Forget(const T* instance) {
        if (Slot* slot = Find(instance)) {
            Release(*slot);
            _slots.erase(instance);
        }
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
    // Delayed returns wait in `_waiting`, watched by one routine per pool that lives as long as
    // the pool: a despawn adds an entry to a list that keeps its room, so returning copies
    // later makes no allocation once the pool has been in use.
    struct Waiting {
        Handle copy;
        std::uint64_t ticket = 0;
        double due = 0; // in scaled time
    };
    void ReturnDue();
    static hearth::Routine WatchWaiting(std::weak_ptr<const int> poolLifetime, ObjectPool* pool);

    std::unordered_map<const T*, Slot> _slots; // every copy made and held, idle or in use
    std::vector<Handle> _availables;           // idle; the most recently despawned last (top)
    std::vector<T*> _unavailables;             // in use, in spawn order, with gaps (null)
    std::size_t _gaps = 0;                     // empty entries in _unavailables
    int _inUseCount = 0;
    int _pendingCount = 0;                     // copies waiting for a delayed despawn
    std::uint64_t _lastTicket = 0;
    std::vector<Waiting> _waiting;             // delayed returns, in the order asked
    bool _watching = false;                    // the routine that returns them when due runs
    bool _toldTemplateGone = false;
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
        _toldTemplateGone = true;
        return;
    }
    const std::size_t reserve = static_cast<std::size_t>(std::max(preload, 0));
    _availables.reserve(reserve);
    _unavailables.reserve(reserve);
    _slots.reserve(reserve);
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
int ObjectPool<T>::Reserve(int total) {
    if (total > Preload) {
        Preload = total;
    }
    Prune();
    hearth::Transform* holder = HolderTransform();
    if (holder != nullptr && total > 0) {
        const std::size_t want = static_cast<std::size_t>(total);
        _availables.reserve(want);
        _unavailables.reserve(want + _gaps);
        _slots.reserve(want);
        while (AvailableCount() + _inUseCount < total) {
            T* copy = MakeCopy(holder);
            if (copy == nullptr) {
                break;
            }
            detail::ObjectOf(copy)->SetActive(false);
            _availables.emplace_back(copy);
        }
    }
    return AvailableCount() + _inUseCount;
}

template <typename T>
T* ObjectPool<T>::MakeCopy(hearth::Transform* parent) {
    T* prefab = _prefab.Get();
    if (prefab == nullptr) {
        // Said once: a spawn loop would otherwise fill the log every frame.
        if (!_toldTemplateGone) {
            _toldTemplateGone = true;
            hearth::Log::Error(hearth::Format("The template of a pool is gone: {0}", detail::NameOf(_holder.Get())));
        }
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
    // A slot left at this address by a copy destroyed elsewhere stops counting.
    if (const auto stale = _slots.find(copy); stale != _slots.end()) {
        Uncount(stale->second);
    }
    _slots.insert_or_assign(copy, Slot{Handle(copy)});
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
        const Slot* slot = Find(copy);
        if (slot == nullptr || slot->inUse) {
            copy = nullptr; // cannot happen; never hand out a copy twice
        }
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
    // In use before it is switched on, so that its enable hook may already return it.
    Slot* slot = Find(copy);
    slot->inUse = true;
    slot->inUseAt = _unavailables.size();
    _unavailables.emplace_back(copy);
    ++_inUseCount;
    object->SetActive(true);
    return copy;
}

template <typename T>
void ObjectPool<T>::Despawn(T* instance, float delay) {
    if (!(std::isfinite(delay) && delay > 0.0f)) {
        DespawnNow(instance);
        return;
    }
    Slot* slot = Find(instance);
    if (slot == nullptr || !slot->inUse) {
        DespawnNow(instance); // says why nothing happens
        return;
    }
    if (slot->ticket != 0) {
        return; // the first pending despawn stands
    }
    slot->ticket = ++_lastTicket;
    ++_pendingCount;
    _waiting.push_back(Waiting{Handle(instance), slot->ticket, hearth::Time::Now() + static_cast<double>(delay)});
    // Started on the first delayed return, and again should a world reset have stopped it.
    if (!_watching) {
        _watching = true;
        hearth::Dispatcher::StartRoutine(WatchWaiting(Lifetime(), this));
    }
}

template <typename T>
hearth::Routine ObjectPool<T>::WatchWaiting(std::weak_ptr<const int> poolLifetime, ObjectPool* pool) {
    // However the routine ends (the pool gone, or stopped by a world reset), a pool still
    // there knows it must start another.
    struct Stopped {
        std::weak_ptr<const int> lifetime;
        ObjectPool* pool;
        ~Stopped() {
            if (!lifetime.expired()) pool->_watching = false;
        }
    } stopped{poolLifetime, pool};
    while (true) {
        co_await hearth::NextFrame();
        if (poolLifetime.expired()) {
            co_return; // the pool (and its dictionary) went away meanwhile
        }
        pool->ReturnDue();
    }
}

// Returns the copies whose wait is over, in the order their returns were asked. A return runs
// the copy's hooks, which may ask for more delayed returns (they are due later) or destroy the
// pool: each entry is taken off the list before its copy goes back, and nothing of the pool is
// touched once it is gone.
template <typename T>
void ObjectPool<T>::ReturnDue() {
    const std::weak_ptr<const int> lifetime = Lifetime();
    const double now = hearth::Time::Now();
    std::size_t i = 0;
    while (i < _waiting.size()) {
        if (!(now >= _waiting[i].due)) {
            ++i;
            continue;
        }
        const Waiting due = _waiting[i];
        _waiting.erase(_waiting.begin() + static_cast<std::ptrdiff_t>(i));
        FinishDelayedDespawn(due.copy.Get(), due.ticket);
        if (lifetime.expired()) {
            return;
        }
    }
}

template <typename T>
void ObjectPool<T>::FinishDelayedDespawn(T* instance, std::uint64_t ticket) {
    if (instance == nullptr) {
        Prune();
        return;
    }
    const Slot* slot = Find(instance);
    if (slot == nullptr || slot->ticket != ticket) {
        return; // returned meanwhile; a newer wait, if any, stands
    }
    DespawnNow(instance);
}

template <typename T>
void ObjectPool<T>::DespawnNow(T* instance) {
    Slot* slot = Find(instance);
    if (slot == nullptr || !slot->inUse) {
        if (slot != nullptr && slot->returning) {
            return; // returned again from its own disable hook
        }
        if (slot != nullptr) {
            hearth::Log::Warning(hearth::Format("Despawn instance 2 times: {0}", detail::NameOf(instance)));
        } else {
            hearth::Log::Warning(hearth::Format("Unknown instance: {0}", detail::NameOf(instance)));
        }
        return;
    }
    // Off the in-use list before any hook runs: a copy that returns itself (or is returned)
    // from its disable hook is then no longer in use and is not put back a second time.
    Release(*slot);
    hearth::SceneObject* object = detail::ObjectOf(instance);
    if (SoftLimit > 0 && static_cast<std::size_t>(SoftLimit) < _availables.size() + _inUseCount + 1) {
        Prune(); // count only copies that still exist
        if (static_cast<std::size_t>(SoftLimit) < _availables.size() + _inUseCount + 1) {
            Forget(instance);
            if (ObjectPoolDictionary* dictionary = _dictionary.Get()) {
                dictionary->RemoveInstance(object);
            }
            hearth::Destroy(object);
            return;
        }
        slot = Find(instance);
    }
    slot->returning = true;
    const std::weak_ptr<const int> lifetime = Lifetime();
    object->SetActive(false);
    if (lifetime.expired()) {
        return; // a hook destroyed the pool (its dictionary) meanwhile
    }
    // A hook may have destroyed the copy or spawned it again meanwhile (slots stay where they
    // are while others are added, but a prune may have dropped this one).
    slot = Find(instance);
    if (slot == nullptr) {
        return;
    }
    slot->returning = false;
    if (slot->inUse) {
        return;
    }
    object->GetTransform()->SetParent(HolderTransform(), true);
    _availables.emplace_back(instance);
}

template <typename T>
void ObjectPool<T>::DespawnAll() {
    Prune();
    while (_inUseCount > 0 && !_unavailables.empty()) {
        T* copy = _unavailables.back();
        const Slot* slot = Find(copy);
        if (slot == nullptr || !slot->inUse) {
            _unavailables.pop_back(); // a gap, or a copy destroyed by a hook meanwhile
            continue;
        }
        const int before = _inUseCount;
        DespawnNow(copy);
        if (_inUseCount == before && !_unavailables.empty() && _unavailables.back() == copy) {
            _unavailables.pop_back(); // cannot happen for a live copy; never loop for ever
        }
    }
}

template <typename T>
void ObjectPool<T>::CleanUp() {
    Prune();
    while (!_availables.empty() &&
           static_cast<std::size_t>(std::max(Preload, 0)) < _availables.size() + _inUseCount) {
        T* copy = _availables.back().Get();
        _availables.pop_back();
        Forget(copy);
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
