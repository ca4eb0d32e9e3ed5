// Counts the heap allocations made through operator new in this program.
#pragma once

#include <cstdint>

namespace didu::bench {

uint64_t AllocationCount() noexcept;

}  // namespace didu::bench
