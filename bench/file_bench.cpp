// One plain entry into a file on local disk: through the text handler, against the floor
// of one open per entry (a bare loop that opens with O_APPEND, writes the same bytes and
// closes; again with the shared lock that tells a writer whether another process holds the
// file exclusively) and against spdlog's basic file sink, flushing every entry and not.
// The text handler runs once on an empty file and once on a file already holding a
// million lines.
#include <fcntl.h>
#include <sys/file.h>
#include <unistd.h>

#include <fstream>
#include <iterator>
#include <stdexcept>
#include <string>

#include <spdlog/sinks/basic_file_sink.h>
#include <spdlog/spdlog.h>

#include <diduzedido/DIDUzedidoTextOutputHandler.h>

#include "BenchSupport.h"

namespace {

using namespace didu;
using namespace didu::bench;

// The bytes one entry adds to a text handler's file.
std::string EntryBytes() {
  TScratchFile file;
  {
    TQLXCustomLogger logger;
    TQLXLoggerTextOutputHandler handler(file.Path());
    handler.SetStripHtml(true);
    UseOnly(logger, handler);
    logger.Debug(kText);
  }
  std::ifstream stream(file.Path(), std::ios::binary);
  return std::string(std::istreambuf_iterator<char>(stream), {});
}

// AShared: take a shared lock first, as a writer must to learn that another process holds
// the file exclusively.
void AppendOnce(const std::string& APath, const std::string& ABytes, bool AShared) {
  const int fd = open(APath.c_str(), O_WRONLY | O_APPEND | O_CREAT | O_CLOEXEC, 0666);
  if (fd < 0 || (AShared && flock(fd, LOCK_SH | LOCK_NB) != 0) ||
      write(fd, ABytes.data(), ABytes.size()) != static_cast<ssize_t>(ABytes.size()))
    throw std::runtime_error("cannot append to " + APath);
  close(fd);
}

void Prefill(const std::string& APath, const std::string& ALine, int64_t ALines) {
  std::string block;
  for (int i = 0; i < 10'000; ++i) block += ALine;
  std::ofstream stream(APath, std::ios::binary | std::ios::trunc);
  for (int64_t written = 0; written < ALines; written += 10'000) stream << block;
}

void BM_PlainEntryToTextFile(benchmark::State& AState) {
  TScratchFile file;
  Prefill(file.Path(), EntryBytes(), AState.range(0));
  TQLXLoggerTextOutputHandler handler(file.Path());
  handler.SetStripHtml(true);
  TimeDebugEntries(AState, handler);
}
BENCHMARK(BM_PlainEntryToTextFile)->ArgName("lines")->Arg(0)->Arg(1'000'000);

void BM_BareOpenAppendClose(benchmark::State& AState) {
  TScratchFile file;
  const std::string bytes = EntryBytes();
  for (auto _ : AState) AppendOnce(file.Path(), bytes, false);
}
BENCHMARK(BM_BareOpenAppendClose);

void BM_BareOpenLockAppendClose(benchmark::State& AState) {
  TScratchFile file;
  const std::string bytes = EntryBytes();
  for (auto _ : AState) AppendOnce(file.Path(), bytes, true);
}
BENCHMARK(BM_BareOpenLockAppendClose);

// spdlog's basic file sink (kept open) with the pattern of the text handler's line.
spdlog::logger SpdlogFileLogger(const std::string& APath) {
  spdlog::logger logger("bench-file", std::make_shared<spdlog::sinks::basic_file_sink_mt>(APath));
  logger.set_pattern("[%x %X][%l][Value: %v][Type: string]");
  logger.set_level(spdlog::level::trace);
  return logger;
}

void BM_SpdlogFileFlushEveryEntry(benchmark::State& AState) {
  TScratchFile file;
  spdlog::logger logger = SpdlogFileLogger(file.Path());
  logger.flush_on(spdlog::level::trace);
  for (auto _ : AState) logger.debug(kText);
}
BENCHMARK(BM_SpdlogFileFlushEveryEntry);

// Its usual use: no flush per entry, the buffered bytes written as the buffer fills.
void BM_SpdlogBasicFileSink(benchmark::State& AState) {
  TScratchFile file;
  spdlog::logger logger = SpdlogFileLogger(file.Path());
  for (auto _ : AState) logger.debug(kText);
  logger.flush();
}
BENCHMARK(BM_SpdlogBasicFileSink);

}  // namespace
