/*
 * Turns long double values into text. FloatToStrF and FloatToStr give general, exponent, fixed,
 * number and currency forms. FormatFloat follows a pattern of '0', '#', '.', ',', exponent and
 * quoted literal elements, in up to three ';' sections. Both first convert the value into a
 * TDecimal (shortest round-trip digits from to_chars plus a decimal exponent), round it with
 * RoundTo, then write digits through DigitAt. A pattern section is scanned twice: once by
 * TSectionLayout to count places and once by TSectionWriter to emit text.
 */
#include <algorithm>
#include <array>
#include <cfloat>
#include <charconv>
#include <cmath>

#include <diduzedido/rtl/Conversions.h>
#include <diduzedido/rtl/FormatFloat.h>

namespace didu {

namespace {

// Precision is clamped to 1..18 significant digits, and exponent digits to at most 4.
constexpr int kMaxPrecision = 18;
constexpr int kMaxExponentDigits = 4;

// A finite value as decimal digits: |value| = 0.D1D2D3... x 10^Exponent.
struct TDecimal {
  enum class TKind : uint8_t { Finite, NaN, PositiveInfinity, NegativeInfinity };

  TKind Kind = TKind::Finite;
  bool Negative = false;
  // E.g. 123.45 is stored as digits 12345 with Exponent 3, and 0.005 as digit 5 with Exponent -2.
  int64_t Exponent = 0;
  int Count = 0;  // significant digits, no trailing zeros; 0 means the value is zero
  // ParseScientific stops writing at the array size, so a longer digit string is cut rather than
  // overflowing.
  std::array<char, 48> Digits{};

  bool IsZero() const { return Count == 0; }
  bool ShowsMinus() const { return Negative && !IsZero(); }
  // Positions outside 0..Count-1 read as '0', so callers may ask for places beyond the stored
  // digits.
  char DigitAt(int64_t AIndex) const {
    return AIndex >= 0 && AIndex < Count ? Digits[static_cast<size_t>(AIndex)] : '0';
  }

  // Keeps the first AKeep digits, rounding half away from zero.
  void RoundTo(int64_t AKeep) {
    if (AKeep >= Count) return;
    // A negative keep count means every digit lies below the last kept place, so the value becomes
    // zero; e.g. 0.0006 at 2 decimals keeps -1 digits and gives 0.
    if (AKeep < 0) {
      Count = 0;
    } else {
      // Only the first dropped digit decides: digits 12345 kept to 3 see '4' and give 123, while
      // 12355 gives 124. With keep 0, 0.006 at 2 decimals sees '6' and carries up to 0.01.
      const bool up = Digits[static_cast<size_t>(AKeep)] >= '5';
      Count = static_cast<int>(AKeep);
      if (up) CarryUp();
    }
    while (Count > 0 && Digits[static_cast<size_t>(Count - 1)] == '0') --Count;
    // A zero result resets Exponent to 0, the same state as a default-constructed zero.
    if (Count == 0) Exponent = 0;
  }

