#include "AllocationCounter.h"

#include <atomic>
#include <cstdlib>
#include <new>

namespace {
std::atomic<uint64_t> gAllocations{0};

void* CountedAllocate(std::size_t ASize) {
  gAllocations.fetch_add(1, std::memory_order_relaxed);
  if (void* memory = std::malloc(ASize == 0 ? 1 : ASize)) return memory;
  throw std::bad_alloc();
}
}  // namespace

uint64_t didu::bench::AllocationCount() noexcept { return gAllocations.load(std::memory_order_relaxed); }

void* operator new(std::size_t ASize) { return CountedAllocate(ASize); }
void* operator new[](std::size_t ASize) { return CountedAllocate(ASize); }
void operator delete(void* APointer) noexcept { std::free(APointer); }
void operator delete[](void* APointer) noexcept { std::free(APointer); }
void operator delete(void* APointer, std::size_t) noexcept { std::free(APointer); }
void operator delete[](void* APointer, std::size_t) noexcept { std::free(APointer); }
