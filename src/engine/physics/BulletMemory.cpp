#include "engine/physics/BulletMemory.h"

#include <LinearMath/btAlignedAllocator.h>

#include <array>
#include <atomic>
#include <cstdint>
#include <cstdlib>
#include <mutex>

namespace hearth {

namespace {

constexpr size_t HEADER = 16;  // keeps malloc's 16-byte alignment for the block after it
constexpr size_t CLASS_BYTES = 16;
constexpr size_t POOLED_MAX = 512;
constexpr size_t CLASSES = POOLED_MAX / CLASS_BYTES;
constexpr uint32_t MAGIC = 0x42554C4Cu;  // "BULL"
constexpr uint32_t LARGE = 0xFFFFFFFFu;

struct Header {
    uint32_t magic;
    uint32_t sizeClass;  // index into the pool, or LARGE
    uint64_t pad;
};
static_assert(sizeof(Header) == HEADER);

struct FreeBlock {
    FreeBlock* next;
};

// Bullet runs on the main thread only; the lock keeps the pool sound should that change.
std::mutex g_lock;
std::array<FreeBlock*, CLASSES> g_free{};
std::atomic<size_t> g_heap{0};
std::atomic<size_t> g_live{0};

void* Allocate(size_t size) {
    g_live.fetch_add(1, std::memory_order_relaxed);
    const size_t cls = size == 0 ? 0 : (size - 1) / CLASS_BYTES;
    if (cls < CLASSES) {
        {
            std::lock_guard<std::mutex> hold(g_lock);
            if (FreeBlock* block = g_free[cls]) {
                g_free[cls] = block->next;
                return block;
            }
        }
        g_heap.fetch_add(1, std::memory_order_relaxed);
        auto* header = static_cast<Header*>(std::malloc(HEADER + (cls + 1) * CLASS_BYTES));
        if (!header) return nullptr;
        *header = {MAGIC, static_cast<uint32_t>(cls), 0};
        return reinterpret_cast<unsigned char*>(header) + HEADER;
    }
    g_heap.fetch_add(1, std::memory_order_relaxed);
    auto* header = static_cast<Header*>(std::malloc(HEADER + size));
    if (!header) return nullptr;
    *header = {MAGIC, LARGE, 0};
    return reinterpret_cast<unsigned char*>(header) + HEADER;
}

void Free(void* p) {
    if (!p) return;
    g_live.fetch_sub(1, std::memory_order_relaxed);
    auto* header = reinterpret_cast<Header*>(static_cast<unsigned char*>(p) - HEADER);
    if (header->magic != MAGIC) std::abort();  // not a block of ours: the heap is damaged
    if (header->sizeClass == LARGE) {
        std::free(header);
        return;
    }
    auto* block = static_cast<FreeBlock*>(p);
    std::lock_guard<std::mutex> hold(g_lock);
    block->next = g_free[header->sizeClass];
    g_free[header->sizeClass] = block;
}

// Before main, before Bullet makes anything.
const bool g_installed = (btAlignedAllocSetCustom(Allocate, Free), true);

}  // namespace

size_t BulletMemory::HeapAllocations() {
    (void)g_installed;
    return g_heap.load(std::memory_order_relaxed);
}

size_t BulletMemory::LiveBlocks() { return g_live.load(std::memory_order_relaxed); }

}  // namespace hearth
