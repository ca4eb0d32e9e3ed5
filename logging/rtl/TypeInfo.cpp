/*
 * Describes types at run time: properties that may carry a default, types with enum names, a
 * parent chain and their own properties, fields and constructors, and a process-wide registry from
 * C++ types to descriptors. The registry is one shared state behind a shared mutex. Lookups take
 * it shared; inserts and name indexing take it exclusive. Get looks first and runs its factory
 * outside the lock, and Insert keeps whichever descriptor reached the map first. Find and
 * FindByName first make sure the built-in types are described, and names are indexed and looked up
 * upper-cased, so name lookup ignores ASCII case.
 */
#include <mutex>
#include <shared_mutex>
#include <typeinfo>
#include <unordered_map>

#include <diduzedido/rtl/TypeInfo.h>
#include <diduzedido/rtl/Values.h>

#include "rtl/BuiltInTypes.h"
#include "rtl/Immortal.h"
#include "rtl/Utf16.h"

namespace didu {

// ---------------------------------------------------------------------------------------
// Members

TRttiProperty::TRttiProperty(std::string AName, TMemberVisibility AVisibility, const TRttiType* AType,
                             const TRttiType* ADeclaringType)
    : TRttiMember(std::move(AName), AVisibility, AType),
      FDeclaringType(ADeclaringType),
      FDefault(std::make_unique<TValue>()) {}

TRttiProperty::~TRttiProperty() = default;

// A fresh property holds an empty TValue. It counts as having a default once the value is
// non-empty or carries type information, so an empty value of a known type still counts.
bool TRttiProperty::HasDefault() const noexcept { return !FDefault->IsEmpty() || FDefault->TypeInfo(); }

void TRttiProperty::SetDefault(const TValue& ADefault) { *FDefault = ADefault; }

// ---------------------------------------------------------------------------------------
// Types

TRttiType::TRttiType(std::string AName, TTypeKind AKind, std::type_index ACppType)
    : FName(std::move(AName)), FKind(AKind), FCppType(ACppType) {}

TRttiType::~TRttiType() = default;

std::string TRttiType::EnumName(int64_t AOrdinal) const {
  // Ordinals index FEnumNames directly. An ordinal out of range, such as 7 with three names or any
  // negative one, comes back as its decimal text. The cast to uint64_t comes after the sign test.
  if (AOrdinal >= 0 && static_cast<uint64_t>(AOrdinal) < FEnumNames.size()) return FEnumNames[AOrdinal];
  return std::to_string(AOrdinal);
}

int64_t TRttiType::EnumValue(std::string_view AName) const noexcept {
  // Scans in order, ignoring ASCII case, so if names repeat the lowest ordinal wins; -1 when
  // nothing matches.
  for (size_t i = 0; i < FEnumNames.size(); ++i)
    if (SameTextAscii(FEnumNames[i], AName)) return static_cast<int64_t>(i);
  return -1;
}

bool TRttiType::InheritsFrom(const TRttiType* AClass) const noexcept {
  // The walk starts at this type, so a type inherits from itself; a null AClass never matches.
  for (const TRttiType* type = this; type; type = type->FParent)
    if (type == AClass) return true;
  return false;
}

bool TRttiType::IsInstance(const TObject* AObject) const noexcept {
  if (!AObject) return false;
  // An installed instance test replaces the class-chain check entirely.
  if (FInstanceTest) return FInstanceTest->IsInstance(AObject);
  const TRttiType* dynamicClass = AObject->ClassType();
  return dynamicClass && dynamicClass->InheritsFrom(this);
}

std::vector<const TRttiProperty*> TRttiType::GetProperties() const {
  std::vector<const TRttiProperty*> result;
  // Own properties come first, then each ancestor's, nearest first; a name declared on several
  // levels appears once per level.
  for (const TRttiType* type = this; type; type = type->FParent)
    for (const auto& property : type->FProperties) result.push_back(property.get());
  return result;
}

const TRttiProperty* TRttiType::GetProperty(std::string_view AName) const noexcept {
  // Searches in the same order as GetProperties, so a derived type's property hides an ancestor's
  // of the same name; the comparison is case-sensitive.
  for (const TRttiType* type = this; type; type = type->FParent)
    for (const auto& property : type->FProperties)
      if (property->Name() == AName) return property.get();
  return nullptr;
}

std::vector<const TRttiConstructor*> TRttiType::GetConstructors() const {
  std::vector<const TRttiConstructor*> result;
  for (const TRttiType* type = this; type; type = type->FParent)
    for (const auto& constructor : type->FConstructors) result.push_back(constructor.get());
  return result;
}

TRttiProperty& TRttiType::AddProperty(std::unique_ptr<TRttiProperty> AProperty) {
  FProperties.push_back(std::move(AProperty));
  // The descriptor owns the property; the reference stays valid as the vector grows, since only
  // the pointer moves.
  return *FProperties.back();
}

TRttiField& TRttiType::AddField(std::unique_ptr<TRttiField> AField) {
  FFields.push_back(std::move(AField));
  return *FFields.back();
}

void TRttiType::AddConstructor(std::unique_ptr<TRttiConstructor> AConstructor) {
  FConstructors.push_back(std::move(AConstructor));
}

// ---------------------------------------------------------------------------------------
// Registry

namespace {

struct TRegistryState {
  std::shared_mutex Lock;
  std::unordered_map<std::type_index, std::unique_ptr<TRttiType>> ByCppType;
  // Filled only by IndexName. Indexing a second type under the same upper-cased name replaces the
  // first.
  std::unordered_map<std::string, const TRttiType*> ByName;  // upper-cased names
};

TRegistryState& State() {
  static TImmortal<TRegistryState> state;
  return *state;
}

}  // namespace

TRttiType& TTypeRegistry::Get(std::type_index ACppType, TFactory AFactory) {
  auto& state = State();
  {
    // The shared lock ends with this block, before the factory runs.
    std::shared_lock lock(state.Lock);
    auto found = state.ByCppType.find(ACppType);
    if (found != state.ByCppType.end()) return *found->second;
  }
  // The factory may ask for other descriptors (element types, parents), so it runs
  // without the lock.
  return Insert(AFactory());
}

TRttiType& TTypeRegistry::Insert(std::unique_ptr<TRttiType> AType) {
  auto& state = State();
  std::unique_lock lock(state.Lock);
  // A racing thread's descriptor wins and ours is dropped.
  auto [position, inserted] = state.ByCppType.try_emplace(AType->CppType(), std::move(AType));
  return *position->second;
}

TRttiType* TTypeRegistry::Find(std::type_index ACppType) noexcept {
  // Built-ins are described before the map is read, so they are found even if nothing asked for
  // them yet.
  detail::EnsureBuiltInTypesDescribed();
  auto& state = State();
  std::shared_lock lock(state.Lock);
  auto found = state.ByCppType.find(ACppType);
  return found == state.ByCppType.end() ? nullptr : found->second.get();
}

const TRttiType* TTypeRegistry::FindByName(std::string_view AName) noexcept {
  detail::EnsureBuiltInTypesDescribed();
  auto& state = State();
  std::shared_lock lock(state.Lock);
  auto found = state.ByName.find(AsciiUpper(AName));
  return found == state.ByName.end() ? nullptr : found->second;
}

const TRttiType* TTypeRegistry::ClassOf(const TObject* AObject, const TRttiType* AStaticClass) {
  // A null object falls back to the class known at compile time.
  return AObject ? AObject->ClassType() : AStaticClass;
}

void TTypeRegistry::IndexName(const TRttiType& AType) {
  auto& state = State();
  std::unique_lock lock(state.Lock);
  state.ByName[AsciiUpper(AType.Name())] = &AType;
}

// ---------------------------------------------------------------------------------------
// TObject's class lookup lives here, next to the registry it reads.

TClass TObject::ClassType() const { return TTypeRegistry::ForClass(typeid(*this)); }

std::string TObject::ClassName() const { return ClassType()->Name(); }

// False for a null AClass; otherwise IsInstance decides, so a type's instance test applies here
// too.
bool TObject::InheritsFrom(TClass AClass) const { return AClass && AClass->IsInstance(this); }

}  // namespace didu
