// Several loggers, each on its own thread, writing through one text handler at once.
#include <atomic>
#include <filesystem>
#include <functional>
#include <memory>
#include <string>
#include <thread>
#include <vector>

#include <diduzedido/DIDUzedidoCore.h>
#include <diduzedido/DIDUzedidoTextOutputHandler.h>

#include "stress/StressWriters.h"

namespace didu {
namespace {

using test_support::PrepareStressLogger;
using test_support::StressValue;
using test_support::TLogFileChecker;
using test_support::TLogFileReport;
using test_support::TWriterIdentity;

constexpr int EntriesPerWriter = 100000;

// A writer that builds its own logger on its thread (construction then runs concurrently
// with the others too), registers AShared in it and logs AEntries Debug entries.
std::function<void(int)> DebugThroughOwnLogger(TQLXLoggerBaseOutputHandler& AShared, int AEntries) {
  return [&AShared, AEntries](int AWriter) {
    TQLXCustomLogger logger;
    PrepareStressLogger(logger);
    logger.RegisterOutputHandler(&AShared);
    for (int entry = 0; entry < AEntries; ++entry) logger.Debug(StressValue(AWriter, entry));
  };
}

class SharedHandlerTest : public test_support::StressTest {};

TEST_F(SharedHandlerTest, EightLoggersOnEightThreadsWriteEveryLineWholeThroughOneHandler) {
  constexpr int Writers = 8;
  TQLXLoggerTextOutputHandler shared(FSharedFile);
  const std::vector<uint32_t> threadIDs =
      test_support::RunWriterThreads(Writers, DebugThroughOwnLogger(shared, EntriesPerWriter));
  ExpectEveryEntry(FSharedFile, test_support::ThreadWriters(threadIDs, "Debug"), EntriesPerWriter);
}

TEST_F(SharedHandlerTest, TwoLoggersHandedToTwoThreadsShareTheirApplicationHandlerAndKeepTheirOwn) {
  TQLXLoggerTextOutputHandler shared(FSharedFile);
  const std::string ownFiles[2] = {FDir.File("own0.log"), FDir.File("own1.log")};
  // Built here, driven elsewhere: a logger may change threads between calls.
  TQLXCustomLogger loggers[2];
  for (int writer = 0; writer < 2; ++writer) {
    PrepareStressLogger(loggers[writer]);
    loggers[writer].RegisterOutputHandler(&shared);
    loggers[writer].RegisterManagedOutputHandler(std::make_unique<TQLXLoggerTextOutputHandler>(ownFiles[writer]));
  }

  const std::vector<uint32_t> threadIDs = test_support::RunWriterThreads(2, [&](int AWriter) {
    TQLXCustomLogger& logger = loggers[AWriter];
    for (int entry = 0; entry < EntriesPerWriter; ++entry) {
      if (AWriter == 0)
        logger.Info(StressValue(AWriter, entry));
      else
        logger.Warning(StressValue(AWriter, entry));
    }
  });

  const uint32_t processID = TQLXLoggerUtils::GetProcessID();
  const std::vector<TWriterIdentity> writers{{processID, threadIDs[0], "Info"}, {processID, threadIDs[1], "Warning"}};
  ExpectEveryEntry(FSharedFile, writers, EntriesPerWriter);
  // Each logger's own handler received its logger's entries and nobody else's.
  const TLogFileChecker checker(writers);
  const TLogFileReport own0 = checker.Check(test_support::ReadFileBytes(ownFiles[0]), EntriesPerWriter, false);
  const TLogFileReport own1 = checker.Check(test_support::ReadFileBytes(ownFiles[1]), EntriesPerWriter, false);
  EXPECT_EQ(own0.Fault, "");
  EXPECT_EQ(own1.Fault, "");
  EXPECT_EQ(own0.LinesPerWriter, (std::vector<int>{EntriesPerWriter, 0}));
  EXPECT_EQ(own1.LinesPerWriter, (std::vector<int>{0, EntriesPerWriter}));
}

// False also while the file does not exist yet.
bool HasBytes(const std::string& AFileName) {
  std::error_code error;
  const auto size = std::filesystem::file_size(AFileName, error);
  return !error && size > 0;
}

TEST_F(SharedHandlerTest, SwitchingTheSharedHandlerWhileItWritesDropsEntriesButDamagesNone) {
  constexpr int Writers = 2, Entries = 20000;
  TQLXLoggerTextOutputHandler shared(FSharedFile);
  std::atomic<bool> writing{true};
  // The application's control thread switches the handler and its level filter on and
  // off while the loggers' threads pass entries through its gate.
  std::thread switcher([&] {
    const TQLXLoggerLogLevelFilters withoutDebug = AllLogLevels - TQLXLoggerLogLevelFilters{TQLXLoggerLogLevel::Debug};
    // The first switch waits for a written entry: on a busy machine the writers could
    // otherwise drop every entry while this thread sleeps in a closed state.
    while (writing.load() && !HasBytes(FSharedFile)) std::this_thread::yield();
    for (unsigned round = 0; writing.load(); ++round) {
      shared.SetActive(round % 3 != 1);
      shared.SetLogLevelFilters(round % 3 == 2 ? withoutDebug : AllLogLevels);
      std::this_thread::yield();
    }
    shared.SetActive(true);
    shared.SetLogLevelFilters(AllLogLevels);
  });
  const std::vector<uint32_t> threadIDs =
      test_support::RunWriterThreads(Writers, DebugThroughOwnLogger(shared, Entries));
  writing = false;
  switcher.join();

  const TLogFileReport report = TLogFileChecker(test_support::ThreadWriters(threadIDs, "Debug"))
                                    .Check(test_support::ReadFileBytes(FSharedFile), Entries, false);
  EXPECT_EQ(report.Fault, "");
  // The gate saw the switches: some entries passed and some were dropped.
  const int written = report.LinesPerWriter[0] + report.LinesPerWriter[1];
  EXPECT_GT(written, 0);
  EXPECT_LT(written, Writers * Entries);
}

TEST_F(SharedHandlerTest, RenamingTheSharedHandlersFileWhileItWritesLosesNoEntry) {
  constexpr int Writers = 2, Entries = 20000;
  const std::string files[2] = {FDir.File("first.log"), FDir.File("second.log")};
  TQLXLoggerTextOutputHandler shared(files[0]);
  std::atomic<bool> writing{true};
  // A configuration load on one thread may point the handler at another file while
  // other threads log through it.
  std::thread renamer([&] {
    for (unsigned round = 1; writing.load(); ++round) {
      shared.SetFileName(files[round % 2]);
      std::this_thread::yield();
    }
  });
  const std::vector<uint32_t> threadIDs =
      test_support::RunWriterThreads(Writers, DebugThroughOwnLogger(shared, Entries));
  writing = false;
  renamer.join();

  // Each file holds whole lines in order, and between them every entry is somewhere.
  const TLogFileChecker checker(test_support::ThreadWriters(threadIDs, "Debug"));
  std::vector<int> linesPerWriter(Writers, 0);
  for (const std::string& file : files) {
    const TLogFileReport report = checker.Check(test_support::ReadFileBytes(file), Entries, false);
    EXPECT_EQ(report.Fault, "") << file;
    for (int writer = 0; writer < Writers; ++writer) linesPerWriter[writer] += report.LinesPerWriter[writer];
  }
  EXPECT_EQ(linesPerWriter, std::vector<int>(Writers, Entries));
}

}  // namespace
}  // namespace didu
