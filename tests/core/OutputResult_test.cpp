/*
 * Checks the text pieces each entry carries: level, value, type, time stamp, and the optional
 * process, thread and memory probes. It also checks how format entries fill their {%...} tags and
 * how the time stamp modes and the logger's time hooks behave. Most tests use the LoggerTest
 * fixture, whose FLogger delivers every entry into FEntries. The hook tests build small
 * TQLXCustomLogger subclasses, each counting the calls to one overridden virtual. Tests that read
 * tick stamps first stop the ticks stopwatch through TQLXLoggerUtils, because its state lives
 * outside any one logger.
 */
#include <chrono>
#include <thread>
#include <utility>
#include <vector>

#include <gtest/gtest.h>

#include <diduzedido/utils/LoggerUtils.h>

#include "core/LoggerFixture.h"
#include "utils/Stopwatch.h"

namespace didu {
namespace {

using test_support::LoggerTest;

TEST_F(LoggerTest, DefaultPiecesOfAPlainValue) {
  FLogger.Debug("abc");
  const auto& entry = FEntries.at(0);
  EXPECT_EQ(entry.LogLevelOutput, "[Debug]");
  EXPECT_EQ(entry.ValueOutput, "[Value: abc]");
  EXPECT_EQ(entry.TypeOutput, "[Type: string]");
  // With the fixture's outputs, only the level, value, type and time stamp pieces are filled, and
  // the probe and name pieces stay empty.
  EXPECT_TRUE(entry.ProcessIDOutput.empty() && entry.ThreadIDOutput.empty() && entry.MemoryUsageOutput.empty() &&
              entry.NameOutput.empty());
  // Only the opening bracket is checked, since the rest of the stamp depends on the clock.
  EXPECT_EQ(entry.TimeStampOutput.front(), '[');
}

TEST_F(LoggerTest, SelectedProbePiecesAreRendered) {
  // AllOutputs also turns on the probes, so their pieces appear in the same entry.
  FLogger.SetOutputs(AllOutputs);
  FLogger.Debug("x");
  const auto& entry = FEntries.at(0);
  EXPECT_EQ(entry.ProcessIDOutput, "[" + std::to_string(TQLXLoggerUtils::GetProcessID()) + "]");
  EXPECT_EQ(entry.ThreadIDOutput, "[" + std::to_string(TQLXLoggerUtils::GetThreadID()) + "]");
  // rfind at position 0 tests for a prefix, because the measured amount differs from run to run.
  EXPECT_EQ(entry.MemoryUsageOutput.rfind("[Memory usage: ", 0), 0u);
  EXPECT_EQ(entry.Outputs, AllOutputs);
}

TEST_F(LoggerTest, EmptyTextsAndLevelAllGiveNoPiece) {
  // An empty value gives no value piece at all, yet the type piece still names string.
  FLogger.Debug(std::string());
  EXPECT_EQ(FEntries.at(0).ValueOutput, "");
  EXPECT_EQ(FEntries.at(0).TypeOutput, "[Type: string]");
  // A separator has no level, so its level piece is empty while its value is a line of dashes.
  FLogger.LogSeparator();
  EXPECT_EQ(FEntries.at(1).LogLevelOutput, "");
  EXPECT_EQ(FEntries.at(1).ValueOutput, "[Value: -----------------------------------------]");
}

TEST_F(LoggerTest, AnExceptionIsLoggedByItsMessageAndClass) {
  const EFOpenError error("cannot open it");
  FLogger.Error(error);
  ASSERT_EQ(FEntries.size(), 1u);
  EXPECT_EQ(FEntries[0].ValueOutput, "[Value: cannot open it]");
  EXPECT_EQ(FEntries[0].TypeOutput, "[Type: EFOpenError]");
}

TEST_F(LoggerTest, FormatEntriesRenderTheirFormatOnceAndEveryType) {
  // With an empty format, each value gets its own value piece. With a real format, the values are
  // set into it and give one piece, but the type piece still repeats once per value.
  FLogger.InfoFormat("", {1, 2});
  EXPECT_EQ(FEntries.at(0).ValueOutput, "[Value: 1][Value: 2]");
  EXPECT_EQ(FEntries.at(0).TypeOutput, "[Type: Integer][Type: Integer]");
  FLogger.InfoFormat("{%d} of {%d}", {3, 7});
  EXPECT_EQ(FEntries.at(1).ValueOutput, "[Value: 3 of 7]");
  EXPECT_EQ(FEntries.at(1).TypeOutput, "[Type: Integer][Type: Integer]");
  // A format with neither values nor tags becomes the value text unchanged.
  FLogger.InfoFormat("no values");
  EXPECT_TRUE(FEntries.at(2).Values.empty());
  EXPECT_EQ(FEntries.at(2).ValueOutput, "[Value: no values]");
}

TEST_F(LoggerTest, ARenderingErrorDropsTheEntryAndKeepsTheCounter) {
  // The format has two tags but only one value, so rendering raises EConvertError. No entry is
  // delivered, and RootID stays 0 because no ID was used up.
  EXPECT_THROW(FLogger.DebugFormat("{%d %d}", {1}), EConvertError);
  EXPECT_TRUE(FEntries.empty());
  EXPECT_EQ(FLogger.RootID(), 0);
}

TEST_F(LoggerTest, ChoosingAModeReplacesTheTimeStampFormatOnlyOnAChange) {
  FLogger.OutputFormats()->SetTimeStampFormat("<{%dt}>");
  // Switching to microseconds replaces the custom format with the mode's own format.
  FLogger.SetTimeStampOutputMode(TQLXLoggerTimeStampOutputMode::tsomMicroseconds);
  EXPECT_EQ(FLogger.OutputFormats()->TimeStampFormat(), "[{%d} \u00B5s]");
  FLogger.OutputFormats()->SetTimeStampFormat("custom {%d}");
  // Setting the same mode again is not a change, so a format set after the first switch survives.
  FLogger.SetTimeStampOutputMode(TQLXLoggerTimeStampOutputMode::tsomMicroseconds);
  EXPECT_EQ(FLogger.OutputFormats()->TimeStampFormat(), "custom {%d}");
}

TEST_F(LoggerTest, DeltaStampsOfImmediateCallsAreNearZero) {
  FLogger.SetTimeStampOutputMode(TQLXLoggerTimeStampOutputMode::tsomMillisecondsDelta);
  // The sleep falls before the first entry, so the first delta spans it and is held to at least 25
  // of the 30 ms. The second entry follows at once, so its delta is held to within 5 ms either
  // way.
  std::this_thread::sleep_for(std::chrono::milliseconds(30));
  FLogger.Debug("first");
  FLogger.Debug("second");
  EXPECT_EQ(FEntries.at(0).TimeStampOutput.back(), ']');
  // substr(1) skips the opening bracket, and stoi reads the leading number and stops at the blank.
  EXPECT_GE(std::stoi(FEntries.at(0).TimeStampOutput.substr(1)), 25);
  EXPECT_LE(std::abs(std::stoi(FEntries.at(1).TimeStampOutput.substr(1))), 5);
  EXPECT_EQ(FEntries.at(1).TimeStampOutput.substr(FEntries.at(1).TimeStampOutput.find(' ')), " ms]");
}

TEST_F(LoggerTest, CounterStampsWithoutARunningStopwatchAreZeroOrNegative) {
  // With the ticks stopwatch stopped, the counter reads no running time, so each stamp is zero or
  // below and none rises above the one before it.
  TQLXLoggerUtils::StopTimer(TQLXLoggerTimerMode::lsmTicks);
  FLogger.SetTimeStampOutputMode(TQLXLoggerTimeStampOutputMode::tsomTicks);
  for (int i = 0; i < 3; ++i) FLogger.Debug(i);
  // previous starts above any allowed stamp, so the first entry is only checked for its sign.
  int64_t previous = 1;
  for (const auto& entry : FEntries) {
    const int64_t stamp = std::stoll(entry.TimeStampOutput.substr(1));
    EXPECT_LE(stamp, 0);
    EXPECT_LE(stamp, previous);  // the in-call time keeps adding up
    previous = stamp;
  }
}

// A subclass that replaced any one of the time hooks sees every call go through it, whatever
// the stamp; with none replaced the date-time stamp's calls may skip them.
class TReplacesSaveTime : public TQLXCustomLogger {
 public:
  int Calls = 0;

