#include <gtest/gtest.h>

#include <diduzedido/utils/LoggerUtils.h>

#include "core/LoggerFixture.h"

namespace didu {
namespace {

using testing::LoggerTest;

TEST_F(LoggerTest, DiagnosticEntriesAreOfLevelAllWithConsecutiveIds) {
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
  EXPECT_EQ(FEntries[2].Format, std::string(41, '-'));
}

TEST_F(LoggerTest, WithoutAllInTheFiltersTimersStillAnswerButWriteNothing) {
  FLogger.SetLogLevelFilters(TQLXLoggerLogLevelFilters::FromBits(0xBF));
  FLogger.StartTimer();
  EXPECT_GE(FLogger.GetTimer(true, TQLXLoggerTimerMode::lsmTicks), 0);
  FLogger.LogCurrentDateTime();
  FLogger.LogMemoryUsage();
  EXPECT_TRUE(FLogger.IsTimerRunning());
  FLogger.StopTimer(true);
  EXPECT_FALSE(FLogger.IsTimerRunning());
  EXPECT_TRUE(FEntries.empty());
  EXPECT_EQ(FLogger.RootID(), 0);
  // A refused LogMemoryUsage leaves the reference point at 0, so the difference is the
  // whole heap in use, far more than anything allocated between two readings.
  EXPECT_GT(FLogger.LogMemoryUsageDifference(false), 100'000u);
}

TEST_F(LoggerTest, TimerEntriesUseTheUnitsDefaultText) {
  EXPECT_EQ(FLogger.StopTimer(true, TQLXLoggerTimerMode::lsmMilliseconds), 0);
  FLogger.GetTimer(true, TQLXLoggerTimerMode::lsmTicks);
  FLogger.GetTimer(true, TQLXLoggerTimerMode::lsmMicroseconds);
  FLogger.GetTimer(false, TQLXLoggerTimerMode::lsmMilliseconds);
  ASSERT_EQ(FEntries.size(), 3u);
  EXPECT_EQ(FEntries[0].ValueOutput, "[Value: Elapsed time: 0 ms]");
  EXPECT_EQ(FEntries[1].Format, "Elapsed ticks: {%d}");
  EXPECT_EQ(FEntries[2].Format, "Elapsed time: {%d} \u00B5s");
}

TEST_F(LoggerTest, AShrinkingHeapBelowTheReferenceIsAnOverflowNotAWrap) {
  FLogger.LogMemoryUsage();
  auto* ballast = new std::vector<char>(64 << 20, 'x');
  FLogger.LogMemoryUsage();  // the reference now includes the ballast
  delete ballast;
  const size_t written = FEntries.size();
  // The glibc reading may lag by its reuse window; ask until the drop is seen.
  bool raised = false;
  for (int attempt = 0; attempt < 200 && !raised; ++attempt) {
    try {
      FLogger.LogMemoryUsageDifference(true);
      FEntries.resize(written);
      usleep(10000);
    } catch (const EIntOverflow&) {
      raised = true;
    }
  }
  EXPECT_TRUE(raised);
}

}  // namespace
}  // namespace didu