 private:
  // Adds one at the last kept digit and drops any trailing 9s that roll over; e.g. 9.995 kept to 3
  // digits is "999", which becomes digit '1' with Exponent 2, i.e. 10.
  void CarryUp() {
    int i = Count - 1;
    while (i >= 0 && Digits[static_cast<size_t>(i)] == '9') --i;
    if (i < 0) {
      Digits[0] = '1';
      Count = 1;
      ++Exponent;
    } else {
      ++Digits[static_cast<size_t>(i)];
      Count = i + 1;
    }
  }
};

// Reads the shortest scientific form "d.ddde+xx" that to_chars writes.
void ParseScientific(std::string_view AText, TDecimal& ADecimal) {
  // Skips a leading minus; the sign is already stored in Negative.
  size_t pos = AText.front() == '-' ? 1 : 0;
  for (; pos < AText.size() && AText[pos] != 'e'; ++pos)
    if (AText[pos] != '.' && static_cast<size_t>(ADecimal.Count) < ADecimal.Digits.size())
      ADecimal.Digits[static_cast<size_t>(ADecimal.Count++)] = AText[pos];
  int exponent = 0;
  // The exponent follows 'e' with a '+' that from_chars would not accept, so it is skipped; a '-'
  // is read by from_chars itself.
  if (pos + 1 < AText.size()) {
    const size_t start = pos + 1 + (AText[pos + 1] == '+' ? 1 : 0);
    std::from_chars(AText.data() + start, AText.data() + AText.size(), exponent);
  }
  // to_chars writes d.ddd x 10^e, which is 0.dddd x 10^(e+1); e.g. "1.2345e+02" gives digits 12345
  // and Exponent 3.
  ADecimal.Exponent = exponent + 1;
  while (ADecimal.Count > 0 && ADecimal.Digits[static_cast<size_t>(ADecimal.Count - 1)] == '0') --ADecimal.Count;
}

TDecimal ToDecimal(long double AValue) {
  TDecimal decimal;
  if (std::isnan(AValue)) {
    decimal.Kind = TDecimal::TKind::NaN;
  } else if (std::isinf(AValue)) {
    decimal.Kind = AValue > 0 ? TDecimal::TKind::PositiveInfinity : TDecimal::TKind::NegativeInfinity;
  } else if (AValue != 0) {
    decimal.Negative = AValue < 0;
    char buffer[64];
    // A value that converts to double exactly is printed as a double, which gives its shortest
    // double digits rather than the longer long double ones.
    const bool fitsDouble =
        std::fabs(AValue) <= DBL_MAX && static_cast<long double>(static_cast<double>(AValue)) == AValue;
    const auto result =
        fitsDouble
            ? std::to_chars(buffer, buffer + sizeof buffer, static_cast<double>(AValue), std::chars_format::scientific)
            : std::to_chars(buffer, buffer + sizeof buffer, AValue, std::chars_format::scientific);
    ParseScientific(std::string_view(buffer, static_cast<size_t>(result.ptr - buffer)), decimal);
  }
  return decimal;
}

std::string SpecialText(TDecimal::TKind AKind) {
  switch (AKind) {
    case TDecimal::TKind::NaN: return "NAN";
    case TDecimal::TKind::PositiveInfinity: return "INF";
    // Callers reach this only for non-finite kinds, so the default is negative infinity.
    default: return "-INF";
  }
}

// Writes Exponent digits, with AGroupSeparator before each remaining group of three; e.g. digits
// 1234567 with Exponent 7 and ',' give "1,234,567". Values below 1 give a single '0'.
void AppendIntegerPart(std::string& AOut, const TDecimal& ADecimal, std::string_view AGroupSeparator) {
  if (ADecimal.Exponent <= 0) {
    AOut += '0';
    return;
  }
  for (int64_t i = 0; i < ADecimal.Exponent; ++i) {
    AOut += ADecimal.DigitAt(i);
    const int64_t left = ADecimal.Exponent - 1 - i;
    if (left > 0 && left % 3 == 0) AOut += AGroupSeparator;
  }
}

// Writes exactly ADecimals digits after the separator, zeros past the stored ones; e.g. 12.5 with
// 3 decimals adds ".500".
void AppendFraction(std::string& AOut, const TDecimal& ADecimal, int64_t ADecimals,
                    std::string_view ADecimalSeparator) {
  if (ADecimals <= 0) return;
  AOut += ADecimalSeparator;
  for (int64_t j = 0; j < ADecimals; ++j) AOut += ADecimal.DigitAt(ADecimal.Exponent + j);
}

void AppendExponent(std::string& AOut, char ALetter, int64_t AExponent, int AMinDigits, bool AForceSign) {
  AOut += ALetter;
  if (AExponent < 0)
    AOut += '-';
  else if (AForceSign)
    AOut += '+';
  char buffer[24];
  // Writes the magnitude, then zero-pads; e.g. -5 with 2 minimum digits and 'E' gives "E-05".
  const auto result = std::to_chars(buffer, buffer + sizeof buffer, AExponent < 0 ? -AExponent : AExponent);
  const auto length = static_cast<int>(result.ptr - buffer);
  if (length < AMinDigits) AOut.append(static_cast<size_t>(AMinDigits - length), '0');
  AOut.append(buffer, result.ptr);
}

// ADecimal is already rounded to APrecision digits.
std::string GeneralText(const TDecimal& ADecimal, int APrecision, int AExponentDigits,
                        const TFormatSettings& ASettings) {
  if (ADecimal.IsZero()) return "0";
  std::string text = ADecimal.ShowsMinus() ? "-" : "";
  // Plain notation when the value is at least 1e-5 and its integer digits fit the precision:
  // 0.00001234 (Exponent -4) prints "0.00001234", while 123456 at precision 5 rounds to 12346 with
  // Exponent 6 and prints "1.2346E5" with 0 exponent digits.
  if (ADecimal.Exponent >= -4 && ADecimal.Exponent <= APrecision) {
    AppendIntegerPart(text, ADecimal, {});
    // A fraction of Count - Exponent digits prints just the significant digits, with no trailing
    // zeros; a whole number gets no fraction at all.
    AppendFraction(text, ADecimal, ADecimal.Count - ADecimal.Exponent, ASettings.DecimalSeparator);
  } else {
    text += ADecimal.Digits[0];
    if (ADecimal.Count > 1) {
      text += ASettings.DecimalSeparator;
      text.append(ADecimal.Digits.data() + 1, static_cast<size_t>(ADecimal.Count - 1));
    }
    AppendExponent(text, 'E', ADecimal.Exponent - 1, AExponentDigits, false);
  }
  return text;
}

// ADecimal is already rounded to APrecision digits.
std::string ExponentText(const TDecimal& ADecimal, int APrecision, int AExponentDigits,
                         const TFormatSettings& ASettings) {
  std::string text = ADecimal.ShowsMinus() ? "-" : "";
  text += ADecimal.DigitAt(0);
  // Always APrecision significant digits, padded with zeros; zero takes exponent 0, e.g. precision
  // 3 with 3 exponent digits gives "0.00E+000".
  if (APrecision > 1) {
    text += ASettings.DecimalSeparator;
    for (int i = 1; i < APrecision; ++i) text += ADecimal.DigitAt(i);
  }
  AppendExponent(text, 'E', ADecimal.IsZero() ? 0 : ADecimal.Exponent - 1, AExponentDigits, true);
  return text;
}

// The currency layouts with "$" for the currency string and "1" for the amount.
constexpr std::array<std::string_view, 4> kPositiveCurrency = {"$1", "1$", "$ 1", "1 $"};
constexpr std::array<std::string_view, 16> kNegativeCurrency = {"($1)", "-$1",  "$-1",   "$1-",  "(1$)", "-1$",
                                                                "1-$",  "1$-",  "-1 $",  "-$ 1", "1 $-", "$ 1-",
                                                                "$ -1", "1- $", "($ 1)", "(1 $)"};

std::string CurrencyText(std::string_view AAmount, bool ANegative, const TFormatSettings& ASettings) {
  // An out-of-range CurrencyFormat or NegCurrFormat setting falls back to entry 0.
  const std::string_view layout = ANegative
                                      ? kNegativeCurrency[ASettings.NegCurrFormat < 16 ? ASettings.NegCurrFormat : 0]
                                      : kPositiveCurrency[ASettings.CurrencyFormat < 4 ? ASettings.CurrencyFormat : 0];
  std::string text;
  // E.g. negative layout 8 "-1 $" with currency string "EUR" and amount "1.50" gives "-1.50 EUR".
  for (char c : layout) {
    if (c == '$')
      text += ASettings.CurrencyString;
    else if (c == '1')
      text += AAmount;
    else
      text += c;
  }
  return text;
}

// ---------------------------------------------------------------------------------------
// The number-pattern language

enum class TPatternItem : uint8_t { ZeroDigit, OptionalDigit, Point, Comma, Exponent, Literal };

struct TPatternElement {
  TPatternItem Kind;
  std::string_view Text;  // literal text, or the exponent specifier such as "E+00"
};

// Walks one section of a pattern element by element.
class TPatternScanner {
 public:
  explicit TPatternScanner(std::string_view ASection) : FSection(ASection) {}

