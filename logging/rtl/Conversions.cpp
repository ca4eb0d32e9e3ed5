#include <algorithm>
#include <charconv>
#include <limits>
#include <type_traits>

#include <diduzedido/rtl/Conversions.h>
#include <diduzedido/rtl/Exceptions.h>

namespace didu {

namespace {

int HexDigitValue(char AChar) noexcept {
  if (AChar >= '0' && AChar <= '9') return AChar - '0';
  if (AChar >= 'A' && AChar <= 'F') return AChar - 'A' + 10;
  if (AChar >= 'a' && AChar <= 'f') return AChar - 'a' + 10;
  return -1;
}

int DecimalDigitValue(char AChar) noexcept { return AChar >= '0' && AChar <= '9' ? AChar - '0' : -1; }

// Reads the magnitude after the sign; false when there is no digit, a stray character or
// a value above the limit: ADecimalLimit for decimal digits, AHexLimit for hexadecimal ones.
bool ParseMagnitude(std::string_view AText, size_t APos, uint64_t ADecimalLimit, uint64_t AHexLimit,
                    uint64_t& AMagnitude) noexcept {
  unsigned base = 10;
  // Only "$" and "0x" introduce hexadecimal: a bare "x" would make text such as "x3", a
  // mistyped or foreign setting, read as a number.
  if (APos < AText.size() && AText[APos] == '$') {
    base = 16;
    ++APos;
  } else if (APos + 1 < AText.size() && AText[APos] == '0' && (AText[APos + 1] == 'x' || AText[APos + 1] == 'X')) {
    base = 16;
    APos += 2;
  }
  if (APos >= AText.size()) return false;
  const uint64_t limit = base == 16 ? AHexLimit : ADecimalLimit;
  uint64_t magnitude = 0;
  for (; APos < AText.size(); ++APos) {
    const int digit = base == 16 ? HexDigitValue(AText[APos]) : DecimalDigitValue(AText[APos]);
    if (digit < 0) return false;
    if (magnitude > (limit - static_cast<uint64_t>(digit)) / base) return false;
    magnitude = magnitude * base + static_cast<uint64_t>(digit);
  }
  AMagnitude = magnitude;
  return true;
}

template <typename T>
bool TryParseSigned(std::string_view AText, T& AValue) noexcept {
  size_t pos = 0;
  while (pos < AText.size() && AText[pos] == ' ') ++pos;
  bool negative = false;
  if (pos < AText.size() && (AText[pos] == '+' || AText[pos] == '-')) {
    negative = AText[pos] == '-';
    ++pos;
  }
  const auto max = static_cast<uint64_t>(std::numeric_limits<T>::max());
  // Hexadecimal text is a bit pattern: $FFFFFFFF reads as -1, as stored configurations
  // written by the platform expect; decimal text is range-checked.
  const uint64_t unsignedMax = static_cast<uint64_t>(std::numeric_limits<std::make_unsigned_t<T>>::max());
  uint64_t magnitude;
  if (!ParseMagnitude(AText, pos, negative ? max + 1 : max, negative ? max + 1 : unsignedMax, magnitude)) return false;
  // Two's complement negation in the unsigned type gives the minimum without overflow.
  AValue = static_cast<T>(negative ? ~magnitude + 1 : magnitude);
  return true;
}

[[noreturn]] void RaiseInvalidInteger(std::string_view AText) {
  throw EConvertError(FormatMessage(messages::SInvalidInteger, {AText}));
}

}  // namespace

bool TryStrToInt(std::string_view AText, int32_t& AValue) noexcept { return TryParseSigned(AText, AValue); }

bool TryStrToInt64(std::string_view AText, int64_t& AValue) noexcept { return TryParseSigned(AText, AValue); }

int32_t StrToInt(std::string_view AText) {
  int32_t value;
  if (!TryStrToInt(AText, value)) RaiseInvalidInteger(AText);
  return value;
}

int64_t StrToInt64(std::string_view AText) {
  int64_t value;
  if (!TryStrToInt64(AText, value)) RaiseInvalidInteger(AText);
  return value;
}

int32_t StrToIntDef(std::string_view AText, int32_t ADefault) noexcept {
  int32_t value;
  return TryStrToInt(AText, value) ? value : ADefault;
}

int64_t StrToInt64Def(std::string_view AText, int64_t ADefault) noexcept {
  int64_t value;
  return TryStrToInt64(AText, value) ? value : ADefault;
}

std::string IntToStr(int64_t AValue) {
  char buffer[24];
  const auto result = std::to_chars(buffer, buffer + sizeof buffer, AValue);
  return std::string(buffer, result.ptr);
}

std::string UIntToStr(uint64_t AValue) {
  char buffer[24];
  const auto result = std::to_chars(buffer, buffer + sizeof buffer, AValue);
  return std::string(buffer, result.ptr);
}

std::string IntToHex(uint64_t AValue, int ADigits) {
  static constexpr char kDigits[] = "0123456789ABCDEF";
  char buffer[16];
  int count = 0;
  do {
    buffer[15 - count++] = kDigits[AValue & 0xF];
    AValue >>= 4;
  } while (AValue != 0);
  const int width = std::clamp(ADigits, count, MaxFormatWidth);
  std::string result(static_cast<size_t>(width - count), '0');
  result.append(buffer + 16 - count, static_cast<size_t>(count));
  return result;
}

}  // namespace didu
