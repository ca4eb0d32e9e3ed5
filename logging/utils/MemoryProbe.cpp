#include "utils/MemoryProbe.h"

#include <dlfcn.h>
#include <malloc.h>

#include <algorithm>
#include <cstddef>
#include <limits>

#include <diduzedido/utils/LoggerUtils.h>

#include "rtl/Immortal.h"
#include "utils/Stopwatch.h"

namespace didu {
namespace {

using TTcmallocNumericProperty = int (*)(const char* AProperty, size_t* AValue);
using TJemallocCtl = int (*)(const char* AName, void* AOld, size_t* AOldLength, void* ANew, size_t ANewLength);
using TSanitizerAllocatedBytes = size_t (*)();

// Resolved once, before the first read of the counter that uses them.
TTcmallocNumericProperty gTcmallocNumericProperty = nullptr;
TJemallocCtl gJemallocCtl = nullptr;
TSanitizerAllocatedBytes gSanitizerAllocatedBytes = nullptr;

uint64_t ReadGlibc() noexcept {
  struct mallinfo2 info = mallinfo2();
  return uint64_t{info.uordblks} + uint64_t{info.hblkhd};
}

uint64_t ReadTcmalloc() noexcept {
  size_t allocated = 0;
  return gTcmallocNumericProperty("generic.current_allocated_bytes", &allocated) != 0 ? allocated : 0;
}

uint64_t ReadJemalloc() noexcept {
  // jemalloc's statistics are a snapshot taken at the last "epoch" write.
  uint64_t epoch = 1;
  size_t epochLength = sizeof epoch;
  gJemallocCtl("epoch", &epoch, &epochLength, &epoch, sizeof epoch);
  size_t allocated = 0;
  size_t allocatedLength = sizeof allocated;
  return gJemallocCtl("stats.allocated", &allocated, &allocatedLength, nullptr, 0) == 0 ? allocated : 0;
}

uint64_t ReadSanitizer() noexcept { return gSanitizerAllocatedBytes(); }

struct TMemoryCounter {
  TMemoryCounterSource Source;
  TCostBoundedReading::TReader Read;
  bool CostBounded;
};

void* GlobalSymbol(const char* AName) { return dlsym(RTLD_DEFAULT, AName); }

// A statistics function only describes the heap when the object that defines it also
// defines the malloc this process calls; a library merely loaded alongside does not.
bool ServesMalloc(void* AStatisticsFunction) {
  Dl_info statistics{};
  Dl_info allocator{};
  void* malloc = GlobalSymbol("malloc");
  return AStatisticsFunction != nullptr && malloc != nullptr && dladdr(AStatisticsFunction, &statistics) != 0 &&
         dladdr(malloc, &allocator) != 0 && statistics.dli_fbase == allocator.dli_fbase;
}

template <typename TFunction>
TFunction AllocatorFunction(const char* AName) {
  void* symbol = GlobalSymbol(AName);
  return ServesMalloc(symbol) ? reinterpret_cast<TFunction>(symbol) : nullptr;
}

TMemoryCounter DetectCounter() {
  gSanitizerAllocatedBytes = AllocatorFunction<TSanitizerAllocatedBytes>("__sanitizer_get_current_allocated_bytes");
  if (gSanitizerAllocatedBytes != nullptr) return {TMemoryCounterSource::Sanitizer, &ReadSanitizer, false};

  gTcmallocNumericProperty = AllocatorFunction<TTcmallocNumericProperty>("MallocExtension_GetNumericProperty");
  size_t probe = 0;
  if (gTcmallocNumericProperty != nullptr && gTcmallocNumericProperty("generic.current_allocated_bytes", &probe) != 0) {
    return {TMemoryCounterSource::Tcmalloc, &ReadTcmalloc, false};
  }

  gJemallocCtl = AllocatorFunction<TJemallocCtl>("mallctl");
  size_t allocated = 0;
  size_t length = sizeof allocated;
  if (gJemallocCtl != nullptr && gJemallocCtl("stats.allocated", &allocated, &length, nullptr, 0) == 0) {
    return {TMemoryCounterSource::Jemalloc, &ReadJemalloc, true};
  }
  return {TMemoryCounterSource::GlibcMallinfo, &ReadGlibc, true};
}

const TMemoryCounter& ActiveCounter() {
  static const TMemoryCounter counter = DetectCounter();
  return counter;
}

TCostBoundedReading& CachedReading() {
  static TImmortal<TCostBoundedReading> reading(ActiveCounter().Read, &WallClockNanoseconds);
  return *reading;
}

// Heaps beyond 4 GiB do not fit the entry's 32-bit field: report the ceiling rather than
// a wrapped, plainly wrong, small number.
uint32_t Saturated(uint64_t ABytes) {
  return static_cast<uint32_t>(std::min<uint64_t>(ABytes, std::numeric_limits<uint32_t>::max()));
}

}  // namespace

uint64_t TCostBoundedReading::ReadAt(int64_t ANow) noexcept {
  const bool valid = FValid.load(std::memory_order_acquire);
  const int64_t age = ANow - FTakenAt.load(std::memory_order_relaxed);
  if (valid && age >= 0 && age < FMaxAge.load(std::memory_order_relaxed)) return FValue.load(std::memory_order_relaxed);
  if (FRefreshing.exchange(true, std::memory_order_acquire)) {
    // Another caller is taking the reading that is due; the previous one serves
    // meanwhile, and before the very first one exists there is nothing else to give.
    return valid ? FValue.load(std::memory_order_relaxed) : FReader();
  }
  return Refresh();
}

void TCostBoundedReading::RenewInChild() noexcept {
  FValid.store(false, std::memory_order_relaxed);
  FRefreshing.store(false, std::memory_order_relaxed);
}

// The cost is timed here rather than from the caller's reading, which may be a little old.
uint64_t TCostBoundedReading::Refresh() noexcept {
  const int64_t startedAt = FClock();
  uint64_t value = FReader();
  int64_t takenAt = FClock();
  int64_t cost = std::max<int64_t>(takenAt - startedAt, 0);
  FValue.store(value, std::memory_order_relaxed);
  FTakenAt.store(takenAt, std::memory_order_relaxed);
  FMaxAge.store(std::min(cost, MaxAgeCap / CostFactor) * CostFactor, std::memory_order_relaxed);
  FValid.store(true, std::memory_order_release);
  FRefreshing.store(false, std::memory_order_release);
  return value;
}

TMemoryCounterSource MemoryCounterSource() { return ActiveCounter().Source; }

std::string_view ToString(TMemoryCounterSource ASource) noexcept {
  switch (ASource) {
    case TMemoryCounterSource::GlibcMallinfo: return "glibc";
    case TMemoryCounterSource::Tcmalloc: return "tcmalloc";
    case TMemoryCounterSource::Jemalloc: return "jemalloc";
    case TMemoryCounterSource::Sanitizer: return "sanitizer";
  }
  return "unknown";
}

uint64_t CurrentAllocatedBytes() {
  const TMemoryCounter& counter = ActiveCounter();
  return counter.CostBounded ? CachedReading().Read() : counter.Read();
}

int64_t MemoryReadingMaxAge() { return ActiveCounter().CostBounded ? CachedReading().MaxAge() : 0; }

uint64_t AllocatedBytesNow() { return ActiveCounter().Read(); }

uint32_t MemoryUsageNow() { return Saturated(AllocatedBytesNow()); }

uint32_t TQLXLoggerUtils::GetMemoryUsage() { return Saturated(CurrentAllocatedBytes()); }

uint32_t MemoryUsageAt(int64_t AWallClockNanoseconds) {
  const TMemoryCounter& counter = ActiveCounter();
  return Saturated(counter.CostBounded ? CachedReading().ReadAt(AWallClockNanoseconds) : counter.Read());
}

}  // namespace didu