  // Returns false at the end of the section; each call yields one element and moves past it.
  bool Next(TPatternElement& AElement) {
    if (FPos >= FSection.size()) return false;
    const size_t start = FPos;
    const char c = FSection[FPos++];
    switch (c) {
      case '0': AElement = {TPatternItem::ZeroDigit, {}}; return true;
      case '#': AElement = {TPatternItem::OptionalDigit, {}}; return true;
      case '.': AElement = {TPatternItem::Point, {}}; return true;
      case ',': AElement = {TPatternItem::Comma, {}}; return true;
      case '"':
      case '\'': {
        // Quoted text up to the matching quote becomes a literal without the quotes; an unclosed
        // quote runs to the end of the section.
        const size_t close = std::min(FSection.find(c, FPos), FSection.size());
        AElement = {TPatternItem::Literal, FSection.substr(FPos, close - FPos)};
        FPos = std::min(close + 1, FSection.size());
        return true;
      }
      case 'E':
      case 'e':
        // 'E' or 'e' starts an exponent only when followed by '+' or '-', and the zeros after it
        // set its digit count; otherwise the letter becomes a one-character literal.
        if (FPos < FSection.size() && (FSection[FPos] == '+' || FSection[FPos] == '-')) {
          ++FPos;
          while (FPos < FSection.size() && FSection[FPos] == '0') ++FPos;
          AElement = {TPatternItem::Exponent, FSection.substr(start, FPos - start)};
          return true;
        }
        break;
      default:
        while (FPos < FSection.size() && !IsSpecial(FSection[FPos])) ++FPos;
        break;
    }
    AElement = {TPatternItem::Literal, FSection.substr(start, FPos - start)};
    return true;
  }

