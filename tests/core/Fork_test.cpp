// A child forked from a multi-threaded program logs like any process, whichever thread of
// the parent was inside the library at the fork.
#include <sys/syscall.h>
#include <unistd.h>

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <cstring>
#include <memory>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include <gtest/gtest.h>

#include <diduzedido/DIDUzedidoCore.h>
#include <diduzedido/utils/LoggerUtils.h>

#include "core/LoggerFixture.h"
#include "rtl/ForkSafeMutex.h"
#include "rtl/Immortal.h"
#include "support/ForkedChildren.h"
#include "utils/MemoryProbe.h"

namespace didu {
namespace {

using test_support::LoggerTest;
using test_support::RunForkedChildren;

// A child that hangs is killed by its alarm and counts as failed.
constexpr unsigned kChildTimeoutSeconds = 20;

// One-shot gate between two threads.
class TLatch {
 public:
  void Open() {
    std::lock_guard lock(FMutex);
    FOpen = true;
    FChanged.notify_all();
  }
  void Wait() {
    std::unique_lock lock(FMutex);
    FChanged.wait(lock, [this] { return FOpen; });
  }

 private:
  std::mutex FMutex;
  std::condition_variable FChanged;
  bool FOpen = false;
};

// Keeps the entry "hold" inside the handler, under the handler's lock, until released.
class THoldingHandler : public TQLXLoggerBaseOutputHandler {
 public:
  TLatch Inside;
  TLatch Release;
  std::vector<std::string> Values;

