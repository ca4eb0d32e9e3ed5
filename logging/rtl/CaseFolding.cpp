/*
 * Upper-cases names for case-insensitive comparison. ASCII bytes are mapped directly. Other UTF-8
 * sequences are decoded and passed through towupper_l in a C.UTF-8 locale, or copied unchanged
 * when that locale could not be created.
 */
#include "rtl/CaseFolding.h"

#include <locale.h>
#include <wctype.h>

#include "rtl/Utf16.h"

namespace didu {

namespace {

locale_t Utf8CaseLocale() {
  // Created on first call and kept for the life of the process; newlocale returns a null locale
  // when the system has no C.UTF-8 data, and FoldNameCase checks for that.
  static const locale_t locale = ::newlocale(LC_CTYPE_MASK, "C.UTF-8", static_cast<locale_t>(nullptr));
  return locale;
}

char AsciiUpperChar(char AChar) { return AChar >= 'a' && AChar <= 'z' ? static_cast<char>(AChar - 'a' + 'A') : AChar; }

}  // namespace

std::string FoldNameCase(std::string_view AName) {
  const locale_t locale = Utf8CaseLocale();
  std::string folded;
  folded.reserve(AName.size());
  for (size_t pos = 0; pos < AName.size();) {
    if (static_cast<unsigned char>(AName[pos]) < 0x80) {
      folded += AsciiUpperChar(AName[pos++]);
      continue;
    }
    const size_t start = pos;
    const char32_t codePoint = DecodeUtf8(AName, pos);
    // U+FFFD with only one byte consumed marks a malformed byte. A real U+FFFD in the text spans
    // three bytes, so it still goes through the upper-case mapping.
    if (codePoint == 0xFFFD && pos - start == 1) {
      folded += AName[start];  // a malformed byte stays itself
    } else if (locale != nullptr) {
      AppendUtf8(folded, static_cast<char32_t>(::towupper_l(static_cast<wint_t>(codePoint), locale)));
    } else {
      AppendUtf8(folded, codePoint);
    }
  }
  return folded;
}

}  // namespace didu
