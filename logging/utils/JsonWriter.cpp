#include "utils/JsonWriter.h"

#include <algorithm>
#include <array>
#include <charconv>
#include <cmath>
#include <cstdint>
#include <cstring>
#include <limits>

#if defined(__SSE2__)
#include <emmintrin.h>
#endif

namespace didu {

namespace {

constexpr std::string_view kReplacementUtf8 = "\xEF\xBF\xBD";  // U+FFFD

// Bytes that may be copied as they are: printable ASCII other than the quote and the
// backslash. A table, as the test runs for every byte of every text.
constexpr std::array<bool, 256> MakePlainTable() {
  std::array<bool, 256> table{};
  for (int byte = 0x20; byte < 0x80; ++byte) table[static_cast<size_t>(byte)] = byte != '"' && byte != '\\';
  return table;
}
constexpr std::array<bool, 256> kPlain = MakePlainTable();

bool IsPlain(unsigned char AByte) noexcept { return kPlain[AByte]; }

constexpr size_t kBlock = 16;

// How many of the kBlock bytes at AData are plain before the first that is not: no byte
// below 0x20 or from 0x80 up, no quote, no backslash. kBlock when all are.
size_t PlainPrefix(const char* AData) noexcept {
#if defined(__SSE2__)
  const __m128i block = _mm_loadu_si128(reinterpret_cast<const __m128i*>(AData));
  // A signed comparison: bytes from 0x80 up are negative, so "below 0x20" finds them too.
  const __m128i special =
      _mm_or_si128(_mm_cmplt_epi8(block, _mm_set1_epi8(0x20)),
                   _mm_or_si128(_mm_cmpeq_epi8(block, _mm_set1_epi8('"')), _mm_cmpeq_epi8(block, _mm_set1_epi8('\\'))));
  const auto mask = static_cast<unsigned>(_mm_movemask_epi8(special));
  return mask == 0 ? kBlock : static_cast<size_t>(__builtin_ctz(mask));
#else
  size_t count = 0;
  while (count < kBlock && IsPlain(static_cast<unsigned char>(AData[count]))) ++count;
  return count;
#endif
}

bool IsUtf8Continuation(unsigned char AByte) noexcept { return (AByte & 0xC0) == 0x80; }

// The length of the well-formed UTF-8 sequence at APos (RFC 3629: no overlong forms, no
// surrogates, nothing above U+10FFFF), or 0 when the byte there starts none.
size_t WellFormedSequenceLength(std::string_view AText, size_t APos) noexcept {
  const auto at = [&](size_t AOffset) { return static_cast<unsigned char>(AText[APos + AOffset]); };
  const unsigned char lead = at(0);
  size_t length = 0;
  unsigned char low = 0x80, high = 0xBF;  // the range of the second byte
  if (lead >= 0xC2 && lead <= 0xDF) {
    length = 2;
  } else if (lead >= 0xE0 && lead <= 0xEF) {
    length = 3;
    if (lead == 0xE0) low = 0xA0;
    if (lead == 0xED) high = 0x9F;
  } else if (lead >= 0xF0 && lead <= 0xF4) {
    length = 4;
    if (lead == 0xF0) low = 0x90;
    if (lead == 0xF4) high = 0x8F;
  } else {
    return 0;
  }
  if (APos + length > AText.size() || at(1) < low || at(1) > high) return 0;
  for (size_t i = 2; i < length; ++i)
    if (!IsUtf8Continuation(at(i))) return 0;
  return length;
}

// The escape of a byte below 0x20, a quote or a backslash, written into AEscape.
std::string_view EscapeOf(unsigned char AByte, char (&AEscape)[6]) noexcept {
  switch (AByte) {
    case '"': return "\\\"";
    case '\\': return "\\\\";
    case '\b': return "\\b";
    case '\f': return "\\f";
    case '\n': return "\\n";
    case '\r': return "\\r";
    case '\t': return "\\t";
    default: break;
  }
  constexpr char kHex[] = "0123456789abcdef";
  AEscape[0] = '\\';
  AEscape[1] = 'u';
  AEscape[2] = '0';
  AEscape[3] = '0';
  AEscape[4] = kHex[AByte >> 4];
  AEscape[5] = kHex[AByte & 0x0F];
  return {AEscape, sizeof(AEscape)};
}

}  // namespace

TJsonWriter::TJsonWriter(std::string& ABuffer) : FOut(ABuffer), FLength(ABuffer.size()) {
  // The capacity the caller reserved is the room to start with.
  FOut.resize(std::max(FOut.capacity(), FLength + 64));
}

TJsonWriter::~TJsonWriter() { FOut.resize(FLength); }

void TJsonWriter::Grow(size_t ACount) { FOut.resize(std::max(FOut.size() * 2, FLength + ACount)); }

void TJsonWriter::String(std::string_view AText) {
  Separate();
  // Most text needs no escape: its size and the quotes are the room to start with.
  Room(AText.size() + 2);
  Put('"');
  AppendEscaped(AText);
  Put('"');
}

void TJsonWriter::AppendEscaped(std::string_view AText) {
  const char* data = AText.data();
  const size_t size = AText.size();
  size_t pos = 0;
  while (pos < size) {
    // Plain bytes are copied a block at a time while they are tested; the room holds the
    // rest of the text and one block more, so a block may be stored whole even where only
    // its start is kept.
    char* out = Room(size - pos + kBlock);
    size_t run = pos;
    while (run + kBlock <= size) {
      std::memcpy(out + (run - pos), data + run, kBlock);
      const size_t plain = PlainPrefix(data + run);
      run += plain;
      if (plain < kBlock) break;
    }
    for (; run < size && IsPlain(static_cast<unsigned char>(data[run])); ++run) out[run - pos] = data[run];
    Commit(run - pos);
    pos = run;
    if (pos == size) break;
    const auto byte = static_cast<unsigned char>(data[pos]);
    if (byte < 0x80) {
      char escape[6];
      Put(EscapeOf(byte, escape));
      ++pos;
    } else if (const size_t length = WellFormedSequenceLength(AText, pos); length != 0) {
      Put(AText.substr(pos, length));
      pos += length;
    } else {
      Put(kReplacementUtf8);
      ++pos;
    }
  }
}

template <class TNumber>
void TJsonWriter::AppendNumber(TNumber AValue) {
  Separate();
  constexpr size_t kLongest = 32;  // a double's shortest form takes at most 24
  char* out = Room(kLongest);
  Commit(static_cast<size_t>(std::to_chars(out, out + kLongest, AValue).ptr - out));
}

void TJsonWriter::Integer(int64_t AValue) { AppendNumber(AValue); }

void TJsonWriter::Unsigned(uint64_t AValue) { AppendNumber(AValue); }

void TJsonWriter::Float(double AValue) {
  if (std::isnan(AValue)) return String("NaN");
  if (std::isinf(AValue)) return String(AValue > 0 ? "Infinity" : "-Infinity");
  // to_chars writes "-0", which many readers take for the integer 0.
  if (AValue == 0 && std::signbit(AValue)) {
    Separate();
    return Put("-0.0");
  }
  // The shortest text that reads back as the same double; to_chars never writes a
  // leading "+" or a bare ".".
  AppendNumber(AValue);
}

void TJsonWriter::Float(long double AValue) {
  // Converting a finite value beyond double's range is undefined (an infinity, in
  // practice), and one within it rounds to nearest, which may give a zero: neither is the
  // value's kind, and the nearest double that still is replaces it.
  constexpr double kMax = std::numeric_limits<double>::max();
  if (std::isfinite(AValue) && std::fabs(AValue) > kMax) return Float(std::signbit(AValue) ? -kMax : kMax);
  const double nearest = static_cast<double>(AValue);
  if (nearest == 0 && AValue != 0) return Float(std::copysign(std::numeric_limits<double>::denorm_min(), nearest));
  Float(nearest);
}

void TJsonWriter::Boolean(bool AValue) {
  Separate();
  Put(AValue ? std::string_view("true") : std::string_view("false"));
}

void TJsonWriter::Null() {
  Separate();
  Put("null");
}

}  // namespace didu
