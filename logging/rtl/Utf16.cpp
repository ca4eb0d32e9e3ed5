/*
 * Decodes and encodes UTF-8 and, on top of that, counts, cuts and converts text in UTF-16 units;
 * it also changes and compares ASCII case. DecodeUtf8 reads one code point at APos and advances
 * APos. On any malformed input it yields U+FFFD and moves one byte, so loops built on it always
 * progress and never read past the end. Code points at or above U+10000 count as two UTF-16 units,
 * a surrogate pair; every other result, replacements included, counts as one.
 */
#include "rtl/Utf16.h"

namespace didu {

namespace {
constexpr char32_t kReplacement = 0xFFFD;

bool IsContinuation(unsigned char AByte) noexcept { return (AByte & 0xC0) == 0x80; }
}  // namespace

char32_t DecodeUtf8(std::string_view AText, size_t& APos) noexcept {
  // Precondition: APos < AText.size(); nothing here checks it.
  const auto lead = static_cast<unsigned char>(AText[APos]);
  if (lead < 0x80) {
    ++APos;
    return lead;
  }
  size_t length;
  char32_t codePoint;
  char32_t minimum;
  // The lead byte gives the length, its payload bits, and the smallest code point that length may
  // encode.
  if ((lead & 0xE0) == 0xC0) {
    length = 2, codePoint = lead & 0x1F, minimum = 0x80;
  } else if ((lead & 0xF0) == 0xE0) {
    length = 3, codePoint = lead & 0x0F, minimum = 0x800;
  } else if ((lead & 0xF8) == 0xF0) {
    length = 4, codePoint = lead & 0x07, minimum = 0x10000;
  } else {
    // A stray continuation byte or a lead of 0xF8 or above.
    ++APos;
    return kReplacement;
  }
  if (APos + length > AText.size()) {
    // Only the lead is consumed, so the bytes after it are read again as characters of their own.
    ++APos;
    return kReplacement;
  }
  for (size_t i = 1; i < length; ++i) {
    const auto next = static_cast<unsigned char>(AText[APos + i]);
    if (!IsContinuation(next)) {
      ++APos;
      return kReplacement;
    }
    codePoint = (codePoint << 6) | (next & 0x3F);
  }
  // Rejects overlong forms: C0 80 gives 0, below the minimum 0x80. It also rejects values past
  // U+10FFFF and UTF-16 surrogates.
  if (codePoint < minimum || codePoint > 0x10FFFF || (codePoint >= 0xD800 && codePoint <= 0xDFFF)) {
    ++APos;
    return kReplacement;
  }
  APos += length;
  return codePoint;
}

void AppendUtf8(std::string& ATarget, char32_t ACodePoint) {
  // Invalid code points are written as U+FFFD, bytes EF BF BD.
  if ((ACodePoint >= 0xD800 && ACodePoint <= 0xDFFF) || ACodePoint > 0x10FFFF) ACodePoint = kReplacement;
  if (ACodePoint < 0x80) {
    ATarget += static_cast<char>(ACodePoint);
  } else if (ACodePoint < 0x800) {
    ATarget += static_cast<char>(0xC0 | (ACodePoint >> 6));
    ATarget += static_cast<char>(0x80 | (ACodePoint & 0x3F));
  } else if (ACodePoint < 0x10000) {
    ATarget += static_cast<char>(0xE0 | (ACodePoint >> 12));
    ATarget += static_cast<char>(0x80 | ((ACodePoint >> 6) & 0x3F));
    ATarget += static_cast<char>(0x80 | (ACodePoint & 0x3F));
  } else {
    ATarget += static_cast<char>(0xF0 | (ACodePoint >> 18));
    ATarget += static_cast<char>(0x80 | ((ACodePoint >> 12) & 0x3F));
    ATarget += static_cast<char>(0x80 | ((ACodePoint >> 6) & 0x3F));
    ATarget += static_cast<char>(0x80 | (ACodePoint & 0x3F));
  }
}

size_t Utf16Length(std::string_view AText) noexcept {
  size_t units = 0;
  for (size_t pos = 0; pos < AText.size();) {
    // ASCII counts one unit without a call to the decoder.
    if (static_cast<unsigned char>(AText[pos]) < 0x80) {
      ++pos;
      ++units;
      continue;
    }
    units += DecodeUtf8(AText, pos) >= 0x10000 ? 2 : 1;
  }
  return units;
}

std::string_view Utf16Left(std::string_view AText, size_t AUnits) noexcept {
  size_t units = 0;
  size_t pos = 0;
  while (pos < AText.size()) {
    size_t next = pos;
    const size_t width = DecodeUtf8(AText, next) >= 0x10000 ? 2 : 1;
    // Stops before a character that would exceed AUnits, so a surrogate pair is never split: one
    // unit before U+1F600 returns empty text.
    if (units + width > AUnits) break;
    units += width;
    pos = next;
  }
  return AText.substr(0, pos);
}

std::u16string ToUtf16(std::string_view AText) {
  std::u16string result;
  // The result never has more units than the input has bytes, since a four-byte sequence gives two
  // units and every other step consumes at least one byte.
  result.reserve(AText.size());
  for (size_t pos = 0; pos < AText.size();) {
    char32_t codePoint = DecodeUtf8(AText, pos);
    if (codePoint >= 0x10000) {
      // U+1F600 less 0x10000 is 0xF600; the top ten bits give D83D and the low ten give DE00.
      codePoint -= 0x10000;
      result += static_cast<char16_t>(0xD800 + (codePoint >> 10));
      result += static_cast<char16_t>(0xDC00 + (codePoint & 0x3FF));
    } else {
      result += static_cast<char16_t>(codePoint);
    }
  }
  return result;
}

std::string FromUtf16(std::u16string_view AText) {
  std::string result;
  result.reserve(AText.size());
  for (size_t i = 0; i < AText.size(); ++i) {
    char32_t unit = AText[i];
    // Joins only a high surrogate followed by a low one; any lone surrogate passes alone and
    // AppendUtf8 turns it into U+FFFD.
    if (unit >= 0xD800 && unit <= 0xDBFF && i + 1 < AText.size() && AText[i + 1] >= 0xDC00 && AText[i + 1] <= 0xDFFF) {
      unit = 0x10000 + ((unit - 0xD800) << 10) + (AText[i + 1] - 0xDC00);
      ++i;
    }
    AppendUtf8(result, unit);
  }
  return result;
}

std::string AsciiUpper(std::string_view AText) {
  std::string result(AText);
  // Only a to z change; other bytes, including those of multibyte UTF-8, stay as they are.
  for (char& c : result)
    if (c >= 'a' && c <= 'z') c = static_cast<char>(c - 'a' + 'A');
  return result;
}

std::string AsciiLower(std::string_view AText) {
  std::string result(AText);
  for (char& c : result)
    if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
  return result;
}

bool SameTextAscii(std::string_view ALeft, std::string_view ARight) noexcept {
  if (ALeft.size() != ARight.size()) return false;
  for (size_t i = 0; i < ALeft.size(); ++i) {
    char l = ALeft[i], r = ARight[i];
    if (l >= 'a' && l <= 'z') l = static_cast<char>(l - 'a' + 'A');
    if (r >= 'a' && r <= 'z') r = static_cast<char>(r - 'a' + 'A');
    if (l != r) return false;
  }
  return true;
}

}  // namespace didu
