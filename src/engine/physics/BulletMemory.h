#pragma once
// Bullet's memory: every block Bullet asks for goes through a pool of small blocks (up to 512
// bytes, by 16-byte size classes) that keeps the blocks Bullet frees for its next requests,
// so steady simulation reaches the system heap no more (the broad phase frees and makes a
// tree node whenever a body wakes or falls asleep, the pair cache and the manifolds come and
// go with contacts). Larger blocks go to the system heap directly. Installed once, before
// main, for the whole process; the pool is never given back (it holds at most what the
// largest scene so far held at once).
#include <cstddef>

namespace hearth {

struct BulletMemory {
    // Blocks taken from the system heap so far: pool misses and large blocks.
    static size_t HeapAllocations();
    // Blocks Bullet holds now.
    static size_t LiveBlocks();
};

}  // namespace hearth
