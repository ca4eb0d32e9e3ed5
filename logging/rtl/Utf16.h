// Strings are UTF-8 std::string, but the design counts characters the way UTF-16 does
// (string precision, length limits, positions). These helpers are the one place that
// counting happens. Malformed UTF-8 bytes count as one unit each and decode to U+FFFD.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>

namespace didu {

// Decodes the code point at AText[APos] and advances APos past it.
char32_t DecodeUtf8(std::string_view AText, size_t& APos) noexcept;

// Appends the UTF-8 form of ACodePoint (U+FFFD for surrogates and values above U+10FFFF).
void AppendUtf8(std::string& ATarget, char32_t ACodePoint);

// Number of UTF-16 code units AText takes.
size_t Utf16Length(std::string_view AText) noexcept;

// The longest prefix of AText that takes at most AUnits UTF-16 code units; a character
// that would be split in half is left out whole.
std::string_view Utf16Left(std::string_view AText, size_t AUnits) noexcept;

std::u16string ToUtf16(std::string_view AText);
// Lone surrogates become U+FFFD.
std::string FromUtf16(std::u16string_view AText);

// ASCII-only case helpers for identifiers, keys and tags.
std::string AsciiUpper(std::string_view AText);
std::string AsciiLower(std::string_view AText);
bool SameTextAscii(std::string_view ALeft, std::string_view ARight) noexcept;

}  // namespace didu
