// Objects, records and arrays logged member by member through their type information.
#include <algorithm>

#include <diduzedido/core/Logger.h>

#include "rtl/Utf16.h"

namespace didu {

namespace {

using TVisibilities = TSet<TMemberVisibility>;

// Private and protected members are excluded from every walk, whatever filters the logger or a
// class holds.
const TVisibilities UnsupportedVisibilityMembers{TMemberVisibility::mvPrivate, TMemberVisibility::mvProtected};

// A missing type counts as unsupported, as do method, interface, class-reference and procedure
// kinds. Members of these kinds are skipped before any visibility filter is consulted.
bool IsUnsupportedKind(const TRttiType* AType) {
  if (!AType) return true;
  switch (AType->Kind()) {
    case TTypeKind::tkUnknown:
    case TTypeKind::tkMethod:
    case TTypeKind::tkInterface:
    case TTypeKind::tkClassRef:
    case TTypeKind::tkProcedure: return true;
    default: return false;
  }
}

// Public is excluded when neither public filter is held, published likewise.
void ExcludeUnfiltered(TQLXLoggerFilters AFilters, TVisibilities& AExcluded) {
  if (!AFilters.Contains(TQLXLoggerFilter::lfPublic) && !AFilters.Contains(TQLXLoggerFilter::lfPublicWithAttributes))
    AExcluded.Include(TMemberVisibility::mvPublic);
  if (!AFilters.Contains(TQLXLoggerFilter::lfPublished) &&
      !AFilters.Contains(TQLXLoggerFilter::lfPublishedWithAttributes))
    AExcluded.Include(TMemberVisibility::mvPublished);
}

// The filter a member needs by its visibility and whether it carries attributes; members
// of other visibilities need none here.
bool HoldsFilterFor(TQLXLoggerFilters AFilters, const TRttiMember& AMember) {
  const bool attributed = AMember.HasAttributes();
  switch (AMember.Visibility()) {
    case TMemberVisibility::mvPublic:
      // For example, a public property that carries an attribute passes only when
      // lfPublicWithAttributes is held; lfPublic alone does not admit it.
      return AFilters.Contains(attributed ? TQLXLoggerFilter::lfPublicWithAttributes : TQLXLoggerFilter::lfPublic);
    case TMemberVisibility::mvPublished:
      return AFilters.Contains(attributed ? TQLXLoggerFilter::lfPublishedWithAttributes
                                          : TQLXLoggerFilter::lfPublished);
    default: return true;
  }
}

}  // namespace

// Compared upper-cased, so "Owner", "owner" and "OWNER" are all refused. LogObject applies the
// same test to class names.
bool TQLXCustomLogger::IsUnsupportedPropertyName(std::string_view APropertyName) {
  const std::string upper = AsciiUpper(APropertyName);
  return upper == "PARENT" || upper == "OWNER" || upper == "TOUCH";
}

namespace {
// Starts from private and protected and adds public and published by the logger's filters; with
// AUseFilters the class's filters can add more, so a member must pass both. Example: the logger
// holds lfPublic and lfPublished, the class only lfPublished, so public members are excluded.
TVisibilities ExcludedVisibilities(TQLXLoggerFilters ALoggerFilters, bool AUseFilters, TQLXLoggerFilters AFilters) {
  TVisibilities excluded = UnsupportedVisibilityMembers;
  ExcludeUnfiltered(ALoggerFilters, excluded);
  if (AUseFilters) ExcludeUnfiltered(AFilters, excluded);
  return excluded;
}
}  // namespace

// A null field is refused; otherwise its type kind and visibility decide. Whether its attributes
// match the held filters is checked separately in LogRecord.
bool TQLXCustomLogger::CanLogField(const TRttiField* AField, bool AUseFilters, TQLXLoggerFilters AFilters) {
  const TVisibilities excluded = ExcludedVisibilities(Filters(), AUseFilters, AFilters);
  if (!AField) return false;
  if (IsUnsupportedKind(AField->MemberType())) return false;
  return !excluded.Contains(AField->Visibility());
}

// Besides the field rules, a property must be readable and its name must not be one of the refused
// names.
bool TQLXCustomLogger::CanLogProperty(const TRttiProperty* AProperty, bool AUseFilters, TQLXLoggerFilters AFilters) {
  const TVisibilities excluded = ExcludedVisibilities(Filters(), AUseFilters, AFilters);
  if (!AProperty || !AProperty->IsReadable()) return false;
  if (IsUnsupportedKind(AProperty->MemberType())) return false;
  if (excluded.Contains(AProperty->Visibility())) return false;
  return !IsUnsupportedPropertyName(AProperty->Name());
}

void TQLXCustomLogger::LogObject(TObject* AObject, const std::string& AValueName, TQLXLoggerLogLevel ALogLevel,
                                 const TQLXLoggerOutputParameters& AOutputParameters,
                                 const TQLXLoggerStringArray& APropertyNames,
                                 const TQLXLoggerBaseValidationArray& AValidations, const std::string& AID) {
  if (!AObject) return;
  const TRttiType* type = AObject->ClassType();
  const std::string& className = type->Name();
  // An object of a class already being walked further up gets no entry at all.
  std::vector<std::string>& walked = PropList();
  if (std::find(walked.begin(), walked.end(), className) != walked.end()) return;
  // The guard pops the class name on every way out of this method, including the early returns
  // below and exceptions. The list therefore holds only the classes of objects still being walked.
  walked.push_back(className);
  struct TGuard {
    std::vector<std::string>& List;
    ~TGuard() { List.pop_back(); }
  } guard{walked};

  if (IsUnsupportedPropertyName(className)) return;
  const TValue objectValue = TValue::FromObject(AObject);
  // By default the object's own value is logged and no class filter applies. LogFormatter receives
  // these variables with the class's attributes, and a false result ends the walk with nothing
  // logged.
  bool logValue = true;
  bool useFilters = false;
  TQLXLoggerFilters filters;
  if (!LogFormatter(objectValue, ALogLevel, AOutputParameters, AValidations, AID, type->GetAttributes(), logValue,
                    useFilters, filters))
    return;
  if (logValue) LogValue(objectValue, AValueName, ALogLevel, AOutputParameters, AValidations, AID);

  const TQLXLoggerFilters loggerFilters = Filters();
  std::vector<std::string> logged;
  // index counts logged properties only, so child IDs stay dense: with AID "4" and the second of
  // three properties skipped, the logged ones get "4.0" and "4.1".
  int index = 0;
  for (const TRttiProperty* property : type->GetProperties()) {
    // Only the first logged property of each name, in GetProperties order, gets an entry.
    if (std::find(logged.begin(), logged.end(), property->Name()) != logged.end()) continue;
    if (!CanLogProperty(property, useFilters, filters)) continue;
    // The property must hold the filter its visibility and attributes call for in the logger's
    // filters, and in the class filter too when one is in use.
    if (!HoldsFilterFor(loggerFilters, *property) || (useFilters && !HoldsFilterFor(filters, *property))) continue;
    LogInternalValue(property->GetValue(AObject), property->Name(), ALogLevel, AOutputParameters, APropertyNames,
                     AValidations, property->GetAttributes(), AID + "." + std::to_string(index));
    // Recorded only after logging, so a name whose first property was filtered out can still be
    // logged through a later property of the same name.
    logged.push_back(property->Name());
    ++index;
  }
}

void TQLXCustomLogger::LogRecord(const TValue& AValue, const std::string& AValueName, TQLXLoggerLogLevel ALogLevel,
                                 const TQLXLoggerOutputParameters& AOutputParameters,
                                 const TQLXLoggerStringArray& APropertyNames,
                                 const TQLXLoggerBaseValidationArray& AValidations, const std::string& AID) {
  const TRttiType* type = AValue.TypeInfo();
  // Fields and map members are read through this pointer to the value's raw data.
  const void* data = AValue.GetReferenceToRawData();
  bool logValue = true;
  bool useFilters = false;
  TQLXLoggerFilters filters;
  if (!LogFormatter(AValue, ALogLevel, AOutputParameters, AValidations, AID, type->GetAttributes(), logValue,
                    useFilters, filters))
    return;
  if (logValue) LogValue(AValue, AValueName, ALogLevel, AOutputParameters, AValidations, AID);
  const TQLXLoggerFilters loggerFilters = Filters();
  if (const TMemberAccess* members = type->MemberAccess()) {
    // Members that come with the value (a map's entries) are public and carry no attributes.
    if (!loggerFilters.Contains(TQLXLoggerFilter::lfPublic) ||
        (useFilters && !filters.Contains(TQLXLoggerFilter::lfPublic)))
      return;
    // Members are counted and read by index from the raw data. The ID uses i itself, so a skipped
    // unsupported member leaves a gap: with member 1 skipped, IDs run "x.0", "x.2".
    const size_t count = members->Count(data);
    for (size_t i = 0; i < count; ++i) {
      const TValue member = members->Value(data, i);
      if (IsUnsupportedKind(member.TypeInfo())) continue;
      LogInternalValue(member, members->Name(data, i), ALogLevel, AOutputParameters, APropertyNames, AValidations, {},
                       AID + "." + std::to_string(i));
    }
    // A type with member access logs only those members; its declared fields are not walked.
    return;
  }
  // As with properties, index counts only logged fields so IDs stay dense.
  int index = 0;
  for (const auto& field : type->GetFields()) {
    if (!CanLogField(field.get(), useFilters, filters)) continue;
    if (!HoldsFilterFor(loggerFilters, *field) || (useFilters && !HoldsFilterFor(filters, *field))) continue;
    LogInternalValue(field->GetValue(data), field->Name(), ALogLevel, AOutputParameters, APropertyNames, AValidations,
                     field->GetAttributes(), AID + "." + std::to_string(index));
    ++index;
  }
}

void TQLXCustomLogger::LogArray(const TValue& AValue, const std::string& AValueName, TQLXLoggerLogLevel ALogLevel,
                                const TQLXLoggerOutputParameters& AOutputParameters,
                                const TQLXLoggerStringArray& APropertyNames,
                                const TQLXLoggerBaseValidationArray& AValidations, const std::string& AID) {
  const TRttiType* type = AValue.TypeInfo();
  bool logValue = true;
  bool useFilters = false;
  TQLXLoggerFilters filters;  // a class filter has no effect on an array
  if (!LogFormatter(AValue, ALogLevel, AOutputParameters, AValidations, AID, type->GetAttributes(), logValue,
                    useFilters, filters))
    return;
  if (logValue) LogValue(AValue, AValueName, ALogLevel, AOutputParameters, AValidations, AID);
  const size_t count = AValue.GetArrayLength();
  // Elements are logged unnamed, each with its position as the last part of its ID, and none is
  // filtered by visibility or kind here.
  for (size_t i = 0; i < count; ++i)
    LogInternalValue(AValue.GetArrayElement(i), std::string(), ALogLevel, AOutputParameters, APropertyNames,
                     AValidations, {}, AID + "." + std::to_string(i));
}

}  // namespace didu
