#pragma once

#include <memory>

namespace chimney {

// What a pool dictionary needs of any pool.
class IObjectPool {
public:
    virtual ~IObjectPool() = default;
    IObjectPool(const IObjectPool&) = delete;
    IObjectPool& operator=(const IObjectPool&) = delete;

    // Returns every copy in use.
    virtual void DespawnAll() = 0;
    // Destroys idle copies until the total is back at the preload count.
    virtual void CleanUp() = 0;

    // Expires when the pool is destroyed, so that pooled objects and pending delayed despawns
    // that outlive their pool find it gone instead of reaching freed memory.
    std::weak_ptr<const int> Lifetime() const { return _lifetime; }

protected:
    IObjectPool() = default;

private:
    std::shared_ptr<const int> _lifetime = std::make_shared<const int>(0);
};

} // namespace chimney
