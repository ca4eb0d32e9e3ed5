/*
 * Implements TValue, a tagged value whose RTTI type pointer decides which field holds the data:
 * FInt for ordinals and sets, FFloat, FString, FObject, FClass or FPointer, or the shared FBox.
 * The factories set the type and one field. The accessors check the kind and throw EInvalidCast on
 * a mismatch. ToString turns every kind into display text. Detach replaces an object the value
 * does not own with an owned object that carries the original's text, so the value can outlive the
 * original. An empty value, whose type is null, mostly reads as empty, 0 or "" rather than
 * raising.
 */
#include <cinttypes>
#include <cstdio>
#include <memory>
#include <string>
#include <utility>

#include <diduzedido/rtl/CodePage.h>
#include <diduzedido/rtl/DateTime.h>
#include <diduzedido/rtl/FormatFloat.h>
#include <diduzedido/rtl/Values.h>

#include "rtl/DetachedText.h"
#include "rtl/Utf16.h"

namespace didu {

namespace {

// The four string kinds all keep their text in FString; the character kinds keep their code in
// FInt instead, which is why IsString adds them separately.
bool IsStringKind(TTypeKind AKind) noexcept {
  return AKind == TTypeKind::tkUString || AKind == TTypeKind::tkString || AKind == TTypeKind::tkLString ||
         AKind == TTypeKind::tkWString;
}

bool IsUnsigned(TOrdType AOrdType) noexcept {
  return AOrdType == TOrdType::otUByte || AOrdType == TOrdType::otUWord || AOrdType == TOrdType::otULong ||
         AOrdType == TOrdType::otUQWord;
}

using detail::PointerText;
using detail::TDetachedText;

// A number with the unit it counts in, if its type has one.
std::string WithUnit(std::string ANumber, const TRttiType& AType) {
  if (AType.Unit().empty()) return ANumber;
  return ANumber + ' ' + AType.Unit();
}

class TDetachedObject final : public TObject, public TDetachedText {
 public:
  using TDetachedText::TDetachedText;
};

class TDetachedException final : public Exception, public TDetachedText {
 public:
  TDetachedException(std::string AMessage, std::string AText)
      : Exception(std::move(AMessage)), TDetachedText(std::move(AText)) {}
};

}  // namespace

// Prints the address as 16 upper-case hex digits padded with zeros, so 0x1a2b gives
// "0000000000001A2B"; the 32-byte buffer has room for that and the terminator.
std::string detail::PointerText(const void* APointer) {
  char buffer[32];
  std::snprintf(buffer, sizeof buffer, "%016" PRIXPTR, reinterpret_cast<uintptr_t>(APointer));
  return buffer;
}

TValue TValue::FromOrdinal(const TRttiType* AType, int64_t AOrdinal) {
  TValue result;
  result.FType = AType;
  result.FInt = AOrdinal;
  return result;
}

TValue TValue::FromFloat(const TRttiType* AType, long double AValue) {
  TValue result;
  result.FType = AType;
  result.FFloat = AValue;
  return result;
}

TValue TValue::FromObject(TObject* AObject, const TRttiType* AClass) {
  TValue result;
  // The type comes from the class given, else from the object's dynamic class, else it falls back
  // to TObject, so a null object with no class is still a non-empty TObject value.
  result.FType = AClass ? AClass : AObject ? AObject->ClassType() : TypeInfoOf<TObject>();
  result.FObject = AObject;
  return result;
}

TValue TValue::FromText(const TRttiType* AType, std::string AText) {
  TValue result;
  result.FType = AType;
  result.FString = std::move(AText);
  return result;
}

TValue TValue::FromData(const TRttiType* AType, std::shared_ptr<const void> AData) {
  TValue result;
  result.FType = AType;
  result.FBox = std::move(AData);
  return result;
}

TValue TValue::OwnedObject(TObject* AObject, const TRttiType* AClass, std::shared_ptr<const void> AOwner) {
  TValue result = FromObject(AObject, AClass);
  // The aliasing constructor shares AOwner's ownership while get() returns AObject, so the value
  // keeps the owner alive and FBox is no longer null.
  result.FBox = std::shared_ptr<const void>(std::move(AOwner), AObject);
  return result;
}

void TValue::AssignString(std::string AText) {
  FType = TypeInfoOf<std::string>();
  FString = std::move(AText);
}

// Resetting FBox matters because HeldString and GetReferenceToRawData treat a boxed value as data
// rather than as FString.
void TValue::AssignText(std::string_view AText) {
  FBox.reset();
  FInt = 0;
  FType = TypeInfoOf<std::string>();
  FString.assign(AText);
}

void TValue::RaiseInvalidCast() const { throw EInvalidCast(std::string(messages::SInvalidCast)); }

// A tkVariant value always counts as empty. Kinds not listed, such as integers, floats and
// strings, are never empty once typed.
bool TValue::IsEmpty() const noexcept {
  if (!FType) return true;
  switch (FType->Kind()) {
    case TTypeKind::tkClass: return FObject == nullptr;
    case TTypeKind::tkClassRef: return FClass == nullptr;
    case TTypeKind::tkMethod:
    case TTypeKind::tkPointer:
    case TTypeKind::tkProcedure:
    case TTypeKind::tkInterface: return FPointer == nullptr;
    case TTypeKind::tkDynArray: return GetArrayLength() == 0;
    case TTypeKind::tkVariant: return true;
    default: return false;
  }
}

std::string TValue::TypeName() const { return FType ? FType->Name() : std::string(); }

TObject* TValue::AsObject() const {
  // An empty value gives nullptr instead of raising.
  if (!FType) return nullptr;
  if (!IsObject()) RaiseInvalidCast();
  return FObject;
}

TClass TValue::AsClass() const { return AsType<TClass>(); }

bool TValue::IsOrdinal() const noexcept {
  switch (Kind()) {
    // Because the empty kind counts as ordinal, AsOrdinal on an empty value returns 0 instead of
    // throwing.
    case TTypeKind::tkUnknown:  // the empty value
    case TTypeKind::tkInteger:
    case TTypeKind::tkInt64:
    case TTypeKind::tkChar:
    case TTypeKind::tkWChar:
    case TTypeKind::tkEnumeration: return true;
    default: return false;
  }
}

int64_t TValue::AsOrdinal() const {
  if (!IsOrdinal()) RaiseInvalidCast();
  return FType ? FInt : 0;
}

uint64_t TValue::AsSetBits() const {
  if (Kind() != TTypeKind::tkSet) RaiseInvalidCast();
  return static_cast<uint64_t>(FInt);
}

bool TValue::IsString() const noexcept {
  const TTypeKind kind = Kind();
  return IsStringKind(kind) || kind == TTypeKind::tkChar || kind == TTypeKind::tkWChar;
}

bool TValue::IsIntegerKind() const noexcept { return Kind() == TTypeKind::tkInteger || Kind() == TTypeKind::tkInt64; }

bool TValue::IsFloatCompatible() const noexcept { return Kind() == TTypeKind::tkFloat || IsIntegerKind(); }

long double TValue::FloatValue() const noexcept {
  if (!FType) return 0;
  if (Kind() == TTypeKind::tkFloat) return FFloat;
  // An otUQWord value reinterprets its bits as unsigned, so a stored -1 reads as
  // 18446744073709551615.
  return FType->OrdType() == TOrdType::otUQWord ? static_cast<long double>(static_cast<uint64_t>(FInt))
                                                : static_cast<long double>(FInt);
}

bool TValue::IsObjectOf(const TRttiType* AClass) const noexcept {
  if (!IsObject()) return false;
  // With an object, the check uses the instance's own class; with a null object, it falls back to
  // whether the declared type inherits from AClass.
  return FObject ? AClass->IsInstance(FObject) : FType->InheritsFrom(AClass);
}

std::string TValue::AsString() const {
  switch (Kind()) {
    case TTypeKind::tkUnknown: return {};
    // A tkChar value is one byte converted with AnsiToUtf8. A tkWChar value is one UTF-16 unit, so
    // a lone surrogate becomes U+FFFD.
    case TTypeKind::tkChar: return AnsiToUtf8(std::string(1, static_cast<char>(FInt)));
    case TTypeKind::tkWChar: return FromUtf16(std::u16string(1, static_cast<char16_t>(FInt)));
    default:
      if (!IsStringKind(Kind())) RaiseInvalidCast();
      return FString;
  }
}

std::string TValue::ToString() const {
  if (!FType) return "(empty)";
  switch (FType->Kind()) {
    case TTypeKind::tkInteger:
    case TTypeKind::tkInt64:
      // Unsigned ordinal types print the bits as uint64_t. The unit is appended after a space, so
      // 42 with unit "KB" gives "42 KB".
      return WithUnit(IsUnsigned(FType->OrdType()) ? std::to_string(static_cast<uint64_t>(FInt)) : std::to_string(FInt),
                      *FType);
    case TTypeKind::tkChar:
    case TTypeKind::tkWChar:
    case TTypeKind::tkUString:
    case TTypeKind::tkString:
    case TTypeKind::tkLString:
    case TTypeKind::tkWString: return AsString();
    case TTypeKind::tkEnumeration: return FType->EnumName(FInt);
    case TTypeKind::tkFloat:
      return FType->IsDateTime() ? DateTimeToStr(TDateTime(static_cast<double>(FFloat)))
                                 : WithUnit(FloatToStr(FFloat), *FType);
    case TTypeKind::tkSet: {
      std::string text = "[";
      const TRttiType* element = FType->ElementType();
      // Only bits 0 to 7 are listed, each by its element's enum name or by number, so bits 0 and 2
      // set give "[n0,n2]" with numbers.
      for (int bit = 0; bit < 8; ++bit) {
        if (!(FInt & (int64_t{1} << bit))) continue;
        if (text.size() > 1) text += ',';
        text += element ? element->EnumName(bit) : std::to_string(bit);
      }
      return text + "]";
    }
    case TTypeKind::tkClass: {
      if (!FObject) return "(empty)";
      // An object made by Detach shows the text captured from the original instead of its own
      // class name and address.
      if (const auto* detached = dynamic_cast<const TDetachedText*>(FObject)) return detached->Text;
      // Named: GCC 12 at -O3 reports a bogus -Wrestrict for a literal + a temporary.
      const std::string className = FObject->ClassName();
      return "(" + className + " @ " + PointerText(FObject) + ")";
    }
    case TTypeKind::tkClassRef:
      if (!FClass) return "(empty)";
      return "(class '" + FClass->Name() + "' @ " + PointerText(FClass) + ")";
    case TTypeKind::tkPointer: return "(" + FType->Name() + " @ " + PointerText(FPointer) + ")";
    case TTypeKind::tkRecord: return "(record)";
    case TTypeKind::tkVariant: return "(empty)";
    case TTypeKind::tkArray:
    case TTypeKind::tkDynArray: return "(array)";
    case TTypeKind::tkMethod: return FPointer ? "(method @ " + PointerText(FPointer) + ")" : "(empty)";
    case TTypeKind::tkProcedure: return FPointer ? "(procedure @ " + PointerText(FPointer) + ")" : "(empty)";
    case TTypeKind::tkInterface: return FPointer ? "(interface @ " + PointerText(FPointer) + ")" : "(empty)";
    default: return "(" + FType->Name() + ")";
  }
}

size_t TValue::GetArrayLength() const {
  if (!IsArray()) {
    // An empty value has length 0. Any other non-array kind throws.
    if (!FType) return 0;
    RaiseInvalidCast();
  }
  const TArrayAccess* access = FType->ArrayAccess();
  return access ? access->Length(FBox.get()) : 0;
}

TValue TValue::GetArrayElement(size_t AIndex) const {
  if (!IsArray()) RaiseInvalidCast();
  const TArrayAccess* access = FType->ArrayAccess();
  // An index at or past the length throws, and so does an array type without an accessor.
  if (!access || AIndex >= access->Length(FBox.get()))
    throw EArgumentOutOfRangeException(std::string(messages::SArgumentOutOfRange));
  return access->Element(FBox.get(), AIndex);
}

const std::string* TValue::HeldString() const noexcept {
  // A string is only returned when the value holds it directly, not when FBox holds the data.
  return FType && !FBox && IsStringKind(FType->Kind()) ? &FString : nullptr;
}

void TValue::ReleaseUnlessString() noexcept {
  // A directly held string is kept whole. Anything else becomes the empty value, and the box it
  // held is released.
  if (FType && !FBox && IsStringKind(FType->Kind())) return;
  FBox.reset();
  FType = nullptr;
  FInt = 0;
}

void TValue::Detach() {
  // Only unowned, non-null objects are replaced. An owned object (FBox set) is already kept alive.
  if (Kind() != TTypeKind::tkClass || !FObject || FBox) return;
  std::shared_ptr<TObject> standIn;
  if (const auto* exception = dynamic_cast<const Exception*>(FObject))
    standIn = std::make_shared<TDetachedException>(exception->Message(), ToString());
  else
    standIn = std::make_shared<TDetachedObject>(ToString());
  FObject = standIn.get();
  // The aliasing pointer makes the value own the new object, which also marks it as owned for
  // later Detach calls.
  FBox = std::shared_ptr<const void>(std::move(standIn), FObject);
}

const void* TValue::GetReferenceToRawData() const noexcept {
  if (!FType) return nullptr;
  // An object's raw data is its reference, whether the value owns the object or not.
  if (FBox && FType->Kind() != TTypeKind::tkClass) return FBox.get();
  if (IsStringKind(FType->Kind())) return &FString;
  // Every other kind points at FInt.
  return &FInt;
}

}  // namespace didu
