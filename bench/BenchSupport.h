// What the benchmarks share: the entry they log, a handler that builds the stripped line
// into a reused buffer, the allocation counter and a scratch file.
#pragma once

#include <cstdint>
#include <string>

#include <benchmark/benchmark.h>

#include <diduzedido/DIDUzedidoCore.h>
#include <diduzedido/utils/LoggerUtils.h>

#include "AllocationCounter.h"

namespace didu::bench {

// The value of a plain entry: 60 characters.
inline const std::string kText(60, 'x');

// Builds the line a text handler writes, into a reused buffer.
class TMemoryLineHandler : public TQLXLoggerBaseOutputHandler {
 public:
  TMemoryLineHandler() { SetStripHtml(true); }
  std::string Line;
  int64_t Entries = 0;

 protected:
  void LogOutput(const TQLXLoggerOutputInformation& AEntry) override {
    TQLXLoggerUtils::AssembleLogLine(FAssembled, AEntry, true, 0);
    TQLXLoggerUtils::StripHTMLInto(FAssembled, Line);
    ++Entries;
    benchmark::DoNotOptimize(Line.data());
  }

 private:
  std::string FAssembled;
};

// A logger with default settings whose only handler is AHandler.
inline void UseOnly(TQLXCustomLogger& ALogger, TQLXLoggerBaseOutputHandler& AHandler) {
  ALogger.UnregisterAllOutputHandlers();
  ALogger.RegisterOutputHandler(&AHandler);
}

// Sets "allocs/entry" from the allocations made since ABefore.
inline void ReportAllocations(benchmark::State& AState, uint64_t ABefore, double AEntriesPerIteration = 1) {
  const double entries = AEntriesPerIteration * static_cast<double>(AState.iterations());
  AState.counters["allocs/entry"] = benchmark::Counter(static_cast<double>(AllocationCount() - ABefore) / entries);
}

// A file in the temporary folder, removed at the end.
class TScratchFile {
 public:
  TScratchFile();
  ~TScratchFile();
  TScratchFile(const TScratchFile&) = delete;
  TScratchFile& operator=(const TScratchFile&) = delete;
  const std::string& Path() const noexcept { return FPath; }

 private:
  std::string FPath;
};

}  // namespace didu::bench
