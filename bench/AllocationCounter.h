// Counts the heap allocations made in the benchmark program: malloc, calloc, realloc and
// the aligned variants are replaced inside the program only (operator new goes through
// malloc), so allocations of the library, the standard library and the peers all count.
#pragma once

#include <cstdint>

namespace didu::bench {

uint64_t AllocationCount() noexcept;

}  // namespace didu::bench
