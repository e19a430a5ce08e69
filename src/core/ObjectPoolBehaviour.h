#pragma once

#include "core/IObjectPool.h"
#include "engine/Behaviour.h"

#include <memory>

namespace chimney {

// The base of pooled objects that despawn themselves (the gift, the particle object): it
// remembers the pool that last spawned it. Derived classes carry HEARTH_COMPONENT.
class ObjectPoolBehaviour : public hearth::Behaviour {
public:
    // Set by the pool on every spawn.
    void SetPool(IObjectPool* pool);
    // The pool, or null before the first spawn or once that pool is gone.
    IObjectPool* Pool() const { return _poolLifetime.expired() ? nullptr : _pool; }

    // Despawns `instance` (normally this object's handle component) through the pool, now or
    // after `delay` seconds of scaled time. Warns "Null pool: {0}" when never spawned from a
    // pool and "Unknown pool: {0}" when the pool handles another component type. Defined in
    // core/ObjectPool.h.
    template <typename T>
    void Despawn(T* instance, float delay = 0.0f);

protected:
    ObjectPoolBehaviour() = default;

private:
    IObjectPool* _pool = nullptr;
    std::weak_ptr<const int> _poolLifetime;
};

} // namespace chimney
