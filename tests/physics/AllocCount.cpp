/*
 * Counts heap allocations in one atomic total by replacing the global operator new and Bullet's
 * allocator hooks. The total only grows and frees leave it alone, so a measurement is the
 * difference between two reads.
 */
#include "AllocCount.h"

#include <LinearMath/btAlignedAllocator.h>

#include <atomic>
#include <cstdlib>
#include <new>

namespace {
std::atomic<size_t> g_allocations{0};

// Bullet allocates through its own hooks (malloc underneath): counted too.
void* BulletAlloc(size_t size) {
    ++g_allocations;
    return std::malloc(size);
}
void BulletFree(void* p) { std::free(p); }
const bool g_bulletCounted = (btAlignedAllocSetCustom(BulletAlloc, BulletFree), true);
}

namespace physics_test {
size_t Allocations() { return g_allocations.load(); }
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