 private:
  static bool IsSpecial(char AChar) {
    return AChar == '0' || AChar == '#' || AChar == '.' || AChar == ',' || AChar == '"' || AChar == '\'' ||
           AChar == 'E' || AChar == 'e';
  }

  std::string_view FSection;
  size_t FPos = 0;
};

bool IsDigitPlaceholder(TPatternItem AKind) {
  return AKind == TPatternItem::ZeroDigit || AKind == TPatternItem::OptionalDigit;
}

// What a section asks for, gathered before any digit is written.
struct TSectionLayout {
  int64_t IntegerPlaces = 0;
  int64_t DecimalPlaces = 0;
  int64_t MinIntegerDigits = 0;  // from the first "0" before the point
  int64_t MinDecimals = 0;       // up to the last "0" after the point
  bool Grouping = false;
  bool Scientific = false;
  bool ExponentSign = false;
  int ExponentDigits = 0;

  // Placeholders after the first exponent are not counted, and a comma turns on grouping wherever
  // it stands before the point. E.g. "#,##0.0#" gives IntegerPlaces 4, MinIntegerDigits 1,
  // DecimalPlaces 2, MinDecimals 1 and grouping.
  explicit TSectionLayout(std::string_view ASection) {
    TPatternScanner scanner(ASection);
    TPatternElement element;
    bool afterPoint = false;
    int64_t firstIntegerZero = -1;
    while (scanner.Next(element)) {
      if (IsDigitPlaceholder(element.Kind) && !Scientific) {
        const bool zero = element.Kind == TPatternItem::ZeroDigit;
        if (afterPoint) {
          if (zero) MinDecimals = DecimalPlaces + 1;
          ++DecimalPlaces;
        } else {
          if (zero && firstIntegerZero < 0) firstIntegerZero = IntegerPlaces;
          ++IntegerPlaces;
        }
      } else if (element.Kind == TPatternItem::Point) {
        afterPoint = true;
      } else if (element.Kind == TPatternItem::Comma) {
        Grouping |= !afterPoint;
      } else if (element.Kind == TPatternItem::Exponent && !Scientific) {
        Scientific = true;
        // Text looks like "E+00": its length minus the letter and sign is the exponent digit
        // count, capped at 4.
        ExponentSign = element.Text[1] == '+';
        ExponentDigits = std::min(static_cast<int>(element.Text.size() - 2), kMaxExponentDigits);
      }
    }
    // Counts every place from the first '0' on, so "#0#" asks for at least two integer digits.
    MinIntegerDigits = firstIntegerZero < 0 ? 0 : IntegerPlaces - firstIntegerZero;
  }

