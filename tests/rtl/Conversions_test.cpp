/*
 * Tests the integer text conversions in both directions. The parsers accept optional leading
 * spaces, a sign, decimal digits, and hexadecimal written with `$` or `0x`/`0X`. Every failing
 * form must make `TryStrToInt` return false and leave its target alone, make `StrToInt` throw
 * `EConvertError` quoting the text as given, and make `StrToIntDef` return the default. `IntToStr`
 * and `IntToHex` format according to the argument's own type.
 */
#include <cstdint>
#include <limits>
#include <string>

#include <gtest/gtest.h>

#include <diduzedido/rtl/Conversions.h>
#include <diduzedido/rtl/Exceptions.h>

namespace didu {
namespace {

// `Value` is 64-bit so that one table can check both the 32-bit and the 64-bit parsers against the
// same expected number.
struct TParsed {
  const char* Text;
  int64_t Value;
};

TEST(StrToInt, AcceptsThePlatformsNumberForms) {
  const TParsed cases[] = {
      {"0", 0},
      {"  42", 42},
      {"+7", 7},
      {"-15", -15},
      {"007", 7},
      {"$FF", 255},
      {"0x7fffffff", std::numeric_limits<int32_t>::max()},
      {"0X10", 16},
      {"-$10", -16},
      {"2147483647", std::numeric_limits<int32_t>::max()},
      {"-2147483648", std::numeric_limits<int32_t>::min()},
  };
  for (const TParsed& c : cases) {
    SCOPED_TRACE(c.Text);
    EXPECT_EQ(StrToInt(c.Text), c.Value);
    int32_t value = 0;
    EXPECT_TRUE(TryStrToInt(c.Text, value));
    EXPECT_EQ(StrToInt64(c.Text), c.Value);
  }
}

TEST(StrToInt, RejectsMalformedAndOutOfRangeText) {
  // A leading space is accepted but a leading tab is not, and no trailing space is allowed.
  // `2147483648` and `-2147483649` are each one past the `int32_t` range, and `0x1FFFFFFFF` needs
  // 33 bits.
  const char* cases[] = {"",    " ",          "12 ",         "1 2",         "--1",        "+-1", "\t1",
                         "$",   "0x",         "x",           "1e3",         "1.0",        "$G",  "0x-1",
                         "- 1", "2147483648", "-2147483649", "0x1FFFFFFFF", "-$80000001", "x3",  "X1F"};
  for (const char* text : cases) {
    SCOPED_TRACE(text);
    int32_t value = 99;
    EXPECT_FALSE(TryStrToInt(text, value));
    EXPECT_EQ(value, 99) << "a failed parse leaves the target alone";
    EXPECT_THROW(StrToInt(text), EConvertError);
    EXPECT_EQ(StrToIntDef(text, -3), -3);
  }
}

TEST(StrToInt, ErrorQuotesTheOriginalText) {
  try {
    StrToInt(" 12abc");
    FAIL() << "no error raised";
  } catch (const EConvertError& e) {
    EXPECT_EQ(e.Message(), "' 12abc' is not a valid integer value");
  }
  // The text is quoted as given, even when it contains a NUL byte.
  try {
    // The literal is split so that the escape stays `\0` rather than becoming the octal escape
    // `\02`. The explicit length 3 keeps the embedded NUL in the view.
    StrToInt(
        std::string_view("1\0"
                         "2",
                         3));
    FAIL() << "no error raised";
  } catch (const EConvertError& e) {
    std::string expected = "'1";
    expected += '\0';
    expected += "2' is not a valid integer value";
    EXPECT_EQ(e.Message(), expected);
  }
}

TEST(StrToInt, HexadecimalTextIsABitPatternOfTheWidth) {
  // Hex text fills the target's bits rather than giving a magnitude. For example, `$FFFFFFFF` is
  // -1 as 32 bits, while `StrToInt64` reads the same text as 4294967295.
  EXPECT_EQ(StrToInt("$FFFFFFFF"), -1);
  EXPECT_EQ(StrToInt("0x80000000"), std::numeric_limits<int32_t>::min());
  EXPECT_EQ(StrToInt64("$FFFFFFFFFFFFFFFF"), -1);
  EXPECT_EQ(StrToInt64("$FFFFFFFF"), 0xFFFFFFFF);
}

TEST(StrToInt64, CoversTheFullSignedRange) {
  EXPECT_EQ(StrToInt64("9223372036854775807"), std::numeric_limits<int64_t>::max());
  EXPECT_EQ(StrToInt64("-9223372036854775808"), std::numeric_limits<int64_t>::min());
  EXPECT_EQ(StrToInt64("$7FFFFFFFFFFFFFFF"), std::numeric_limits<int64_t>::max());
  EXPECT_EQ(StrToInt64("-$8000000000000000"), std::numeric_limits<int64_t>::min());
  EXPECT_EQ(StrToInt64("4294967296"), int64_t{1} << 32);
  // These are the first values past each end of the 64-bit range. A 17-digit hex value and a
  // 23-digit decimal value also overflow.
  EXPECT_THROW(StrToInt64("9223372036854775808"), EConvertError);
  EXPECT_THROW(StrToInt64("-9223372036854775809"), EConvertError);
  EXPECT_THROW(StrToInt64("$1FFFFFFFFFFFFFFFF"), EConvertError);
  EXPECT_THROW(StrToInt64("99999999999999999999999"), EConvertError);
  EXPECT_EQ(StrToInt64Def("x", 5), 5);
}

TEST(IntToStr, KeepsSignednessOfTheArgument) {
  EXPECT_EQ(IntToStr(0), "0");
  EXPECT_EQ(IntToStr(-42), "-42");
  // The overload follows the argument type, so `uint64_t` max prints unsigned instead of as -1.
  EXPECT_EQ(IntToStr(std::numeric_limits<int64_t>::min()), "-9223372036854775808");
  EXPECT_EQ(IntToStr(std::numeric_limits<uint64_t>::max()), "18446744073709551615");
  EXPECT_EQ(IntToStr(uint32_t{4000000000u}), "4000000000");
  EXPECT_EQ(UIntToStr(7), "7");
}

TEST(IntToHex, ShowsThePatternOfTheArgumentsWidth) {
  EXPECT_EQ(IntToHex(255, 4), "00FF");
  EXPECT_EQ(IntToHex(0, 0), "0");
  EXPECT_EQ(IntToHex(0xABCDEF, 2), "ABCDEF");
  // The width is a minimum digit count. A negative value shows its two's-complement pattern at the
  // argument's width, so -1 gives eight F's for `int32_t`, sixteen for `int64_t` and two for
  // `int8_t`.
  EXPECT_EQ(IntToHex(int32_t{-1}, 2), "FFFFFFFF");
  EXPECT_EQ(IntToHex(int64_t{-1}, 0), "FFFFFFFFFFFFFFFF");
  EXPECT_EQ(IntToHex(int8_t{-1}, 0), "FF");
  // A requested width beyond `MaxFormatWidth` is clamped to it.
  EXPECT_EQ(IntToHex(1, 1'000'000'000).size(), static_cast<size_t>(MaxFormatWidth));
}

}  // namespace
}  // namespace didu
