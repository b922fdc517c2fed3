#pragma once

// The largest single request made to operator new (or new[]) by any code of the test program,
// the libraries it links included: a decoder's libraries allocate through it, so a test sees
// what a damaged file makes them ask for even where the request fails and is caught.
#include <cstddef>

namespace largestallocation {

// Starts counting afresh.
void reset();

// The largest request since the last reset, in bytes.
std::size_t largest();

} // namespace largestallocation
