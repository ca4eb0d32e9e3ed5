// Every entry carries where its call was written: the caller's file, line and function,
// whichever entry point made it, and an entry made inside another call's work its own.
#include <cstdint>
#include <functional>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include <diduzedido/DIDUzedidoCore.h>

#include "core/LoggerFixture.h"

namespace didu {
namespace {

using test_support::LoggerTest;

// Each lambda makes its log call and reads __LINE__ in one comma expression, so the number it
// returns is the line the call was written on.
struct TCallCase {
  const char* Name;
  // Makes the call and answers the line it was written on.
  std::function<uint32_t(TQLXCustomLogger&)> Call;
};

class SourceLocationTest : public LoggerTest {
 protected:
  // FromBits(0xFF) sets the low eight filter bits, so each level call in the cases below produces
  // entries.
  SourceLocationTest() { FLogger.SetLogLevelFilters(TQLXLoggerLogLevelFilters::FromBits(0xFF)); }

  // All entries since the last clear are checked, because an array or a timer call can make more
  // than one entry.
  void ExpectEveryEntryAt(uint32_t ALine, const std::string& AWhat) {
    ASSERT_FALSE(FEntries.empty()) << AWhat;
    for (const TQLXLoggerOutputInformation& entry : FEntries) {
      // EXPECT_STREQ compares the texts, as file_name() and __FILE__ need not be the same pointer.
      EXPECT_STREQ(entry.Location.file_name(), __FILE__) << AWhat;
      EXPECT_EQ(entry.Location.line(), ALine) << AWhat << " " << entry.ValueOutput;
    }
  }
};

TEST_F(SourceLocationTest, EveryEntryPointCapturesItsCaller) {
  const TValue value(42);
  const std::vector<TCallCase> cases = {
      {"value", [&](TQLXCustomLogger& L) { return L.Debug(value), uint32_t{__LINE__}; }},
      {"text", [](TQLXCustomLogger& L) { return L.Info("text"), uint32_t{__LINE__}; }},
      {"std::string", [](TQLXCustomLogger& L) { return L.Warning(std::string("s")), uint32_t{__LINE__}; }},
      {"with output parameters",
       [](TQLXCustomLogger& L) { return L.Error(7, TQLXLoggerOutputParameters::Trace()), uint32_t{__LINE__}; }},
      {"text with output parameters",
       [](TQLXCustomLogger& L) { return L.Trace("t", TQLXLoggerOutputParameters::Trace()), uint32_t{__LINE__}; }},
      {"values",
       [](TQLXCustomLogger& L) {
         // The call and __LINE__ share a line, so the number names the call and not the line that
         // opens the lambda.
         return L.CustomValues({1, 2}), uint32_t{__LINE__};
       }},
      {"format", [](TQLXCustomLogger& L) { return L.ExceptionFormat("{%d}", {3}), uint32_t{__LINE__}; }},
      {"an array's elements",
       [](TQLXCustomLogger& L) {
         return L.Debug(std::vector<int>{1, 2}), uint32_t{__LINE__};
       }},
      {"separator", [](TQLXCustomLogger& L) { return L.LogSeparator(), uint32_t{__LINE__}; }},
      {"probe", [](TQLXCustomLogger& L) { return L.LogProcessID(), uint32_t{__LINE__}; }},
      {"memory difference", [](TQLXCustomLogger& L) { return L.LogMemoryUsageDifference(), uint32_t{__LINE__}; }},
      {"timer", [](TQLXCustomLogger& L) { return L.StopTimer(), uint32_t{__LINE__}; }},
  };
  // FEntries is cleared for each case, so one case's entries are never checked against another's
  // line.
  for (const TCallCase& c : cases) {
    FEntries.clear();
    const uint32_t line = c.Call(FLogger);
    ExpectEveryEntryAt(line, c.Name);
  }
}

TEST_F(SourceLocationTest, TheFunctionIsTheCallersBareName) {
  FLogger.Debug("x");
  ASSERT_EQ(FEntries.size(), 1u);
  // The gtest test body is the method TestBody, and the location gives it without class or
  // signature.
  EXPECT_STREQ(FEntries[0].Location.function_name(), "TestBody");
}

TEST_F(SourceLocationTest, AnEntryMadeInsideAnotherCallCarriesItsOwnAndTheOuterCallsComesBack) {
  uint32_t innerLine = 0;
  bool inside = false;
  // The handler logs once from inside itself, and inside keeps that inner entry from starting yet
  // another one.
  FLogger.OnOutput = [&](TObject*, const TQLXLoggerOutputInformation& AEntry) {
    FEntries.push_back(AEntry);
    if (inside) return;
    inside = true;
    innerLine = (FLogger.Info("from the handler"), __LINE__);
    inside = false;
  };
  // The array makes three entries, itself and its two elements. Each is followed by one inner
  // entry, giving six that alternate between the outer and the inner line.
  const uint32_t outerLine = (FLogger.Debug(std::vector<int>{1, 2}), __LINE__);
  // The array's entries (itself, then each element), each followed by the handler's own.
  ASSERT_EQ(FEntries.size(), 6u);
  for (size_t i = 0; i < FEntries.size(); ++i)
    EXPECT_EQ(FEntries[i].Location.line(), i % 2 == 0 ? outerLine : innerLine) << "entry " << i;
}

TEST_F(SourceLocationTest, AnOverrideThatPassesTheLocationOnKeepsTheCallersOne) {
  class TPrefixingLogger : public TQLXCustomLogger {
   public:
    using TQLXCustomLogger::Info;
    // The value is rewritten but ALocation is forwarded as received, so the entry keeps the test's
    // line and not a line inside the override.
    void Info(const TValue& AValue, const TQLXLoggerOutputParameters& AOutputParameters,
              const TQLXLoggerStringArray& APropertyNames, const TQLXLoggerBaseValidationArray& AValidations,
              const TSourceLocation& ALocation) override {
      TQLXCustomLogger::Info(TValue("svc: " + AValue.ToString()), AOutputParameters, APropertyNames, AValidations,
                             ALocation);
    }
  } logger;
  // Shares the fixture's handler, so this logger's entries also land in FEntries.
  logger.OnOutput = FLogger.OnOutput;
  const uint32_t line = (logger.Info("started"), __LINE__);
  ASSERT_EQ(FEntries.size(), 1u);
  EXPECT_EQ(FEntries[0].ValueOutput, "[Value: svc: started]");
  EXPECT_EQ(FEntries[0].Location.line(), line);
}

TEST_F(SourceLocationTest, TheTagsShowTheLocationInAnyPieceAndTheDefaultLineStaysAsItWas) {
  FLogger.Warning("plain");
  EXPECT_EQ(FEntries.back().LogLevelOutput, "[Warning]");
  // The {@...} tags are filled from the entry's location, in any piece's format.
  FLogger.OutputFormats()->SetLogLevelFormat("[{%s}][{@function}:{@line}]");
  const TSourceLocation at("service/main.cpp", 42, "main");
  FLogger.Warning("located", {}, {}, at);
  EXPECT_EQ(FEntries.back().LogLevelOutput, "[Warning][main:42]");
  FLogger.OutputFormats()->SetValueFormat("[Value: {%s}] ({@file})");
  // The last entry delivered is the element, and it carries the location passed with the array.
  FLogger.Warning(std::vector<int>{5}, {}, {}, at);
  EXPECT_EQ(FEntries.back().ValueOutput, "[Value: 5] (service/main.cpp)");
}

TEST_F(SourceLocationTest, ARecordBuiltByHandHasNoLocationAndTheTagsOutsideAnEntryShowNothing) {
  // A record built by hand has no known location. Parsing outside an entry leaves each tag empty,
  // so only the separators remain.
  EXPECT_FALSE(TQLXLoggerOutputInformation::Default().Location.Known());
  test_support::TOpenLogger logger;
  EXPECT_EQ(logger.ParseOutputFormat("[{@file}:{@line}:{@function}]", {}), "[::]");
}

}  // namespace
}  // namespace didu