  // Scientific patterns keep one significant digit per place, while fixed ones keep every integer
  // digit plus DecimalPlaces; e.g. 123.456 with "0.00" keeps 3+2 = 5 digits, giving 123.46.
  int64_t DigitsToKeep(const TDecimal& ADecimal) const {
    return Scientific ? IntegerPlaces + DecimalPlaces : ADecimal.Exponent + DecimalPlaces;
  }
};

// Writes one section with a value already rounded for it (DigitsToKeep).
class TSectionWriter {
 public:
  TSectionWriter(const TSectionLayout& ALayout, const TDecimal& ADecimal, const TFormatSettings& ASettings)
      : FLayout(ALayout), FSettings(ASettings) {
    SplitDigits(ADecimal);
  }

  std::string Write(std::string_view ASection, bool AMinus) {
    std::string out = AMinus ? "-" : "";
    TPatternScanner scanner(ASection);
    TPatternElement element;
    while (scanner.Next(element)) {
      switch (element.Kind) {
        case TPatternItem::ZeroDigit:
        case TPatternItem::OptionalDigit: WritePlaceholder(out); break;
        case TPatternItem::Point: WritePoint(out); break;
        case TPatternItem::Comma: break;
        case TPatternItem::Exponent: WriteExponent(out, element.Text); break;
        case TPatternItem::Literal: out += element.Text; break;
      }
    }
    return out;
  }

 private:
  void SplitDigits(const TDecimal& ADecimal) {
    // In fixed layouts the integer digits are those before the point, none below 1. In scientific
    // layouts exactly IntegerPlaces digits lead, and FExponent shifts to match.
    int64_t integerCount = FLayout.Scientific ? FLayout.IntegerPlaces : std::max<int64_t>(ADecimal.Exponent, 0);
    if (ADecimal.IsZero()) integerCount = 0;
    for (int64_t i = 0; i < integerCount; ++i) FIntegerDigits += ADecimal.DigitAt(i);
    // E.g. 0.5 with "00.0" has no integer digits and is padded to "00".
    if (static_cast<int64_t>(FIntegerDigits.size()) < FLayout.MinIntegerDigits)
      FIntegerDigits.insert(
          0, static_cast<size_t>(FLayout.MinIntegerDigits - static_cast<int64_t>(FIntegerDigits.size())), '0');
    const int64_t firstDecimal = FLayout.Scientific ? FLayout.IntegerPlaces : ADecimal.Exponent;
    for (int64_t j = 0; j < FLayout.DecimalPlaces; ++j) FDecimalDigits += ADecimal.DigitAt(firstDecimal + j);
    // Trailing zeros in '#' places are dropped, but none up to the last '0' place.
    while (static_cast<int64_t>(FDecimalDigits.size()) > FLayout.MinDecimals && FDecimalDigits.back() == '0')
      FDecimalDigits.pop_back();
    // E.g. 12345 with "0.00E+00" is kept to 123 with Exponent 5; with IntegerPlaces 1 this yields
    // "1.23E+04".
    FExponent = ADecimal.IsZero() ? 0 : ADecimal.Exponent - FLayout.IntegerPlaces;
  }

  void WriteIntegerDigit(std::string& AOut, size_t AIndex) {
    AOut += FIntegerDigits[AIndex];
    const size_t left = FIntegerDigits.size() - 1 - AIndex;
    // The separator follows each digit that still has a multiple of three digits to its right, as
    // in "1,234,567"; scientific output never groups.
    if (FLayout.Grouping && !FLayout.Scientific && left > 0 && left % 3 == 0) AOut += FSettings.ThousandSeparator;
  }

