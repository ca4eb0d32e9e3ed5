/*
 * Exercises the logger's diagnostic calls: process and thread IDs, the separator, timers and
 * memory readings. The ID checks rely on SetRootID seeding the counter that each written entry
 * advances. The long-timer cases swap in a clock the test sets, through SetStopwatchClock, for the
 * fixture's lifetime, so elapsed values above the signed 32-bit range can be set exactly. The
 * memory cases allocate large ballast and compare LogMemoryUsage readings through
 * LogMemoryUsageDifference.
 */
#include <atomic>
#include <cstring>
#include <memory>

#include <gtest/gtest.h>

#include <diduzedido/utils/LoggerUtils.h>

#include "core/LoggerFixture.h"
#include "utils/Stopwatch.h"

namespace didu {
namespace {

using test_support::LoggerTest;

TEST_F(LoggerTest, DiagnosticEntriesAreOfLevelAllWithConsecutiveIds) {
  // Seeding with 7 makes the three entries take 7, 8 and 9.
  FLogger.SetRootID(7);
  FLogger.LogProcessID();
  FLogger.LogThreadID("thread {%s}");
  FLogger.LogSeparator();
  ASSERT_EQ(FEntries.size(), 3u);
  EXPECT_EQ(Ids(), (std::vector<std::string>{"7", "8", "9"}));
  for (const auto& entry : FEntries) {
    EXPECT_EQ(entry.LogLevel, TQLXLoggerLogLevel::All);
    EXPECT_EQ(entry.OutputParameters.Color, 0u);
  }
  EXPECT_EQ(FEntries[0].ValueOutput, "[Value: " + std::to_string(TQLXLoggerUtils::GetProcessID()) + "]");
  EXPECT_EQ(FEntries[1].Format, "thread {%s}");
  EXPECT_TRUE(FEntries[2].Values.empty());
  // The separator is a bare format of 41 dashes with no values to render.
  EXPECT_EQ(FEntries[2].Format, std::string(41, '-'));
}

TEST_F(LoggerTest, WithoutAllInTheFiltersTimersStillAnswerButWriteNothing) {
  // The filters are given as raw bits; the checks below show that timers still return values and
  // track their running state while nothing is written.
  FLogger.SetLogLevelFilters(TQLXLoggerLogLevelFilters::FromBits(0xBF));
  FLogger.StartTimer();
  EXPECT_GE(FLogger.GetTimer(true, TQLXLoggerTimerMode::lsmTicks), 0);
  FLogger.LogCurrentDateTime();
  FLogger.LogMemoryUsage();
  EXPECT_TRUE(FLogger.IsTimerRunning());
  FLogger.StopTimer(true);
  EXPECT_FALSE(FLogger.IsTimerRunning());
  EXPECT_TRUE(FEntries.empty());
  // RootID is still 0, so the refused diagnostics took no ID.
  EXPECT_EQ(FLogger.RootID(), 0);
  // A refused LogMemoryUsage leaves the reference point at 0, so the difference is the
  // whole heap in use, far more than anything allocated between two readings.
  EXPECT_GT(FLogger.LogMemoryUsageDifference(false), 100'000u);
}

TEST_F(LoggerTest, TimerEntriesUseTheUnitsDefaultText) {
  // Stopping a timer that was never started returns 0 and still writes "Elapsed time: 0 ms".
  EXPECT_EQ(FLogger.StopTimer(true, TQLXLoggerTimerMode::lsmMilliseconds), 0);
  FLogger.GetTimer(true, TQLXLoggerTimerMode::lsmTicks);
  FLogger.GetTimer(true, TQLXLoggerTimerMode::lsmMicroseconds);
  // Passing false returns the time without writing, hence three entries for four calls.
  FLogger.GetTimer(false, TQLXLoggerTimerMode::lsmMilliseconds);
  ASSERT_EQ(FEntries.size(), 3u);
  EXPECT_EQ(FEntries[0].ValueOutput, "[Value: Elapsed time: 0 ms]");
  EXPECT_EQ(FEntries[1].Format, "Elapsed ticks: {%d}");
  EXPECT_EQ(FEntries[2].Format, "Elapsed time: {%d} \u00B5s");
}

TEST_F(LoggerTest, AShrinkingHeapBelowTheReferenceIsAnOverflowNotAWrap) {
  FLogger.LogMemoryUsage();
  // 64 << 20 bytes is 64 MiB, enough that freeing it puts the heap clearly below the second
  // reading.
  auto* ballast = new std::vector<char>(64 << 20, 'x');
  FLogger.LogMemoryUsage();  // the reference now includes the ballast
  delete ballast;
  const size_t written = FEntries.size();
  // The glibc reading may lag by its reuse window; ask until the drop is seen.
  bool raised = false;
  // At most 200 tries, 10 ms apart, which is about two seconds. Any entry written by a try that
  // did not throw is dropped, so the count stays at written.
  for (int attempt = 0; attempt < 200 && !raised; ++attempt) {
    try {
      FLogger.LogMemoryUsageDifference(true);
      FEntries.resize(written);
      usleep(10000);
    } catch (const EIntOverflow&) {
      // A current value below the reference is reported as EIntOverflow instead of a wrapped
      // unsigned difference.
      raised = true;
    }
  }
  EXPECT_TRUE(raised);
}

// The stopwatch reads a clock the test sets, for as long as the fixture lives.
class LongTimerTest : public LoggerTest {
 protected:
  // A plain static function over the atomic, so it can be installed as the stopwatch clock.
  static int64_t Now() noexcept { return FNow.load(); }
  ~LongTimerTest() override { SetStopwatchClock(FPrevious); }

  static inline std::atomic<int64_t> FNow{0};
  // As a member initializer, the clock is swapped in before each test body runs, and the previous
  // clock is kept for the destructor to restore.
  TStopwatchClock FPrevious = SetStopwatchClock(&Now);
};

TEST_F(LongTimerTest, ElapsedTimesBeyond32BitsRenderInFull) {
  struct TCase {
    TQLXLoggerTimerMode Mode;
    int64_t Nanoseconds;
    int64_t Units;
    std::string Text;
  };
  // Each expected count passes the signed 32-bit maximum of 2,147,483,647. For example, 36 minutes
  // is 2,160,000,000 µs, and 30 days is 2,592,000 s, which is 2,592,000,000 ms.
  const TCase cases[] = {
      {TQLXLoggerTimerMode::lsmTicks, 2'300'000'000, 2'300'000'000, "Elapsed ticks: 2300000000"},
      {TQLXLoggerTimerMode::lsmMicroseconds, int64_t{36} * 60 * 1'000'000'000, 2'160'000'000,
       "Elapsed time: 2160000000 \u00B5s"},
      {TQLXLoggerTimerMode::lsmMilliseconds, int64_t{30} * 86'400 * 1'000'000'000, 2'592'000'000,
       "Elapsed time: 2592000000 ms"},
  };
  for (const TCase& c : cases) {
    FEntries.clear();
    // The timer starts at 1,000 ns, so the elapsed time is exactly Nanoseconds.
    FNow = 1'000;
    FLogger.StartTimer();
    FNow = 1'000 + c.Nanoseconds;
    EXPECT_EQ(FLogger.GetTimer(true, c.Mode), c.Units);
    ASSERT_EQ(FEntries.size(), 1u);
    EXPECT_EQ(FEntries[0].ValueOutput, "[Value: " + c.Text + "]");
  }
}

TEST_F(LongTimerTest, TickStampsBeyond32BitsRenderInFull) {
  FLogger.SetOutputs(TQLXLoggerOutputs{TQLXLoggerOutput::loTimeStamp});
  FLogger.SetTimeStampOutputMode(TQLXLoggerTimeStampOutputMode::tsomTicks);
  FNow = 0;
  FLogger.StartTimer();
  // Three billion ticks since StartTimer reset the clock to 0; the tick-mode timestamp must show
  // all of them.
  FNow = 3'000'000'000;
  FLogger.Debug(1);
  ASSERT_EQ(FEntries.size(), 1u);
  EXPECT_EQ(FEntries[0].TimeStampOutput, "[3000000000 ticks]");
}

// The explicit diagnostics compare two moments; a reading reused from before the
// allocation would report nothing.
TEST_F(LoggerTest, MemoryDifferenceSeesAnAllocationMadeJustBefore) {
  FLogger.LogMemoryUsage();
  constexpr size_t kBallast = size_t{48} << 20;
  std::unique_ptr<char[]> ballast(new char[kBallast]);
  // memset touches every page, so the whole 48 MiB is in use before the difference is taken.
  std::memset(ballast.get(), 'x', kBallast);
  EXPECT_GE(FLogger.LogMemoryUsageDifference(false), kBallast);
  FLogger.LogMemoryUsage();
  ballast.reset();
}

}  // namespace
}  // namespace didu
