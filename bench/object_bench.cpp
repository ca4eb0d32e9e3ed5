// Walking an object: Debug of an object with eight published scalar properties (nine
// entries: the object's own and one per property) through the in-memory line handler. Time
// and allocations are reported per entry, to compare with a plain entry.
#include <string>

#include <diduzedido/rtl/Reflection.h>

#include "BenchSupport.h"

namespace {

using namespace didu;
using namespace didu::bench;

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

void BM_ObjectWithEightPropertiesToMemory(benchmark::State& AState) {
  TQLXCustomLogger logger;
  TMemoryLineHandler handler;
  UseOnly(logger, handler);
  TSettings settings;
  logger.Debug(&settings);  // warm caches
  if (handler.Entries != kEntriesPerObject) AState.SkipWithError("the object did not write nine entries");
  const uint64_t before = AllocationCount();
  for (auto _ : AState) logger.Debug(&settings);
  ReportAllocations(AState, before, kEntriesPerObject);
  AState.counters["time/entry"] = benchmark::Counter(
      kEntriesPerObject, benchmark::Counter::kIsIterationInvariantRate | benchmark::Counter::kInvert);
}
BENCHMARK(BM_ObjectWithEightPropertiesToMemory);

}  // namespace