  // Integer digits that have no placeholder of their own go out all at once: at the first
  // placeholder, or, when there is none, where the integer part ends.
  void WriteUnplacedDigits(std::string& AOut) {
    if (FUnplacedWritten) return;
    FUnplacedWritten = true;
    // Integer digits beyond the count of placeholders; e.g. 12345 with "#0" puts three digits out
    // before the first placeholder's own.
    const int64_t unplaced = static_cast<int64_t>(FIntegerDigits.size()) - FLayout.IntegerPlaces;
    for (int64_t k = 0; k < unplaced; ++k) WriteIntegerDigit(AOut, static_cast<size_t>(k));
  }

  void WritePlaceholder(std::string& AOut) {
    // Placeholders after the exponent write nothing.
    if (FExponentWritten) return;
    if (FPointWritten) {
      // A decimal place beyond the kept digits (trailing '#' zeros dropped) writes nothing.
      if (FDecimalIndex < FDecimalDigits.size()) AOut += FDecimalDigits[FDecimalIndex];
      ++FDecimalIndex;
      return;
    }
    WriteUnplacedDigits(AOut);
    // Aligns placeholders to the digits from the right; e.g. 5 with "###" gives indexes -2, -1 and
    // 0, so only the last place writes '5'. A negative index leaves that place empty.
    const int64_t k = FIntegerIndex++ + static_cast<int64_t>(FIntegerDigits.size()) - FLayout.IntegerPlaces;
    if (k >= 0) WriteIntegerDigit(AOut, static_cast<size_t>(k));
  }

  void WritePoint(std::string& AOut) {
    if (FPointWritten || FExponentWritten) return;
    WriteUnplacedDigits(AOut);
    FPointWritten = true;
    // The separator is left out when no decimal digit remains; e.g. 2.0 with "0.#" prints "2".
    if (!FDecimalDigits.empty()) AOut += FSettings.DecimalSeparator;
  }

  void WriteExponent(std::string& AOut, std::string_view ASpecifier) {
    // A second exponent specifier is copied as plain text.
    if (FExponentWritten) {
      AOut += ASpecifier;
      return;
    }
    WriteUnplacedDigits(AOut);
    FExponentWritten = true;
    // The specifier's own first letter is written, so "e-00" keeps a lower-case 'e'.
    AppendExponent(AOut, ASpecifier[0], FExponent, FLayout.ExponentDigits, FLayout.ExponentSign);
  }

  const TSectionLayout& FLayout;
  const TFormatSettings& FSettings;
  std::string FIntegerDigits;
  std::string FDecimalDigits;
  int64_t FExponent = 0;
  int64_t FIntegerIndex = 0;
  size_t FDecimalIndex = 0;
  bool FUnplacedWritten = false;
  bool FPointWritten = false;
  bool FExponentWritten = false;
};

// Up to three sections split at ";" outside quotes; further sections are ignored.
struct TSections {
  std::array<std::string_view, 3> Items;
  size_t Count = 0;

  explicit TSections(std::string_view AFormat) {
    size_t start = 0;
    char quote = 0;
    // The scan stops once three sections are found, dropping the rest; a ';' inside quotes does
    // not split.
    for (size_t i = 0; i < AFormat.size() && Count < Items.size(); ++i) {
      const char c = AFormat[i];
      if (quote != 0) {
        if (c == quote) quote = 0;
      } else if (c == '"' || c == '\'') {
        quote = c;
      } else if (c == ';') {
        Items[Count++] = AFormat.substr(start, i - start);
        start = i + 1;
      }
    }
    // The last section may be empty; e.g. "0;" yields "0" and "", and the empty one counts as
    // absent.
    if (Count < Items.size()) Items[Count++] = AFormat.substr(start);
  }

