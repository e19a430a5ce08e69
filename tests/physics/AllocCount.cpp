#include "AllocCount.h"

#include <atomic>
#include <cstdlib>
#include <new>

#include "engine/physics/BulletMemory.h"

namespace {
std::atomic<size_t> g_allocations{0};
}

namespace physics_test {
// Bullet allocates through its own pool; what that takes from the system heap counts too.
size_t Allocations() { return g_allocations.load() + hearth::BulletMemory::HeapAllocations(); }
}  // namespace physics_test

void* operator new(std::size_t size) {
    ++g_allocations;
    // malloc(0) may return null, which would read as out of memory, so a zero size asks for one
    // byte.
    if (void* p = std::malloc(size ? size : 1)) return p;
    throw std::bad_alloc();
}
void* operator new[](std::size_t size) { return operator new(size); }
void operator delete(void* p) noexcept { std::free(p); }
void operator delete[](void* p) noexcept { std::free(p); }
void operator delete(void* p, std::size_t) noexcept { std::free(p); }
void operator delete[](void* p, std::size_t) noexcept { std::free(p); }
