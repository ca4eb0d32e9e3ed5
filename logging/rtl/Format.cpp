/*
 * Implements a printf-like Format over a span of tagged arguments. TFormatter walks the format
 * once, copying literal text and turning %% into %. For each directive it parses an optional "N:"
 * index, a '-' flag, a width and a precision (digits or '*'), then a type letter. The argument is
 * rendered into FPiece by type, and AppendPadded pads that piece with spaces to the width. An
 * index resets the argument cursor, so later directives go on from there; a missing argument, an
 * unknown type or a mismatched argument type throws EConvertError.
 */
#include <algorithm>
#include <charconv>
#include <limits>

#include <diduzedido/rtl/Conversions.h>
#include <diduzedido/rtl/Exceptions.h>
#include <diduzedido/rtl/Format.h>
#include <diduzedido/rtl/FormatFloat.h>

#include "rtl/Utf16.h"

namespace didu {

namespace {

// Tells an absent precision apart from an explicit zero; a '*' precision whose argument is
// negative also yields it.
constexpr int kNoPrecision = -1;

struct TDirective {
  bool LeftJustify = false;
  int Width = 0;
  int Precision = kNoPrecision;
  char Type = 0;  // lower case
};

bool IsDigit(char AChar) { return AChar >= '0' && AChar <= '9'; }

// Writes an optional minus, then zero-pads the digits to AMinDigits; e.g. magnitude 42, negative,
// 5 digits gives "-00042". A negative AMinDigits (no precision) pads nothing.
void AppendDecimal(std::string& AOut, uint64_t AMagnitude, bool ANegative, int AMinDigits) {
  char buffer[24];
  const auto result = std::to_chars(buffer, buffer + sizeof buffer, AMagnitude);
  const auto length = static_cast<int>(result.ptr - buffer);
  if (ANegative) AOut += '-';
  if (length < AMinDigits) AOut.append(static_cast<size_t>(AMinDigits - length), '0');
  AOut.append(buffer, result.ptr);
}

// Renders one format string; the state is the argument cursor and the output.
class TFormatter {
 public:
  TFormatter(std::string_view AFormat, std::span<const TVarRec> AArgs, const TFormatSettings& ASettings)
      : FFormat(AFormat), FArgs(AArgs), FSettings(ASettings) {}

  std::string Run() {
    FResult.reserve(FFormat.size() + 16);
    size_t pos = 0;
    while (pos < FFormat.size()) {
      const size_t percent = FFormat.find('%', pos);
      if (percent == std::string_view::npos) {
        FResult.append(FFormat.substr(pos));
        break;
      }
      FResult.append(FFormat.substr(pos, percent - pos));
      pos = percent + 1;
      // A '%' at the very end falls through to ParseDirective, which finds no type letter and
      // throws.
      if (pos < FFormat.size() && FFormat[pos] == '%') {
        FResult += '%';
        ++pos;
        continue;
      }
      TDirective directive;
      pos = ParseDirective(pos, directive);
      // Any '*' arguments are taken before the value, since ParseDirective runs before
      // NextArgument here.
      AppendDirective(directive, NextArgument());
    }
    return std::move(FResult);
  }

 private:
  [[noreturn]] void RaiseInvalid() const { throw EConvertError(FormatMessage(messages::SInvalidFormat, {FFormat})); }

  [[noreturn]] void RaiseMissing() const { throw EConvertError(FormatMessage(messages::SArgumentMissing, {FFormat})); }

  // Throws once the cursor has passed the end, including after an "N:" index beyond the argument
  // count.
  const TVarRec& NextArgument() {
    if (FArgIndex >= FArgs.size()) RaiseMissing();
    return FArgs[FArgIndex++];
  }

  // Digits saturate instead of overflowing; the caller clamps.
  static size_t ReadDigits(std::string_view AText, size_t& APos) {
    size_t value = 0;
    for (; APos < AText.size() && IsDigit(AText[APos]); ++APos)
      value = std::min<size_t>(value * 10 + static_cast<size_t>(AText[APos] - '0'), std::numeric_limits<int>::max());
    return value;
  }