  // An empty section counts as absent, so a negative value with an empty second section uses
  // section 0 and gets a minus.
  bool Has(size_t AIndex) const { return AIndex < Count && !Items[AIndex].empty(); }
};

}  // namespace

std::string FloatToStrF(long double AValue, TFloatFormat AFormat, int APrecision, int ADigits,
                        const TFormatSettings& ASettings) {
  TDecimal decimal = ToDecimal(AValue);
  // NaN and infinities give fixed words, whatever the format and precision.
  if (decimal.Kind != TDecimal::TKind::Finite) return SpecialText(decimal.Kind);
  const int precision = std::clamp(APrecision, 1, kMaxPrecision);
  switch (AFormat) {
    case TFloatFormat::ffGeneral:
      decimal.RoundTo(precision);
      return GeneralText(decimal, precision, std::clamp(ADigits, 0, kMaxExponentDigits), ASettings);
    case TFloatFormat::ffExponent:
      decimal.RoundTo(precision);
      return ExponentText(decimal, precision, std::clamp(ADigits, 0, kMaxExponentDigits), ASettings);
    default: break;
  }
  // Rounds at ADigits decimals, but never to more than precision significant digits; e.g.
  // 1234.5678 with precision 6 and 2 digits keeps min(6, 4+2) = 6 digits, giving 1234.57.
  const int decimals = std::clamp(ADigits, 0, MaxFormatWidth);
  decimal.RoundTo(std::min<int64_t>(precision, decimal.Exponent + decimals));
  // A value with more integer digits than the precision falls back to general form; e.g. 1e20 at
  // precision 18 prints "1E20".
  if (decimal.Exponent > precision) return GeneralText(decimal, precision, 0, ASettings);
  std::string amount;
  AppendIntegerPart(amount, decimal,
                    AFormat == TFloatFormat::ffFixed ? std::string_view() : ASettings.ThousandSeparator);
  AppendFraction(amount, decimal, decimals, ASettings.DecimalSeparator);
  // A value rounded to zero shows no minus, so -0.001 with 2 decimals prints "0.00".
  if (AFormat == TFloatFormat::ffCurrency) return CurrencyText(amount, decimal.ShowsMinus(), ASettings);
  return decimal.ShowsMinus() ? "-" + amount : amount;
}

std::string FloatToStr(long double AValue, const TFormatSettings& ASettings) {
  return FloatToStrF(AValue, TFloatFormat::ffGeneral, 15, 0, ASettings);
}

std::string FormatFloat(std::string_view AFormat, long double AValue, const TFormatSettings& ASettings) {
  TDecimal decimal = ToDecimal(AValue);
  if (decimal.Kind != TDecimal::TKind::Finite) return SpecialText(decimal.Kind);
  const TSections sections(AFormat);
  // A negative value uses section 1 when present and then gets no minus, leaving any sign to that
  // section's literals.
  const size_t chosen = decimal.Negative && sections.Has(1) ? 1 : 0;
  // With no usable section, e.g. an empty pattern, the value prints as FloatToStr would print it.
  if (!sections.Has(chosen)) return FloatToStr(AValue, ASettings);

  const TSectionLayout layout(sections.Items[chosen]);
  decimal.RoundTo(layout.DigitsToKeep(decimal));
  // Rounding comes before the zero check, so 0.004 with "0.00;;'zero'" rounds to zero and prints
  // "zero".
  if (!decimal.IsZero())
    return TSectionWriter(layout, decimal, ASettings).Write(sections.Items[chosen], decimal.Negative && chosen == 0);

  // A value that rounds to zero takes the zero section, or the first, without a sign.
  const size_t zeroSection = sections.Has(2) ? 2 : 0;
  if (!sections.Has(zeroSection)) return FloatToStr(0, ASettings);
  const TSectionLayout zeroLayout(sections.Items[zeroSection]);
  // The zero section is written from a fresh zero TDecimal rather than the rounded value, and
  // never with a minus.
  return TSectionWriter(zeroLayout, TDecimal{}, ASettings).Write(sections.Items[zeroSection], false);
}

}  // namespace didu
