// Integer text conversions with the platform's rules.
//
// Parsing accepts leading blanks (spaces), an optional "+" or "-", and then decimal
// digits, or hexadecimal digits after "$", "x", "X", "0x" or "0X". Nothing may follow the
// number, and a value outside the target type's range is an error: hexadecimal text is a
// number like any other, so "$FFFFFFFF" does not fit a 32-bit signed integer.
// Errors raise EConvertError "'<text>' is not a valid integer value".
#pragma once

#include <concepts>
#include <cstdint>
#include <string>
#include <string_view>
#include <type_traits>

namespace didu {

// The largest field width, precision or digit count the formatting routines honour;
// larger requests are clamped to it, so a pattern such as "%999999999d" cannot make a
// single directive allocate without bound.
inline constexpr int MaxFormatWidth = 4096;

bool TryStrToInt(std::string_view AText, int32_t& AValue) noexcept;
bool TryStrToInt64(std::string_view AText, int64_t& AValue) noexcept;
int32_t StrToInt(std::string_view AText);
int64_t StrToInt64(std::string_view AText);
int32_t StrToIntDef(std::string_view AText, int32_t ADefault) noexcept;
int64_t StrToInt64Def(std::string_view AText, int64_t ADefault) noexcept;

std::string IntToStr(int64_t AValue);
std::string UIntToStr(uint64_t AValue);
// Unsigned arguments keep their value instead of being read as a signed 64-bit number.
template <std::unsigned_integral T>
  requires(!std::same_as<T, bool>)
std::string IntToStr(T AValue) { return UIntToStr(AValue); }

// Upper-case hexadecimal digits of the value's bit pattern, at least ADigits of them
// (ADigits is clamped to MaxFormatWidth).
std::string IntToHex(uint64_t AValue, int ADigits);
// A signed value shows the pattern of its own width: IntToHex(int32_t{-1}, 1) is
// "FFFFFFFF", IntToHex(int64_t{-1}, 1) sixteen F digits.
template <std::integral T>
  requires(!std::same_as<T, bool>)
std::string IntToHex(T AValue, int ADigits) {
  return IntToHex(static_cast<uint64_t>(static_cast<std::make_unsigned_t<T>>(AValue)), ADigits);
}

}  // namespace didu