  // A width or precision: digits, or "*" for the next argument. ANegative when "*" gives
  // a negative number, AAbsent when there is neither.
  int ReadCount(size_t& APos, int AAbsent, int ANegative) {
    if (APos < FFormat.size() && FFormat[APos] == '*') {
      ++APos;
      const TVarRec& arg = NextArgument();
      int64_t value;
      switch (arg.VType()) {
        case TVarType::vtInteger: value = arg.VInteger(); break;
        case TVarType::vtInt64: value = arg.VInt64(); break;
        // An unsigned count is capped before the signed cast, so a huge value cannot turn
        // negative.
        case TVarType::vtUInt64: value = static_cast<int64_t>(std::min<uint64_t>(arg.VUInt64(), MaxFormatWidth)); break;
        default: RaiseInvalid();
      }
      return value < 0 ? ANegative : static_cast<int>(std::min<int64_t>(value, MaxFormatWidth));
    }
    const size_t start = APos;
    const size_t value = ReadDigits(FFormat, APos);
    return APos == start ? AAbsent : static_cast<int>(std::min<size_t>(value, MaxFormatWidth));
  }

  // Leading digits count as an argument index only when a ':' follows; otherwise parsing restarts
  // at APos and the same digits are read again as the width. E.g. "%1:5d" moves the cursor to 1
  // with width 5, while "%5d" gives width 5 and leaves the cursor alone.
  size_t ParseDirective(size_t APos, TDirective& ADirective) {
    size_t indexEnd = APos;
    const size_t index = ReadDigits(FFormat, indexEnd);
    if (indexEnd < FFormat.size() && FFormat[indexEnd] == ':') {
      FArgIndex = index;
      APos = indexEnd + 1;
    }
    if (APos < FFormat.size() && FFormat[APos] == '-') {
      ADirective.LeftJustify = true;
      ++APos;
    }
    ADirective.Width = ReadCount(APos, 0, 0);
    if (APos < FFormat.size() && FFormat[APos] == '.') {
      ++APos;
      ADirective.Precision = ReadCount(APos, 0, kNoPrecision);
    }
    if (APos >= FFormat.size()) RaiseInvalid();
    // Setting bit 0x20 folds ASCII upper-case letters to lower case, so "%D" and "%d" behave the
    // same.
    const char type = static_cast<char>(FFormat[APos] | 0x20);
    if (std::string_view("duxefgnmps").find(type) == std::string_view::npos) RaiseInvalid();
    ADirective.Type = type;
    return APos + 1;
  }

  void AppendDirective(const TDirective& ADirective, const TVarRec& AArg) {
    FPiece.clear();
    // FPiece is cleared above, so padding measures only this directive's text; 'e', 'f', 'g', 'n'
    // and 'm' all go to AppendFloat.
    switch (ADirective.Type) {
      case 'd': AppendSigned(ADirective, AArg); break;
      case 'u': AppendUnsigned(ADirective, AArg); break;
      case 'x': AppendHex(ADirective, AArg); break;
      case 'p': AppendPointer(ADirective, AArg); break;
      case 's': AppendString(ADirective, AArg); break;
      default: AppendFloat(ADirective, AArg); break;
    }
    AppendPadded(ADirective);
  }

  void AppendPadded(const TDirective& ADirective) {
    // The length comes from Utf16Length rather than the byte size and is only computed when a
    // width was given. E.g. width 5 and length 3 add two spaces, on the left unless '-' was given.
    const size_t length = ADirective.Width > 0 ? Utf16Length(FPiece) : 0;
    const size_t padding = length < static_cast<size_t>(ADirective.Width) ? ADirective.Width - length : 0;
    if (!ADirective.LeftJustify) FResult.append(padding, ' ');
    FResult += FPiece;
    if (ADirective.LeftJustify) FResult.append(padding, ' ');
  }

  void AppendSigned(const TDirective& ADirective, const TVarRec& AArg) {
    int64_t value;
    switch (AArg.VType()) {
      case TVarType::vtInteger: value = AArg.VInteger(); break;
      case TVarType::vtInt64: value = AArg.VInt64(); break;
      case TVarType::vtUInt64: return AppendDecimal(FPiece, AArg.VUInt64(), false, ADirective.Precision);
      default: RaiseInvalid();
    }
    // Negates in unsigned arithmetic, so INT64_MIN gives 9223372036854775808 without signed
    // overflow.
    const uint64_t magnitude = value < 0 ? ~static_cast<uint64_t>(value) + 1 : static_cast<uint64_t>(value);
    AppendDecimal(FPiece, magnitude, value < 0, ADirective.Precision);
  }

