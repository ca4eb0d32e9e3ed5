/*
 * Tests of a single logger's public behaviour. They cover its initial settings, the line its
 * console handler writes, the ID counter and which calls take an ID, per-level colours, overriding
 * the full-form method, indent bounds, counter overflow, UTC time stamps, the singleton's release
 * cycle and capturing exceptions as entries. Most tests use LoggerTest, where OnOutput appends
 * each entry to FEntries and the console handler's text lands in FConsole.
 */
#include <cmath>

#include <gtest/gtest.h>

#include <diduzedido/core/Logger.h>

#include "core/LoggerFixture.h"

namespace didu {
namespace {

using test_support::LoggerTest;

TEST_F(LoggerTest, ANewLoggerHasTheDocumentedDefaults) {
  EXPECT_TRUE(FLogger.Active());
  // Set-valued settings are compared as raw bit masks through Bits().
  EXPECT_EQ(FLogger.Outputs().Bits(), 241);
  EXPECT_EQ(FLogger.Filters().Bits(), 15);
  EXPECT_EQ(FLogger.LogLevelFilters().Bits(), 255);
  EXPECT_EQ(FLogger.TimeStampOutputMode(), TQLXLoggerTimeStampOutputMode::tsomDateTime);
  EXPECT_EQ(FLogger.CustomLogLevel(), 0);
  EXPECT_EQ(FLogger.Version(), "2.6.1");
  EXPECT_FALSE(FLogger.ExceptionHandling());
  EXPECT_TRUE(FLogger.OutputHandlers().empty());
  ASSERT_EQ(FLogger.ManagedOutputHandlers().size(), 1u);
  // The default managed handler is checked by class name only.
  EXPECT_EQ(FLogger.ManagedOutputHandlers()[0]->ClassName(), "TQLXLoggerConsoleOutputHandler");
}

TEST_F(LoggerTest, TheHostsEntryReachesTheDebugChannelStrippedAsOneLine) {
  FLogger.Debug("A<=5\r\nin the middle\r\nsuccess-> End");
  ASSERT_EQ(FConsole.size(), 1u);
  ASSERT_EQ(FEntries.size(), 1u);
  const std::string& stamp = FEntries[0].TimeStampOutput;
  ASSERT_FALSE(stamp.empty());
  // Everything from "<" to the next ">" is dropped, line breaks included. "A<=5\r\nin the
  // middle\r\nsuccess-> End" becomes "A End", written as one line.
  EXPECT_EQ(FConsole[0], stamp + "[Debug][Value: A End][Type: string]");
  // The default date-time mode gives DateTimeToStr of the entry's stamp in brackets.
  EXPECT_EQ(stamp, "[" + DateTimeToStr(FEntries[0].TimeStamp) + "]");
}

TEST_F(LoggerTest, EachPassingCallTakesTheNextIdAndRefusalsTakeNone) {
  FLogger.Debug(1);
  FLogger.Info("two");
  FLogger.SetLogLevelFilters(TQLXLoggerLogLevelFilters::FromBits(127));  // everything but Custom
  FLogger.Custom("refused by the gate");
  FLogger.SetActive(false);
  FLogger.Error("refused: inactive");
  FLogger.SetActive(true);
  // Each value of the array becomes its own entry, taking IDs 2, 3 and 4.
  FLogger.DebugValues({3, 4, 5});
  // Only two placeholders, so 9 is unused. The braces go and the values fill in, giving "3 of 7".
  FLogger.DebugFormat("{%d} of {%d}", {3, 7, 9});
  FLogger.Warning(TValue());  // an empty value writes nothing but still takes its number
  // An empty array takes no ID: Warning used 6, and Info gets 7.
  FLogger.TraceValues({});
  FLogger.Info(6);
  EXPECT_EQ(Ids(), (std::vector<std::string>{"0", "1", "2", "3", "4", "5", "7"}));
  EXPECT_EQ(FEntries[5].ValueOutput, "[Value: 3 of 7]");
  FLogger.Clear();
  FLogger.Info("again");
  // Clear restarts numbering at 0.
  EXPECT_EQ(FEntries.back().ID, "0");
}

TEST_F(LoggerTest, ShortFormsCarryTheLevelsOwnColour) {
  FLogger.Warning("w");
  FLogger.ErrorValues({1});
  FLogger.InfoFormat("x");
  FLogger.Trace("t", TQLXLoggerOutputParameters::Create(0x123456));
  ASSERT_EQ(FEntries.size(), 4u);
  EXPECT_EQ(FEntries[0].OutputParameters.Color, 0xFFFFA500u);
  EXPECT_EQ(FEntries[0].LogLevel, TQLXLoggerLogLevel::Warning);
  EXPECT_EQ(FEntries[1].OutputParameters.Color, 0xFFFF0000u);
  // The short Info form has no level colour here, so the colour is 0.
  EXPECT_EQ(FEntries[2].OutputParameters.Color, 0u);
  // Parameters passed in override the level's colour.
  EXPECT_EQ(FEntries[3].OutputParameters.Color, 0x123456u);
  EXPECT_EQ(FEntries[3].LogLevel, TQLXLoggerLogLevel::Trace);
}

TEST_F(LoggerTest, AnOverriddenFullFormChangesEveryForm) {
  class TCountingLogger : public TQLXCustomLogger {
   public:
    using TQLXCustomLogger::Debug;
    void Debug(const TValue& AValue, const TQLXLoggerOutputParameters& AOutputParameters,
               const TQLXLoggerStringArray& APropertyNames, const TQLXLoggerBaseValidationArray& AValidations,
               const TSourceLocation& ALocation) override {
      ++Calls;
      TQLXCustomLogger::Debug(AValue, AOutputParameters, APropertyNames, AValidations, ALocation);
    }
    int Calls = 0;
  } logger;
  logger.Debug("short");
  logger.DebugValues({1, 2});
  // The short form calls the full form once, and DebugValues calls it once per value: 1 + 2 = 3.
  EXPECT_EQ(logger.Calls, 3);
}

TEST_F(LoggerTest, IndentNeverGoesBelowZeroAndIgnoresAnInactiveLogger) {
  FLogger.Unindent();
  EXPECT_EQ(FLogger.IndentDepth(), 0);
  FLogger.Indent();
  FLogger.Indent();
  FLogger.SetActive(false);
  FLogger.Indent();
  FLogger.Unindent();
  // Unindent at depth 0 stays at 0, and an inactive logger ignores both calls, so the depth is
  // still 2.
  EXPECT_EQ(FLogger.IndentDepth(), 2);
  FLogger.SetActive(true);
  FLogger.Debug("deep");
  EXPECT_EQ(FEntries.back().Indent, 2);
}

TEST_F(LoggerTest, TheCounterTrapsOnOverflowAfterTheEntryIsDispatched) {
  FLogger.SetRootID(2147483647);
  // The counter is at its int32 maximum. The entry goes out with that ID first; the increment then
  // throws.
  EXPECT_THROW(FLogger.Debug("last"), EIntOverflow);
  ASSERT_EQ(FEntries.size(), 1u);
  EXPECT_EQ(FEntries[0].ID, "2147483647");
}

TEST_F(LoggerTest, UtcTimeStampsDifferFromLocalByTheZoneOffset) {
  FLogger.Debug("local");
  FLogger.SetUtcTimeStamp(true);
  FLogger.Debug("utc");
  const double local = static_cast<double>(FEntries[0].TimeStamp);
  const double utc = static_cast<double>(FEntries[1].TimeStamp);
  const time_t now = time(nullptr);
  tm parts{};
  localtime_r(&now, &parts);
  // Time stamps count days, so the difference times 86400 is seconds and should match the zone's
  // offset, give or take 5 seconds.
  EXPECT_NEAR((local - utc) * 86400.0, static_cast<double>(parts.tm_gmtoff), 5.0);
}

TEST(LoggerSingleton, ReleaseThenGetGivesANewWorkingLogger) {
  TQLXCustomLogger* first = TQLXSingletonHelper<TQLXCustomLogger>::GetInstance();
  EXPECT_EQ(TQLXSingletonHelper<TQLXCustomLogger>::GetInstance(), first);
  TQLXSingletonHelper<TQLXCustomLogger>::ReleaseInstance();
  // After release, GetInstance builds a fresh logger, so its counter is back at 0.
  TQLXCustomLogger* second = TQLXSingletonHelper<TQLXCustomLogger>::GetInstance();
  ASSERT_NE(second, nullptr);
  EXPECT_EQ(second->RootID(), 0);
  TQLXSingletonHelper<TQLXCustomLogger>::ReleaseInstance();
}

}  // namespace
}  // namespace didu

