// The cost of walking an object: Debug of an object with eight published scalar properties
// (nine entries: the object's own and one per property) through a handler that builds the
// stripped line into memory. Time and heap allocations are reported per entry, so the
// figures compare directly with a plain entry of entry_bench.
#include <benchmark/benchmark.h>

#include <string>

#include "AllocationCounter.h"
#include "DIDUzedidoCore.h"
#include "rtl/Reflection.h"
#include "utils/LoggerUtils.h"

namespace {

using namespace didu;

constexpr double kEntriesPerObject = 9;

class TSettings : public TPersistent {
 public:
  int32_t Width = 640;
  int32_t Height = 480;
  int64_t Offset = -12345678901;
  uint32_t Flags = 7;
  double Ratio = 1.5;
  bool Visible = true;
  std::string Title = "Main window";
  TDateTime Created = TDateTime(46000.5);
};

DIDU_REFLECT(BenchSettings) {
  ReflectClass<TSettings, TPersistent>("TSettings")
      .Published("Width", &TSettings::Width)
      .Published("Height", &TSettings::Height)
      .Published("Offset", &TSettings::Offset)
      .Published("Flags", &TSettings::Flags)
      .Published("Ratio", &TSettings::Ratio)
      .Published("Visible", &TSettings::Visible)
      .Published("Title", &TSettings::Title)
      .Published("Created", &TSettings::Created);
}

// Builds the line a text handler would write, into a reused buffer.
class TMemoryLineHandler : public TQLXLoggerBaseOutputHandler {
 public:
  TMemoryLineHandler() { SetStripHtml(true); }
  std::string Line;
  int64_t Entries = 0;

 protected:
  void LogOutput(const TQLXLoggerOutputInformation& AEntry) override {
    Line = DoStripHtml(TQLXLoggerUtils::GetConcatenatedLogMessage(AEntry, true, 0));
    ++Entries;
    benchmark::DoNotOptimize(Line.data());
  }
};

void BM_ObjectWithEightPropertiesToMemory(benchmark::State& AState) {
  TQLXCustomLogger logger;
  logger.UnregisterAllOutputHandlers();
  TMemoryLineHandler handler;
  logger.RegisterOutputHandler(&handler);
  TSettings settings;
  logger.Debug(&settings);  // warm caches
  if (handler.Entries != kEntriesPerObject) AState.SkipWithError("the object did not write nine entries");
  const uint64_t before = didu::bench::AllocationCount();
  for (auto _ : AState) logger.Debug(&settings);
  const double entries = kEntriesPerObject * static_cast<double>(AState.iterations());
  AState.counters["allocs/entry"] =
      benchmark::Counter(static_cast<double>(didu::bench::AllocationCount() - before) / entries);
  AState.counters["time/entry"] = benchmark::Counter(kEntriesPerObject, benchmark::Counter::kIsIterationInvariantRate |
                                                                          benchmark::Counter::kInvert);
}
BENCHMARK(BM_ObjectWithEightPropertiesToMemory);

}  // namespace

BENCHMARK_MAIN();