  // The bit pattern of the argument's own width, read as unsigned.
  uint64_t UnsignedPattern(const TVarRec& AArg) const {
    switch (AArg.VType()) {
      // A negative 32-bit integer keeps its 32-bit pattern, e.g. -1 gives 4294967295, not 64 one
      // bits.
      case TVarType::vtInteger: return static_cast<uint32_t>(AArg.VInteger());
      case TVarType::vtInt64: return static_cast<uint64_t>(AArg.VInt64());
      case TVarType::vtUInt64: return AArg.VUInt64();
      default: RaiseInvalid();
    }
  }

  void AppendUnsigned(const TDirective& ADirective, const TVarRec& AArg) {
    AppendDecimal(FPiece, UnsignedPattern(AArg), false, ADirective.Precision);
  }

  void AppendHex(const TDirective& ADirective, const TVarRec& AArg) {
    FPiece += IntToHex(UnsignedPattern(AArg), ADirective.Precision);
  }

  void AppendPointer(const TDirective& ADirective, const TVarRec& AArg) {
    if (AArg.VType() != TVarType::vtPointer) RaiseInvalid();
    // At least 8 hex digits, more when a larger precision is given.
    FPiece += IntToHex(reinterpret_cast<uintptr_t>(AArg.VPointer()), std::max(ADirective.Precision, 8));
  }

  void AppendString(const TDirective& ADirective, const TVarRec& AArg) {
    std::string_view text;
    std::string character;
    if (AArg.VType() == TVarType::vtString) {
      text = AArg.VString();
    } else if (AArg.VType() == TVarType::vtChar) {
      // The character is encoded into the local string that text then views, so that string must
      // outlive the append below.
      AppendUtf8(character, AArg.VChar());
      text = character;
    } else {
      RaiseInvalid();
    }
    FPiece += ADirective.Precision == kNoPrecision ? text : Utf16Left(text, static_cast<size_t>(ADirective.Precision));
  }

  void AppendFloat(const TDirective& ADirective, const TVarRec& AArg) {
    if (AArg.VType() != TVarType::vtExtended) RaiseInvalid();
    const long double value = AArg.VExtended();
    const auto precisionOr = [&](int ADefault) {
      return ADirective.Precision == kNoPrecision ? ADefault : ADirective.Precision;
    };
    // Fixed notations keep the platform's 18 significant digits.
    constexpr int kFixedPrecision = 18;
    // 'e' and 'g' use the precision as significant digits (default 15) with 3 exponent digits.
    // 'f', 'n' and 'm' keep 18 significant digits and use it as decimals, defaulting to 2, or to
    // CurrencyDecimals for 'm'.
    switch (ADirective.Type) {
      case 'e': FPiece = FloatToStrF(value, TFloatFormat::ffExponent, precisionOr(15), 3, FSettings); break;
      case 'g': FPiece = FloatToStrF(value, TFloatFormat::ffGeneral, precisionOr(15), 3, FSettings); break;
      case 'f': FPiece = FloatToStrF(value, TFloatFormat::ffFixed, kFixedPrecision, precisionOr(2), FSettings); break;
      case 'n': FPiece = FloatToStrF(value, TFloatFormat::ffNumber, kFixedPrecision, precisionOr(2), FSettings); break;
      default:
        FPiece = FloatToStrF(value, TFloatFormat::ffCurrency, kFixedPrecision, precisionOr(FSettings.CurrencyDecimals),
                             FSettings);
        break;
    }
  }

  std::string_view FFormat;
  std::span<const TVarRec> FArgs;
  const TFormatSettings& FSettings;
  // Next argument to consume; ParseDirective may reset it from an "N:" index.
  size_t FArgIndex = 0;
  std::string FResult;
  std::string FPiece;
};

}  // namespace

std::string Format(std::string_view AFormat, std::span<const TVarRec> AArgs, const TFormatSettings& ASettings) {
  return TFormatter(AFormat, AArgs, ASettings).Run();
}

std::string Format(std::string_view AFormat, std::initializer_list<TVarRec> AArgs, const TFormatSettings& ASettings) {
  // The initializer list lives until the end of the full call, so the span stays valid while
  // Format runs.
  return Format(AFormat, std::span<const TVarRec>(AArgs.begin(), AArgs.size()), ASettings);
}

}  // namespace didu
