#include "config/SetOrdinals.h"

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

#include <gtest/gtest.h>

#include <diduzedido/rtl/Exceptions.h>
#include <diduzedido/rtl/Values.h>
#include <diduzedido/utils/LogTypes.h>

namespace didu {
namespace {

TEST(EncodeSetOrdinals, ListsOrdinalsAscending) {
  EXPECT_EQ(EncodeSetOrdinals(0), "");
  EXPECT_EQ(EncodeSetOrdinals(0b11110001), "0;4;5;6;7");
  EXPECT_EQ(EncodeSetOrdinals(0xFF), "0;1;2;3;4;5;6;7");
  EXPECT_EQ(EncodeSetOrdinals(0b10000000), "7");
}

TEST(DecodeSetOrdinals, TakesLowEightBitsOfEachIntegerAndStopsAtTheFirstBadElement) {
  struct TCase {
    std::string_view Text;
    uint8_t Bits;
    std::optional<std::string> Bad;
  };
  const TCase cases[] = {
      {"", 0, std::nullopt},
      {"0;4;5;6;7", 0b11110001, std::nullopt},
      {"7;0;7", 0b10000001, std::nullopt},  // order and repeats do not matter
      {"256", 0b1, std::nullopt},           // low eight bits: ordinal 0
      {"263", 0b10000000, std::nullopt},    // 263 = 256 + 7
      {"9;-1;255;8", 0, std::nullopt},      // out of 0..7 after the cut: ignored
      {" 3;+2", 0b1100, std::nullopt},      // leading blanks and a sign
      {"$5;0x6;0X1", 0b1100010, std::nullopt},
      {"0;;1", 0b1, ""},  // the empty element stops the reading
      {"1;", 0b10, ""},
      {";1", 0, ""},
      {"2;x;3", 0b100, "x"},
      {"1 ;2", 0, "1 "},                  // nothing may follow the digits
      {"4294967296;1", 0, "4294967296"},  // not a 32-bit integer
      {"1.0", 0, "1.0"},
  };
  for (const TCase& c : cases) {
    const TSetDecoding decoding = DecodeSetOrdinals(c.Text);
    EXPECT_EQ(decoding.Bits, c.Bits) << c.Text;
    EXPECT_EQ(decoding.BadElement, c.Bad) << c.Text;
  }
}

TEST(DecodeSetOrdinals, ReadsMemberNamesInAnyCaseWhenGiven) {
  struct TCase {
    std::string_view Text;
    uint8_t Bits;
    std::optional<std::string> Bad;
  };
  const TCase cases[] = {
      {"Debug;info", 0b110, std::nullopt}, {"TRACE;2", 0b101, std::nullopt},
      {"Debug;Verbose", 0b10, "Verbose"},  // not a name of the enumeration
      {"Debug; Info", 0b10, " Info"},      // names take no blanks
      {"Debug;;Info", 0b10, ""},
  };
  for (const TCase& c : cases) {
    const TSetDecoding decoding = DecodeSetOrdinals(c.Text, TypeInfoOf<TQLXLoggerLogLevel>());
    EXPECT_EQ(decoding.Bits, c.Bits) << c.Text;
    EXPECT_EQ(decoding.BadElement, c.Bad) << c.Text;
  }
  EXPECT_EQ(DecodeSetOrdinals("Debug").BadElement, "Debug");  // no names given
}

TEST(RaiseInvalidSetElement, NamesTheElementAndTheIntegerType) {
  try {
    RaiseInvalidSetElement("x");
    FAIL() << "no error";
  } catch (const EConvertError& error) {
    EXPECT_STREQ(error.what(), "'x' is not a valid integer value for Integer type");
  }
}

}  // namespace
}  // namespace didu
