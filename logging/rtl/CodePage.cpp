#include <array>
#include <cstdint>
#include <cstring>

#include <diduzedido/rtl/CodePage.h>

#include "rtl/Utf16.h"

namespace didu {

namespace {

// The code points of bytes 0x80-0x9F; every other byte is its own code point.
constexpr std::array<char16_t, 32> kHighControlRow = {
    0x20AC, 0x0081, 0x201A, 0x0192, 0x201E, 0x2026, 0x2020, 0x2021,  // 80-87
    0x02C6, 0x2030, 0x0160, 0x2039, 0x0152, 0x008D, 0x017D, 0x008F,  // 88-8F
    0x0090, 0x2018, 0x2019, 0x201C, 0x201D, 0x2022, 0x2013, 0x2014,  // 90-97
    0x02DC, 0x2122, 0x0161, 0x203A, 0x0153, 0x009D, 0x017E, 0x0178,  // 98-9F
};

constexpr char16_t ByteToCodePoint(uint8_t AByte) {
  return AByte >= 0x80 && AByte < 0xA0 ? kHighControlRow[AByte - 0x80] : AByte;
}

// The UTF-8 form of each byte, precomputed so decoding is one lookup and one append.
struct TUtf8Form {
  uint8_t Length;
  char Bytes[3];
};

constexpr TUtf8Form Utf8FormOf(char16_t ACodePoint) {
  if (ACodePoint < 0x80) return {1, {static_cast<char>(ACodePoint), 0, 0}};
  if (ACodePoint < 0x800)
    return {2, {static_cast<char>(0xC0 | (ACodePoint >> 6)), static_cast<char>(0x80 | (ACodePoint & 0x3F)), 0}};
  return {3,
          {static_cast<char>(0xE0 | (ACodePoint >> 12)), static_cast<char>(0x80 | ((ACodePoint >> 6) & 0x3F)),
           static_cast<char>(0x80 | (ACodePoint & 0x3F))}};
}

constexpr auto kDecodeTable = [] {
  std::array<TUtf8Form, 256> table{};
  for (int byte = 0; byte < 256; ++byte) table[byte] = Utf8FormOf(ByteToCodePoint(static_cast<uint8_t>(byte)));
  return table;
}();

// Every character of the code page lies below U+2200, so encoding is one lookup in a
// table indexed by code point; 0 means "not in the code page" (U+0000 is ASCII and never
// looked up).
constexpr char32_t kEncodeLimit = 0x2200;
constexpr auto kEncodeTable = [] {
  std::array<uint8_t, kEncodeLimit> table{};
  for (int byte = 1; byte < 256; ++byte)
    table[ByteToCodePoint(static_cast<uint8_t>(byte))] = static_cast<uint8_t>(byte);
  return table;
}();

constexpr char kUnmappable = '?';

// ASCII is the same in both encodings, so runs of it are copied in one go; a run is found
// eight bytes at a time, since a whole batch of log lines is usually nothing else.
size_t AsciiRunEnd(std::string_view AText, size_t APos) noexcept {
  constexpr uint64_t kHighBits = 0x8080808080808080u;
  for (uint64_t word; APos + sizeof word <= AText.size(); APos += sizeof word) {
    std::memcpy(&word, AText.data() + APos, sizeof word);
    if (word & kHighBits) break;
  }
  while (APos < AText.size() && static_cast<unsigned char>(AText[APos]) < 0x80) ++APos;
  return APos;
}

}  // namespace

std::string Utf8ToAnsi(std::string_view AText) {
  std::string result;
  result.reserve(AText.size());
  for (size_t pos = 0; pos < AText.size();) {
    const size_t runEnd = AsciiRunEnd(AText, pos);
    result.append(AText, pos, runEnd - pos);
    pos = runEnd;
    if (pos == AText.size()) break;
    const char32_t codePoint = DecodeUtf8(AText, pos);
    if (codePoint < kEncodeLimit && kEncodeTable[codePoint] != 0) {
      result += static_cast<char>(kEncodeTable[codePoint]);
    } else {
      result += kUnmappable;
      if (codePoint >= 0x10000) result += kUnmappable;
    }
  }
  return result;
}

void Utf8ToAnsiInPlace(std::string& AText) {
  if (AsciiRunEnd(AText, 0) != AText.size()) AText = Utf8ToAnsi(AText);
}

std::string AnsiToUtf8(std::string_view AText) {
  std::string result;
  result.reserve(AText.size() + AText.size() / 4);
  for (size_t pos = 0; pos < AText.size(); ++pos) {
    const size_t runEnd = AsciiRunEnd(AText, pos);
    result.append(AText, pos, runEnd - pos);
    pos = runEnd;
    if (pos == AText.size()) break;
    const TUtf8Form& form = kDecodeTable[static_cast<unsigned char>(AText[pos])];
    result.append(form.Bytes, form.Length);
  }
  return result;
}

}  // namespace didu
