// The leaf validations: each pairs one check on a value with the level, format and
// reverse flag of its base. A validation's verdict is read through the logger's
// ValidateValue, so "passes the check" here means "the value satisfies the condition".
#pragma once

#include <cstdint>
#include <regex>
#include <string>

#include <diduzedido/core/Validation.h>
#include <diduzedido/rtl/Set.h>

namespace didu {

enum class TQLXLoggerStringValidationType : uint8_t { svtContains = 0, svtEquals = 1 };

enum class TQLXLoggerStringLengthValidationValueRelationShip : uint8_t {
  vrsLessThanValue = 0,
  vrsEqualsValue = 1,
  vrsGreaterThanValue = 2
};
using TQLXLoggerStringLengthValidationValueRelationShips = TSet<TQLXLoggerStringLengthValidationValueRelationShip>;

// Numbers between Min and Max, both included. Bounds must be numbers with Min <= Max.
class QLXLoggerRangeValidation : public QLXLoggerValidation {
 public:
  QLXLoggerRangeValidation(long double AMin, long double AMax, bool AReverseCondition = false,
                           TQLXLoggerLogLevel ALogLevel = TQLXLoggerLogLevel::All, std::string AFormat = {});
  bool Validate(const TValue& AValue) const override;
  long double Min() const noexcept { return FMin; }
  long double Max() const noexcept { return FMax; }

 private:
  long double FMin;
  long double FMax;
};

// Date-time values between Min and Max, both included. The bounds are ISO 8601 dates
// ("2024-01-31") or date-times ("2024-01-31T12:30:00", seconds and milliseconds optional,
// "T" or a blank between); anything else raises EConvertError.
class QLXLoggerDateTimeValidation : public QLXLoggerValidation {
 public:
  QLXLoggerDateTimeValidation(std::string AMin, std::string AMax, bool AReverseCondition = false,
                              TQLXLoggerLogLevel ALogLevel = TQLXLoggerLogLevel::All, std::string AFormat = {});
  bool Validate(const TValue& AValue) const override;
  const std::string& Min() const noexcept { return FMin; }
  const std::string& Max() const noexcept { return FMax; }

 private:
  std::string FMax;
  std::string FMin;
  double FMinDays;  // the bounds on a timeline that grows with time, also before 1899-12-30
  double FMaxDays;
};

// The value's text contains or equals Value, letter case counting.
class QLXLoggerStringValidation : public QLXLoggerValidation {
 public:
  QLXLoggerStringValidation(std::string AValue, TQLXLoggerStringValidationType AValidationType,
                            bool AReverseCondition = false, TQLXLoggerLogLevel ALogLevel = TQLXLoggerLogLevel::All,
                            std::string AFormat = {});
  bool Validate(const TValue& AValue) const override;
  const std::string& Value() const noexcept { return FValue; }
  TQLXLoggerStringValidationType ValidationType() const noexcept { return FValidationType; }

 private:
  std::string FValue;
  TQLXLoggerStringValidationType FValidationType;
};

// The value's text, counted in UTF-16 units, stands in at least one of the given
// relations to Length. An empty set of relations is never satisfied.
class QLXLoggerStringLengthValidation : public QLXLoggerValidation {
 public:
  QLXLoggerStringLengthValidation(int32_t ALength,
                                  TQLXLoggerStringLengthValidationValueRelationShips AValueRelationShips,
                                  bool AReverseCondition = false,
                                  TQLXLoggerLogLevel ALogLevel = TQLXLoggerLogLevel::All, std::string AFormat = {});
  bool Validate(const TValue& AValue) const override;
  int32_t Length() const noexcept { return FLength; }
  TQLXLoggerStringLengthValidationValueRelationShips ValueRelationShips() const noexcept { return FValueRelationShips; }

 private:
  int32_t FLength;
  TQLXLoggerStringLengthValidationValueRelationShips FValueRelationShips;
};

// The whole of the value's text matches an ECMAScript regular expression. The pattern
// works on code points, so "." takes one character however many bytes it has. A pattern
// that does not compile, or that uses back-references, raises EConvertError at construction.
class QLXLoggerRegularExpressionValidation : public QLXLoggerValidation {
 public:
  explicit QLXLoggerRegularExpressionValidation(std::string ARegularExpression, bool AReverseCondition = false,
                                                TQLXLoggerLogLevel ALogLevel = TQLXLoggerLogLevel::All,
                                                std::string AFormat = {});
  bool Validate(const TValue& AValue) const override;
  const std::string& RegularExpression() const noexcept { return FRegularExpression; }

 private:
  std::string FRegularExpression;
  std::wregex FCompiled;
};

}  // namespace didu
