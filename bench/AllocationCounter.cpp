/*
 * Replaces the C allocation functions with wrappers that add one to a relaxed atomic counter and
 * then forward to glibc's __libc_ entry points, which stay reachable despite the replacement.
 * AllocationCount reads the total; free forwards without counting.
 */
#include "AllocationCounter.h"

#include <atomic>
#include <cerrno>
#include <cstddef>

// glibc's own entry points; replacing malloc and friends in the program leaves them usable.
extern "C" {
void* __libc_malloc(size_t);
void* __libc_calloc(size_t, size_t);
void* __libc_realloc(void*, size_t);
void* __libc_memalign(size_t, size_t);
void __libc_free(void*);
}

namespace {
std::atomic<uint64_t> gAllocations{0};

void Count() noexcept { gAllocations.fetch_add(1, std::memory_order_relaxed); }
}  // namespace

uint64_t didu::bench::AllocationCount() noexcept { return gAllocations.load(std::memory_order_relaxed); }

extern "C" {

void* malloc(size_t ASize) {
  Count();
  return __libc_malloc(ASize);
}

void* calloc(size_t ACount, size_t ASize) {
  Count();
  return __libc_calloc(ACount, ASize);
}

void* realloc(void* APointer, size_t ASize) {
  Count();
  return __libc_realloc(APointer, ASize);
}

void free(void* APointer) { __libc_free(APointer); }

void* memalign(size_t AAlignment, size_t ASize) {
  Count();
  return __libc_memalign(AAlignment, ASize);
}

// Goes through memalign above, so each call is counted once.
void* aligned_alloc(size_t AAlignment, size_t ASize) { return memalign(AAlignment, ASize); }

// Also built on memalign; on failure it returns ENOMEM and leaves *AResult untouched.
int posix_memalign(void** AResult, size_t AAlignment, size_t ASize) {
  void* memory = memalign(AAlignment, ASize);
  if (memory == nullptr) return ENOMEM;
  *AResult = memory;
  return 0;
}

}  // extern "C"
