// Logging at the edges of a thread's life, and the shared logger from many threads. The
// edges of the process's life (before and after main) are checked by the lifetime program
// beside this file.
#include <atomic>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include <gtest/gtest.h>

#include <diduzedido/DIDUzedidoCore.h>

namespace didu {
namespace {

// Collects the values of the entries that reach it, from any thread.
struct TEntryJournal {
  std::mutex Lock;
  std::vector<std::string> Values;

  void Attach(TQLXCustomLogger& ALogger) {
    ALogger.UnregisterAllOutputHandlers();
    ALogger.OnOutput = [this](TObject*, const TQLXLoggerOutputInformation& AEntry) {
      std::lock_guard guard(Lock);
      Values.push_back(AEntry.ValueOutput);
    };
  }
};

TQLXCustomLogger* gThreadEndLogger = nullptr;

// Made on its thread before the thread's first entry, so it is destroyed after the
// library's own per-thread objects.
struct TLogsWhenTheThreadEnds {
  bool Touched = false;
  ~TLogsWhenTheThreadEnds() { gThreadEndLogger->Debug(std::string("thread ends")); }
};
thread_local TLogsWhenTheThreadEnds tLogsWhenTheThreadEnds;

TEST(ThreadLife, AThreadLocalDestructorLogsAfterTheThreadsOwnEntries) {
  TQLXCustomLogger logger;
  TEntryJournal journal;
  journal.Attach(logger);
  gThreadEndLogger = &logger;
  std::thread([&] {
    tLogsWhenTheThreadEnds.Touched = true;
    logger.Debug(std::string("in the thread"));
    logger.DebugFormat("at {%dt}", {TValue(logger.GetNow())});
  }).join();
  ASSERT_EQ(journal.Values.size(), 3u);
  EXPECT_EQ(journal.Values[0], "[Value: in the thread]");
  EXPECT_EQ(journal.Values[2], "[Value: thread ends]");
  EXPECT_EQ(logger.RootID(), 3);
}

TEST(SharedLogger, ThreadsAskingAtOnceGetOneInstance) {
  using TShared = TQLXSingletonHelper<TQLXCustomLogger>;
  for (int round = 0; round < 20; ++round) {
    TShared::ReleaseInstance();
    std::atomic<int> ready{0};
    std::vector<TQLXCustomLogger*> seen(4);
    std::vector<std::thread> threads;
    for (size_t i = 0; i < seen.size(); ++i)
      threads.emplace_back([&, i] {
        ++ready;
        while (ready < 4) std::this_thread::yield();
        seen[i] = TShared::GetInstance();
      });
    for (auto& thread : threads) thread.join();
    for (TQLXCustomLogger* instance : seen) EXPECT_EQ(instance, seen[0]);
    EXPECT_EQ(TShared::GetInstance(), seen[0]);
  }
  TShared::ReleaseInstance();
}

}  // namespace
}  // namespace didu
