#include "tests/platform/imageio/LargestAllocation.h"

#include "platform/core/MCDispatch.h"

#include <gtest/gtest.h>

#include <atomic>
#include <cstdlib>

#include <sched.h>

// The shared thread pool when memory runs out as it starts its workers. Kept beside the
// decoder tests for their allocation counter, which can make requests fail.
namespace {

// In a process of its own (the pool is made once per process) that may use two processors,
// so the pool starts one worker, whose std::thread state (a few dozen bytes) cannot be
// allocated: a loop is then run whole by the caller alone. The exit status: 0 when it was.
int loopWithAWorkerThatCannotBeAllocated()
{
    cpu_set_t all, two;
    CPU_ZERO(&two);
    if (sched_getaffinity(0, sizeof all, &all) == 0)
        for (int cpu = 0, kept = 0; cpu < CPU_SETSIZE && kept < 2; ++cpu)
            if (CPU_ISSET(cpu, &all)) {
                CPU_SET(cpu, &two);
                ++kept;
            }
    if (CPU_COUNT(&two) < 2 || sched_setaffinity(0, sizeof two, &two) != 0 || platform::processorCount() != 2)
        return 2;
    constexpr size_t kCount = 1000;
    std::atomic<size_t> sum{0};
    largestallocation::failRequestsAbove(16);
    platform::parallelFor(kCount, [&](size_t begin, size_t end) {
        for (size_t i = begin; i < end; ++i)
            sum += i;
    });
    largestallocation::failRequestsAbove(0);
    return sum == kCount * (kCount - 1) / 2 ? 0 : 1;
}

TEST(ThreadPoolAllocation, AWorkerThatCannotBeAllocatedLeavesTheLoopToTheCaller)
{
    if (!largestallocation::canFailRequests())
        GTEST_SKIP() << "the sanitizer's runtime serves the allocations";
    GTEST_FLAG_SET(death_test_style, "threadsafe");
    EXPECT_EXIT(std::_Exit(loopWithAWorkerThatCannotBeAllocated()), ::testing::ExitedWithCode(0), "");
}

} // namespace
