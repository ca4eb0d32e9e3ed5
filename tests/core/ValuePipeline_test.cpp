/*
 * Tests how the logger weighs levels and validations before it writes an entry. TFixedValidation
 * gives a fixed answer and counts its calls, so a test can see both the decision and which
 * validations were asked. The fixture's FLogger writes into FEntries, which the tests inspect for
 * joined formats, dropped entries, skipped empty values and how values pair with validations.
 * FindPropertyName is checked for its upper-case comparison.
 */
#include <gtest/gtest.h>

#include <diduzedido/rtl/Reflection.h>

#include "core/LoggerFixture.h"

namespace didu {
namespace {

using test_support::LoggerTest;
using test_support::TOpenLogger;

// A check that passes or fails as told, with a format of its own.
class TFixedValidation : public QLXLoggerValidation {
 public:
  // AReverse, ALevel and AFormat go to the base class; only FPasses decides what Validate returns.
  TFixedValidation(bool APasses, TQLXLoggerLogLevel ALevel, std::string AFormat, bool AReverse = false)
      : QLXLoggerValidation(AReverse, ALevel, std::move(AFormat)), FPasses(APasses) {}
  bool Validate(const TValue&) const override {
    ++Asked;
    return FPasses;
  }
  // Mutable so that a const validation can still count calls.
  mutable int Asked = 0;

 private:
  bool FPasses;
};

TEST(ValidateValue, TriggersGuardsAndLevels) {
  TOpenLogger logger;
  const TFixedValidation failsAtWarning(false, TQLXLoggerLogLevel::Warning, "");
  const TFixedValidation passesAtAllReversed(true, TQLXLoggerLogLevel::All, "", true);
  const TFixedValidation passes(true, TQLXLoggerLogLevel::All, "");
  const QLXLoggerClassFilter debugFilter(TQLXLoggerFilters{}, TQLXLoggerLogLevel::Debug);
  struct TCase {
    const QLXLoggerBaseValidation* Validation;
    TQLXLoggerLogLevel Level;
    bool Expected;
  };
  // A null validation gives true. A failing check gives true only at its own level, Warning, and
  // false at Debug. A passing check with level All gives false, but true when reversed. The Debug
  // class filter gives true only for Debug.
  const TCase cases[] = {
      {nullptr, TQLXLoggerLogLevel::Custom, true},         {&failsAtWarning, TQLXLoggerLogLevel::Warning, true},
      {&failsAtWarning, TQLXLoggerLogLevel::Debug, false}, {&passesAtAllReversed, TQLXLoggerLogLevel::Trace, true},
      {&passes, TQLXLoggerLogLevel::Info, false},          {&debugFilter, TQLXLoggerLogLevel::Debug, true},
      {&debugFilter, TQLXLoggerLogLevel::Info, false},
  };
  for (const TCase& c : cases) EXPECT_EQ(logger.ValidateValue(TValue(1), c.Level, c.Validation), c.Expected);
  EXPECT_EQ(failsAtWarning.Asked, 2) << "the check runs even when the level does not match";
}

TEST_F(LoggerTest, ValidationFormatsJoinWithBlanksAndTheFirstRefusalStops) {
  const TFixedValidation a(false, TQLXLoggerLogLevel::All, "A");
  const TFixedValidation b(false, TQLXLoggerLogLevel::All, "B");
  const TFixedValidation empty(false, TQLXLoggerLogLevel::All, "");
  // Formats of failing validations are joined with one blank each. An empty format adds nothing at
  // the end, but in the middle it still takes its blank, so A, empty, B gives "A  B".
  FLogger.Debug("v", {}, {&a, &b});
  FLogger.Debug("v", {}, {&a, &empty});
  FLogger.Debug("v", {}, {&a, &empty, &b});
  FLogger.Debug("v");
  ASSERT_EQ(FEntries.size(), 4u);
  EXPECT_EQ(FEntries[0].Format, "A B");
  EXPECT_EQ(FEntries[1].Format, "A");
  EXPECT_EQ(FEntries[2].Format, "A  B");
  EXPECT_EQ(FEntries[3].Format, "");

  // Validate returning true drops the entry, so nothing is written and the later validation is
  // never asked.
  const TFixedValidation refuses(true, TQLXLoggerLogLevel::All, "");
  TFixedValidation second(false, TQLXLoggerLogLevel::All, "");
  FLogger.Debug("v", {}, {&refuses, &second});
  EXPECT_EQ(FEntries.size(), 4u);
  EXPECT_EQ(second.Asked, 0);
}

TEST_F(LoggerTest, FormatCallsPairValuesWithValidations) {
  const TFixedValidation refuses(true, TQLXLoggerLogLevel::All, "");
  const TFixedValidation passes(false, TQLXLoggerLogLevel::All, "");
  // Values and validations pair by position, so the values 2 and 3 go unjudged.
  FLogger.DebugFormat("{%d}", {1, 2, 3}, {&passes});  // only the first value is judged
  // The value 2 meets refuses, so this entry is dropped.
  FLogger.DebugFormat("{%d}", {1, 2}, {&passes, &refuses});
  FLogger.DebugFormat("{%d}", {1}, {&passes, &passes, &refuses});  // one value meets all three
  FLogger.DebugFormat("nothing");
  // Only the first and last calls write; the last has no values, so its lists are empty.
  ASSERT_EQ(FEntries.size(), 2u);
  EXPECT_TRUE(FEntries[1].Values.empty());
  EXPECT_TRUE(FEntries[1].ValueNames.empty());
}

TEST_F(LoggerTest, EmptyValuesWriteNothingButEmptyStringsAndZeroDo) {
  TObject* nilObject = nullptr;
  FLogger.Debug(nilObject);
  FLogger.Debug(std::vector<int>{});
  FLogger.Debug(TValue());
  FLogger.Debug(std::string());
  FLogger.Debug(0);
  // A null object, an empty vector and an empty TValue write nothing. The empty string and zero
  // each write an entry, which gives two.
  EXPECT_EQ(FEntries.size(), 2u);
}

// The lookup answers the index of the match or -1. The cases show that upper-casing maps ö to Ö
// but leaves ß as it is, so GRÖßE finds Größe while GRÖSSE does not.
TEST(FindPropertyName, ComparesInUpperCase) {
  const TQLXLoggerStringArray names = {"Title", "NAME", "Größe"};
  EXPECT_EQ(TOpenLogger::FindPropertyName(names, "name"), 1);
  EXPECT_EQ(TOpenLogger::FindPropertyName(names, "GRÖSSE"), -1);
  EXPECT_EQ(TOpenLogger::FindPropertyName(names, "gröSSe"), -1);
  EXPECT_EQ(TOpenLogger::FindPropertyName(names, "GRÖßE"), 2);
  EXPECT_EQ(TOpenLogger::FindPropertyName(names, "Author"), -1);
}

}  // namespace
}  // namespace didu
