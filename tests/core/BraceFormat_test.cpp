// The checked "{}"-formatted entry points: the text {fmt} renders, the entry that keeps the
// format and the typed arguments, the library's own types, and nothing done below the gate.
#include <chrono>
#include <cstdint>
#include <filesystem>
#include <map>
#include <optional>
#include <stdexcept>
#include <string>
#include <variant>
#include <vector>

#include <gtest/gtest.h>

#include <diduzedido/DIDUzedidoCore.h>
#include <diduzedido/rtl/Reflection.h>

#include "core/LoggerFixture.h"

namespace bracetest {

// A user type with both a {fmt} formatter and a reflection record. Its text comes from the
// formatter, as "(1, 2)" below shows, and the entry keeps it as a value named TPoint.
struct TPoint {
  int X = 0;
  int Y = 0;
};

// Described for reflection only: "{}" shows it as the log does, member by member.
struct TSize {
  int W = 0;
  int H = 0;
};

// The names are registered with reflection in the same order as the enumerators, so TMode::Busy
// renders as "Busy".
enum class TMode { Idle, Busy };

// Counts how often it was formatted: an argument of a call below the gate must not be.
struct TCounted {
  // Points at a counter that the test owns. The formatter below raises it each time it renders the
  // value.
  int* Formatted;
};

}  // namespace bracetest

template <>
struct fmt::formatter<bracetest::TPoint> : fmt::formatter<std::string_view> {
  // Parsing is inherited from the string_view formatter; only the output is replaced, with X and Y
  // in parentheses.
  auto format(const bracetest::TPoint& APoint, fmt::format_context& AContext) const {
    return fmt::format_to(AContext.out(), "({}, {})", APoint.X, APoint.Y);
  }
};

template <>
struct fmt::formatter<bracetest::TCounted> : fmt::formatter<std::string_view> {
  auto format(const bracetest::TCounted& ACounted, fmt::format_context& AContext) const {
    // The counter is bumped before anything is written, so even a render whose output is thrown
    // away would show up.
    ++*ACounted.Formatted;
    return fmt::formatter<std::string_view>::format("counted", AContext);
  }
};

// TSize has no fmt::formatter here, so this opt-in leaves its "{}" text to the reflection record
// registered below.
template <>
struct didu::TFormatAsValue<bracetest::TSize> : std::true_type {};

// The names given here are what TypeName reports for a value held in an entry, as the TPoint case
// checks.
DIDU_REFLECT(BraceFormatTestTypes) {
  didu::ReflectRecord<bracetest::TSize>("TSize").Field("W", &bracetest::TSize::W).Field("H", &bracetest::TSize::H);
  didu::ReflectEnum<bracetest::TMode>("TMode", {"Idle", "Busy"});
  didu::ReflectRecord<bracetest::TPoint>("TPoint").Field("X", &bracetest::TPoint::X).Field("Y", &bracetest::TPoint::Y);
}

