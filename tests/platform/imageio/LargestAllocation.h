#pragma once

// The largest single request for memory made by any code of the test program, the libraries
// it links included: operator new and new[], and malloc, calloc, realloc and the aligned
// allocators (the decoders' pixel memory, and what the codec libraries allocate themselves).
// A test thus sees what a damaged file makes them ask for even where the request fails.
#include <cstddef>

namespace largestallocation {

// Starts counting afresh.
void reset();

// The largest request since the last reset, in bytes.
std::size_t largest();

// From now on counts the requests larger than `bytes` (0 stops counting), which
// countedRequests() tells.
void countRequestsAbove(std::size_t bytes);
std::size_t countedRequests();

// Whether requests can be made to fail (not under a sanitizer, whose runtime serves them).
bool canFailRequests();

// From now on every request larger than `bytes` fails as when memory runs out (a null
// pointer with ENOMEM in errno, or std::bad_alloc from operator new); 0 lets every request
// through again.
void failRequestsAbove(std::size_t bytes);

// Whether the bytes held at once can be measured (not under a sanitizer, whose runtime serves
// the allocations).
bool canMeasurePeak();

// From now on measures the most bytes held at once beyond those held now (blocks of the C
// allocator and of operator new, as the allocator sized them), which peakSinceReset() tells.
void resetPeak();
std::size_t peakSinceReset();

} // namespace largestallocation
