#include "tests/platform/imageio/LargestAllocation.h"

#include <atomic>
#include <cerrno>
#include <cstdlib>
#include <new>

#if defined(__GLIBC__)
#include <malloc.h>
#endif

// Under a sanitizer its runtime serves malloc and its kin and tells of every block; otherwise
// the C library's entry points are replaced below.
#if defined(__SANITIZE_ADDRESS__) || defined(__SANITIZE_THREAD__)
#define QUILLON_TEST_SANITIZED 1
#elif defined(__has_feature)
#if __has_feature(address_sanitizer) || __has_feature(thread_sanitizer)
#define QUILLON_TEST_SANITIZED 1
#endif
#endif

#if defined(QUILLON_TEST_SANITIZED)
// GCC's runtime exports the hook but ships no header declaring it (clang's does), so it is
// declared here, as both runtimes define it.
extern "C" int __sanitizer_install_malloc_and_free_hooks(void (*onAllocation)(const volatile void *, std::size_t),
                                                         void (*onFree)(const volatile void *));
#endif

namespace {

std::atomic<std::size_t> g_largest{0};
std::atomic<std::size_t> g_failAbove{0};
std::atomic<std::size_t> g_countAbove{0};
std::atomic<std::size_t> g_counted{0};
// Bytes held in blocks now, and the most held since resetPeak (C library builds only).
std::atomic<long long> g_held{0};
std::atomic<long long> g_heldAtReset{0};
std::atomic<long long> g_mostHeld{0};

[[maybe_unused]] void noteHeld(long long change) noexcept
{
    const long long now = g_held.fetch_add(change, std::memory_order_relaxed) + change;
    long long most = g_mostHeld.load(std::memory_order_relaxed);
    while (now > most && !g_mostHeld.compare_exchange_weak(most, now, std::memory_order_relaxed)) {
    }
}

void note(std::size_t size) noexcept
{
    const std::size_t countAbove = g_countAbove.load(std::memory_order_relaxed);
    if (countAbove != 0 && size > countAbove)
        g_counted.fetch_add(1, std::memory_order_relaxed);
    std::size_t seen = g_largest.load(std::memory_order_relaxed);
    while (size > seen && !g_largest.compare_exchange_weak(seen, size, std::memory_order_relaxed)) {
    }
}

// Whether a request of `size` bytes is to fail (see failRequestsAbove); a refusal leaves ENOMEM
// in errno, as the C library's allocators do.
[[maybe_unused]] bool refused(std::size_t size) noexcept
{
    const std::size_t limit = g_failAbove.load(std::memory_order_relaxed);
    if (limit == 0 || size <= limit)
        return false;
    errno = ENOMEM;
    return true;
}

void *allocate(std::size_t size) noexcept
{
    note(size);
#if !defined(QUILLON_TEST_SANITIZED)
    if (refused(size))
        return nullptr;
#endif
    return std::malloc(size ? size : 1);
}

void *allocateOrThrow(std::size_t size)
{
    if (void *p = allocate(size))
        return p;
    throw std::bad_alloc();
}

#if defined(QUILLON_TEST_SANITIZED)
void onAllocation(const volatile void *, std::size_t size) { note(size); }
void onFree(const volatile void *) {}
[[maybe_unused]] const bool g_hooked = [] {
    __sanitizer_install_malloc_and_free_hooks(onAllocation, onFree);
    return true;
}();
#endif

} // namespace

namespace largestallocation {

void reset() { g_largest.store(0); }
std::size_t largest() { return g_largest.load(); }

bool canFailRequests()
{
#if !defined(QUILLON_TEST_SANITIZED) && defined(__GLIBC__)
    return true;
#else
    return false;
#endif
}

void failRequestsAbove(std::size_t bytes) { g_failAbove.store(bytes); }

void countRequestsAbove(std::size_t bytes)
{
    g_counted.store(0);
    g_countAbove.store(bytes);
}

std::size_t countedRequests() { return g_counted.load(); }

bool canMeasurePeak() { return canFailRequests(); }

void resetPeak()
{
    const long long now = g_held.load();
    g_heldAtReset.store(now);
    g_mostHeld.store(now);
}

std::size_t peakSinceReset()
{
    const long long peak = g_mostHeld.load() - g_heldAtReset.load();
    return peak > 0 ? std::size_t(peak) : 0;
}

} // namespace largestallocation

// The whole set of replaceable operators but the aligned ones (which stay the runtime's own,
// paired among themselves), so every block is freed by the allocator that made it.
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

#if !defined(QUILLON_TEST_SANITIZED) && defined(__GLIBC__)
// The C allocator's entry points, counted and handed on to the C library's own: the program and
// every library it loads call these instead (the blocks are the C library's blocks). free hands
// on as well, after the bytes it gives back are counted off those held.
namespace {

// A block handed out (its bytes held), or none.
void *held(void *p) noexcept
{
    if (p)
        noteHeld((long long)malloc_usable_size(p));
    return p;
}

} // namespace

extern "C" {
void __libc_free(void *);
void *__libc_malloc(std::size_t);
void *__libc_calloc(std::size_t, std::size_t);
void *__libc_realloc(void *, std::size_t);
void *__libc_memalign(std::size_t, std::size_t);
void *__libc_valloc(std::size_t);
void *__libc_pvalloc(std::size_t);

void free(void *p)
{
    if (p)
        noteHeld(-(long long)malloc_usable_size(p));
    __libc_free(p);
}

void *malloc(std::size_t size)
{
    note(size);
    return refused(size) ? nullptr : held(__libc_malloc(size));
}

void *calloc(std::size_t count, std::size_t size)
{
    std::size_t bytes = 0;
    const bool overflow = __builtin_mul_overflow(count, size, &bytes);
    note(overflow ? ~std::size_t(0) : bytes);
    return !overflow && refused(bytes) ? nullptr : held(__libc_calloc(count, size));
}

void *realloc(void *p, std::size_t size)
{
    note(size);
    if (refused(size))
        return nullptr;
    const long long before = p ? (long long)malloc_usable_size(p) : 0;
    void *moved = __libc_realloc(p, size);
    // A failed move keeps the block; a size of 0 frees it.
    if (moved || size == 0)
        noteHeld((moved ? (long long)malloc_usable_size(moved) : 0) - before);
    return moved;
}

void *memalign(std::size_t alignment, std::size_t size)
{
    note(size);
    return refused(size) ? nullptr : held(__libc_memalign(alignment, size));
}

void *aligned_alloc(std::size_t alignment, std::size_t size)
{
    note(size);
    return refused(size) ? nullptr : held(__libc_memalign(alignment, size));
}

int posix_memalign(void **out, std::size_t alignment, std::size_t size)
{
    if (alignment % sizeof(void *) != 0 || (alignment & (alignment - 1)) != 0 || alignment == 0)
        return EINVAL;
    note(size);
    void *p = refused(size) ? nullptr : held(__libc_memalign(alignment, size));
    if (!p && size)
        return ENOMEM;
    *out = p;
    return 0;
}

void *valloc(std::size_t size)
{
    note(size);
    return held(__libc_valloc(size));
}

void *pvalloc(std::size_t size)
{
    note(size);
    return held(__libc_pvalloc(size));
}
}
#endif