 protected:
  // The comma operator counts the call and then hands it to the base, so stamping itself is
  // unchanged.
  void SaveTime() override { ++Calls, TQLXCustomLogger::SaveTime(); }
};
class TReplacesSaveTimeCall : public TQLXCustomLogger {
 public:
  int Calls = 0;

 protected:
  void SaveTimeCall() override { ++Calls, TQLXCustomLogger::SaveTimeCall(); }
};
class TReplacesGetTimer : public TQLXCustomLogger {
 public:
  int Calls = 0;

 protected:
  int64_t GetTimer(bool ALogResult, TQLXLoggerTimerMode AMode, std::string_view AFormat,
                   const TSourceLocation& ALocation) override {
    // The count is taken first, and the base's result is what is returned.
    return ++Calls, TQLXCustomLogger::GetTimer(ALogResult, AMode, AFormat, ALocation);
  }
};
class TReplacesStartInternalTimer : public TQLXCustomLogger {
 public:
  int Calls = 0;

 protected:
  void StartInternalTimer() override { ++Calls, TQLXCustomLogger::StartInternalTimer(); }
};
class TReplacesGetInternalTime : public TQLXCustomLogger {
 public:
  int Calls = 0;

 protected:
  int64_t GetInternalTime(TQLXLoggerTimerMode AMode) override {
    return ++Calls, TQLXCustomLogger::GetInternalTime(AMode);
  }
};

// Builds a fresh logger of the given subclass, logs three entries and answers how many times its
// replaced hook ran. One run per entry gives 3.
template <class TLogger>
int HookCallsOverThreeEntries() {
  TLogger logger;
  // An empty handler, since only the hook counts matter here.
  logger.OnOutput = [](TObject*, const TQLXLoggerOutputInformation&) {};
  for (int i = 0; i < 3; ++i) logger.Debug(i);
  return logger.Calls;
}

TEST(TimeHooks, ASubclassReplacingAnyOneOfThemSeesEveryCallUseIt) {
  EXPECT_EQ(HookCallsOverThreeEntries<TReplacesSaveTime>(), 3);
  EXPECT_EQ(HookCallsOverThreeEntries<TReplacesSaveTimeCall>(), 3);
  EXPECT_EQ(HookCallsOverThreeEntries<TReplacesGetTimer>(), 3);
  EXPECT_EQ(HookCallsOverThreeEntries<TReplacesStartInternalTimer>(), 3);
  EXPECT_EQ(HookCallsOverThreeEntries<TReplacesGetInternalTime>(), 3);
}

// A stopwatch started by a handler during a call of the date-time stamp counts the rest of
// that call as in-call time.
TEST_F(LoggerTest, AStopwatchStartedDuringACallCountsTheRestOfIt) {
  // The sleep below passes this tick count as nanoseconds, so a tick is taken to be one
  // nanosecond.
  constexpr int64_t kSleptTicks = StopwatchTicksPerSecond / 50;  // 20 ms
  TQLXLoggerUtils::StopTimer(TQLXLoggerTimerMode::lsmTicks);
  bool started = false;
  FLogger.OnOutput = [&](TObject*, const TQLXLoggerOutputInformation& AEntry) {
    FEntries.push_back(AEntry);
    // std::exchange sets started and returns its old value, so only the first delivered entry
    // starts the stopwatch and sleeps.
    if (!std::exchange(started, true)) {
      FLogger.StartTimer();
      std::this_thread::sleep_for(std::chrono::nanoseconds(kSleptTicks));
    }
  };
  FLogger.Debug("starts the stopwatch");
  // The switch to ticks comes after the first entry, so only the second entry is stamped from the
  // stopwatch.
  FLogger.SetTimeStampOutputMode(TQLXLoggerTimeStampOutputMode::tsomTicks);
  FLogger.Debug("stamped");
  TQLXLoggerUtils::StopTimer(TQLXLoggerTimerMode::lsmTicks);
  // The stopwatch ran for the slept time and a little more, all of it inside calls.
  EXPECT_LT(std::abs(std::stoll(FEntries.at(1).TimeStampOutput.substr(1))), kSleptTicks / 2);
}

// Every level call restarts the logger's own stopwatch, in date-time mode too, and so does a
// switch of the stamp mode: a subclass reads the time its entry has taken so far.
TEST(LoggerStopwatch, EachLevelCallAndEachModeSwitchRestartsIt) {
  // Replaces the delivery step: it sleeps 5 ms, then reads the logger's own stopwatch, so each
  // reading is the time its entry has taken so far.
  class TTimedDispatch : public TQLXCustomLogger {
   public:
    using TQLXCustomLogger::GetInternalTime;
    std::vector<int64_t> Read;

   protected:
    void LogOutputInformation(const TQLXLoggerOutputInformation&) override {
      std::this_thread::sleep_for(std::chrono::milliseconds(5));
      Read.push_back(GetInternalTime(TQLXLoggerTimerMode::lsmMicroseconds));
    }
  };
  TTimedDispatch logger;
  logger.Debug("first");
  std::this_thread::sleep_for(std::chrono::milliseconds(100));
  logger.Debug("second");
  ASSERT_EQ(logger.Read.size(), 2u);
  for (const int64_t micros : logger.Read) {
    // 4000 leaves a margin below the 5 ms slept in each delivery.
    EXPECT_GE(micros, 4000);
    EXPECT_LT(micros, 100000);  // restarted by its own call, not running since the first
  }
  logger.SetTimeStampOutputMode(TQLXLoggerTimeStampOutputMode::tsomMilliseconds);
  // The last of two mode switches restarts the stopwatch, so after a further 5 ms it reads at
  // least 4000 µs.
  logger.SetTimeStampOutputMode(TQLXLoggerTimeStampOutputMode::tsomDateTime);
  std::this_thread::sleep_for(std::chrono::milliseconds(5));
  EXPECT_GE(logger.GetInternalTime(TQLXLoggerTimerMode::lsmMicroseconds), 4000);
}

TEST_F(LoggerTest, SetOutputFormatsCopiesAndRefusesNoObject) {
  TQLXLoggerOutputFormats formats;
  formats.SetValueFormat("<{%s}>");
  // The formats are copied: the later change to formats never reaches the logger. A null pointer
  // raises EConvertError and leaves the earlier copy in place.
  FLogger.SetOutputFormats(&formats);
  formats.SetValueFormat("changed later");
  FLogger.Debug("v");
  EXPECT_EQ(FEntries.at(0).ValueOutput, "<v>");
  EXPECT_THROW(FLogger.SetOutputFormats(nullptr), EConvertError);
  EXPECT_EQ(FLogger.OutputFormats()->ValueFormat(), "<{%s}>");
}

TEST_F(LoggerTest, ACustomTagAsksOnCustomFormat) {
  // The handler receives a tag the logger does not know (here %color with the value 7) and writes
  // the text to use for it. The known {%d} tag then takes the next value, 8.
  FLogger.OnCustomFormat = [](TObject*, const TValue& AValue, std::string_view AFormat, std::string& AResult) {
    AResult = std::string(AFormat) + "=" + AValue.ToString();
  };
  FLogger.DebugFormat("{%color}|{%d}", {7, 8});
  EXPECT_EQ(FEntries.at(0).ValueOutput, "[Value: %color=7|8]");
}

}  // namespace
}  // namespace didu
