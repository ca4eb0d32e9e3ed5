/*
 * Stores a handler's declared settings in one TConfigurationValues section and reads them back.
 * SettingsOf gathers the settings along the class lineage, each with its rules and the value that
 * stands for a missing entry. Every read or write maps each setting to a bool, 32-bit integer or
 * string form. Writing can leave out values equal to that missing value. Reading falls back to the
 * missing value for absent entries and unusable ordinals, and applies settings marked AppliedLast
 * only after all the others.
 */
#include "config/HandlerSettings.h"

#include <algorithm>
#include <cstdint>
#include <string>
#include <utility>
#include <vector>

#include <diduzedido/handlers/BaseOutputHandler.h>
#include <diduzedido/handlers/HandlerSetting.h>
#include <diduzedido/rtl/Exceptions.h>
#include <diduzedido/rtl/TypeInfo.h>
#include <diduzedido/rtl/Values.h>

namespace didu {

namespace {

using TRules = TQLXLoggerHandlerSettingRules;

// Missing points at whichever value MissingValueOf chose: the rules' own value or the property's
// declared default.
struct TDeclaredSetting {
  const TRttiProperty* Property;
  const TRules* Rules;
  // The rules' value for a missing setting, else the property's declared default.
  const TValue* Missing;
};

// A value given, an empty string included, as opposed to no value at all.
bool IsGiven(const TValue& AValue) { return !AValue.IsEmpty() || AValue.TypeInfo() != nullptr; }

// SettingsOf calls this for every setting, so a setting with no value for a missing entry makes
// the whole read or write fail before any setting is touched.
const TValue& MissingValueOf(const TRttiProperty& AProperty, const TRules& ARules) {
  if (IsGiven(ARules.Missing)) return ARules.Missing;
  if (IsGiven(AProperty.Default())) return AProperty.Default();
  throw EArgumentException("The setting " + AProperty.Name() + " of " + AProperty.DeclaringType()->Name() +
                           " gives no value for a store without it");
}

std::vector<TDeclaredSetting> SettingsOf(const TQLXLoggerBaseOutputHandler& AHandler) {
  std::vector<const TRttiType*> lineage;
  // The lineage is gathered from the handler's class up to the root and then walked in reverse, so
  // for a class Derived of Base the settings of Base come first.
  for (const TRttiType* type = AHandler.ClassType(); type; type = type->Parent()) lineage.push_back(type);
  std::vector<TDeclaredSetting> settings;
  for (auto type = lineage.rbegin(); type != lineage.rend(); ++type)
    for (const auto& property : (*type)->GetDeclaredProperties())
      if (const auto* setting = property->StoredAs<TQLXLoggerHandlerSetting>())
        settings.push_back({property.get(), &setting->Rules(), &MissingValueOf(*property, setting->Rules())});
  return settings;
}

enum class TStoredForm : uint8_t { Bool, Integer, String };

// The stores hold booleans, 32-bit integers and strings; another type as a setting is a
// mistake of the class's description, told by name rather than cut or misread.
TStoredForm StoredFormOf(const TRttiProperty& AProperty) {
  const TRttiType* type = AProperty.MemberType();
  if (type == TypeInfoOf<bool>()) return TStoredForm::Bool;
  if (type == TypeInfoOf<std::string>()) return TStoredForm::String;
  // Enumerations go to the store as their ordinals, the same as integers.
  if (type->Kind() == TTypeKind::tkInteger || type->Kind() == TTypeKind::tkEnumeration) return TStoredForm::Integer;
  throw EArgumentException("The setting " + AProperty.Name() + " of " + AProperty.DeclaringType()->Name() +
                           " is not a bool, an integer, an enumeration or a string");
}

// Keeps the low 32 bits of the ordinal, the width of the stores' integers.
int32_t StoredOrdinal(const TValue& AValue) { return static_cast<int32_t>(AValue.AsOrdinal()); }

// An enumeration's ordinals run from 0 to its last name.
bool IsUsableOrdinal(const TRttiProperty& AProperty, const TRules& ARules, int32_t AStored) {
  // A stored number below the rules' Minimum never passes. An enumeration also refuses numbers
  // past its last name, so with three names only 0, 1 and 2 are usable, while a type without names
  // takes any number at or above Minimum.
  if (AStored < ARules.Minimum) return false;
  const std::vector<std::string>& names = AProperty.MemberType()->EnumNames();
  return names.empty() || (AStored >= 0 && static_cast<size_t>(AStored) < names.size());
}

// Compares in the stored form rather than as TValues, so two integers that are equal in their low
// 32 bits count as unchanged.
bool DiffersFromMissing(const TValue& AValue, const TValue& AMissing, TStoredForm AForm) {
  switch (AForm) {
    case TStoredForm::Bool: return AValue.AsBoolean() != AMissing.AsBoolean();
    case TStoredForm::String: return AValue.AsString() != AMissing.AsString();
    case TStoredForm::Integer: return StoredOrdinal(AValue) != StoredOrdinal(AMissing);
  }
  return true;
}

void WriteSetting(const TDeclaredSetting& ASetting, const TValue& AValue, TStoredForm AForm,
                  TConfigurationValues& AValues) {
  const std::string& name = ASetting.Property->Name();
  switch (AForm) {
    case TStoredForm::Bool: AValues.WriteBool(name, AValue.AsBoolean()); break;
    case TStoredForm::String: AValues.WriteString(name, AValue.AsString()); break;
    case TStoredForm::Integer: AValues.WriteInteger(name, StoredOrdinal(AValue)); break;
  }
}

// The store's value, or Missing where the store has none (and need not have one) or holds
// one the setting cannot take.
TValue ReadSetting(const TDeclaredSetting& ASetting, const TConfigurationValues& AValues) {
  const TRttiProperty& property = *ASetting.Property;
  const TValue& missing = *ASetting.Missing;
  const std::string& name = property.Name();
  // A setting required in the registry is read even when it is absent, so the store's own rule for
  // a missing value applies. Otherwise an absent name gives Missing without reading the store.
  if (!ASetting.Rules->RequiredInRegistry && !AValues.ValueExists(name)) return missing;
  switch (StoredFormOf(property)) {
    case TStoredForm::Bool: return TValue(AValues.ReadBool(name, missing.AsBoolean()));
    case TStoredForm::String: return TValue(AValues.ReadString(name, missing.AsString()));
    case TStoredForm::Integer: break;
  }
  const int32_t stored = AValues.ReadInteger(name, StoredOrdinal(missing));
  // A hand-edited number outside the usable range gives Missing instead of an enumeration value
  // that has no name.
  if (!IsUsableOrdinal(property, *ASetting.Rules, stored)) return missing;
  return TValue::FromOrdinal(property.MemberType(), stored);
}

}  // namespace

void WriteHandlerSettings(const TQLXLoggerBaseOutputHandler& AHandler, TConfigurationValues& AValues) {
  for (const TDeclaredSetting& setting : SettingsOf(AHandler)) {
    const TStoredForm form = StoredFormOf(*setting.Property);
    const TValue value = setting.Property->GetValue(&AHandler);
    // With SavedWhenChanged an unchanged value is left out, but only while the store has no entry
    // for it. An entry already there is rewritten, since a later read would otherwise take its
    // older value.
    if (setting.Rules->SavedWhenChanged && !DiffersFromMissing(value, *setting.Missing, form) &&
        !AValues.ValueExists(setting.Property->Name()))
      continue;
    WriteSetting(setting, value, form, AValues);
  }
}

void ReadHandlerSettings(TQLXLoggerBaseOutputHandler& AHandler, const TConfigurationValues& AValues) {
  // Settings marked AppliedLast wait here in declaration order and are set only after every other
  // setting.
  std::vector<std::pair<const TRttiProperty*, TValue>> last;
  for (const TDeclaredSetting& setting : SettingsOf(AHandler)) {
    TValue value = ReadSetting(setting, AValues);
    if (setting.Rules->AppliedLast)
      last.emplace_back(setting.Property, std::move(value));
    else
      setting.Property->SetValue(&AHandler, value);
  }
  for (const auto& [property, value] : last) property->SetValue(&AHandler, value);
}

}  // namespace didu