namespace didu {
namespace {

using bracetest::TMode;
using bracetest::TPoint;
using test_support::LoggerTest;

class BraceFormatTest : public LoggerTest {};

TEST_F(BraceFormatTest, TheTextIsRenderedAndTheEntryKeepsTheFormatAndTypedArguments) {
  // The comma expression reads __LINE__ on the same line as the call, so the Location of the entry
  // can be compared exactly.
  const uint32_t line = (FLogger.Debug("{} took {:.1f} ms", 12, 3.14159), __LINE__);
  ASSERT_EQ(FEntries.size(), 1u);
  const TQLXLoggerOutputInformation& entry = FEntries[0];
  EXPECT_EQ(entry.ValueOutput, "[Value: 12 took 3.1 ms]");
  // There is one type tag per argument, in argument order: 12 is an Integer and 3.14159 is a
  // Double.
  EXPECT_EQ(entry.TypeOutput, "[Type: Integer][Type: Double]");
  EXPECT_EQ(entry.LogLevel, TQLXLoggerLogLevel::Debug);
  EXPECT_EQ(entry.OutputParameters, TQLXLoggerOutputParameters::Debug());
  // Besides the rendered text, the entry keeps the raw format string, tagged fsBraces, so a
  // handler can render it again from Values.
  EXPECT_EQ(entry.Format, "{} took {:.1f} ms");
  EXPECT_EQ(entry.FormatSyntax, TQLXLoggerFormatSyntax::fsBraces);
  ASSERT_EQ(entry.Values.size(), 2u);
  EXPECT_EQ(entry.Values[0].AsInteger(), 12);
  // The value keeps full precision even though "{:.1f}" shows only 3.1.
  EXPECT_DOUBLE_EQ(static_cast<double>(entry.Values[1].AsExtended()), 3.14159);
  EXPECT_EQ(entry.Location.line(), line);
  EXPECT_EQ(entry.ID, "0");
}

TEST_F(BraceFormatTest, EveryArgumentShowsAsACppDeveloperExpects) {
  struct TCase {
    std::function<void(TQLXCustomLogger&)> Call;
    const char* Text;
  };
  // Each case pairs a call with the text expected between "[Value: " and "]". For example, "{:>5}"
  // pads "ab" with three spaces, "{:<3}" pads 'c' on the right, and "{:#x}" turns 255 into 0xff.
  const std::vector<TCase> cases = {
      {[](TQLXCustomLogger& L) { L.Info("{:>5}|{:<3}|{:#x}", "ab", 'c', 255); }, "   ab|c  |0xff"},
      {[](TQLXCustomLogger& L) { L.Info("{1} before {0}", "b", "a"); }, "a before b"},
      {[](TQLXCustomLogger& L) {
         L.Info("{}", TPoint{1, 2});
       },
       "(1, 2)"},
      {[](TQLXCustomLogger& L) {
         L.Info("{}", std::vector<int>{1, 2});
       },
       "[1, 2]"},
      {[](TQLXCustomLogger& L) {
         L.Info("{}", std::map<std::string, int>{{"a", 1}});
       },
       "{\"a\": 1}"},
      {[](TQLXCustomLogger& L) { L.Info("mode {}", TMode::Busy); }, "mode Busy"},
      {[](TQLXCustomLogger& L) { L.Info("{} / {}", std::optional<int>(5), std::optional<int>()); }, "5 / (empty)"},
      {[](TQLXCustomLogger& L) { L.Info("failed: {}", std::runtime_error("disk full")); }, "failed: disk full"},
      {[](TQLXCustomLogger& L) { L.Info("at {}", EncodeDate(2026, 12, 17)); }, "at 12/17/2026"},
      {[](TQLXCustomLogger& L) { L.Info("{{literal}} {}", true); }, "{literal} true"},
      {[](TQLXCustomLogger& L) { L.Info("{} in {}", std::chrono::milliseconds(250), std::filesystem::path("/tmp/x")); },
       "250 ms in /tmp/x"},
      {[](TQLXCustomLogger& L) { L.Info("{}", std::variant<int, std::string>("held")); }, "held"},
  };
  for (const TCase& c : cases) {
    // Clearing the entries makes index 0 this case's entry. The << c.Text names the failing case.
    FEntries.clear();
    c.Call(FLogger);
    ASSERT_EQ(FEntries.size(), 1u) << c.Text;
    EXPECT_EQ(FEntries[0].ValueOutput, std::string("[Value: ") + c.Text + "]");
  }
}

TEST_F(BraceFormatTest, TheUsersTypeIsKeptAsItsValueForHandlersThatReadIt) {
  // The colour given to Create comes back unchanged in OutputParameters.Color.
  FLogger.Warning(TQLXLoggerOutputParameters::Create(0x123456), "at {}", TPoint{3, 4});
  ASSERT_EQ(FEntries.size(), 1u);
  EXPECT_EQ(FEntries[0].OutputParameters.Color, 0x123456u);
  ASSERT_EQ(FEntries[0].Values.size(), 1u);
  EXPECT_EQ(FEntries[0].Values[0].TypeName(), "TPoint");
}

TEST_F(BraceFormatTest, BelowTheGateNoArgumentIsFormatted) {
  int formatted = 0;
  // Only Error is in the filter set, so Debug falls below the gate.
  FLogger.SetLogLevelFilters(TQLXLoggerLogLevelFilters{TQLXLoggerLogLevel::Error});
  FLogger.Debug("{}", bracetest::TCounted{&formatted});
  // Zero shows that the argument was never formatted, not merely rendered and then dropped.
  EXPECT_EQ(formatted, 0);
  FLogger.Error("{}", bracetest::TCounted{&formatted});
  EXPECT_EQ(formatted, 1);
  EXPECT_EQ(FEntries.size(), 1u);
}

TEST_F(BraceFormatTest, ATextWithBracesAndNoArgumentsIsAPlainTextEntry) {
  // Without arguments the text is taken literally. Braces are not parsed, and the entry looks like
  // any plain value: fsTags with an empty Format.
  FLogger.Debug("{} stays as it is");
  ASSERT_EQ(FEntries.size(), 1u);
  EXPECT_EQ(FEntries[0].ValueOutput, "[Value: {} stays as it is]");
  EXPECT_EQ(FEntries[0].FormatSyntax, TQLXLoggerFormatSyntax::fsTags);
  EXPECT_TRUE(FEntries[0].Format.empty());
}

TEST_F(BraceFormatTest, AFormattingErrorAtRunTimeRaisesConvertErrorAndTakesNoID) {
  // The width comes from the argument -5, so {fmt} can reject it only while rendering. That
  // failure surfaces as EConvertError and writes nothing.
  EXPECT_THROW(FLogger.Info("{:{}}", 1, -5), EConvertError);  // a negative width is known only now
  EXPECT_TRUE(FEntries.empty());
  FLogger.Info("{}", 1);
  ASSERT_EQ(FEntries.size(), 1u);
  // The failed call used up no ID, so the next entry still takes "0".
  EXPECT_EQ(FEntries[0].ID, "0");
}

TEST_F(BraceFormatTest, AReusedRecordForgetsTheSyntaxOfTheEntryBefore) {
  FLogger.Info("{}", 1);
  // The first entry leaves the shared record marked fsBraces. This tag-style call must come out
  // fsTags, with "{%d}" rendering 2.
  FLogger.InfoFormat("{%d}", {2});
  ASSERT_EQ(FEntries.size(), 2u);
  EXPECT_EQ(FEntries[1].FormatSyntax, TQLXLoggerFormatSyntax::fsTags);
  EXPECT_EQ(FEntries[1].ValueOutput, "[Value: 2]");
}

}  // namespace
}  // namespace didu
