// One logger shared by threads: entries per second from 1 and from 2 threads logging through
// the same logger at once, against the same threads each with a logger of its own (the
// ceiling: what the two cores give at the time of the run, on a machine whose other work
// can take one of them).
//
// Each thread logs at a level of its own, and the logger has one handler per thread whose
// level filter takes that thread's level alone: every entry goes the logger's whole way (gate,
// ID, record, pieces, dispatch to both handlers, where one gate refuses it and the other
// writes it), but no two threads ever wait for the same handler, whose lock would be measured
// instead of the logger. With one thread the other handler is there all the same and refuses
// every entry, so an entry costs the same work in both runs.
//
// Two kinds of handler: a text handler appending to a file of its own (a real entry), and a
// handler that only builds the line in memory (the cheapest entry there is, where the one
// thing the threads must share, the counter every top-level entry takes its ID from, weighs
// most: moving its cache line from core to core costs about as much as the rest of a
// thread's entry on these machines).
#include <memory>

#include <benchmark/benchmark.h>

#include <diduzedido/DIDUzedidoTextOutputHandler.h>

#include "BenchSupport.h"

namespace {

using namespace didu;
using namespace didu::bench;

constexpr TQLXLoggerLogLevel kThreadLevels[] = {TQLXLoggerLogLevel::Debug, TQLXLoggerLogLevel::Info};

// A handler on cache lines of its own, so that two threads writing their own handlers do not
// slow each other down through lines they happen to share.
template <class THandler>
struct alignas(64) TPadded : THandler {
  using THandler::THandler;
};

struct TMemoryHandlers {
  TPadded<TMemoryLineHandler> Handlers[2];
};

struct TFileHandlers {
  TScratchFile Files[2];
  TPadded<TQLXLoggerTextOutputHandler> Handlers[2]{TPadded<TQLXLoggerTextOutputHandler>(Files[0].Path()),
                                                   TPadded<TQLXLoggerTextOutputHandler>(Files[1].Path())};
};

// A logger with one handler per thread: handler I takes entries of kThreadLevels[I] alone.
template <class THandlers>
struct TPerThreadHandlersLogger {
  THandlers Handlers;
  TQLXCustomLogger Logger;  // declared last: gone before the handlers it holds

  TPerThreadHandlersLogger() {
    Logger.UnregisterAllOutputHandlers();
    for (size_t i = 0; i < 2; ++i) {
      Handlers.Handlers[i].SetLogLevelFilters(TQLXLoggerLogLevelFilters{kThreadLevels[i]});
      Logger.RegisterOutputHandler(&Handlers.Handlers[i]);
    }
    Logger.Debug(kText);  // warm caches
    Logger.Info(kText);
  }
};

// Real time: with 2 threads the items per second count both threads' entries in the time
// they took together, which is the throughput the ratio compares.
void LogAtTheThreadsLevel(benchmark::State& AState, TQLXCustomLogger& ALogger) {
  if (kThreadLevels[AState.thread_index() % 2] == TQLXLoggerLogLevel::Debug) {
    for (auto _ : AState) ALogger.Debug(kText);
  } else {
    for (auto _ : AState) ALogger.Info(kText);
  }
  AState.SetItemsProcessed(AState.iterations());
}

template <class THandlers>
void BM_SharedLoggerThroughput(benchmark::State& AState) {
  // Made by the first thread that asks and kept to the end of the program, so that both
  // threads of a run log through it.
  static auto* shared = new TPerThreadHandlersLogger<THandlers>();
  LogAtTheThreadsLevel(AState, shared->Logger);
}

template <class THandlers>
void BM_OwnLoggerThroughput(benchmark::State& AState) {
  TPerThreadHandlersLogger<THandlers> own;
  LogAtTheThreadsLevel(AState, own.Logger);
}

BENCHMARK_TEMPLATE(BM_SharedLoggerThroughput, TFileHandlers)->Threads(1)->Threads(2)->UseRealTime();
BENCHMARK_TEMPLATE(BM_OwnLoggerThroughput, TFileHandlers)->Threads(1)->Threads(2)->UseRealTime();
BENCHMARK_TEMPLATE(BM_SharedLoggerThroughput, TMemoryHandlers)->Threads(1)->Threads(2)->UseRealTime();
BENCHMARK_TEMPLATE(BM_OwnLoggerThroughput, TMemoryHandlers)->Threads(1)->Threads(2)->UseRealTime();

}  // namespace