namespace didu {
namespace {

using test_support::LoggerTest;

TEST_F(LoggerTest, CapturedExceptionsBecomeExceptionEntriesUnlessVetoed) {
  const EFOpenError error("no such file");
  FLogger.DoApplicationException(nullptr, error);
  // Capture is off by default, so nothing is logged.
  EXPECT_TRUE(FEntries.empty()) << "capture is off";
  FLogger.SetExceptionHandling(true);
  // Turning it on twice still yields one entry per exception.
  FLogger.SetExceptionHandling(true);
  FLogger.DoApplicationException(nullptr, error);
  ASSERT_EQ(FEntries.size(), 1u);
  EXPECT_EQ(FEntries[0].LogLevel, TQLXLoggerLogLevel::Exception);
  EXPECT_EQ(FEntries[0].ValueOutput, "[Value: no such file]");
  // The value is the exception's message and the type is its class name.
  EXPECT_EQ(FEntries[0].TypeOutput, "[Type: EFOpenError]");

  TObject* seenSender = nullptr;
  FLogger.OnHandleException = [&](TObject* ASender, const std::exception&, bool& AOutput) {
    seenSender = ASender;
    AOutput = false;
  };
  TObject other;
  FLogger.DoApplicationException(&other, error);
  EXPECT_EQ(FEntries.size(), 1u);
  // The callback sees the logger as sender, not the object passed in, and setting AOutput to false
  // vetoes the entry.
  EXPECT_EQ(seenSender, &FLogger);

  FLogger.OnHandleException = nullptr;
  FLogger.DoApplicationException(nullptr, std::runtime_error("plain"));
  ASSERT_EQ(FEntries.size(), 2u);
  // An exception outside the library's own classes is logged by its what() text.
  EXPECT_EQ(FEntries[1].ValueOutput, "[Value: plain]");
  FLogger.SetLogLevelFilters(TQLXLoggerLogLevelFilters{TQLXLoggerLogLevel::Debug});
  FLogger.DoApplicationException(nullptr, error);
  // With the level filter down to Debug, Exception entries are refused.
  EXPECT_EQ(FEntries.size(), 2u);
}

}  // namespace
}  // namespace didu
