// The printf-like Format routine and its argument record TVarRec.
//
// A format string is literal text, "%%" for a percent sign, and directives
//   "%" [index ":"] ["-"] [width] ["." precision] type
// with the type letter in either case:
//   d  signed decimal          (integer arguments; precision = minimum digits)
//   u  unsigned decimal        (a negative 32-bit value shows its 32-bit pattern)
//   x  upper-case hexadecimal  (-1 gives FFFFFFFF as 32-bit, sixteen F as 64-bit)
//   e  scientific "-d.ddd...E+ddd", precision = significant digits (default 15)
//   f  fixed, precision = decimals (default 2)
//   g  general: the shorter notation, up to precision significant digits (default 15),
//      no trailing zeros; scientific as "1.5E020" (at least three exponent digits)
//   n  as f, with thousands separators
//   m  money in the locale's currency layout, precision = decimals (default
//      CurrencyDecimals)
//   p  pointer, upper-case hexadecimal, at least 8 digits
//   s  string or character; precision = maximum length in UTF-16 code units
// e, f, g, n and m take floating-point arguments only, as the platform's routine does.
// "*" in place of the width or precision takes it from the next argument, which must be
// an integer. An index selects the argument; later directives continue after it. The
// width pads with blanks on the left, or on the right after "-", counting UTF-16 code
// units. Widths and precisions are clamped to MaxFormatWidth (Conversions.h).
//
// Errors raise EConvertError: "Format '<format>' invalid or incompatible with argument"
// for a malformed directive or a letter that does not fit its argument, and
// "No argument for format '<format>'" when the arguments run out.
#pragma once

#include <concepts>
#include <cstddef>
#include <cstdint>
#include <initializer_list>
#include <span>
#include <string>
#include <string_view>
#include <type_traits>

#include <diduzedido/rtl/FormatSettings.h>

namespace didu {

enum class TVarType : uint8_t { vtInteger, vtBoolean, vtChar, vtExtended, vtString, vtPointer, vtInt64, vtUInt64 };

// One argument of Format. It borrows strings like std::string_view does, so it lives no
// longer than the call it is made for. Integers map by width and signedness: signed up to
// 32 bits and unsigned up to 16 bits are vtInteger, unsigned 32-bit and signed 64-bit
// vtInt64, unsigned 64-bit vtUInt64. A plain char is read as Latin-1.
// An integer that is neither bool nor a character type: those have constructors of their own.
template <class T>
concept PlainInteger =
    std::integral<T> && !std::same_as<T, bool> && !std::same_as<T, char> && !std::same_as<T, char8_t> &&
    !std::same_as<T, char16_t> && !std::same_as<T, char32_t> && !std::same_as<T, wchar_t>;

class TVarRec {
 public:
  TVarRec(bool AValue) noexcept : FType(TVarType::vtBoolean) { FBoolean = AValue; }
  TVarRec(char AValue) noexcept : FType(TVarType::vtChar) { FChar = static_cast<unsigned char>(AValue); }
  TVarRec(char16_t AValue) noexcept : FType(TVarType::vtChar) { FChar = AValue; }
  TVarRec(char32_t AValue) noexcept : FType(TVarType::vtChar) { FChar = AValue; }

  template <PlainInteger T>
  TVarRec(T AValue) noexcept {
    if constexpr (std::is_signed_v<T> ? sizeof(T) <= 4 : sizeof(T) <= 2) {
      FType = TVarType::vtInteger;
      FInteger = static_cast<int32_t>(AValue);
    } else if constexpr (sizeof(T) <= 8 && (std::is_signed_v<T> || sizeof(T) <= 4)) {
      FType = TVarType::vtInt64;
      FInt64 = static_cast<int64_t>(AValue);
    } else {
      FType = TVarType::vtUInt64;
      FUInt64 = static_cast<uint64_t>(AValue);
    }
  }

  TVarRec(float AValue) noexcept : TVarRec(static_cast<long double>(AValue)) {}
  TVarRec(double AValue) noexcept : TVarRec(static_cast<long double>(AValue)) {}
  TVarRec(long double AValue) noexcept : FType(TVarType::vtExtended) { FExtended = AValue; }

  TVarRec(const char* AValue) noexcept : TVarRec(AValue == nullptr ? std::string_view() : std::string_view(AValue)) {}
  TVarRec(const std::string& AValue) noexcept : TVarRec(std::string_view(AValue)) {}
  TVarRec(std::string_view AValue) noexcept : FType(TVarType::vtString) { FString = {AValue.data(), AValue.size()}; }

  TVarRec(const void* AValue) noexcept : FType(TVarType::vtPointer) { FPointer = AValue; }
  TVarRec(std::nullptr_t) noexcept : TVarRec(static_cast<const void*>(nullptr)) {}

  TVarType VType() const noexcept { return FType; }
  int32_t VInteger() const noexcept { return FInteger; }
  int64_t VInt64() const noexcept { return FInt64; }
  uint64_t VUInt64() const noexcept { return FUInt64; }
  long double VExtended() const noexcept { return FExtended; }
  bool VBoolean() const noexcept { return FBoolean; }
  char32_t VChar() const noexcept { return FChar; }
  const void* VPointer() const noexcept { return FPointer; }
  std::string_view VString() const noexcept { return {FString.Data, FString.Size}; }

 private:
  struct TBorrowedString {
    const char* Data;
    size_t Size;
  };
  union {
    int32_t FInteger;
    int64_t FInt64;
    uint64_t FUInt64;
    long double FExtended;
    bool FBoolean;
    char32_t FChar;
    const void* FPointer;
    TBorrowedString FString;
  };
  TVarType FType;
};

std::string Format(std::string_view AFormat, std::span<const TVarRec> AArgs,
                   const TFormatSettings& ASettings = FormatSettings());
std::string Format(std::string_view AFormat, std::initializer_list<TVarRec> AArgs,
                   const TFormatSettings& ASettings = FormatSettings());

}  // namespace didu
