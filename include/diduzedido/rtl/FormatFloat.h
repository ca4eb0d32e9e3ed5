// Floating-point numbers as text, with the locale's separators.
//
// Digits: a value that a double holds exactly (every double, and long doubles made from
// one) is shown with the shortest digits that identify that double, so 0.1 prints as 0.1
// and 2.675 rounds to 2.68 at two decimals; other long doubles use their own shortest
// digits. Rounding to fewer digits goes half away from zero on those digits. Not-a-number
// and infinities print as NAN, INF and -INF. A value that rounds to zero has no minus sign.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>

#include <diduzedido/rtl/FormatSettings.h>

namespace didu {

enum class TFloatFormat : uint8_t {
  // Up to Precision significant digits without trailing zeros; fixed notation while the
  // decimal exponent lies in -5 .. Precision-1, else scientific ("1.5E20", "1E-6") with
  // at least Digits exponent digits and a sign only when negative.
  ffGeneral,
  // "-d.ddd...E+ddd": Precision significant digits, at least Digits exponent digits.
  ffExponent,
  // "-ddd.ddd" with Digits decimals. A value with more integer digits than Precision
  // falls back to ffGeneral.
  ffFixed,
  // As ffFixed, with thousands separators.
  ffNumber,
  // As ffNumber, placed by CurrencyFormat / NegCurrFormat around CurrencyString.
  ffCurrency
};

// APrecision is clamped to 1..18; ADigits to 0..4 for ffGeneral and ffExponent and to
// 0..MaxFormatWidth for the others.
std::string FloatToStrF(long double AValue, TFloatFormat AFormat, int APrecision, int ADigits,
                        const TFormatSettings& ASettings = FormatSettings());

// General notation with 15 significant digits: 512, 0.1, 1.5E20, 1E-6.
std::string FloatToStr(long double AValue, const TFormatSettings& ASettings = FormatSettings());

// The number-pattern language:
//   0      a digit, always shown          #      a digit, shown when significant
//   .      the decimal separator (the first one counts)
//   ,      anywhere before the point: group the integer digits by thousands
//   E+0 E-0 e+0 e-0   scientific notation; "+" shows the sign always, "-" only when
//          negative; the zeros give the exponent's minimum digits (at most 4)
//   'x' "x"  literal text; any other character is copied as it stands
//   ;      separates sections: positive;negative;zero. One section serves every value
//          (negatives get a leading "-"); an empty or missing negative or zero section
//          falls back to the first. A value that rounds to zero uses the zero section.
// Integer digits beyond the placeholders are all shown, before the first placeholder.
// An empty pattern gives FloatToStr.
std::string FormatFloat(std::string_view AFormat, long double AValue,
                        const TFormatSettings& ASettings = FormatSettings());

}  // namespace didu
