/*
 * Checks each leaf validation against a table of values and checks that bad constructor arguments
 * are refused. CheckCases builds each validation once and pairs it with input values and the
 * expected result of Validate. The parameterized suite then runs one test per row. Further tests
 * cover the exceptions for bad bounds and patterns, a long regex input, the base-class arguments
 * the constructors keep, and how enum values are reflected.
 */
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include <diduzedido/DIDUzedidoCore.h>
#include <diduzedido/rtl/DateTime.h>
#include <diduzedido/rtl/Exceptions.h>
#include <diduzedido/rtl/TypeInfo.h>

namespace didu {
namespace {

using R = TQLXLoggerStringLengthValidationValueRelationShip;
using S = TQLXLoggerStringValidationType;

// One table row. Passes is the expected result of Validation->Validate(Value), and Name becomes
// the generated test name, so each Name must be unique.
struct TCheckCase {
  std::string Name;
  std::shared_ptr<const QLXLoggerBaseValidation> Validation;
  TValue Value;
  bool Passes;
};

// Lets gtest print a failing row by its name instead of the struct's raw bytes.
void PrintTo(const TCheckCase& ACase, std::ostream* AStream) { *AStream << ACase.Name; }

// Rows share validation objects, so one object is checked against several values. Numbers are
// compared with string checks through their text: 42 equals "42", and 7 matches [0-9]+.
std::vector<TCheckCase> CheckCases() {
  // The bounds mix a long double and an int. The double -1.5 and the int64 10 both pass, while
  // -1.51 and 10.0001 fail, so both ends are inclusive. A string or an empty value never passes.
  const auto range = std::make_shared<QLXLoggerRangeValidation>(-1.5L, 10);
  // The lower bound has no time part and the upper bound has one. A date-only value on 2024-01-01
  // passes, and one millisecond past 12:30 on the last day fails.
  const auto dates = std::make_shared<QLXLoggerDateTimeValidation>("2024-01-01", "2024-01-31T12:30:00");
  const auto old = std::make_shared<QLXLoggerDateTimeValidation>("1899-12-29T06:00", "1899-12-29T18:00");
  const auto contains = std::make_shared<QLXLoggerStringValidation>("ell", S::svtContains);
  const auto equals = std::make_shared<QLXLoggerStringValidation>("42", S::svtEquals);
  // The listed relationships are alternatives, so this reads as length at most 3: "ab" and "abc"
  // pass, while "abcd" fails.
  const auto atMost3 = std::make_shared<QLXLoggerStringLengthValidation>(
      3, TQLXLoggerStringLengthValidationValueRelationShips{R::vrsLessThanValue, R::vrsEqualsValue});
  const auto longer = std::make_shared<QLXLoggerStringLengthValidation>(
      2, TQLXLoggerStringLengthValidationValueRelationShips{R::vrsGreaterThanValue});
  // With an empty set of relationships no length passes, not even 0 for the empty string.
  const auto noRelation =
      std::make_shared<QLXLoggerStringLengthValidation>(0, TQLXLoggerStringLengthValidationValueRelationShips{});
  // The pattern must match the whole text: "2024a" fails even though "2024" matches its start.
  const auto digits = std::make_shared<QLXLoggerRegularExpressionValidation>("[0-9]+");
  const auto oneChar = std::make_shared<QLXLoggerRegularExpressionValidation>("a.b");
  return {
      {"RangeInside", range, TValue(3), true},
      {"RangeLowerBound", range, TValue(-1.5), true},
      {"RangeUpperBound", range, TValue(int64_t{10}), true},
      {"RangeBelow", range, TValue(-1.51), false},
      {"RangeAbove", range, TValue(10.0001), false},
      {"RangeString", range, TValue(std::string("5")), false},
      {"RangeEmpty", range, TValue(), false},
      {"DateInside", dates, TValue(EncodeDateTime(2024, 1, 15, 8, 0, 0, 0)), true},
      {"DateLowerBound", dates, TValue(EncodeDate(2024, 1, 1)), true},
      {"DateUpperBound", dates, TValue(EncodeDateTime(2024, 1, 31, 12, 30, 0, 0)), true},
      {"DateJustAfter", dates, TValue(EncodeDateTime(2024, 1, 31, 12, 30, 0, 1)), false},
      {"DateBefore", dates, TValue(EncodeDateTime(2023, 12, 31, 23, 59, 59, 999)), false},
      {"DateString", dates, TValue(std::string("2024-01-15")), false},
      // Before 1899-12-30 the raw numbers run backwards within a day: 1899-12-29 12:00 is
      // -1.5, between the bounds -1.25 and -1.75.
      {"DateBefore1900Inside", old, TValue(EncodeDateTime(1899, 12, 29, 12, 0, 0, 0)), true},
      {"DateBefore1900Outside", old, TValue(EncodeDateTime(1899, 12, 29, 19, 0, 0, 0)), false},
      {"ContainsInside", contains, TValue(std::string("Hello")), true},
      {"ContainsCaseMatters", contains, TValue(std::string("HELLO")), false},
      {"ContainsMissing", contains, TValue(std::string("help")), false},
      {"EqualsNumberText", equals, TValue(42), true},
      {"EqualsLonger", equals, TValue(std::string("421")), false},
      {"LengthShorter", atMost3, TValue(std::string("ab")), true},
      {"LengthEqual", atMost3, TValue(std::string("abc")), true},
      {"LengthLonger", atMost3, TValue(std::string("abcd")), false},
      // "é" is two UTF-8 bytes but one UTF-16 unit; "😀" is two units.
      {"LengthCountsUtf16Units", atMost3, TValue(std::string("\xC3\xA9\xC3\xA9\xC3\xA9")), true},
      {"LengthSurrogatePair", longer, TValue(std::string("a\xF0\x9F\x98\x80")), true},
      {"LengthNotGreater", longer, TValue(std::string("ab")), false},
      {"LengthNoRelation", noRelation, TValue(std::string("")), false},
      {"RegexFullMatch", digits, TValue(std::string("2024")), true},
      {"RegexPartialOnly", digits, TValue(std::string("2024a")), false},
      {"RegexNumberText", digits, TValue(7), true},
      {"RegexDotTakesOneCharacter", oneChar,
       TValue(std::string("a\xC3\xA9"
                          "b")),
       true},
      {"RegexEmpty", digits, TValue(), false},
  };
}

class ValidationCheckTest : public ::testing::TestWithParam<TCheckCase> {};

TEST_P(ValidationCheckTest, ChecksTheValue) {
  const TCheckCase& c = GetParam();
  EXPECT_EQ(c.Validation->Validate(c.Value), c.Passes);
}

// The lambda turns each row's Name into the test suffix, for example ChecksTheValue/RangeInside.
INSTANTIATE_TEST_SUITE_P(Leaves, ValidationCheckTest, ::testing::ValuesIn(CheckCases()),
                         [](const auto& AInfo) { return AInfo.param.Name; });

TEST(ValidationConstruction, BadBoundsAndPatternsAreRejected) {
  // Each lambda only constructs and discards a validation, so just the constructor's throw is
  // tested. The inputs are month 13, non-date text, February 30, hour 25, four fraction digits, a
  // zone suffix, an unclosed bracket, an unclosed group and a back-reference.
  const std::vector<std::function<void()>> rejected = {
      [] { QLXLoggerDateTimeValidation("2024-13-01", "2024-12-31"); },
      [] { QLXLoggerDateTimeValidation("2024-01-01", "yesterday"); },
      [] { QLXLoggerDateTimeValidation("2024-02-30", "2024-03-01"); },
      [] { QLXLoggerDateTimeValidation("2024-01-01T25:00", "2024-03-01"); },
      [] { QLXLoggerDateTimeValidation("2024-01-01T10:00:00.1234", "2024-03-01"); },
      [] { QLXLoggerDateTimeValidation("2024-01-01T10:00Z", "2024-03-01"); },
      [] { QLXLoggerRegularExpressionValidation("[0-9"); },
      [] { QLXLoggerRegularExpressionValidation("(a"); },
      [] { QLXLoggerRegularExpressionValidation("(a)\\1"); },
  };
  // The index in the failure message shows which entry did not throw.
  for (size_t i = 0; i < rejected.size(); ++i) EXPECT_THROW(rejected[i](), EConvertError) << "case " << i;
  // Min above Max is an argument error, not a conversion error, for numbers and dates alike.
  EXPECT_THROW(QLXLoggerRangeValidation(2, 1), EArgumentException);
  EXPECT_THROW(QLXLoggerDateTimeValidation("2024-02-01", "2024-01-01"), EArgumentException);
  // The conversion error's message quotes the rejected text, here a day-first date.
  try {
    QLXLoggerDateTimeValidation("31.01.2024", "2024-02-01");
    FAIL();
  } catch (const EConvertError& AError) {
    EXPECT_NE(std::string(AError.what()).find("'31.01.2024'"), std::string::npos) << AError.what();
  }
}

// A backtracking matcher would exhaust the stack on a text this long.
TEST(RegularExpressionValidation, ALongTextIsMatchedWithoutExhaustingTheStack) {
  // The group repeats 300,000 times over one character, and the test passes only if Validate
  // returns true without crashing.
  const QLXLoggerRegularExpressionValidation pattern("([0-9]|x)+");
  EXPECT_TRUE(pattern.Validate(TValue(std::string(300'000, '7'))));
}

TEST(ValidationConstruction, FieldsAndBaseArgumentsAreKept) {
  // The trailing arguments are the base's reverse flag, log level and format. A space separator
  // and a one-digit fraction are accepted.
  const QLXLoggerDateTimeValidation dates("2024-01-01 08:00:00.5", "2024-01-02", true, TQLXLoggerLogLevel::Warning,
                                          "{%s}!");
  // Min and Max give back the bound strings exactly as written, not normalized.
  EXPECT_EQ(dates.Min(), "2024-01-01 08:00:00.5");
  EXPECT_EQ(dates.Max(), "2024-01-02");
  EXPECT_TRUE(dates.ReverseCondition());
  EXPECT_EQ(dates.LogLevel(), TQLXLoggerLogLevel::Warning);
  EXPECT_EQ(dates.GetFormat(TValue(1)), "{%s}!");
  // When only the pattern is given, the defaults are: not reversed, level All and an empty format.
  const QLXLoggerRegularExpressionValidation pattern("x+");
  EXPECT_FALSE(pattern.ReverseCondition());
  EXPECT_EQ(pattern.LogLevel(), TQLXLoggerLogLevel::All);
  EXPECT_EQ(pattern.Format(), "");
}

TEST(ValidationConstruction, EnumerationsAreReflected) {
  // An enum value reflects its enumerator name through ToString and its enum type name through
  // TypeName.
  EXPECT_EQ(TValue(S::svtEquals).ToString(), "svtEquals");
  EXPECT_EQ(TValue(R::vrsGreaterThanValue).TypeName(), "TQLXLoggerStringLengthValidationValueRelationShip");
}

}  // namespace
}  // namespace didu
