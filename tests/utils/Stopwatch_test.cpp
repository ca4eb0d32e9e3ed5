/*
 * Tests the stopwatch: TicksToTimerUnits on its own, then the process-wide timer of
 * TQLXLoggerUtils driven by a fake clock installed with SetStopwatchClock. Each fixture test
 * starts with the clock at 1,000,000,000 and the timer stopped, and ends by stopping it and
 * putting back the previous clock. Ticks are nanoseconds, as the last test checks.
 */
#include "utils/Stopwatch.h"

#include <cstdint>

#include <gtest/gtest.h>

#include <diduzedido/utils/LoggerUtils.h>

namespace didu {
namespace {

using Mode = TQLXLoggerTimerMode;
// This mode is outside the named ones, and every reading in it is expected to be zero.
constexpr auto InvalidMode = static_cast<TQLXLoggerTimerMode>(7);

struct TConversionCase {
  int64_t Ticks;
  TQLXLoggerTimerMode Mode;
  int64_t Expected;
};

TEST(StopwatchConversion, TruncatesThroughHundredNanosecondUnits) {
  // Ticks are cut to 100-ns units first and then divided. So 99 ticks give 0 us, and 1,500 give 15
  // units, hence 1 us. INT64_MAX passes through without overflow.
  const TConversionCase cases[] = {
      {1'500, Mode::lsmMicroseconds, 1},      // 1.5 us
      {999'000, Mode::lsmMilliseconds, 0},    // 999 us
      {1'000'000, Mode::lsmMilliseconds, 1},  // 1 ms exactly
      {99, Mode::lsmMicroseconds, 0},         // under one 100-ns unit
      {12'345'678'901, Mode::lsmTicks, 12'345'678'901},
      {12'345'678'901, Mode::lsmMicroseconds, 12'345'678},
      {12'345'678'901, Mode::lsmMilliseconds, 12'345},
      {INT64_MAX, Mode::lsmMilliseconds, INT64_MAX / 1'000'000},
      {1'500, InvalidMode, 0},
  };
  for (const TConversionCase& c : cases) {
    EXPECT_EQ(TicksToTimerUnits(c.Ticks, c.Mode), c.Expected)
        << c.Ticks << " ticks in mode " << static_cast<int>(c.Mode);
  }
}

// Drives the process-wide stopwatch with a clock the test sets.
class StopwatchTest : public ::testing::Test {
 protected:
  static int64_t FakeClock() noexcept { return Now; }
  void SetUp() override {
    Now = 1'000'000'000;
    FPrevious = SetStopwatchClock(&FakeClock);
    // Stopping after the fake clock is in place clears any run left by another test.
    TQLXLoggerUtils::StopTimer(Mode::lsmTicks);
  }
  void TearDown() override {
    // Stopping before the previous clock comes back keeps a run from spanning two clocks.
    TQLXLoggerUtils::StopTimer(Mode::lsmTicks);
    SetStopwatchClock(FPrevious);
  }

  static inline int64_t Now = 0;
  TStopwatchClock FPrevious = nullptr;
};

TEST_F(StopwatchTest, IdleStopwatchReadsZeroInEveryMode) {
  Now += 5'000'000;
  EXPECT_FALSE(TQLXLoggerUtils::IsTimerRunning());
  for (Mode mode : {Mode::lsmTicks, Mode::lsmMicroseconds, Mode::lsmMilliseconds, InvalidMode}) {
    EXPECT_EQ(TQLXLoggerUtils::GetTimer(mode), 0);
    EXPECT_EQ(TQLXLoggerUtils::StopTimer(mode), 0);
  }
}

TEST_F(StopwatchTest, ReadsElapsedTimeWhileRunning) {
  TQLXLoggerUtils::StartTimer();
  EXPECT_TRUE(TQLXLoggerUtils::IsTimerRunning());
  Now += 1'500;
  EXPECT_EQ(TQLXLoggerUtils::GetTimer(Mode::lsmTicks), 1'500);
  EXPECT_EQ(TQLXLoggerUtils::GetTimer(Mode::lsmMicroseconds), 1);
  Now += 2'500'000;
  // 2,501,500 ticks since the start truncate to 2 ms.
  EXPECT_EQ(TQLXLoggerUtils::GetTimer(Mode::lsmMilliseconds), 2);
  EXPECT_TRUE(TQLXLoggerUtils::IsTimerRunning());
}

TEST_F(StopwatchTest, StopReturnsTheReadingOnceAndResets) {
  TQLXLoggerUtils::StartTimer();
  Now += 7'000'000;
  EXPECT_EQ(TQLXLoggerUtils::StopTimer(Mode::lsmMilliseconds), 7);
  EXPECT_FALSE(TQLXLoggerUtils::IsTimerRunning());
  Now += 7'000'000;
  EXPECT_EQ(TQLXLoggerUtils::StopTimer(Mode::lsmMilliseconds), 0);
  EXPECT_EQ(TQLXLoggerUtils::GetTimer(Mode::lsmTicks), 0);
}

TEST_F(StopwatchTest, StartWhileRunningStartsAgainFromZero) {
  TQLXLoggerUtils::StartTimer();
  Now += 50'000'000;
  TQLXLoggerUtils::StartTimer();
  // The reading is 3,000 rather than 50,003,000 because the second start reset the origin.
  Now += 3'000;
  EXPECT_EQ(TQLXLoggerUtils::GetTimer(Mode::lsmTicks), 3'000);
}

TEST_F(StopwatchTest, StopInAnUnknownModeGivesZeroButStillStops) {
  TQLXLoggerUtils::StartTimer();
  Now += 9'000'000;
  EXPECT_EQ(TQLXLoggerUtils::GetTimer(InvalidMode), 0);
  EXPECT_TRUE(TQLXLoggerUtils::IsTimerRunning());
  EXPECT_EQ(TQLXLoggerUtils::StopTimer(InvalidMode), 0);
  EXPECT_FALSE(TQLXLoggerUtils::IsTimerRunning());
  TQLXLoggerUtils::StartTimer();
  // No time passed since the new start, so the reading is 0.
  EXPECT_EQ(TQLXLoggerUtils::GetTimer(Mode::lsmTicks), 0);
}

TEST(StopwatchClock, RealCounterIsMonotonicNanoseconds) {
  int64_t first = MonotonicNanoseconds();
  int64_t second = MonotonicNanoseconds();
  EXPECT_GT(first, 0);
  EXPECT_GE(second, first);
  EXPECT_EQ(StopwatchTicksPerSecond, 1'000'000'000);
}

}  // namespace
}  // namespace didu
