/*
 * Tests Format, which expands %-directives over a list of TVarRec arguments. The cases cover
 * integer, floating, pointer and string directives, widths, precisions, explicit indexes and *
 * arguments, locale separators and currency layouts. They also check the EConvertError messages
 * for bad directives and missing arguments. ExpectFormats runs table cases with the invariant
 * settings unless a test passes others, and FormatError returns the text of the raised
 * EConvertError.
 */
#include <cstdint>
#include <limits>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include <diduzedido/rtl/Conversions.h>
#include <diduzedido/rtl/Exceptions.h>
#include <diduzedido/rtl/Format.h>

namespace didu {
namespace {

struct TFormatCase {
  const char* Pattern;
  // Each case builds its arguments from mixed C++ values through the TVarRec constructors.
  std::vector<TVarRec> Args;
  const char* Expected;
};

void ExpectFormats(const std::vector<TFormatCase>& ACases,
                   const TFormatSettings& ASettings = TFormatSettings::Invariant()) {
  for (const TFormatCase& c : ACases) {
    SCOPED_TRACE(c.Pattern);
    EXPECT_EQ(Format(c.Pattern, c.Args, ASettings), c.Expected);
  }
}

// Only EConvertError is caught; any other exception leaves the test as an error.
std::string FormatError(std::string_view APattern, const std::vector<TVarRec>& AArgs) {
  try {
    Format(APattern, AArgs, TFormatSettings::Invariant());
  } catch (const EConvertError& e) {
    return e.Message();
  }
  return "no error";
}

TEST(Format, CopiesLiteralTextAndPercentSigns) {
  ExpectFormats({
      {"", {}, ""},
      {"plain text", {}, "plain text"},
      {"100%%", {}, "100%"},
      {"%%d", {}, "%d"},
      {"a%sb", {"-"}, "a-b"},
  });
}

// Precision pads the digits with zeros after the sign, so -5 under %.3d gives -005. %u and %x
// reinterpret a negative value at its own width: -1 as int gives 4294967295 and FFFFFFFF, while
// int64_t -1 gives 2^64-1 and sixteen F digits. Upper-case letters behave like lower-case ones.
TEST(Format, IntegerDirectives) {
  const int64_t minus9e9 = -9'000'000'000;
  ExpectFormats({
      {"%d", {42}, "42"},
      {"%d", {-42}, "-42"},
      {"%5d", {42}, "   42"},
      {"%-5d|", {42}, "42   |"},
      {"%.3d", {42}, "042"},
      {"%.3d", {-5}, "-005"},
      {"%.0d", {0}, "0"},
      {"%d", {minus9e9}, "-9000000000"},
      {"%d", {std::numeric_limits<int32_t>::min()}, "-2147483648"},
      {"%d", {std::numeric_limits<int64_t>::min()}, "-9223372036854775808"},
      {"%d", {std::numeric_limits<uint64_t>::max()}, "18446744073709551615"},
      {"%d", {uint32_t{4000000000u}}, "4000000000"},
      {"%u", {-1}, "4294967295"},
      {"%u", {int64_t{-1}}, "18446744073709551615"},
      {"%.4u", {7u}, "0007"},
      {"%x", {255}, "FF"},
      {"%x", {-1}, "FFFFFFFF"},
      {"%x", {int64_t{-1}}, "FFFFFFFFFFFFFFFF"},
      {"%.4x", {255}, "00FF"},
      {"%D/%U/%X", {1, 2, 10}, "1/2/A"},
  });
}

// %e defaults to 15 significant digits and a signed three-digit exponent, and %f and %n default to
// two decimals. %f falls back to general form for 1e20. %g pads its exponent to three digits, as
// in 1.5E020. %m uses CurrencyFormat 0 and NegCurrFormat 0 from the invariant settings.
TEST(Format, FloatingDirectives) {
  ExpectFormats({
      {"%e", {1234.5}, "1.23450000000000E+003"},
      {"%.3e", {-0.000123456}, "-1.23E-004"},
      {"%.1e", {0.0}, "0E+000"},
      {"%f", {3.14159}, "3.14"},
      {"%.0f", {2.5}, "3"},
      {"%.0f", {-2.5}, "-3"},
      {"%.2f", {1.005}, "1.01"},
      {"%.2f", {-0.001}, "0.00"},
      {"%.3f", {1e-10}, "0.000"},
      {"%.1f", {0.05}, "0.1"},
      {"%f", {1e20}, "1E20"},
      {"%g", {0.1}, "0.1"},
      {"%g", {100.0}, "100"},
      {"%g", {1.0 / 3}, "0.333333333333333"},
      {"%g", {0.00001}, "0.00001"},
      {"%g", {1.5e20}, "1.5E020"},
      {"%g", {1e-6}, "1E-006"},
      {"%.3g", {1234.5}, "1.23E003"},
      {"%g", {123456789012345.0}, "123456789012345"},
      {"%n", {1234567.891}, "1,234,567.89"},
      {"%.0n", {-999.5}, "-1,000"},
      {"%n", {0.5}, "0.50"},
      {"%m", {1234.5}, "\u00A41,234.50"},
      {"%m", {-5.0}, "(\u00A45.00)"},
      {"%.0m", {5.0}, "\u00A45"},
      {"%f", {1.5f}, "1.50"},
      {"%f", {2.25L}, "2.25"},
  });
}

TEST(Format, NotANumberAndInfinities) {
  const double nan = std::numeric_limits<double>::quiet_NaN();
  const double inf = std::numeric_limits<double>::infinity();
  // The width applies to the INF text as well, padding it to six columns.
  ExpectFormats({{"%f|%e|%g", {nan, inf, -inf}, "NAN|INF|-INF"}, {"%6n", {inf}, "   INF"}});
}

// Pointers print in hex with at least eight digits, more when the value needs them.
TEST(Format, PointerDirective) {
  ExpectFormats({
      {"%p", {nullptr}, "00000000"},
      {"%p", {reinterpret_cast<const void*>(0xABC)}, "00000ABC"},
      {"%p", {reinterpret_cast<const void*>(0x7FFD12345678)}, "7FFD12345678"},
      {"%10p", {reinterpret_cast<const void*>(0x1)}, "  00000001"},
  });
}

// Widths and precisions count UTF-16 units. The emoji is a surrogate pair of two units, so %4s
// adds two blanks, and %.1s drops the emoji rather than splitting it. A char such as '\xE9' is
// taken as a Latin-1 code point and written as UTF-8. A null const char* prints nothing.
TEST(Format, StringDirectiveCountsUtf16Units) {
  ExpectFormats({
      {"%s", {"abc"}, "abc"},
      {"%s", {std::string("owned")}, "owned"},
      {"%s|", {static_cast<const char*>(nullptr)}, "|"},
      {"%.2s", {"abcdef"}, "ab"},
      {"%5s", {"ab"}, "   ab"},
      {"%-4s|", {"ab"}, "ab  |"},
      {"%s%s", {'x', U'\u20AC'}, "x\u20AC"},
      {"%s", {'\xE9'}, "\u00E9"},
      {"%3s", {"\u00E9"}, "  \u00E9"},
      {"%4s", {"\U0001F600"}, "  \U0001F600"},
      {"%.1s|", {"\U0001F600x"}, "|"},
      {"%.2s", {"\U0001F600x"}, "\U0001F600"},
      {"%1s", {"long"}, "long"},
  });
}

// An explicit index also moves the next implicit argument: after %0:s, a plain %s takes argument
// 1. "%:" means index 0. A negative * width is ignored rather than left-justifying. A negative *
// precision falls back to the default two decimals, and "%.f" means zero decimals.
TEST(Format, IndexAndStarTakeArgumentsOutOfOrder) {
  ExpectFormats({
      {"%1:s %0:s %s", {"a", "b"}, "b a b"},
      {"%d %d %0:d %d", {1, 2}, "1 2 1 2"},
      {"%:s", {"first"}, "first"},
      {"%*d", {5, 42}, "   42"},
      {"%-*d|", {4, 7}, "7   |"},
      {"%.*f", {1, 2.25}, "2.3"},
      {"%*.*f", {int64_t{6}, 1, 2.25}, "   2.3"},
      {"%*d", {-5, 42}, "42"},
      {"%.*f", {-1, 2.0}, "2.00"},
      {"%.f", {2.5}, "3"},
  });
}

// CurrencyDecimals applies only to %m, so 1234.56 rounds to one decimal there while %n keeps two.
// "1 234,50" is 8 units, so %12n adds four blanks.
TEST(Format, UsesTheGivenSettings) {
  TFormatSettings settings;
  settings.DecimalSeparator = ",";
  settings.ThousandSeparator = "\u202F";
  settings.CurrencyString = "\u20AC";
  settings.CurrencyFormat = 3;
  settings.NegCurrFormat = 8;
  settings.CurrencyDecimals = 1;
  ExpectFormats(
      {
          {"%n", {1234567.5}, "1\u202F234\u202F567,50"},
          {"%m", {1234.56}, "1\u202F234,6 \u20AC"},
          {"%m", {-3.0}, "-3,0 \u20AC"},
          {"%g", {0.25}, "0,25"},
          {"%12n", {1234.5}, "    1\u202F234,50"},
      },
      settings);
}

// Both tables are indexed by the layout number: 16 negative layouts and 4 positive ones, all with
// "$" and 1.00.
TEST(Format, NegativeCurrencyLayouts) {
  const char* expected[16] = {"($1.00)", "-$1.00",  "$-1.00",  "$1.00-",  "(1.00$)", "-1.00$",  "1.00-$",   "1.00$-",
                              "-1.00 $", "-$ 1.00", "1.00 $-", "$ 1.00-", "$ -1.00", "1.00- $", "($ 1.00)", "(1.00 $)"};
  TFormatSettings settings;
  settings.CurrencyString = "$";
  for (uint8_t layout = 0; layout < 16; ++layout) {
    settings.NegCurrFormat = layout;
    EXPECT_EQ(Format("%m", {-1.0}, settings), expected[layout]) << "NegCurrFormat " << int{layout};
  }
  const char* positive[4] = {"$1.00", "1.00$", "$ 1.00", "1.00 $"};
  for (uint8_t layout = 0; layout < 4; ++layout) {
    settings.CurrencyFormat = layout;
    EXPECT_EQ(Format("%m", {1.0}, settings), positive[layout]) << "CurrencyFormat " << int{layout};
  }
}

// Every mismatch gives the same message with the pattern quoted, including bool or char under a
// numeric letter and a non-integer * argument.
TEST(Format, LetterThatDoesNotFitTheArgumentIsAnError) {
  const std::vector<std::pair<const char*, std::vector<TVarRec>>> cases = {
      {"%d", {"x"}}, {"%d", {1.5}}, {"%d", {true}},    {"%u", {'c'}},      {"%x", {nullptr}},
      {"%s", {1}},   {"%s", {2.0}}, {"%s", {false}},   {"%f", {1}},        {"%e", {int64_t{1}}},
      {"%m", {"1"}}, {"%p", {1}},   {"%*d", {"x", 1}}, {"%.*d", {1.0, 1}},
  };
  for (const auto& [pattern, args] : cases)
    EXPECT_EQ(FormatError(pattern, args),
              std::string("Format '") + pattern + "' invalid or incompatible with argument");
}

TEST(Format, MalformedDirectiveIsAnError) {
  // Each pattern ends early, uses an unknown letter or flag, or has non-ASCII bytes where the
  // letter should be.
  for (const char* pattern : {"abc%", "%5", "%-", "%.", "%y", "%5-3d", "%1:", "%*", "%!d", "% d", "%\xC3\xA9"})
    EXPECT_EQ(FormatError(pattern, {1, 2}),
              std::string("Format '") + pattern + "' invalid or incompatible with argument")
        << pattern;
}

TEST(Format, RunningOutOfArgumentsIsAnError) {
  EXPECT_EQ(FormatError("%d %d", {1}), "No argument for format '%d %d'");
  EXPECT_EQ(FormatError("%d", {}), "No argument for format '%d'");
  EXPECT_EQ(FormatError("%5:d", {1}), "No argument for format '%5:d'");
  EXPECT_EQ(FormatError("%*d", {5}), "No argument for format '%*d'");
  // An index too large for any integer type is reported as a missing argument rather than wrapping
  // to a valid index.
  EXPECT_EQ(FormatError("%99999999999999999999:d", {1}), "No argument for format '%99999999999999999999:d'");
}

TEST(Format, HugeWidthsAndPrecisionsAreClamped) {
  // MaxFormatWidth caps widths and precisions, whether they are written in the pattern or taken
  // from * arguments.
  const auto cap = static_cast<size_t>(MaxFormatWidth);
  EXPECT_EQ(Format("%999999999d", {1}).size(), cap);
  EXPECT_EQ(Format("%99999999999999999999999d", {1}).size(), cap);
  EXPECT_EQ(Format("%.999999999d", {1}).size(), cap);
  EXPECT_EQ(Format("%*s", {std::numeric_limits<int32_t>::max(), "x"}).size(), cap);
  // The largest uint64_t as a * width is clamped to the cap rather than read as a negative width.
  EXPECT_EQ(Format("%*s", {std::numeric_limits<uint64_t>::max(), "x"}).size(), cap);
  // The "1." in front of the capped number of decimals accounts for the extra 2 characters.
  EXPECT_EQ(Format("%.999999999f", {1.0}).size(), cap + 2);
  // A precision on %s only truncates, so a huge one leaves short text unchanged.
  EXPECT_EQ(Format("%.999999999s", {"abc"}), "abc");
}

// Named arguments pass through the overload that takes any contiguous range of TVarRec.
TEST(Format, SpanOverloadTakesAnyContiguousArguments) {
  const std::string name = "disk";
  const std::vector<TVarRec> args = {name, 3, 1.5};
  EXPECT_EQ(Format("%s:%d:%.1f", args, TFormatSettings::Invariant()), "disk:3:1.5");
}

}  // namespace
}  // namespace didu
