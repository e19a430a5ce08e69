/*
 * Stores a pool with its weak lifetime token, letting Pool() detect destruction.
 */
#include "core/ObjectPoolBehaviour.h"

namespace chimney {

void ObjectPoolBehaviour::SetPool(IObjectPool* pool) {
    _pool = pool;
    _poolLifetime = pool != nullptr ? pool->Lifetime() : std::weak_ptr<const int>();
}

} // namespace chimney
