#pragma once
// Heap allocations counted by this test program's replaced operator new and Bullet's allocation hook.
#include <cstddef>

namespace physics_test {
size_t Allocations();
}
