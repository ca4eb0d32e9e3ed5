// From a value to a dispatched entry: dispatch by kind, validations, the entry record.
#include <chrono>

#include <diduzedido/core/Logger.h>
#include <diduzedido/utils/LoggerUtils.h>

#include "core/EntryScratch.h"
#include "core/LoggerThreadState.h"
#include "rtl/CaseFolding.h"
#include "utils/MemoryProbe.h"

namespace didu {

namespace {

// The cast is applied to the held object, so any class derived from didu::Exception also counts as
// an exception here.
bool IsException(const TValue& AValue) { return dynamic_cast<const didu::Exception*>(AValue.AsObject()) != nullptr; }

// Leading and trailing characters of code 32 or below removed.
std::string_view TrimControls(std::string_view AText) {
  while (!AText.empty() && static_cast<unsigned char>(AText.front()) <= 32) AText.remove_prefix(1);
  while (!AText.empty() && static_cast<unsigned char>(AText.back()) <= 32) AText.remove_suffix(1);
  // Every byte of code 32 or below counts, so NUL, tabs and newlines go as well as spaces. For
  // example "\t A B \n" comes back as "A B", and a text made only of such bytes comes back empty.
  return AText;
}

// Hands ALogNested each exception nested in AException (std::throw_with_nested), the
// outermost first, with the logger indented one level deeper than for the one it is nested
// in and an ID one level below that one's.
template <class F>
void ForEachNestedException(TQLXCustomLogger& ALogger, const TValue& AException, const std::string& AID,
                            F&& ALogNested) {
  // The destructor undoes exactly as many Indent calls as were made. This happens even if
  // ALogNested throws, so the logger's indentation always returns to where it was on entry.
  struct TIndented {
    TQLXCustomLogger& Logger;
    int Levels = 0;
    ~TIndented() {
      for (; Levels > 0; --Levels) Logger.Unindent();
    }
  } indented{ALogger};
  // Each nested level appends ".0" to the ID of the one before. For example, an AID of "3" gives
  // "3.0" for the first nested exception and "3.0.0" for the one nested inside it.
  std::string id = AID;
  // The walk follows the chain until NestedException yields an empty value.
  for (TValue nested = AException.NestedException(); !nested.IsEmpty(); nested = nested.NestedException()) {
    ALogger.Indent();
    ++indented.Levels;
    id += ".0";
    ALogNested(nested, id);
  }
}

}  // namespace

// Picks one of four paths by the value's kind: object, record, array or plain value. An empty
// value that is not null produces no entry at all.
void TQLXCustomLogger::LogInternal(const TValue& AValue, const std::string& AValueName, TQLXLoggerLogLevel ALogLevel,
                                   const TQLXLoggerOutputParameters& AOutputParameters,
                                   const TQLXLoggerStringArray& APropertyNames,
                                   const TQLXLoggerBaseValidationArray& AValidations, const std::string& AID) {
  // A null value (an empty std::optional) is a value all the same, shown as one.
  if (AValue.IsEmpty() && !AValue.IsNull()) return;
  if (AValue.IsObject()) {
    // An exception is logged as one plain value rather than as an object with members, so
    // APropertyNames plays no part. Its nested exceptions then follow with the same level,
    // parameters and validations.
    if (IsException(AValue)) {
      LogValue(AValue, AValueName, ALogLevel, AOutputParameters, AValidations, AID);
      ForEachNestedException(*this, AValue, AID, [&](const TValue& ANested, const std::string& ANestedID) {
        LogValue(ANested, std::string(), ALogLevel, AOutputParameters, AValidations, ANestedID);
      });
    } else
      LogObject(AValue.AsObject(), AValueName, ALogLevel, AOutputParameters, APropertyNames, AValidations, AID);
  } else if (AValue.Kind() == TTypeKind::tkRecord) {
    LogRecord(AValue, AValueName, ALogLevel, AOutputParameters, APropertyNames, AValidations, AID);
  } else if (AValue.IsArray()) {
    LogArray(AValue, AValueName, ALogLevel, AOutputParameters, APropertyNames, AValidations, AID);
  } else {
    LogValue(AValue, AValueName, ALogLevel, AOutputParameters, AValidations, AID);
  }
}

void TQLXCustomLogger::FillEntry(TQLXLoggerOutputInformation& AEntry,
                                 const TQLXLoggerOutputParameters& AOutputParameters, const std::string& AID,
                                 TQLXLoggerLogLevel ALogLevel) {
  // The time stamp comes first, then the probes in this order. The one clock reading also
  // tells the memory probe whether its cached reading is still fresh, and starts the
  // logger's stopwatch for a level call that read no clock for it.
  const auto now = std::chrono::system_clock::now();
  const int64_t nowNanoseconds = std::chrono::duration_cast<std::chrono::nanoseconds>(now.time_since_epoch()).count();
  const TThreadStateLease state = ThreadState();
  TInternalStopwatch& stopWatch = state->StopWatch;
  // A start stamp of 0 means the stopwatch has not started yet. Only the first entry after a
  // FromEntryStamp start sets it, and later entries leave it alone.
  if (stopWatch.FromEntryStamp && stopWatch.StartStamp == 0) stopWatch.StartStamp = nowNanoseconds;
  // The logger's UtcTimeStamp setting chooses between a UTC and a local date-time built from the
  // same clock reading.
  AEntry.TimeStamp = UtcTimeStamp() ? ToUtcDateTime(now) : ToLocalDateTime(now);
  AEntry.ProcessID = TQLXLoggerUtils::GetProcessID();
  AEntry.ThreadID = TQLXLoggerUtils::GetThreadID();
  AEntry.MemoryUsage = MemoryUsageAt(nowNanoseconds);
  AEntry.LogLevel = ALogLevel;
  AEntry.Indent = state->Indent;
  AEntry.OutputParameters = AOutputParameters;
  AEntry.Outputs = Outputs();
  AEntry.ID = AID;
  AEntry.Host = FIPAddress;
  // When the thread state holds no source location, the entry gets a default-constructed one.
  AEntry.Location = state->Location ? *state->Location : TSourceLocation();
}

// The entry passes through ParseOutputResult before LogOutputInformation receives it.
void TQLXCustomLogger::RenderAndDispatch(TQLXLoggerOutputInformation& AEntry) {
  ParseOutputResult(AEntry);
  LogOutputInformation(AEntry);
}

void TQLXCustomLogger::LogValue(const TValue& AValue, const std::string& AValueName, TQLXLoggerLogLevel ALogLevel,
                                const TQLXLoggerOutputParameters& AOutputParameters,
                                const TQLXLoggerBaseValidationArray& AValidations, const std::string& AID) {
  const TEntryScratch entry;
  bool valid = true;
  // Every validation lends its format, even after one has refused; only the verdicts
  // stop at the first refusal.
  std::string& format = entry->Format;
  // A null validation adds no format but still adds a separator space. Two validations with
  // formats "A" and "B" build "A B ", which the trim below turns into "A B".
  for (const QLXLoggerBaseValidation* validation : AValidations) {
    if (validation) format += validation->GetFormat(AValue);
    format += ' ';
    if (valid) valid = ValidateValue(AValue, ALogLevel, validation);
  }
  // One refusal drops the entire entry, but only after every GetFormat call has already run.
  if (!valid) return;
  const std::string_view trimmed = TrimControls(format);
  // The string is only reassigned when trimming actually removed something, which avoids a copy in
  // the common case.
  if (trimmed.size() != format.size()) format = std::string(trimmed);
  entry->Values.resize(1);
  entry->Values[0] = AValue;
  entry->ValueNames.resize(1);
  entry->ValueNames[0] = AValueName;
  FillEntry(*entry, AOutputParameters, AID, ALogLevel);
  RenderAndDispatch(*entry);
}

void TQLXCustomLogger::LogInternalValue(const TValue& AValue, const std::string& AValueName,
                                        TQLXLoggerLogLevel ALogLevel,
                                        const TQLXLoggerOutputParameters& AOutputParameters,
                                        const TQLXLoggerStringArray& APropertyNames,
                                        const TQLXLoggerBaseValidationArray& AValidations,
                                        const TAttributes& AAttributes, const std::string& AID) {
  // With no property list every member is logged. Otherwise the name must be found in the list,
  // ignoring case.
  bool log = APropertyNames.empty() || FindPropertyName(APropertyNames, AValueName) >= 0;
  TQLXLoggerBaseValidationArray validations = AValidations;
  if (log) {
    for (const TAttributePtr& attribute : AAttributes) {
      // Each formatting attribute adds one entry, placed one level deeper. That entry is checked
      // only against AValidations; validation attributes collected from this member do not apply
      // to it.
      if (const auto* formatting = dynamic_cast<const QLXLoggerFormattingAttribute*>(attribute.get())) {
        // The member's ordinary entry is replaced by the formatted one.
        Indent();
        LogInternalFormat(formatting->GetFormat(AValue), {AValue}, ALogLevel, AOutputParameters, AValidations, AID);
        Unindent();
        log = false;
      }
      // Validation attributes are added to the member's own checks, which apply only to its
      // ordinary entry.
      if (const auto* validation = dynamic_cast<const QLXLoggerBaseValidation*>(attribute.get()))
        validations.push_back(validation);
    }
  }
  if (!log) return;
  Indent();
  // An empty property list is passed on, so this member's own members are not filtered by the
  // caller's list.
  LogInternal(AValue, AValueName, ALogLevel, AOutputParameters, {}, validations, AID);
  Unindent();
}

// Returns the index of the first case-folded match, or -1 when there is none. For example,
// ["Name","Age"] searched for "age" gives 1. Every name is folded again on each call.
int TQLXCustomLogger::FindPropertyName(const TQLXLoggerStringArray& APropertyNames, std::string_view AName) {
  const std::string wanted = FoldNameCase(AName);
  for (size_t i = 0; i < APropertyNames.size(); ++i)
    if (FoldNameCase(APropertyNames[i]) == wanted) return static_cast<int>(i);
  return -1;
}

void TQLXCustomLogger::LogInternalFormat(std::string_view AFormat, const TQLXLoggerValueArray& AValues,
                                         TQLXLoggerLogLevel ALogLevel,
                                         const TQLXLoggerOutputParameters& AOutputParameters,
                                         const TQLXLoggerBaseValidationArray& AValidations, const std::string& AID) {
  bool valid = true;
  // With a single value, every validation judges it, and checking stops at the first refusal.
  if (AValues.size() == 1) {
    for (size_t i = 0; valid && i < AValidations.size(); ++i)
      valid = ValidateValue(AValues[0], ALogLevel, AValidations[i]);
  } else {
    // Value I is judged by validation I alone; values without one pass.
    for (size_t i = 0; valid && i < AValues.size(); ++i)
      valid = ValidateValue(AValues[i], ALogLevel, i < AValidations.size() ? AValidations[i] : nullptr);
  }
  if (!valid) return;
  const TEntryScratch entry;
  entry->Values.assign(AValues.begin(), AValues.end());
  // Format entries carry values but no value names.
  entry->ValueNames.clear();
  entry->Format = AFormat;
  FillEntry(*entry, AOutputParameters, AID, ALogLevel);
  RenderAndDispatch(*entry);
}

// Returns whether the object's members should be logged. ALogValue, AUseFilters and AFilters are
// changed only when a matching attribute is present. The last formatting attribute decides
// logMembers, and the last class filter decides AFilters.
bool TQLXCustomLogger::LogFormatter(const TValue& AValue, TQLXLoggerLogLevel ALogLevel,
                                    const TQLXLoggerOutputParameters& AOutputParameters,
                                    const TQLXLoggerBaseValidationArray& AValidations, const std::string& AID,
                                    const TAttributes& AAttributes, bool& ALogValue, bool& AUseFilters,
                                    TQLXLoggerFilters& AFilters) {
  bool logMembers = true;
  for (const TAttributePtr& attribute : AAttributes) {
    if (const auto* formatting = dynamic_cast<const QLXLoggerFormattingAttribute*>(attribute.get())) {
      LogInternalFormat(formatting->GetFormat(AValue), {AValue}, ALogLevel, AOutputParameters, AValidations, AID);
      logMembers = formatting->LogProperties();
      ALogValue = !logMembers;
    }
    if (const auto* filter = dynamic_cast<const QLXLoggerClassFilter*>(attribute.get())) {
      AUseFilters = true;
      AFilters = filter->Filter();
    }
  }
  return logMembers;
}

bool TQLXCustomLogger::ValidateValue(const TValue& AValue, TQLXLoggerLogLevel ALogLevel,
                                     const QLXLoggerBaseValidation* AValidation) {
  // A missing validation never refuses.
  if (!AValidation) return true;
  // A validation set to All matches every level the entry is logged at.
  const bool levelMatches = AValidation->FLogLevel == ALogLevel || AValidation->FLogLevel == TQLXLoggerLogLevel::All;
  // The check runs even when the level does not match.
  const bool passed = AValidation->Validate(AValue);
  // The entry passes only when the level matches and Validate returned false, or returned true
  // under FReverseCondition. For example, a Debug validation judged for an Info entry returns
  // false, and that entry is dropped.
  return levelMatches && (AValidation->FReverseCondition ? passed : !passed);
}

}  // namespace didu
