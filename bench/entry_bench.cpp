// One plain entry in memory: Debug of a 60-character text with default settings through a
// handler that builds the stripped line into a reused buffer, against an spdlog synchronous
// logger whose sink formats the equivalent line into a reused buffer. The same entry again
// on a heap holding a million free small chunks, which allocator statistics have to walk.
#include <cstdlib>
#include <memory>
#include <mutex>
#include <vector>

#include <spdlog/pattern_formatter.h>
#include <spdlog/sinks/base_sink.h>
#include <spdlog/spdlog.h>

#include "BenchSupport.h"

namespace {

using namespace didu;
using namespace didu::bench;

// The line of a default entry: "[date time][Debug][Value: ...][Type: string]".
constexpr const char* kSpdlogPattern = "[%x %X][%l][Value: %v][Type: string]";

class TSpdlogMemorySink final : public spdlog::sinks::base_sink<std::mutex> {
 protected:
  void sink_it_(const spdlog::details::log_msg& AMessage) override {
    FLine.clear();
    formatter_->format(AMessage, FLine);
    benchmark::DoNotOptimize(FLine.data());
  }
  void flush_() override {}

 private:
  spdlog::memory_buf_t FLine;
};

void BM_PlainEntryToMemory(benchmark::State& AState) {
  TQLXCustomLogger logger;
  TMemoryLineHandler handler;
  UseOnly(logger, handler);
  logger.Debug(kText);  // warm caches
  const uint64_t before = AllocationCount();
  for (auto _ : AState) logger.Debug(kText);
  ReportAllocations(AState, before);
}
BENCHMARK(BM_PlainEntryToMemory);

void BM_SpdlogEntryToMemory(benchmark::State& AState) {
  spdlog::logger logger("bench", std::make_shared<TSpdlogMemorySink>());
  logger.set_pattern(kSpdlogPattern);
  logger.set_level(spdlog::level::trace);
  logger.debug(kText);
  const uint64_t before = AllocationCount();
  for (auto _ : AState) logger.debug(kText);
  ReportAllocations(AState, before);
}
BENCHMARK(BM_SpdlogEntryToMemory);

// A "{}"-formatted entry of an int and a double, against spdlog's logger.debug of the same
// format and arguments writing the same line ("[12/17/2026 20:53:41][Debug][Value: 12 took
// 3.2 ms]" and the two type pieces, spdlog's level in lower case).
constexpr const char* kSpdlogFormattedPattern = "[%m/%d/%Y %H:%M:%S][%l][Value: %v][Type: Integer][Type: Double]";

// Times ALog(count, milliseconds), once to warm up and then per iteration, with arguments
// the compiler cannot fold into the call.
template <class F>
void MeasureFormattedEntries(benchmark::State& AState, F&& ALog) {
  int count = 12;
  double milliseconds = 3.25;
  ALog(count, milliseconds);
  const uint64_t before = AllocationCount();
  for (auto _ : AState) {
    benchmark::DoNotOptimize(count);
    benchmark::DoNotOptimize(milliseconds);
    ALog(count, milliseconds);
  }
  ReportAllocations(AState, before);
}

void BM_FormattedEntryToMemory(benchmark::State& AState) {
  TQLXCustomLogger logger;
  TMemoryLineHandler handler;
  UseOnly(logger, handler);
  MeasureFormattedEntries(
      AState, [&](int ACount, double AMilliseconds) { logger.Debug("{} took {:.1f} ms", ACount, AMilliseconds); });
}
BENCHMARK(BM_FormattedEntryToMemory);

void BM_SpdlogFormattedEntryToMemory(benchmark::State& AState) {
  spdlog::logger logger("bench", std::make_shared<TSpdlogMemorySink>());
  logger.set_pattern(kSpdlogFormattedPattern);
  logger.set_level(spdlog::level::trace);
  MeasureFormattedEntries(
      AState, [&](int ACount, double AMilliseconds) { logger.debug("{} took {:.1f} ms", ACount, AMilliseconds); });
}
BENCHMARK(BM_SpdlogFormattedEntryToMemory);

// A million free 32-byte chunks, each between two live ones so none can merge: the free
// lists glibc's statistics walk.
class TFragmentedHeap {
 public:
  explicit TFragmentedHeap(size_t AFreeChunks) {
    FLive.reserve(AFreeChunks);
    std::vector<void*> toFree;
    toFree.reserve(AFreeChunks);
    for (size_t i = 0; i < AFreeChunks; ++i) {
      toFree.push_back(std::malloc(32));
      FLive.push_back(std::malloc(32));
    }
    for (void* chunk : toFree) std::free(chunk);
  }
  ~TFragmentedHeap() {
    for (void* chunk : FLive) std::free(chunk);
  }
  TFragmentedHeap(const TFragmentedHeap&) = delete;
  TFragmentedHeap& operator=(const TFragmentedHeap&) = delete;

 private:
  std::vector<void*> FLive;
};

void BM_PlainEntryToMemoryFragmentedHeap(benchmark::State& AState) {
  TFragmentedHeap heap(1'000'000);
  BM_PlainEntryToMemory(AState);
}
BENCHMARK(BM_PlainEntryToMemoryFragmentedHeap);

}  // namespace
