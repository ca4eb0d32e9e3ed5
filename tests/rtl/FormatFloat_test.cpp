/*
 * Tests the FormatFloat pattern language, FloatToStr and FloatToStrF. Every call uses the
 * invariant settings unless a test passes its own. Table cases go through ExpectPatterns, which
 * tags each failure with its pattern and value. The cases cover digit placeholders and rounding,
 * thousands grouping, the sections for negative and zero values, exponents, quoted literals,
 * locale separators, NaN, infinities and extreme magnitudes.
 */
#include <limits>
#include <string>

#include <gtest/gtest.h>

#include <diduzedido/rtl/FormatFloat.h>

namespace didu {
namespace {

struct TPatternCase {
  const char* Pattern;
  long double Value;
  const char* Expected;
};

// ExpectPatterns runs each case on its own, so one wrong result does not stop the remaining cases
// from being checked.
void ExpectPatterns(std::initializer_list<TPatternCase> ACases,
                    const TFormatSettings& ASettings = TFormatSettings::Invariant()) {
  for (const TPatternCase& c : ACases) {
    // std::to_string prints six decimals, so 1e-10 appears as 0.000000 in the trace; the pattern
    // still tells the cases apart.
    SCOPED_TRACE(std::string(c.Pattern) + " with " + std::to_string(static_cast<double>(c.Value)));
    EXPECT_EQ(FormatFloat(c.Pattern, c.Value, ASettings), c.Expected);
  }
}

// Halves round away from zero: 2.5 gives 3 and -2.5 gives -3. The expected 1.01 and 2.68 also
// round up, although the binary values of 1.005 and 2.675 lie just below the half. A leading #
// placeholder prints no zero, so 0.5 gives ".5" and 0 under "#" gives an empty string.
TEST(FormatFloat, DigitPlaceholdersAndRounding) {
  ExpectPatterns({
      {"0.00", 1.5, "1.50"},
      {"0.0", 12.34, "12.3"},
      {"#,##0.00", 1234567.891, "1,234,567.89"},
      {"#.##", 1, "1"},
      {"#.##", 0.5, ".5"},
      {"0.##", 0.5, "0.5"},
      {"0.0#", 1.25, "1.25"},
      {"0.0#", 1.2, "1.2"},
      {"000", 5, "005"},
      {"#", 0, ""},
      {"#", 12345, "12345"},
      {"0", 2.5, "3"},
      {"0", -2.5, "-3"},
      {"0.00", 0.125, "0.13"},
      {"0.00", 1.005, "1.01"},
      {"0.00", 2.675, "2.68"},
      {"0.00", 9.999, "10.00"},
      {"0.000", 1e-10, "0.000"},
      {"0", 0.49, "0"},
  });
}

// A comma anywhere before the decimal point groups the whole integer part in threes. A comma after
// the point has no effect, as "0.00," shows. Zero placeholders pad before grouping, so "0,000.0"
// with 1 gives 0,001.0.
TEST(FormatFloat, ThousandsSeparatorsGroupTheWholeIntegerPart) {
  ExpectPatterns({
      {"#,#", 1234567, "1,234,567"},
      {"#,##0", 1000, "1,000"},
      {"#,##0", 999, "999"},
      {"0,000.0", 1, "0,001.0"},
      {"#,##0.00", -1234.5, "-1,234.50"},
      {"0.00,", 1234.5, "1234.50"},
  });
}

// The second section formats negatives without a minus sign, and the third formats zero. A value
// that rounds to zero in the first section is treated as zero: -0.001 picks "nil" when a third
// section exists and prints 0.00 otherwise. An empty section falls back to the first one with a
// minus sign. A fourth section is ignored. An empty pattern or empty first section gives general
// notation.
TEST(FormatFloat, SectionsForNegativeAndZeroValues) {
  ExpectPatterns({
      {"0.00;(0.00)", -1.5, "(1.50)"},
      {"0.00;(0.00)", 1.5, "1.50"},
      {"0.00;(0.00);nil", 0, "nil"},
      {"0.00;(0.00);nil", -0.001, "nil"},
      {"0.00;(0.00)", -0.001, "0.00"},
      {"0.00", -0.001, "0.00"},
      {"0.00;", -1, "-1.00"},
      {"0.00;;nil", -1, "-1.00"},
      {"0.00;;\"zero\"", 0, "zero"},
      {"0;1;2;3", 0, "2"},
      {";neg", 1.5, "1.5"},
      {"", 1.5, "1.5"},
  });
}

// E+ always prints the sign of the exponent, while E- prints only a minus. The number of zeros
// after the sign sets the minimum exponent width. When rounding carries, as 9.96 becoming 10.0,
// the mantissa is renormalised to 1.0E+1.
TEST(FormatFloat, ScientificNotation) {
  ExpectPatterns({
      {"0.00E+00", 1234.5, "1.23E+03"},
      {"0.00E-00", 1234.5, "1.23E03"},
      {"0.00e-0", 0.00012, "1.20e-4"},
      {"0.###E+0", 1, "1E+0"},
      {"00.0E+0", 12345, "12.3E+3"},
      {"0.0E+000", 0, "0.0E+000"},
      {"0.0E+0", 9.96, "1.0E+1"},
      {"0.0E+00000", 1e300, "1.0E+0300"},
  });
}

// Text in single or double quotes is copied as is, and a ; inside quotes does not split sections.
// An unclosed quote copies the rest of the pattern. Digits fill the placeholders from left to
// right, as in the phone-number layout. In "0.0.0" the later point is not printed, and its zero
// still counts as a decimal place, giving 1.25.
TEST(FormatFloat, LiteralTextAndPositionalDigits) {
  ExpectPatterns({
      {"'$'#,##0.00", 1234.5, "$1,234.50"},
      {"\"a;b\"0", 5, "a;b5"},
      {"0 'kg'", 5, "5 kg"},
      {"0'abc", 5, "5abc"},
      {"(###) ###-####", 5551234567, "(555) 123-4567"},
      {"x0x", 7, "x7x"},
      {"Value: 0.0", 2, "Value: 2.0"},
      {"Extra", 2, "Extra"},
      {"0.0.0", 1.25, "1.25"},
  });
}

// The settings' separators replace both the grouping comma and the decimal point, including the
// point in an exponent mantissa.
TEST(FormatFloat, UsesTheLocaleSeparators) {
  TFormatSettings german;
  german.DecimalSeparator = ",";
  german.ThousandSeparator = ".";
  ExpectPatterns({{"#,##0.00", 1234567.891, "1.234.567,89"}, {"0.0E+0", 1500, "1,5E+3"}}, german);
}

// NaN and the infinities print fixed words whatever the pattern is.
TEST(FormatFloat, SpecialValuesAndExtremes) {
  ExpectPatterns({
      {"0.00", std::numeric_limits<long double>::quiet_NaN(), "NAN"},
      {"0.00", std::numeric_limits<long double>::infinity(), "INF"},
      {"0.00", -std::numeric_limits<long double>::infinity(), "-INF"},
  });
  // A huge value under a plain "0" prints all its integer digits instead of switching to
  // scientific notation.
  EXPECT_EQ(FormatFloat("0", 1e300, TFormatSettings::Invariant()), "1" + std::string(300, '0'));
  // The expected length is 4933 integer digits for the largest long double, plus 3 for the point
  // and two decimals.
  EXPECT_EQ(FormatFloat("0.00", std::numeric_limits<long double>::max(), TFormatSettings::Invariant()).size(),
            4933u + 3);
  EXPECT_EQ(FormatFloat("0.0", std::numeric_limits<double>::denorm_min(), TFormatSettings::Invariant()), "0.0");
}

// FloatToStr keeps 15 significant digits, so 0.1 and 0.1L both print 0.1 and 0.999999999999999999
// rounds to 1. It switches to exponent form from 1e15 upward and below 1e-5. 123456789012345 stays
// plain, and -0.0 loses its sign.
TEST(FloatToStr, GeneralNotationWithFifteenDigits) {
  const std::pair<long double, const char*> cases[] = {
      {0, "0"},
      {512, "512"},
      {1023, "1023"},
      {0.1, "0.1"},
      {0.1L, "0.1"},
      {-2.5, "-2.5"},
      {1.0 / 3, "0.333333333333333"},
      {2.0 / 3, "0.666666666666667"},
      {1.5e20, "1.5E20"},
      {1e15, "1E15"},
      {123456789012345, "123456789012345"},
      {1e-5, "0.00001"},
      {1e-6, "1E-6"},
      {1.25e-7, "1.25E-7"},
      {0.999999999999999999, "1"},
      {-0.0, "0"},
  };
  for (const auto& [value, expected] : cases)
    EXPECT_EQ(FloatToStr(value, TFormatSettings::Invariant()), expected) << expected;
}

TEST(FloatToStrF, PrecisionAndDigitsFollowTheFormat) {
  const TFormatSettings& inv = TFormatSettings::Invariant();
  // Rounding straight to two decimals gives 1.23. Rounding to four significant digits first would
  // give 1.235, and rounding that again would give 1.24.
  EXPECT_EQ(FloatToStrF(1.2345, TFloatFormat::ffFixed, 4, 2, inv), "1.23") << "rounded once, not twice";
  // ffFixed falls back to exponent form when the six integer digits of 123456.5 exceed the
  // precision of 4.
  EXPECT_EQ(FloatToStrF(123456.5, TFloatFormat::ffFixed, 4, 2, inv), "1.235E5");
  EXPECT_EQ(FloatToStrF(1234.5, TFloatFormat::ffExponent, 4, 2, inv), "1.235E+03");
  // Under ffGeneral, 1234.5 needs more than 2 significant digits, so it switches to an exponent
  // padded to the Digits width of two.
  EXPECT_EQ(FloatToStrF(1234.5, TFloatFormat::ffGeneral, 2, 2, inv), "1.2E03");
  EXPECT_EQ(FloatToStrF(1234.5, TFloatFormat::ffNumber, 18, 1, inv), "1,234.5");
  // NegCurrFormat 0 puts negative amounts in parentheses, and 0 decimals rounds 1234.5 away from
  // zero to 1,235.
  EXPECT_EQ(FloatToStrF(-1234.5, TFloatFormat::ffCurrency, 18, 0, inv), "(\u00A41,235)");
  // Precision 0 acts as one significant digit, so 1.5 rounds to 2.
  EXPECT_EQ(FloatToStrF(1.5, TFloatFormat::ffGeneral, 0, 9, inv), "2") << "precision and digits are clamped";
}

}  // namespace
}  // namespace didu
