// How TQLXLoggerUtils::GetMemoryUsage counts the bytes the program holds from its heap
// allocator. Every log entry asks, so the probe keeps its own cost bounded: allocators
// with a constant-time counter (tcmalloc, the sanitizers' allocator) are read on every
// call; counters that cost more (glibc's mallinfo2 walks the free lists: 170 ns on a
// tidy heap, milliseconds on a fragmented one; jemalloc's statistics refresh merges
// every arena) are reread only once the previous reading is older than a hundred times
// what it cost to take, so probing stays near 1 % of the time whatever the heap.
#pragma once

#include <atomic>
#include <cstdint>
#include <string_view>

#include <diduzedido/rtl/SyncObjs.h>

namespace didu {

// Whose counters GetMemoryUsage reads: the allocator that serves this process's
// malloc, found at run time.
enum class TMemoryCounterSource : uint8_t { GlibcMallinfo, Tcmalloc, Jemalloc, Sanitizer };

TMemoryCounterSource MemoryCounterSource();
std::string_view ToString(TMemoryCounterSource ASource) noexcept;

// Bytes currently allocated, unsaturated; reused from the cached reading like
// GetMemoryUsage.
uint64_t CurrentAllocatedBytes();

// GetMemoryUsage for a log entry, whose wall-clock reading (nanoseconds since the epoch)
// also tells the cached reading's age: an entry reads the clock once.
uint32_t MemoryUsageAt(int64_t AWallClockNanoseconds);

// Bytes currently allocated, read from the allocator now whatever it costs: the explicit
// memory diagnostics compare two moments and must not see a reused reading.
uint64_t AllocatedBytesNow();

// GetMemoryUsage's 32-bit figure of AllocatedBytesNow.
uint32_t MemoryUsageNow();

// How long, in nanoseconds, the current reading is still reused; 0 when every call
// reads the counter.
int64_t MemoryReadingMaxAge();

// A reading of an expensive counter, reused while it is younger than CostFactor times
// what taking it cost (capped at MaxAgeCap, so one reading delayed by the scheduler
// does not freeze the value for long). Lock-free: when a reading is due, one caller
// takes it and the others meanwhile return the previous value.
class TCostBoundedReading : private detail::TForkRenewable {
 public:
  using TReader = uint64_t (*)() noexcept;
  // Nanoseconds. The wall clock serves, as entries read it anyway: a reading that looks
  // older than it can be (the clock was set back) is taken again.
  using TClock = int64_t (*)() noexcept;

  static constexpr int64_t CostFactor = 100;
  static constexpr int64_t MaxAgeCap = 1'000'000'000;

  TCostBoundedReading(TReader AReader, TClock AClock) noexcept : FReader(AReader), FClock(AClock) {}

  uint64_t Read() noexcept { return ReadAt(FClock()); }
  // The same with the clock already read by the caller.
  uint64_t ReadAt(int64_t ANow) noexcept;
  int64_t MaxAge() const noexcept { return FMaxAge.load(std::memory_order_relaxed); }

 private:
  uint64_t Refresh() noexcept;
  // In a forked child: a reading another thread of the parent was taking at the fork will
  // never finish there, and the heap is the child's own from now on.
  void RenewInChild() noexcept override;

  TReader FReader;
  TClock FClock;
  std::atomic<uint64_t> FValue{0};
  std::atomic<int64_t> FTakenAt{0};
  std::atomic<int64_t> FMaxAge{0};
  std::atomic<bool> FValid{false};
  std::atomic<bool> FRefreshing{false};
};

}  // namespace didu
