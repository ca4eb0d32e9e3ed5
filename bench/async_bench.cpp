// Asynchronous text handler: what an entry costs the logging call, against spdlog's basic
// file sink kept open without a flush per entry (file_bench); and entries per second from 1 and 8
// threads until the last byte is in the file, asynchronous against synchronous.
#include <string>
#include <thread>
#include <vector>

#include <diduzedido/DIDUzedidoTextOutputHandler.h>

#include "BenchSupport.h"

namespace {

using namespace didu;
using namespace didu::bench;

constexpr int kEntriesPerThread = 20'000;

void BM_AsynchronousTextFileEntry(benchmark::State& AState) {
  TScratchFile file;
  TQLXLoggerTextOutputHandler handler(file.Path());
  handler.SetStripHtml(true);
  handler.SetAsynchronous(true);
  TimeDebugEntries(AState, handler);
  handler.Flush();  // outside the timed loop: what the caller waited for is measured
}
BENCHMARK(BM_AsynchronousTextFileEntry);

// Each iteration: range(1) threads log kEntriesPerThread entries each, every thread through
// a logger of its own (a logger belongs to one thread), all into one text handler; the
// time runs until the handler has written them all.
void BM_TextFileThroughput(benchmark::State& AState) {
  const bool asynchronous = AState.range(0) != 0;
  const auto threads = static_cast<int>(AState.range(1));
  TScratchFile file;
  TQLXLoggerTextOutputHandler handler(file.Path());
  handler.SetStripHtml(true);
  handler.SetAsynchronous(asynchronous);
  for (auto _ : AState) {
    std::vector<std::thread> loggers;
    for (int t = 0; t < threads; ++t)
      loggers.emplace_back([&handler] {
        TQLXCustomLogger logger;
        UseOnly(logger, handler);
        for (int i = 0; i < kEntriesPerThread; ++i) logger.Debug(kText);
      });
    for (std::thread& thread : loggers) thread.join();
    handler.Flush();
  }
  AState.SetItemsProcessed(AState.iterations() * threads * kEntriesPerThread);
}
BENCHMARK(BM_TextFileThroughput)
    ->ArgNames({"async", "threads"})
    ->Args({0, 1})
    ->Args({1, 1})
    ->Args({0, 8})
    ->Args({1, 8})
    ->Unit(benchmark::kMillisecond)
    ->UseRealTime();

}  // namespace
