#include "tests/platform/imageio/LargestAllocation.h"

#include <atomic>
#include <cstdlib>
#include <new>

// The whole set of replaceable operators but the aligned ones (which stay the runtime's own,
// paired among themselves), so every block is freed by the allocator that made it.
namespace {

std::atomic<std::size_t> g_largest{0};

void *allocate(std::size_t size) noexcept
{
    std::size_t seen = g_largest.load(std::memory_order_relaxed);
    while (size > seen && !g_largest.compare_exchange_weak(seen, size, std::memory_order_relaxed)) {
    }
    return std::malloc(size ? size : 1);
}

void *allocateOrThrow(std::size_t size)
{
    if (void *p = allocate(size))
        return p;
    throw std::bad_alloc();
}

} // namespace

namespace largestallocation {

void reset() { g_largest.store(0); }
std::size_t largest() { return g_largest.load(); }

} // namespace largestallocation

void *operator new(std::size_t size) { return allocateOrThrow(size); }
void *operator new[](std::size_t size) { return allocateOrThrow(size); }
void *operator new(std::size_t size, const std::nothrow_t &) noexcept { return allocate(size); }
void *operator new[](std::size_t size, const std::nothrow_t &) noexcept { return allocate(size); }
void operator delete(void *p) noexcept { std::free(p); }
void operator delete[](void *p) noexcept { std::free(p); }
void operator delete(void *p, std::size_t) noexcept { std::free(p); }
void operator delete[](void *p, std::size_t) noexcept { std::free(p); }
void operator delete(void *p, const std::nothrow_t &) noexcept { std::free(p); }
void operator delete[](void *p, const std::nothrow_t &) noexcept { std::free(p); }
