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

inline constexpr size_t kLineRoom = 512;

// Builds the line a text handler writes, into a reused buffer.
class TMemoryLineHandler : public TQLXLoggerBaseOutputHandler {
 public:
  // Room for any line from the start: the buffers then never move, and two handlers written
  // by two threads never share a cache line through buffers that happen to be neighbours.
  TMemoryLineHandler() {
    SetStripHtml(true);
    Line.reserve(kLineRoom);
    FAssembled.reserve(kLineRoom);
  }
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

// A handler whose line builder runs as in a real entry but whose line stays in memory:
// the cost of a handler's line without its file or stream.
template <class THandler>
class TInMemory : public THandler {
 public:
  using THandler::GetOutputText;
  std::string Line;

 protected:
  void LogOutput(const TQLXLoggerOutputInformation& AEntry) override {
    Line = GetOutputText(AEntry);
    benchmark::DoNotOptimize(Line.data());
  }
};

// The entry a Debug call of kText gives, rendered as the logger renders it, for benchmarks
// of a handler's line alone.
inline TQLXLoggerOutputInformation RenderedEntry() {
  TQLXCustomLogger logger;
  logger.UnregisterAllOutputHandlers();
  TQLXLoggerOutputInformation captured;
  logger.OnOutput = [&captured](TObject*, const TQLXLoggerOutputInformation& AEntry) { captured = AEntry; };
  logger.Debug(kText);
  return captured;
}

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

// Times Debug(kText) through AHandler alone, after one entry that opens the way (a file
// created, a thread started).
inline void TimeDebugEntries(benchmark::State& AState, TQLXLoggerBaseOutputHandler& AHandler) {
  TQLXCustomLogger logger;
  UseOnly(logger, AHandler);
  logger.Debug(kText);
  const uint64_t before = AllocationCount();
  for (auto _ : AState) logger.Debug(kText);
  ReportAllocations(AState, before);
}

// A handler's line of the rendered entry alone (THandlerLine a TInMemory).
template <class THandlerLine>
void BM_LineIntoMemory(benchmark::State& AState) {
  const TQLXLoggerOutputInformation entry = RenderedEntry();
  THandlerLine handler;
  const uint64_t before = AllocationCount();
  for (auto _ : AState) benchmark::DoNotOptimize(handler.GetOutputText(entry));
  ReportAllocations(AState, before);
}

// The whole entry: a Debug call rendered by the logger and built by the handler.
template <class THandlerLine>
void BM_EntryIntoMemory(benchmark::State& AState) {
  TQLXCustomLogger logger;
  THandlerLine handler;
  UseOnly(logger, handler);
  const uint64_t before = AllocationCount();
  for (auto _ : AState) logger.Debug(kText);
  ReportAllocations(AState, before);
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
