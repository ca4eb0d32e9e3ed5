/*
 * Tests the conversions between UTF-8 and the one-byte Windows-1252 code page. Every byte survives
 * a round trip, and exactly 256 characters of the Basic Multilingual Plane encode to a byte of
 * their own. Anything else becomes a question mark, and the in-place conversion must give the same
 * bytes as the copying one.
 */
#include <gtest/gtest.h>

#include <diduzedido/rtl/CodePage.h>

#include "rtl/Utf16.h"

namespace didu {
namespace {

// Builds the expected UTF-8 for one code point with the UTF-16 helper's encoder.
std::string Utf8Of(char32_t ACodePoint) {
  std::string text;
  AppendUtf8(text, ACodePoint);
  return text;
}

TEST(CodePage, EveryByteSurvivesDecodingAndEncoding) {
  std::string allBytes;
  for (int byte = 0; byte < 256; ++byte) allBytes += static_cast<char>(byte);
  const std::string decoded = AnsiToUtf8(allBytes);
  // All 256 bytes give 256 UTF-16 units, because each byte decodes to exactly one character, the
  // five unassigned bytes included.
  EXPECT_EQ(Utf16Length(decoded), 256u) << "one character per byte";
  EXPECT_EQ(Utf8ToAnsi(decoded), allBytes);
}

TEST(CodePage, DecodesTheWindows1252Characters) {
  struct TCase {
    char Byte;
    char32_t CodePoint;
  };
  const TCase cases[] = {{'\x00', 0x0000}, {'A', 0x0041},    {'\x80', 0x20AC}, {'\x81', 0x0081}, {'\x8A', 0x0160},
                         {'\x8D', 0x008D}, {'\x8F', 0x008F}, {'\x90', 0x0090}, {'\x99', 0x2122}, {'\x9D', 0x009D},
                         {'\x9F', 0x0178}, {'\xA0', 0x00A0}, {'\xE9', 0x00E9}, {'\xFF', 0x00FF}};
  for (const TCase& c : cases) {
    EXPECT_EQ(AnsiToUtf8(std::string(1, c.Byte)), Utf8Of(c.CodePoint)) << std::hex << int(uint8_t(c.Byte));
  }
}

TEST(CodePage, EncodesExactlyTheCodePagesCharactersAndEachToItsOwnByte) {
  int mapped = 0;
  // Surrogate code points are skipped, since UTF-8 does not encode them as characters.
  for (char32_t codePoint = 0; codePoint < 0x10000; ++codePoint) {
    if (codePoint >= 0xD800 && codePoint <= 0xDFFF) continue;
    const std::string encoded = Utf8ToAnsi(Utf8Of(codePoint));
    ASSERT_EQ(encoded.size(), 1u);
    // A question mark means the character is unmapped, unless the input was the question mark
    // itself.
    if (encoded == "?" && codePoint != U'?') continue;
    ++mapped;
    EXPECT_EQ(AnsiToUtf8(encoded), Utf8Of(codePoint)) << std::hex << uint32_t(codePoint);
  }
  // Exactly 256 characters map, each decodes back to itself, and each gives a different byte, so
  // encoding is the exact inverse of decoding.
  EXPECT_EQ(mapped, 256);
}

TEST(CodePage, MarksWhatItCannotRepresent) {
  EXPECT_EQ(Utf8ToAnsi("a\xC2\x80z"), "a?z") << "C1 controls other than the five unassigned bytes";
  EXPECT_EQ(Utf8ToAnsi("\xE4\xB8\xAD"), "?");
  // Written as \? so that two question marks followed by > cannot form a trigraph.
  EXPECT_EQ(Utf8ToAnsi("<\xF0\x9F\x98\x80>"), "<?\?>") << "one mark per UTF-16 unit";
  EXPECT_EQ(Utf8ToAnsi("\xC3(\xFF"), "?(?") << "malformed bytes";
  // An embedded NUL is converted like any other byte and does not end the text.
  EXPECT_EQ(Utf8ToAnsi(std::string("a\0b", 3)), std::string("a\0b", 3));
}

// Converted in place: text of ASCII alone stays as it is, the rest as Utf8ToAnsi makes it,
// wherever the first other byte lies against the eight-byte words the scan reads.
TEST(CodePage, ConvertsInPlaceAsUtf8ToAnsiDoes) {
  const std::string ascii(37, 'a');
  // The positions put the two-byte character at the start and end of an eight-byte word and in the
  // tail past the last full word.
  for (size_t at : {size_t{0}, size_t{7}, size_t{8}, size_t{15}, size_t{36}}) {
    std::string text = ascii;
    text.replace(at, 1, "\xC3\xA9");
    const std::string expected = Utf8ToAnsi(text);
    Utf8ToAnsiInPlace(text);
    EXPECT_EQ(text, expected) << "first other byte at " << at;
    EXPECT_EQ(text[at], '\xE9');
  }
  // Text made only of ASCII must come out unchanged.
  std::string text = ascii;
  Utf8ToAnsiInPlace(text);
  EXPECT_EQ(text, ascii);
}

}  // namespace
}  // namespace didu