 protected:
  void LogOutput(const TQLXLoggerOutputInformation& AEntry) override {
    Values.push_back(AEntry.ValueOutput);
    if (AEntry.ValueOutput == "[Value: hold]") {
      Inside.Open();
      Release.Wait();
    }
  }
};

TEST(ForkedChild, LogsThroughAHandlerThatAnotherParentThreadWasWritingTo) {
  THoldingHandler handler;
  TQLXCustomLogger holder;
  TQLXCustomLogger logger;
  holder.UnregisterAllOutputHandlers();
  logger.UnregisterAllOutputHandlers();
  holder.RegisterOutputHandler(&handler);
  logger.RegisterOutputHandler(&handler);
  std::thread writer([&] { holder.Debug("hold"); });
  handler.Inside.Wait();

  const std::vector<int> codes = RunForkedChildren(1, [&](int) {
    alarm(kChildTimeoutSeconds);
    logger.Debug("child");
    return handler.Values.back() == "[Value: child]";
  });
  handler.Release.Open();
  writer.join();
  EXPECT_EQ(codes, std::vector<int>{0});
}

// The parent's writer never leaves the handler in the child, so unregistering there must not
// wait for it.
TEST(ForkedChild, UnregistersAHandlerThatAnotherParentThreadWasInside) {
  THoldingHandler handler;
  TQLXCustomLogger logger;
  logger.UnregisterAllOutputHandlers();
  logger.RegisterOutputHandler(&handler);
  std::thread writer([&] { logger.Debug("hold"); });
  handler.Inside.Wait();

  const std::vector<int> codes = RunForkedChildren(1, [&](int) {
    alarm(kChildTimeoutSeconds);
    logger.Debug("child");
    const bool logged = handler.Values.back() == "[Value: child]";
    logger.UnregisterOutputHandler(&handler);
    logger.Debug("after");
    return logged && handler.Values.back() == "[Value: child]";
  });
  handler.Release.Open();
  writer.join();
  EXPECT_EQ(codes, std::vector<int>{0});
}

TEST_F(LoggerTest, AChildsEntriesCarryItsOwnIdentityAndGoOnWithTheIds) {
  FLogger.Debug(1);
  FLogger.LogMemoryUsage();
  const std::string language = TQLXLoggerUtils::GetCurrentLangID();
  const std::vector<int> codes = RunForkedChildren(1, [&](int) {
    alarm(kChildTimeoutSeconds);
    FEntries.clear();
    FLogger.Debug(2);
    const TQLXLoggerOutputInformation& entry = FEntries.at(0);
    const bool identity = entry.ProcessID == static_cast<uint32_t>(getpid()) &&
                          entry.ThreadID == static_cast<uint32_t>(syscall(SYS_gettid)) && entry.ID == "2";
    FLogger.LogMemoryUsage();
    constexpr size_t kBallast = size_t{48} << 20;
    std::unique_ptr<char[]> ballast(new char[kBallast]);
    std::memset(ballast.get(), 'x', kBallast);
    const bool memory = FLogger.LogMemoryUsageDifference(false) >= kBallast;
    return identity && memory && TQLXLoggerUtils::GetCurrentLangID() == language;
  });
  EXPECT_EQ(codes, std::vector<int>{0});
}

// The process-wide locks are held for moments only, so a fork meets one held by another
// thread now and then; enough forks while that thread works make it all but certain.
TEST(ForkedChild, NeverInheritsTheLanguageProbesLock) {
  // Made before the forks: a function's static being made by another thread at the fork
  // would hang the child whatever its lock does.
  (void)TQLXLoggerUtils::GetCurrentLangID();
  std::atomic<bool> stop{false};
  std::thread prober([&] {
    while (!stop) (void)TQLXLoggerUtils::GetCurrentLangID();
  });
  const std::vector<int> codes = RunForkedChildren(40, [](int) {
    alarm(kChildTimeoutSeconds);
    (void)TQLXLoggerUtils::GetCurrentLangID();
    return true;
  });
  stop = true;
  prober.join();
  EXPECT_EQ(codes, std::vector<int>(40, 0));
}

// What guards the C library's own process-wide locks (localtime_r's time zone, newlocale's
// locale data): fork() waits until no thread is inside, and the child finds it free.
TEST(ForkedChild, WaitsForTheLibrarysProcessWideLocksAndFindsThemFree) {
  static TImmortal<TForkSafeMutex> lock;
  TLatch inside;
  TLatch forked;
  std::atomic<bool> released{false};
  std::thread holder([&] {
    {
      std::lock_guard guard(*lock);
      inside.Open();
      std::this_thread::sleep_for(std::chrono::milliseconds(100));
      released = true;
    }
    // Still running when the child starts, as a thread that finished unjoined would be
    // reported by ThreadSanitizer when the child ends.
    forked.Wait();
  });
  inside.Wait();
  const std::vector<int> codes = RunForkedChildren(1, [&](int) {
    alarm(kChildTimeoutSeconds);
    const bool waited = released;
    std::lock_guard guard(*lock);
    return waited;
  });
  forked.Open();
  holder.join();
  EXPECT_EQ(codes, std::vector<int>{0});
}

// A reading another thread was taking at the fork never finishes in the child; the child
// takes its own instead of serving the parent's old value for good.
std::atomic<pid_t> gReadingParent{0};
TLatch* gReaderInside = nullptr;
TLatch* gReaderRelease = nullptr;
std::atomic<int> gReads{0};

uint64_t BlockingReader() noexcept {
  if (getpid() != gReadingParent) return 42;
  if (gReads++ == 0) return 1;
  gReaderInside->Open();
  gReaderRelease->Wait();
  return 2;
}

std::atomic<int64_t> gReadingClock{0};
int64_t ReadingClock() noexcept { return gReadingClock += 1'000'000'000; }

TEST(ForkedChild, TakesAFreshMemoryReadingWhenTheParentsWasUnderWay) {
  TLatch inside;
  TLatch release;
  gReaderInside = &inside;
  gReaderRelease = &release;
  gReadingParent = getpid();
  TCostBoundedReading reading(&BlockingReader, &ReadingClock);
  ASSERT_EQ(reading.Read(), 1u);
  std::thread reader([&] { reading.Read(); });
  inside.Wait();
  const std::vector<int> codes = RunForkedChildren(1, [&](int) {
    alarm(kChildTimeoutSeconds);
    return reading.Read() == 42;
  });
  release.Open();
  reader.join();
  EXPECT_EQ(codes, std::vector<int>{0});
}

}  // namespace
}  // namespace didu
