// The system's ANSI code page, Windows-1252, and its conversions to and from UTF-8.
#pragma once

#include <string>
#include <string_view>

namespace didu {

// Each character becomes one byte; a character the code page lacks becomes "?", and one
// outside the Basic Multilingual Plane becomes "??" because it is two UTF-16 units, so
// the result has exactly Utf16Length(AText) bytes. Malformed UTF-8 bytes become "?" each.
std::string Utf8ToAnsi(std::string_view AText);
// The same in AText's own buffer, untouched when it is ASCII alone (the same in both).
void Utf8ToAnsiInPlace(std::string& AText);

// Decodes every byte. The five bytes the code page leaves unassigned (0x81, 0x8D, 0x8F,
// 0x90, 0x9D) decode to the C1 controls of the same number, which Utf8ToAnsi maps back,
// so Utf8ToAnsi(AnsiToUtf8(bytes)) == bytes for any bytes.
std::string AnsiToUtf8(std::string_view AText);

}  // namespace didu
