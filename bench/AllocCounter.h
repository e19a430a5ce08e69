#pragma once
// Counts heap allocations by replacing the global operator new. Include in exactly one
// translation unit of a benchmark program.
#include <execinfo.h>
#include <unistd.h>

#include <atomic>
#include <cstdlib>
#include <new>

// The replaced new and delete pair malloc with free; GCC cannot see that they match.
#pragma GCC diagnostic ignored "-Wmismatched-new-delete"

namespace bench {
inline std::atomic<long long> g_allocations{0};
inline long long Allocations() { return g_allocations.load(std::memory_order_relaxed); }

// Finding an allocation: with CHIMNEY_ALLOC_TRACE=N in the environment, the first N
// allocations made while a TraceAllocations scope is open print their call stacks to
// standard error (addresses; `addr2line -f -C -e PROGRAM` names them).
inline std::atomic<int> g_traceLeft{0};
inline thread_local bool t_tracing = false;
struct TraceAllocations {
    TraceAllocations() {
        if (const char* n = std::getenv("CHIMNEY_ALLOC_TRACE")) g_traceLeft = std::atoi(n);
    }
    ~TraceAllocations() { g_traceLeft = 0; }
};
inline void TraceAllocation() {
    if (g_traceLeft.load(std::memory_order_relaxed) <= 0 || t_tracing) return;
    if (g_traceLeft.fetch_sub(1) <= 0) return;
    t_tracing = true;
    void* frames[24];
    const int n = backtrace(frames, 24);
    const char rule[] = "--- allocation\n";
    (void)!write(2, rule, sizeof rule - 1);
    backtrace_symbols_fd(frames, n, 2);
    t_tracing = false;
}
}  // namespace bench

void* operator new(std::size_t size) {
    bench::g_allocations.fetch_add(1, std::memory_order_relaxed);
    bench::TraceAllocation();
    if (void* p = std::malloc(size == 0 ? 1 : size)) return p;
    throw std::bad_alloc();
}
void* operator new[](std::size_t size) { return operator new(size); }
void* operator new(std::size_t size, std::align_val_t align) {
    bench::g_allocations.fetch_add(1, std::memory_order_relaxed);
    std::size_t a = static_cast<std::size_t>(align);
    if (void* p = std::aligned_alloc(a, (size + a - 1) / a * a)) return p;
    throw std::bad_alloc();
}
void operator delete(void* p) noexcept { std::free(p); }
void operator delete[](void* p) noexcept { std::free(p); }
void operator delete(void* p, std::size_t) noexcept { std::free(p); }
void operator delete[](void* p, std::size_t) noexcept { std::free(p); }
void operator delete(void* p, std::align_val_t) noexcept { std::free(p); }
void operator delete(void* p, std::size_t, std::align_val_t) noexcept { std::free(p); }
