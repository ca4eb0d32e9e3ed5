// The attribute family that steers what the logger writes: validations gate an entry and
// lend it their format, formatting attributes replace a value's entry by a formatted one,
// class filters narrow which members of a type are walked.
#pragma once

#include <string>
#include <vector>

#include <diduzedido/rtl/TypeInfo.h>
#include <diduzedido/rtl/Values.h>
#include <diduzedido/utils/LogTypes.h>

namespace didu {

class TQLXCustomLogger;

class QLXLoggerBaseValidation : public TCustomAttribute {
 public:
  QLXLoggerBaseValidation(bool AReverseCondition, TQLXLoggerLogLevel ALogLevel, std::string AFormat)
      : FLogLevel(ALogLevel), FReverseCondition(AReverseCondition), FFormat(std::move(AFormat)) {}

  // The check itself; the base accepts no value.
  virtual bool Validate(const TValue& AValue) const;
  // The format text this attribute lends to an entry.
  virtual std::string GetFormat(const TValue& AValue) const;

 protected:
  TQLXLoggerLogLevel LogLevel() const noexcept { return FLogLevel; }
  const std::string& Format() const noexcept { return FFormat; }
  bool ReverseCondition() const noexcept { return FReverseCondition; }

 private:
  friend class TQLXCustomLogger;  // ValidateValue reads the level and the reverse flag
  TQLXLoggerLogLevel FLogLevel;
  bool FReverseCondition;
  std::string FFormat;
};

// Validations passed to a logging call; the array does not own them.
using TQLXLoggerBaseValidationArray = std::vector<const QLXLoggerBaseValidation*>;

class QLXLoggerFormattingAttribute : public QLXLoggerBaseValidation {
 public:
  explicit QLXLoggerFormattingAttribute(std::string AFormat, bool ALogProperties = false,
                                        TQLXLoggerLogLevel ALogLevel = TQLXLoggerLogLevel::All)
      : QLXLoggerBaseValidation(false, ALogLevel, std::move(AFormat)), FLogProperties(ALogProperties) {}
  bool LogProperties() const noexcept { return FLogProperties; }

 private:
  bool FLogProperties;
};

class QLXLoggerClassFilter : public QLXLoggerBaseValidation {
 public:
  explicit QLXLoggerClassFilter(TQLXLoggerFilters AFilter, TQLXLoggerLogLevel ALogLevel = TQLXLoggerLogLevel::All,
                                std::string AFormat = {})
      : QLXLoggerBaseValidation(false, ALogLevel, std::move(AFormat)), FFilter(AFilter) {}
  TQLXLoggerFilters Filter() const noexcept { return FFilter; }

 private:
  TQLXLoggerFilters FFilter;
};

class QLXLoggerPropertyFilter : public QLXLoggerClassFilter {
 public:
  using QLXLoggerClassFilter::QLXLoggerClassFilter;
};

// The validations with public level, format and reverse flag; the leaf checks derive
// from it.
class QLXLoggerValidation : public QLXLoggerBaseValidation {
 public:
  using QLXLoggerBaseValidation::QLXLoggerBaseValidation;
  using QLXLoggerBaseValidation::Format;
  using QLXLoggerBaseValidation::LogLevel;
  using QLXLoggerBaseValidation::ReverseCondition;
};

}  // namespace didu
