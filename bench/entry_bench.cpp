// The cost of one plain entry: Debug of a 60-character text with default settings, through
// a handler that builds the stripped line into memory, and through the text handler into
// a file. Each reports the heap allocations per entry.
#include <benchmark/benchmark.h>
#include <unistd.h>

#include <cstdio>
#include <string>

#include "AllocationCounter.h"
#include "DIDUzedidoCore.h"
#include "DIDUzedidoTextOutputHandler.h"
#include "utils/LoggerUtils.h"

namespace {

using namespace didu;

const std::string kText(60, 'x');

// Builds the line a text handler would write, into a reused buffer.
class TMemoryLineHandler : public TQLXLoggerBaseOutputHandler {
 public:
  TMemoryLineHandler() { SetStripHtml(true); }
  std::string Line;

 protected:
  void LogOutput(const TQLXLoggerOutputInformation& AEntry) override {
    Line = DoStripHtml(TQLXLoggerUtils::GetConcatenatedLogMessage(AEntry, true, 0));
    benchmark::DoNotOptimize(Line.data());
  }
};

void ReportAllocations(benchmark::State& AState, uint64_t ABefore) {
  AState.counters["allocs/entry"] = benchmark::Counter(
      static_cast<double>(didu::bench::AllocationCount() - ABefore) / static_cast<double>(AState.iterations()));
}

void BM_PlainEntryToMemory(benchmark::State& AState) {
  TQLXCustomLogger logger;
  logger.UnregisterAllOutputHandlers();
  TMemoryLineHandler handler;
  logger.RegisterOutputHandler(&handler);
  logger.Debug(kText);  // warm caches
  const uint64_t before = didu::bench::AllocationCount();
  for (auto _ : AState) logger.Debug(kText);
  ReportAllocations(AState, before);
}
BENCHMARK(BM_PlainEntryToMemory);

void BM_PlainEntryToTextFile(benchmark::State& AState) {
  char path[] = "/tmp/didu-bench-XXXXXX";
  const int fd = mkstemp(path);
  close(fd);
  {
    TQLXCustomLogger logger;
    logger.UnregisterAllOutputHandlers();
    TQLXLoggerTextOutputHandler handler(path);
    handler.SetStripHtml(true);
    logger.RegisterOutputHandler(&handler);
    logger.Debug(kText);
    const uint64_t before = didu::bench::AllocationCount();
    for (auto _ : AState) logger.Debug(kText);
    ReportAllocations(AState, before);
  }
  std::remove(path);
}
BENCHMARK(BM_PlainEntryToTextFile);

}  // namespace

BENCHMARK_MAIN();
