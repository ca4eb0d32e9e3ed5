// The terminal handler's bytes of a plain entry built into memory, coloured, next to the
// text handler's line (json_bench); then whole entries with standard error sent to
// /dev/null or to a pipe that a thread drains, plain and coloured, next to the floor of
// one bare write(2) of a line of that length.
#include <fcntl.h>
#include <unistd.h>

#include <atomic>
#include <stdexcept>
#include <string>
#include <thread>

#include <diduzedido/handlers/TerminalOutputHandler.h>

#include "BenchSupport.h"

namespace {

using namespace didu;
using namespace didu::bench;

enum TSink : int64_t { skDevNull, skPipe };

// Standard error goes to the sink for the object's lifetime; a pipe is drained meanwhile.
class TRedirectedStandardError {
 public:
  explicit TRedirectedStandardError(TSink ASink) : FSaved(::dup(STDERR_FILENO)) {
    int target = -1;
    if (ASink == skDevNull) {
      target = ::open("/dev/null", O_WRONLY | O_CLOEXEC);
    } else {
      int ends[2];
      if (::pipe2(ends, O_CLOEXEC) != 0) throw std::runtime_error("no pipe");
      FReadEnd = ends[0];
      target = ends[1];
      FDrain = std::thread([this] {
        char buffer[65536];
        while (::read(FReadEnd, buffer, sizeof buffer) > 0) {
        }
      });
    }
    if (FSaved < 0 || target < 0 || ::dup2(target, STDERR_FILENO) < 0) throw std::runtime_error("no redirection");
    ::close(target);
  }
  ~TRedirectedStandardError() {
    ::dup2(FSaved, STDERR_FILENO);  // closes the pipe's last write end, which ends the drain
    ::close(FSaved);
    if (FDrain.joinable()) FDrain.join();
    if (FReadEnd >= 0) ::close(FReadEnd);
  }
  TRedirectedStandardError(const TRedirectedStandardError&) = delete;
  TRedirectedStandardError& operator=(const TRedirectedStandardError&) = delete;

 private:
  int FSaved;
  int FReadEnd = -1;
  std::thread FDrain;
};

// Colours whatever the stream: the dearer of the two lines.
class TColouredTerminal : public TQLXLoggerTerminalOutputHandler {
 public:
  TColouredTerminal() { SetColorMode(TQLXLoggerTerminalColorMode::tcmAlways); }
};
using TTerminalLine = TInMemory<TColouredTerminal>;
BENCHMARK_TEMPLATE(BM_LineIntoMemory, TTerminalLine)->Name("BM_TerminalHandlerLineIntoMemory");
BENCHMARK_TEMPLATE(BM_EntryIntoMemory, TTerminalLine)->Name("BM_TerminalHandlerEntryIntoMemory");

void BM_PlainEntryToTerminalHandler(benchmark::State& AState) {
  const TRedirectedStandardError redirected(static_cast<TSink>(AState.range(0)));
  TQLXCustomLogger logger;
  TQLXLoggerTerminalOutputHandler handler;
  handler.SetColorMode(AState.range(1) != 0 ? TQLXLoggerTerminalColorMode::tcmAlways
                                            : TQLXLoggerTerminalColorMode::tcmNever);
  UseOnly(logger, handler);
  logger.Debug(kText);
  const uint64_t before = AllocationCount();
  for (auto _ : AState) logger.Debug(kText);
  ReportAllocations(AState, before);
}
BENCHMARK(BM_PlainEntryToTerminalHandler)
    ->ArgNames({"pipe", "colour"})
    ->Args({skDevNull, 0})
    ->Args({skDevNull, 1})
    ->Args({skPipe, 0})
    ->Args({skPipe, 1});

void BM_BareWriteToDevNull(benchmark::State& AState) {
  const TRedirectedStandardError redirected(skDevNull);
  const std::string line(110, 'x');  // a plain entry's line with its line end
  for (auto _ : AState) benchmark::DoNotOptimize(::write(STDERR_FILENO, line.data(), line.size()));
}
BENCHMARK(BM_BareWriteToDevNull);

}  // namespace
