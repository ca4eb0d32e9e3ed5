/*
 * Tests the conversion helpers of TQLXLoggerUtils: ExtractPicture, the two hex readers, Base64 in
 * byte and string forms, and IntToBinByte. Most tests are tables of inputs and exact results. For
 * refused input, ConversionErrorOf and Base64ErrorOf catch EConvertError and return its message,
 * so the tables compare exact texts. Any other exception type escapes these helpers and fails the
 * test.
 */
#include <random>
#include <string>
#include <string_view>

#include <gtest/gtest.h>

#include <diduzedido/rtl/Exceptions.h>
#include <diduzedido/utils/LoggerUtils.h>

namespace didu {
namespace {

// Returns the EConvertError message, or "no error" when HexStrToBytes returns normally.
std::string ConversionErrorOf(std::string_view AText, int32_t ADigits) {
  try {
    TQLXLoggerUtils::HexStrToBytes(AText, ADigits);
  } catch (const EConvertError& e) {
    return e.Message();
  }
  return "no error";
}

std::string Base64ErrorOf(std::string_view AText) {
  try {
    TQLXLoggerUtils::Decode64Bytes(AText);
  } catch (const EConvertError& e) {
    return e.Message();
  }
  return "no error";
}

TEST(ExtractPicture, ReturnsTheFirstPayloadBetweenTheMarkers) {
  const struct {
    std::string_view Text, Payload;
  } cases[] = {
      {"x#BEGINPIC#ABCD#ENDPIC#y", "ABCD"},
      {"#BEGINPIC#one#ENDPIC# #BEGINPIC#two#ENDPIC#", "one"},
      {"#BEGINPIC##ENDPIC#", ""},
      {"no markers", ""},
      {"#BEGINPIC#ABCD", ""},
      {"#ENDPIC# #BEGINPIC#ABCD", ""},
      // The end marker may not borrow the begin marker's closing "#".
      {"#BEGINPIC#ENDPIC#", ""},
      {"\xC3\xA9#BEGINPIC#\xF0\x9F\x98\x80\xC3\xA9#ENDPIC#", "\xF0\x9F\x98\x80\xC3\xA9"},
  };
  // Only the first begin marker and the first end marker after it count. Text that is missing
  // either marker, or has them in the wrong order, gives an empty payload.
  for (const auto& [text, payload] : cases) EXPECT_EQ(TQLXLoggerUtils::ExtractPicture(text), payload) << text;
}

// Digits is the group width: each whole group gives one byte from its first two hex digits. A
// trailing partial group is ignored even when it is not hex. For example, "4D42ab" with width 3
// splits into "4D4" and "2ab", giving 0x4D and 0x2A, and "ff00zz" with width 4 drops "zz".
TEST(HexStrToBytes, ReadsTheFirstTwoDigitsOfEachWholeGroup) {
  const struct {
    std::string_view Text;
    int32_t Digits;
    TBytes Bytes;
  } cases[] = {
      {"4D42", 2, {77, 66}},       {"0aFF", 2, {10, 255}}, {"ABC", 2, {171}},   {"", 2, {}},
      {"4D42ab", 3, {0x4D, 0x2A}}, {"ff00zz", 4, {255}},   {"0102030", 4, {1}}, {"1f\xC3\xA9", 2, {0x1F}},
  };
  for (const auto& [text, digits, bytes] : cases)
    EXPECT_EQ(TQLXLoggerUtils::HexStrToBytes(text, digits), bytes) << text << " / " << digits;
}

TEST(HexStrToBytes, RaisesTheIntegerConversionErrorForANonHexGroup) {
  // The message quotes the group's two characters after a "$", in the integer conversion form. In
  // "00 1" the second group is " 1".
  EXPECT_EQ(ConversionErrorOf("0G", 2), "'$0G' is not a valid integer value");
  EXPECT_EQ(ConversionErrorOf("00 1", 2), "'$ 1' is not a valid integer value");
  EXPECT_EQ(ConversionErrorOf("-1", 2), "'$-1' is not a valid integer value");
  // Groups count UTF-16 units, and the message shows the characters, not bytes.
  EXPECT_EQ(ConversionErrorOf("\xC3\xA9"
                              "1",
                              2),
            "'$\xC3\xA9"
            "1' is not a valid integer value");
  // The four-byte character is two UTF-16 units, so by itself it fills one group of two.
  EXPECT_EQ(ConversionErrorOf("\xF0\x9F\x98\x80", 2), "'$\xF0\x9F\x98\x80' is not a valid integer value");
}

TEST(HexStrToBytes, RefusesGroupsTooNarrowForAByte) {
  // Any width below 2 cannot hold two digits, so both readers raise EArgumentOutOfRangeException.
  for (const int32_t digits : {1, 0, -2}) {
    EXPECT_THROW(TQLXLoggerUtils::HexStrToBytes("0102", digits), EArgumentOutOfRangeException);
    EXPECT_THROW(TQLXLoggerUtils::HexStringToByteStream("0102", digits), EArgumentOutOfRangeException);
  }
}

// The stream is handed back rewound to position 0, so a reader starts at the first byte. Unlike
// HexStrToBytes, which takes only one byte per group, a wider chunk here yields a byte for each of
// its pairs: "424D" with width 4 gives 66 and 77.
TEST(HexStringToByteStream, ReturnsTheBytesAtPositionZero) {
  const struct {
    std::string_view Text;
    int32_t Digits;
    TBytes Bytes;
  } cases[] = {
      {"424D", 2, {66, 77}},
      {"424D5", 2, {66, 77}},
      {"", 2, {}},
      // Every pair of a wider chunk counts; a chunk's odd last digit does not.
      {"424D", 4, {66, 77}},
      {"4D42ab", 3, {0x4D, 0x2A}},
  };
  for (const auto& [text, digits, bytes] : cases) {
    const auto stream = TQLXLoggerUtils::HexStringToByteStream(text, digits);
    ASSERT_NE(stream, nullptr);
    EXPECT_EQ(stream->Position(), 0);
    EXPECT_EQ(stream->Bytes(), bytes) << text << " / " << digits;
  }
  // A non-hex pair raises the same EConvertError as HexStrToBytes.
  EXPECT_THROW(TQLXLoggerUtils::HexStringToByteStream("4D4x", 2), EConvertError);
}

TEST(Base64, EncodesTheStandardTestVectors) {
  const struct {
    std::string_view Plain, Encoded;
  } cases[] = {
      {"", ""},
      {"f", "Zg=="},
      {"fo", "Zm8="},
      {"foo", "Zm9v"},
      {"foob", "Zm9vYg=="},
      {"fooba", "Zm9vYmE="},
      {"foobar", "Zm9vYmFy"},
      {"abc", "YWJj"},
  };
  // The byte and string forms must agree for ASCII text, in both directions.
  for (const auto& [plain, encoded] : cases) {
    const TBytes bytes(plain.begin(), plain.end());
    EXPECT_EQ(TQLXLoggerUtils::Encode64Bytes(bytes), encoded);
    EXPECT_EQ(TQLXLoggerUtils::Decode64Bytes(encoded), bytes);
    EXPECT_EQ(TQLXLoggerUtils::Encode64String(plain), encoded);
    EXPECT_EQ(TQLXLoggerUtils::Decode64String(encoded), plain);
  }
  // A single zero byte gets two padding characters. The three bytes after it decode only to the
  // characters "+" and "/".
  EXPECT_EQ(TQLXLoggerUtils::Encode64Bytes({0}), "AA==");
  EXPECT_EQ(TQLXLoggerUtils::Encode64Bytes({0xFB, 0xFF, 0xBF}), "+/+/");
}

TEST(Base64, RoundTripsEveryByteValueAtEveryTailLength) {
  // The fixed seed makes the random bytes the same on every run. Lengths 0 to 299 cover all three
  // tail lengths many times over.
  std::mt19937 generator(42);
  std::uniform_int_distribution<int> byte(0, 255);
  for (size_t length = 0; length < 300; ++length) {
    TBytes bytes(length);
    for (auto& b : bytes) b = static_cast<uint8_t>(byte(generator));
    const std::string encoded = TQLXLoggerUtils::Encode64Bytes(bytes);
    // Each started group of three bytes gives four characters: 4 bytes give (4+2)/3*4 = 8.
    EXPECT_EQ(encoded.size(), (length + 2) / 3 * 4);
    EXPECT_EQ(TQLXLoggerUtils::Decode64Bytes(encoded), bytes) << encoded;
  }
}

// Whitespace anywhere is skipped, and padding may be missing, partial or spread between blanks. In
// "Zh==" the unused low bits of the last digit are dropped, not refused.
TEST(Base64, DecodesBlanksAndMissingPaddingLeniently) {
  const struct {
    std::string_view Encoded, Plain;
  } cases[] = {
      {"Zm9v\r\nYmFy\r\n", "foobar"},
      {" Z m 9 v ", "foo"},
      {"Zg", "f"},
      {"Zm8", "fo"},
      {"Zg=", "f"},
      {"Zg = = \n", "f"},
      {"Zh==", "f"},
      {"\t\n ", ""},
  };
  for (const auto& [encoded, plain] : cases)
    EXPECT_EQ(TQLXLoggerUtils::Decode64String(encoded), plain) << ::testing::PrintToString(std::string(encoded));
}

// Positions count characters from 1, not bytes. After the four-character "Zm9v", a two-byte UTF-8
// character is at position 5.
TEST(Base64, RefusesMalformedTextNamingThePosition) {
  const struct {
    std::string_view Encoded, Message;
  } cases[] = {
      {"Zm9v!", "Invalid base64 text at position 5: character outside the base64 alphabet"},
      {"Zm-9", "Invalid base64 text at position 3: character outside the base64 alphabet"},
      {std::string_view("Zm\0v", 4), "Invalid base64 text at position 3: character outside the base64 alphabet"},
      {"\xC3\xA9\xC3\xA9", "Invalid base64 text at position 1: character outside the base64 alphabet"},
      {"Zm9v\xC3\xA9", "Invalid base64 text at position 5: character outside the base64 alphabet"},
      {"Zm9vZ", "Invalid base64 text at position 5: a single last digit cannot hold a byte"},
      {"Z===", "Invalid base64 text at position 2: padding where no byte is incomplete"},
      {"Zm9v=", "Invalid base64 text at position 5: padding where no byte is incomplete"},
      {"=", "Invalid base64 text at position 1: padding where no byte is incomplete"},
      {"Zm8==", "Invalid base64 text at position 5: too much padding"},
      {"Zg==Zg==", "Invalid base64 text at position 5: text after the padding"},
  };
  for (const auto& [encoded, message] : cases)
    EXPECT_EQ(Base64ErrorOf(encoded), message) << ::testing::PrintToString(std::string(encoded));
}

TEST(Base64, StringFormsUseOneByteForEachUtf16Unit) {
  // U+00E9 fits a byte; U+20AC does not and becomes "?"; U+1F600 is two units, "??".
  EXPECT_EQ(TQLXLoggerUtils::Encode64String("\xC3\xA9"), "6Q==");
  EXPECT_EQ(TQLXLoggerUtils::Encode64String("a\xE2\x82\xAC"), TQLXLoggerUtils::Encode64String("a?"));
  EXPECT_EQ(TQLXLoggerUtils::Encode64String("\xF0\x9F\x98\x80"), TQLXLoggerUtils::Encode64String("??"));
  // Back, each byte is the character of the same value.
  EXPECT_EQ(TQLXLoggerUtils::Decode64String("6Q=="), "\xC3\xA9");
  // "AP8=" decodes to the bytes 0 and 0xFF, each written back as the character of that value in
  // UTF-8.
  EXPECT_EQ(TQLXLoggerUtils::Decode64String("AP8="), std::string("\0\xC3\xBF", 3));
}

// Decimals sets how many low bits are printed, most significant first. A count above 8 pads with
// zeros, and zero or a negative count gives an empty string. For example, 5 with 3 gives "101" and
// 255 with 4 gives "1111".
TEST(IntToBinByte, WritesTheLowBitsMostSignificantFirst) {
  const struct {
    uint8_t Value;
    int32_t Decimals;
    std::string_view Digits;
  } cases[] = {
      {5, 8, "00000101"},
      {5, 3, "101"},
      {255, 4, "1111"},
      {1, 10, "0000000001"},
      {5, 0, ""},
      {5, -1, ""},
      {255, 40, "0000000000000000000000000000000011111111"},
  };
  for (const auto& [value, decimals, digits] : cases)
    EXPECT_EQ(TQLXLoggerUtils::IntToBinByte(value, decimals), digits) << int{value} << " / " << decimals;
}

}  // namespace
}  // namespace didu
