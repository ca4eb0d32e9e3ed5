/*
 * Concrete log validations: numeric ranges, date-time ranges given as ISO 8601 text, string
 * contents, string lengths and regular expressions. The range, date-time and pattern leaves reject
 * bad arguments by throwing from their constructors, so their Validate only compares. Date-time
 * bounds are read by a small ISO reader and compared on a chronological day line. String checks
 * read a value's own text or its default text. The enum and set types the string checks use are
 * registered with the reflection system at the end.
 */
#include <cmath>
#include <string_view>

#include <diduzedido/core/Validations.h>
#include <diduzedido/rtl/DateTime.h>
#include <diduzedido/rtl/Exceptions.h>
#include <diduzedido/rtl/Reflection.h>

#include "rtl/BuiltInTypes.h"
#include "rtl/Utf16.h"

namespace didu {

namespace {

// The text a string check reads: a string's own text, any other value's default text.
std::string TextOf(const TValue& AValue) { return AValue.IsString() ? AValue.AsString() : AValue.ToString(); }

// Reads exactly ADigits decimal digits at APos.
bool ReadDigits(std::string_view AText, size_t& APos, size_t ADigits, int& AResult) {
  // On any failure neither APos nor AResult changes: "1a" read as two digits fails without moving.
  if (APos + ADigits > AText.size()) return false;
  int result = 0;
  for (size_t i = 0; i < ADigits; ++i) {
    const char c = AText[APos + i];
    if (c < '0' || c > '9') return false;
    result = result * 10 + (c - '0');
  }
  APos += ADigits;
  AResult = result;
  return true;
}

bool ReadSeparator(std::string_view AText, size_t& APos, char ASeparator) {
  if (APos >= AText.size() || AText[APos] != ASeparator) return false;
  ++APos;
  return true;
}

// hh:mm[:ss[.fff]] with one to three digits of fraction.
bool ParseIsoTime(std::string_view AText, size_t& APos, TDateTime& ATime) {
  int hour = 0, minute = 0, second = 0, msec = 0;
  if (!ReadDigits(AText, APos, 2, hour) || !ReadSeparator(AText, APos, ':') || !ReadDigits(AText, APos, 2, minute))
    return false;
  if (ReadSeparator(AText, APos, ':')) {
    if (!ReadDigits(AText, APos, 2, second)) return false;
    if (ReadSeparator(AText, APos, '.')) {
      size_t digits = 0;
      // Up to four digits are counted so that a fourth is seen and refused. One or two digits are
      // scaled to milliseconds: ".5" gives 500, ".05" gives 50.
      while (APos + digits < AText.size() && digits < 4 && AText[APos + digits] >= '0' && AText[APos + digits] <= '9')
        ++digits;
      if (digits == 0 || digits > 3 || !ReadDigits(AText, APos, digits, msec)) return false;
      for (size_t i = digits; i < 3; ++i) msec *= 10;
    }
  }
  // Range checks on the parsed numbers are left to TryEncodeTime, whose result is returned.
  return TryEncodeTime(hour, minute, second, msec, ATime);
}

// YYYY-MM-DD, optionally followed by "T" or a blank and a time of day.
bool TryParseIsoDateTime(std::string_view AText, TDateTime& AResult) {
  size_t pos = 0;
  int year = 0, month = 0, day = 0;
  if (!ReadDigits(AText, pos, 4, year) || !ReadSeparator(AText, pos, '-') || !ReadDigits(AText, pos, 2, month) ||
      !ReadSeparator(AText, pos, '-') || !ReadDigits(AText, pos, 2, day))
    return false;
  TDateTime date;
  // The date is encoded before any time is read, so a bad date fails even when the rest would
  // parse.
  if (!TryEncodeDate(year, month, day, date)) return false;
  TDateTime time;
  if (pos < AText.size()) {
    if (AText[pos] != 'T' && AText[pos] != ' ') return false;
    ++pos;
    if (!ParseIsoTime(AText, pos, time)) return false;
  }
  // Trailing text after the date or time, such as a zone suffix, makes the whole bound invalid.
  if (pos != AText.size()) return false;
  // Before 1899-12-30 the time of day is the absolute fraction below the (negative) date.
  AResult = TDateTime(date < 0 ? date - time : date + time);
  return true;
}

// A date-time as days on a line that grows with time: before 1899-12-30 the fraction of
// a TDateTime runs against its integral part, so the raw numbers do not order correctly.
double ChronologicalDays(double ADateTime) {
  // Example: 06:00 and 18:00 on 1899-12-29 are -1.25 and -1.75 raw, in the wrong order; here they
  // become -0.75 and -0.25.
  if (ADateTime >= 0) return ADateTime;
  const double date = std::trunc(ADateTime);
  return date + (date - ADateTime);
}

double ParseBound(const std::string& ABound) {
  TDateTime result;
  if (!TryParseIsoDateTime(ABound, result))
    throw EConvertError(FormatMessage(
        "'%s' is not a valid ISO 8601 date or date-time (expected YYYY-MM-DD or YYYY-MM-DDThh:mm[:ss[.fff]])",
        {ABound}));
  // Bounds are stored already on the chronological line, so Validate compares plain doubles.
  return ChronologicalDays(result);
}

std::wstring ToCodePoints(std::string_view AText) {
  std::wstring result;
  result.reserve(AText.size());
  // Each UTF-8 sequence becomes one wide character, so pattern and text are matched per character
  // rather than per byte.
  for (size_t pos = 0; pos < AText.size();) result.push_back(static_cast<wchar_t>(DecodeUtf8(AText, pos)));
  return result;
}

// The default matcher of libstdc++ backtracks by recursion, one stack frame per character,
// and overflows the stack on texts of some hundred thousand characters; the polynomial
// matcher's depth depends on the pattern only. It cannot do back-references, so those are
// refused here rather than crashing later on a long value.
constexpr auto kPatternSyntax = std::regex_constants::ECMAScript
#ifdef __GLIBCXX__
                                | std::regex_constants::__polynomial
#endif
    ;

std::wregex CompilePattern(const std::string& APattern) {
  try {
    std::wregex compiled(ToCodePoints(APattern), kPatternSyntax);
    std::regex_match(std::wstring(), compiled);  // the matcher rejects back-references here
    return compiled;
  } catch (const std::regex_error& AError) {
    // A malformed pattern surfaces as EConvertError naming the pattern, thrown from the
    // validation's constructor.
    throw EConvertError(
        FormatMessage("'%s' is not a valid regular expression: %s", {APattern, std::string_view(AError.what())}));
  }
}

}  // namespace

// The base accepts no value; the leaves below say what they accept.
bool QLXLoggerBaseValidation::Validate(const TValue&) const { return false; }

std::string QLXLoggerBaseValidation::GetFormat(const TValue&) const { return FFormat; }

QLXLoggerRangeValidation::QLXLoggerRangeValidation(long double AMin, long double AMax, bool AReverseCondition,
                                                   TQLXLoggerLogLevel ALogLevel, std::string AFormat)
    : QLXLoggerValidation(AReverseCondition, ALogLevel, std::move(AFormat)), FMin(AMin), FMax(AMax) {
  // NaN bounds are refused because every comparison with NaN is false. Equal bounds are allowed
  // and admit exactly one value.
  if (std::isnan(AMin) || std::isnan(AMax) || AMin > AMax)
    throw EArgumentException("A range validation needs numeric bounds with Min <= Max");
}

bool QLXLoggerRangeValidation::Validate(const TValue& AValue) const {
  if (AValue.IsEmpty() || !AValue.IsType<long double>()) return false;
  const long double value = AValue.AsExtended();
  // Both bounds are inclusive.
  return value >= FMin && value <= FMax;
}

QLXLoggerDateTimeValidation::QLXLoggerDateTimeValidation(std::string AMin, std::string AMax, bool AReverseCondition,
                                                         TQLXLoggerLogLevel ALogLevel, std::string AFormat)
    : QLXLoggerValidation(AReverseCondition, ALogLevel, std::move(AFormat)),
      FMax(std::move(AMax)),
      FMin(std::move(AMin)),
      FMinDays(ParseBound(FMin)),
      FMaxDays(ParseBound(FMax)) {
  // Compared on the chronological line, so bounds before 1899-12-30 are ordered by real time.
  if (FMinDays > FMaxDays)
    throw EArgumentException(FormatMessage("A date-time validation needs Min <= Max, not '%s' > '%s'", {FMin, FMax}));
}

bool QLXLoggerDateTimeValidation::Validate(const TValue& AValue) const {
  if (AValue.IsEmpty() || !AValue.IsType<TDateTime>()) return false;
  const double value = AValue.AsType<TDateTime>();
  // A NaN date-time fails outright instead of reaching the comparisons.
  if (std::isnan(value)) return false;
  const double days = ChronologicalDays(value);
  return days >= FMinDays && days <= FMaxDays;
}

QLXLoggerStringValidation::QLXLoggerStringValidation(std::string AValue, TQLXLoggerStringValidationType AValidationType,
                                                     bool AReverseCondition, TQLXLoggerLogLevel ALogLevel,
                                                     std::string AFormat)
    : QLXLoggerValidation(AReverseCondition, ALogLevel, std::move(AFormat)),
      FValue(std::move(AValue)),
      FValidationType(AValidationType) {}

bool QLXLoggerStringValidation::Validate(const TValue& AValue) const {
  if (AValue.IsEmpty()) return false;
  const std::string text = TextOf(AValue);
  switch (FValidationType) {
    // An empty FValue is found in every text, so svtContains with it accepts any non-empty value.
    case TQLXLoggerStringValidationType::svtContains: return text.find(FValue) != std::string::npos;
    case TQLXLoggerStringValidationType::svtEquals: return text == FValue;
  }
  return false;
}

QLXLoggerStringLengthValidation::QLXLoggerStringLengthValidation(
    int32_t ALength, TQLXLoggerStringLengthValidationValueRelationShips AValueRelationShips, bool AReverseCondition,
    TQLXLoggerLogLevel ALogLevel, std::string AFormat)
    : QLXLoggerValidation(AReverseCondition, ALogLevel, std::move(AFormat)),
      FLength(ALength),
      FValueRelationShips(AValueRelationShips) {}

bool QLXLoggerStringLengthValidation::Validate(const TValue& AValue) const {
  if (AValue.IsEmpty()) return false;
  using R = TQLXLoggerStringLengthValidationValueRelationShip;
  // Compared as 64-bit so a negative Length stays below every length.
  const int64_t length = static_cast<int64_t>(Utf16Length(TextOf(AValue)));
  const int64_t bound = FLength;
  // The set's relations are alternatives: with Length 3 and {vrsLessThanValue, vrsEqualsValue},
  // lengths 0 to 3 pass, and an empty set passes nothing.
  return (FValueRelationShips.Contains(R::vrsLessThanValue) && length < bound) ||
         (FValueRelationShips.Contains(R::vrsEqualsValue) && length == bound) ||
         (FValueRelationShips.Contains(R::vrsGreaterThanValue) && length > bound);
}

QLXLoggerRegularExpressionValidation::QLXLoggerRegularExpressionValidation(std::string ARegularExpression,
                                                                           bool AReverseCondition,
                                                                           TQLXLoggerLogLevel ALogLevel,
                                                                           std::string AFormat)
    : QLXLoggerValidation(AReverseCondition, ALogLevel, std::move(AFormat)),
      FRegularExpression(std::move(ARegularExpression)),
      FCompiled(CompilePattern(FRegularExpression)) {}

bool QLXLoggerRegularExpressionValidation::Validate(const TValue& AValue) const {
  if (AValue.IsEmpty()) return false;
  // regex_match succeeds only when the pattern covers the whole text, not part of it.
  return std::regex_match(ToCodePoints(TextOf(AValue)), FCompiled);
}

}  // namespace didu

DIDU_REFLECT_BUILT_IN(Validations) {
  using namespace didu;
  ReflectEnum<TQLXLoggerStringValidationType>("TQLXLoggerStringValidationType", {"svtContains", "svtEquals"});
  ReflectEnum<TQLXLoggerStringLengthValidationValueRelationShip>(
      "TQLXLoggerStringLengthValidationValueRelationShip",
      {"vrsLessThanValue", "vrsEqualsValue", "vrsGreaterThanValue"});
  ReflectSet<TQLXLoggerStringLengthValidationValueRelationShips>("TQLXLoggerStringLengthValidationValueRelationShips");
}
