/*
 * Writes a component's published properties in the binary form that starts with "TPF0", and reads
 * such a stream back into an existing component. TComponentWriter gathers bytes in FBytes in this
 * order: signature, class name, component name, then one entry per stored property, then two zero
 * bytes. Each entry is a path as a short string, a tag byte and the value. The two zero bytes end
 * the property list and the child list. TComponentReader parses the same layout from a TStream
 * into TStreamValue. AssignProperty then follows a dotted path through nested TPersistent objects
 * and converts the value to the target property's type.
 */
#include "rtl/ComponentStream.h"

#include <algorithm>
#include <bit>
#include <limits>
#include <type_traits>
#include <utility>

#include <diduzedido/rtl/Classes.h>
#include <diduzedido/rtl/CodePage.h>
#include <diduzedido/rtl/Exceptions.h>
#include <diduzedido/rtl/Streams.h>
#include <diduzedido/rtl/TypeInfo.h>
#include <diduzedido/rtl/Values.h>

#include "rtl/Checked.h"
#include "rtl/Utf16.h"

namespace didu {

namespace detail {

// A value as the stream holds it, before it meets the property it is meant for.
struct TStreamValue {
  // The tag as read; it decides which of Integer, Text or Names holds the value.
  TValueType Type = TValueType::vaFalse;
  int64_t Integer = 0;
  std::string Text;                // strings and identifiers
  std::vector<std::string> Names;  // set members
};

}  // namespace detail

namespace {

using detail::TStreamValue;

constexpr std::string_view kSignature = "TPF0";
// A short string stores its length in one byte.
constexpr size_t kMaxShortString = 255;
// A set is stored as one byte of bits, so only members with ordinals 0 to 7 can be held.
constexpr int kSetBits = 8;

// ---- Text

// Malformed sequences become U+FFFD, so nothing this layer writes or hands out is
// invalid UTF-8.
std::string ValidUtf8(std::string_view AText) {
  std::string result;
  result.reserve(AText.size());
  // DecodeUtf8 advances pos past each sequence, and AppendUtf8 re-encodes it, so a malformed
  // sequence comes out as U+FFFD.
  for (size_t pos = 0; pos < AText.size();) AppendUtf8(result, DecodeUtf8(AText, pos));
  return result;
}

// Cut where no multi-byte character is split.
std::string ShortStringText(std::string_view AText) {
  std::string text = ValidUtf8(AText);
  if (text.size() <= kMaxShortString) return text;
  // Example: a three-byte character starting at byte 254 makes text[255] a continuation byte
  // (10xxxxxx), so cut moves back to 254 and the whole character is dropped.
  size_t cut = kMaxShortString;
  while (cut > 0 && (static_cast<unsigned char>(text[cut]) & 0xC0) == 0x80) --cut;
  text.resize(cut);
  return text;
}

bool IsAscii(std::string_view AText) {
  return std::none_of(AText.begin(), AText.end(), [](char AChar) { return static_cast<unsigned char>(AChar) >= 0x80; });
}

bool IsStringKind(TTypeKind AKind) {
  return AKind == TTypeKind::tkString || AKind == TTypeKind::tkLString || AKind == TTypeKind::tkWString ||
         AKind == TTypeKind::tkUString;
}

// ---- Published properties in stream order

// From the root class down, each class's published properties in declaration order; a
// property redeclared further down keeps its place and takes the subclass's form.
std::vector<const TRttiProperty*> StreamedProperties(const TRttiType& AClass) {
  std::vector<const TRttiType*> lineage;
  // Collects the class and its ancestors up to the root, then walks them in reverse so the root's
  // properties come first.
  for (const TRttiType* type = &AClass; type; type = type->Parent()) lineage.push_back(type);
  std::vector<const TRttiProperty*> result;
  for (auto type = lineage.rbegin(); type != lineage.rend(); ++type) {
    for (const auto& property : (*type)->GetDeclaredProperties()) {
      if (property->Visibility() != TMemberVisibility::mvPublished) continue;
      // Exact, case-sensitive name match here, unlike the ASCII-case-insensitive lookup in
      // FindStreamedProperty.
      auto same = std::find_if(result.begin(), result.end(),
                               [&](const TRttiProperty* AKnown) { return AKnown->Name() == property->Name(); });
      if (same != result.end())
        *same = property.get();
      else
        result.push_back(property.get());
    }
  }
  return result;
}

const TRttiProperty* FindStreamedProperty(const TRttiType& AClass, std::string_view AName) {
  // Rebuilds the ordered list on every call and compares names ignoring ASCII case, so a stream
  // path matches a property whatever its case.
  for (const TRttiProperty* property : StreamedProperties(AClass))
    if (SameTextAscii(property->Name(), AName)) return property;
  return nullptr;
}

// The record header carries the component's name.
bool IsComponentName(const TRttiProperty& AProperty) {
  // Only the Name declared by TComponent counts; a property called Name declared in a subclass is
  // streamed like any other.
  return AProperty.DeclaringType() == TypeInfoOf<TComponent>() && AProperty.Name() == "Name";
}

// The bits of a set value; a set is held as its bits.
uint8_t SetBitsOf(const TValue& AValue) { return AValue.IsEmpty() ? 0 : static_cast<uint8_t>(AValue.AsSetBits()); }

int64_t OrdinalOf(const TValue& AValue) {
  // Sets are compared by their bit byte and everything else by ordinal, so IsStored treats both
  // alike.
  return AValue.Kind() == TTypeKind::tkSet ? SetBitsOf(AValue) : AValue.AsOrdinal();
}

bool IsStored(const TRttiProperty& AProperty, const TValue& AValue) {
  const TTypeKind kind = AProperty.MemberType()->Kind();
  // Strings have no default: an empty one is left out and a non-empty one is always written.
  if (IsStringKind(kind)) return !AValue.AsString().empty();
  // A property with no default, or whose value is neither ordinal nor a set, is always stored.
  if (!AProperty.HasDefault() || !(AValue.IsOrdinal() || kind == TTypeKind::tkSet)) return true;
  // Example: Tag with Default 0 is skipped while it holds 0 and written once it holds 5.
  return OrdinalOf(AValue) != OrdinalOf(AProperty.Default());
}

[[noreturn]] void RaiseUnstreamable(const std::string& APath, const TRttiType& AType) {
  throw EWriteError(FormatMessage(messages::SUnstreamableProperty, {APath, AType.Name()}));
}

// ---- Reading values into properties

[[noreturn]] void RaiseInvalidValue() { throw EReadError(std::string(messages::SInvalidPropertyValue)); }

// The tags the reader understands; any other byte found where a tag belongs is rejected before a
// value is read.
bool IsKnownTag(TValueType AType) {
  switch (AType) {
    case TValueType::vaInt8:
    case TValueType::vaInt16:
    case TValueType::vaInt32:
    case TValueType::vaInt64:
    case TValueType::vaString:
    case TValueType::vaLString:
    case TValueType::vaWString:
    case TValueType::vaUTF8String:
    case TValueType::vaIdent:
    case TValueType::vaFalse:
    case TValueType::vaTrue:
    case TValueType::vaSet: return true;
  }
  return false;
}

bool IsIntegerTag(TValueType AType) {
  return AType == TValueType::vaInt8 || AType == TValueType::vaInt16 || AType == TValueType::vaInt32 ||
         AType == TValueType::vaInt64;
}

bool IsStringTag(TValueType AType) {
  return AType == TValueType::vaString || AType == TValueType::vaLString || AType == TValueType::vaWString ||
         AType == TValueType::vaUTF8String;
}

// Booleans are an enumeration of False and True, so both tags name a member too.
int64_t EnumOrdinal(const TStreamValue& AValue, const TRttiType& AType) {
  std::string_view name;
  switch (AValue.Type) {
    case TValueType::vaIdent: name = AValue.Text; break;
    case TValueType::vaFalse: name = "False"; break;
    case TValueType::vaTrue: name = "True"; break;
    // An integer or string tag cannot name an enumeration member.
    default: RaiseInvalidValue();
  }
  const int64_t ordinal = AType.EnumValue(name);
  // A negative ordinal from EnumValue is taken as "no such member".
  if (ordinal < 0) RaiseInvalidValue();
  return ordinal;
}

template <class T>
bool Fits(int64_t AValue) {
  // Signed targets are compared in int64_t, unsigned ones through uint64_t after ruling out
  // negatives, so -1 never passes as a large unsigned value.
  if constexpr (std::is_signed_v<T>)
    return AValue >= std::numeric_limits<T>::min() && AValue <= std::numeric_limits<T>::max();
  else
    return AValue >= 0 && static_cast<uint64_t>(AValue) <= std::numeric_limits<T>::max();
}

bool FitsOrdType(int64_t AValue, TOrdType AOrdType) {
  switch (AOrdType) {
    case TOrdType::otSByte: return Fits<int8_t>(AValue);
    case TOrdType::otUByte: return Fits<uint8_t>(AValue);
    case TOrdType::otSWord: return Fits<int16_t>(AValue);
    case TOrdType::otUWord: return Fits<uint16_t>(AValue);
    case TOrdType::otSLong: return Fits<int32_t>(AValue);
    case TOrdType::otULong: return Fits<uint32_t>(AValue);
    case TOrdType::otSQWord: return true;
    // An unsigned 64-bit property accepts only 0 up to INT64_MAX, since the value arrives as
    // int64_t.
    case TOrdType::otUQWord: return AValue >= 0;
  }
  return false;
}

int64_t IntegerValue(const TStreamValue& AValue, const TRttiType& AType) {
  // The width of the integer tag is not matched against the property; only the range is checked.
  // For example, 300 under vaInt16 fails an otUByte property but fits otSWord.
  if (!IsIntegerTag(AValue.Type) || !FitsOrdType(AValue.Integer, AType.OrdType())) RaiseInvalidValue();
  return AValue.Integer;
}

int64_t SetValue(const TStreamValue& AValue, const TRttiType& AType) {
  const TRttiType* element = AType.ElementType();
  if (AValue.Type != TValueType::vaSet || !element) RaiseInvalidValue();
  // Example: names "A" and "C" with ordinals 0 and 2 give bits 0b101 = 5; an ordinal of 8 or more
  // cannot fit the byte and is rejected.
  unsigned bits = 0;
  for (const std::string& name : AValue.Names) {
    const int64_t ordinal = element->EnumValue(name);
    if (ordinal < 0 || ordinal >= kSetBits) RaiseInvalidValue();
    bits |= 1u << ordinal;
  }
  return bits;
}

TValue ToPropertyValue(const TStreamValue& AValue, const TRttiType& AType) {
  const TTypeKind kind = AType.Kind();
  if (kind == TTypeKind::tkEnumeration) return TValue::FromOrdinal(&AType, EnumOrdinal(AValue, AType));
  if (kind == TTypeKind::tkInteger || kind == TTypeKind::tkInt64)
    return TValue::FromOrdinal(&AType, IntegerValue(AValue, AType));
  if (kind == TTypeKind::tkSet) return TValue::FromOrdinal(&AType, SetValue(AValue, AType));
  // A string property accepts any of the four string tags; a non-string tag falls through to the
  // error below.
  if (IsStringKind(kind) && IsStringTag(AValue.Type)) return TValue(AValue.Text);
  RaiseInvalidValue();
}

struct TPropertyOwner {
  TObject* Instance;
  const TRttiType* Class;
};

// The persistent object an inner part of a property path leads through.
TPropertyOwner NestedOwner(TObject& AInstance, const TRttiProperty& AProperty) {
  // Only readable properties of class type can be stepped through.
  if (AProperty.MemberType()->Kind() != TTypeKind::tkClass || !AProperty.IsReadable())
    throw EReadError(std::string(messages::SInvalidPropertyPath));
  const TValue value = AProperty.GetValue(&AInstance);
  auto* nested = dynamic_cast<TPersistent*>(value.AsObject());
  if (!nested) throw EReadError(std::string(messages::SInvalidPropertyPath));
  return {nested, value.TypeInfo()};
}

void AssignProperty(TComponent& ARoot, std::string_view APath, const TStreamValue& AValue) {
  const auto raiseUnknown = [&] { throw EReadError(FormatMessage(messages::SUnknownProperty, {APath})); };
  TPropertyOwner owner{&ARoot, ARoot.ClassType()};
  std::string_view rest = APath;
  // Example: for "Font.Style", Font is looked up on the root and its object is entered, leaving
  // "Style" for the final lookup below.
  for (size_t dot = rest.find('.'); dot != std::string_view::npos; dot = rest.find('.')) {
    const TRttiProperty* inner = FindStreamedProperty(*owner.Class, rest.substr(0, dot));
    if (!inner) raiseUnknown();
    owner = NestedOwner(*owner.Instance, *inner);
    rest.remove_prefix(dot + 1);
  }
  const TRttiProperty* property = FindStreamedProperty(*owner.Class, rest);
  if (!property) raiseUnknown();
  // Only the last segment must be writable; the inner segments are only read.
  if (!property->IsWritable()) throw EReadError(FormatMessage(messages::SReadOnlyProperty, {APath}));
  property->SetValue(owner.Instance, ToPropertyValue(AValue, *property->MemberType()));
}

[[noreturn]] void RaisePropertyError(const TComponent& AComponent, std::string_view APath, std::string_view AReason) {
  // The message names the component, or its class when the component has no name.
  const std::string owner = AComponent.Name().empty() ? AComponent.ClassName() : AComponent.Name();
  throw EReadError(FormatMessage(messages::SPropertyException, {owner, APath, AReason}));
}

}  // namespace

// ---------------------------------------------------------------------------------------
// Writing

template <class T>
void TComponentWriter::WriteLittleEndian(T AValue) {
  // Uses the unsigned form so that shifting a negative value is well defined; bytes go out lowest
  // first.
  auto bits = static_cast<std::make_unsigned_t<T>>(AValue);
  for (size_t i = 0; i < sizeof(T); ++i) {
    WriteByte(static_cast<uint8_t>(bits & 0xFF));
    bits = static_cast<decltype(bits)>(bits >> 8);
  }
}

void TComponentWriter::WriteSignature() { FBytes.append(kSignature); }

void TComponentWriter::WriteShortString(std::string_view AText) {
  const std::string text = ShortStringText(AText);
  WriteByte(static_cast<uint8_t>(text.size()));
  FBytes.append(text);
}

// Chooses the smallest tag that holds the value: 100 gets vaInt8 with one byte, 1000 gets vaInt16,
// and 100000 gets vaInt32.
void TComponentWriter::WriteInteger(int64_t AValue) {
  if (Fits<int8_t>(AValue)) {
    WriteTag(TValueType::vaInt8);
    WriteLittleEndian(static_cast<int8_t>(AValue));
  } else if (Fits<int16_t>(AValue)) {
    WriteTag(TValueType::vaInt16);
    WriteLittleEndian(static_cast<int16_t>(AValue));
  } else if (Fits<int32_t>(AValue)) {
    WriteTag(TValueType::vaInt32);
    WriteLittleEndian(static_cast<int32_t>(AValue));
  } else {
    WriteTag(TValueType::vaInt64);
    WriteLittleEndian(AValue);
  }
}

void TComponentWriter::WriteString(std::string_view AText) {
  const std::string text = ValidUtf8(AText);
  const size_t units = Utf16Length(text);
  // Uses vaWString when UTF-16 takes no more bytes than UTF-8. For example, three CJK characters
  // are 9 UTF-8 bytes but 6 UTF-16 bytes. An empty string also passes this test and is written as
  // vaWString with length 0.
  if (text.size() >= 2 * units) {
    WriteTag(TValueType::vaWString);
    WriteLittleEndian(CheckedCast<uint32_t>(units));
    for (char16_t unit : ToUtf16(text)) WriteLittleEndian(static_cast<uint16_t>(unit));
    return;
  }
  // Non-ASCII text keeps its UTF-8 bytes under vaUTF8String, because the reader takes the bytes of
  // vaString and vaLString as the ANSI code page.
  if (!IsAscii(text)) {
    WriteTag(TValueType::vaUTF8String);
    WriteLittleEndian(CheckedCast<uint32_t>(text.size()));
  } else if (text.size() <= kMaxShortString) {
    WriteTag(TValueType::vaString);
    WriteByte(static_cast<uint8_t>(text.size()));
  } else {
    WriteTag(TValueType::vaLString);
    WriteLittleEndian(CheckedCast<uint32_t>(text.size()));
  }
  FBytes.append(text);
}

void TComponentWriter::WriteBoolean(bool AValue) { WriteTag(AValue ? TValueType::vaTrue : TValueType::vaFalse); }

void TComponentWriter::WriteIdent(std::string_view AName) {
  WriteTag(TValueType::vaIdent);
  WriteShortString(AName);
}

void TComponentWriter::WriteSet(const std::vector<std::string>& AMemberNames) {
  WriteTag(TValueType::vaSet);
  for (const std::string& name : AMemberNames) WriteShortString(name);
  // An empty short string ends the member list, matching the reader's loop that stops at the first
  // empty name.
  WriteShortString({});
}

// A single zero byte. Read as a short string it is an empty name, which ends the property list;
// read as a byte it ends the child list.
void TComponentWriter::WriteEndOfList() { WriteByte(0); }

void TComponentWriter::WriteComponent(const TComponent& AComponent) {
  WriteSignature();
  WriteShortString(AComponent.ClassName());
  WriteShortString(AComponent.Name());
  // Holds the objects on the current chain from the component down, so an object that leads back
  // to one of them is not entered again.
  std::vector<const TObject*> path{&AComponent};
  WriteProperties(AComponent, *AComponent.ClassType(), {}, path);
  WriteEndOfList();  // properties
  // No child components are ever written, so this list is always empty.
  WriteEndOfList();  // child components
}

void TComponentWriter::WriteProperties(const TObject& AInstance, const TRttiType& AClass, const std::string& APrefix,
                                       std::vector<const TObject*>& APath) {
  for (const TRttiProperty* property : StreamedProperties(AClass)) WriteProperty(AInstance, *property, APrefix, APath);
}

void TComponentWriter::WriteProperty(const TObject& AInstance, const TRttiProperty& AProperty,
                                     const std::string& APrefix, std::vector<const TObject*>& APath) {
  // Properties that cannot be read cannot be written, and Name is already in the header.
  if (!AProperty.IsReadable() || IsComponentName(AProperty)) return;
  const std::string path = APrefix + AProperty.Name();
  const TValue value = AProperty.GetValue(&AInstance);
  if (AProperty.MemberType()->Kind() == TTypeKind::tkClass) {
    // Persistent objects are written inline; components are referenced, which these
    // records do not do, and an object met again further up would never end.
    const auto* nested = dynamic_cast<const TPersistent*>(value.AsObject());
    const bool onPath = std::ranges::count(APath, static_cast<const TObject*>(nested)) > 0;
    if (!nested || dynamic_cast<const TComponent*>(nested) || onPath) return;
    // Pushed before recursing and popped after, so only the current chain counts; one object
    // reached through two sibling properties is written under both paths.
    APath.push_back(nested);
    // Nested properties are written flat, prefixed with the parent's path and a dot, for example
    // "Font.Size".
    WriteProperties(*nested, *value.TypeInfo(), path + ".", APath);
    APath.pop_back();
    return;
  }
  // Read-only properties are skipped, because the reader could not assign them.
  if (!AProperty.IsWritable() || !IsStored(AProperty, value)) return;
  WriteShortString(path);
  WriteValue(value, *AProperty.MemberType(), path);
}

void TComponentWriter::WriteValue(const TValue& AValue, const TRttiType& AType, const std::string& APath) {
  const TTypeKind kind = AType.Kind();
  // Booleans are checked before enumerations, so they go out as vaFalse or vaTrue rather than as
  // identifiers.
  if (AType.IsBoolean()) {
    WriteBoolean(AValue.AsOrdinal() != 0);
  } else if (kind == TTypeKind::tkEnumeration) {
    const int64_t ordinal = AValue.AsOrdinal();
    const std::vector<std::string>& names = AType.EnumNames();
    // An ordinal outside the name list has no identifier to write, so it raises EWriteError.
    if (ordinal < 0 || static_cast<uint64_t>(ordinal) >= names.size()) RaiseUnstreamable(APath, AType);
    WriteIdent(names[static_cast<size_t>(ordinal)]);
  } else if (kind == TTypeKind::tkInteger || kind == TTypeKind::tkInt64) {
    WriteInteger(AValue.AsOrdinal());
  } else if (kind == TTypeKind::tkSet) {
    const TRttiType* element = AType.ElementType();
    // A set can only be written as member names, so an element type without names cannot be
    // streamed.
    if (!element || element->EnumNames().empty()) RaiseUnstreamable(APath, AType);
    // A member the enumeration has no name for cannot be named, so it is left out.
    std::vector<std::string> members;
    const std::vector<std::string>& names = element->EnumNames();
    const uint8_t bits = SetBitsOf(AValue);
    // Only the first eight ordinals are examined, since the bits fit in one byte.
    for (size_t ordinal = 0; ordinal < kSetBits && ordinal < names.size(); ++ordinal)
      if (bits & (1u << ordinal)) members.push_back(names[ordinal]);
    WriteSet(members);
  } else if (IsStringKind(kind)) {
    WriteString(AValue.AsString());
  } else {
    RaiseUnstreamable(APath, AType);
  }
}

// ---------------------------------------------------------------------------------------
// Reading

void TComponentReader::RaiseReadError() {
  // What is left is unusable: the next read starts at the end.
  FStream.Seek(0, TSeekOrigin::soEnd);
  throw EReadError(std::string(messages::SReadError));
}

std::string TComponentReader::ReadBytes(size_t ACount) {
  const int64_t left = FStream.Size() - FStream.Position();
  // Checks the remaining length before allocating, so a damaged length cannot force a huge string;
  // a position past the end (left < 0) also fails.
  if (left < 0 || ACount > static_cast<uint64_t>(left)) RaiseReadError();
  std::string bytes(ACount, '\0');
  if (ACount > 0) FStream.ReadBuffer(bytes.data(), static_cast<int64_t>(ACount));
  return bytes;
}

uint8_t TComponentReader::ReadByte() { return static_cast<uint8_t>(ReadBytes(1)[0]); }

template <class T>
T TComponentReader::ReadLittleEndian() {
  const std::string bytes = ReadBytes(sizeof(T));
  std::make_unsigned_t<T> bits = 0;
  // Builds the value from the last byte down, so byte 0 ends up lowest: bytes 34 12 give 0x1234
  // for a uint16_t.
  for (size_t i = sizeof(T); i > 0; --i)
    bits = static_cast<decltype(bits)>((bits << 8) | static_cast<unsigned char>(bytes[i - 1]));
  // The bit cast restores the sign: byte FF read as int8_t gives -1.
  return std::bit_cast<T>(bits);
}

size_t TComponentReader::CheckedLength(uint64_t ACount, size_t AUnitSize) {
  const int64_t left = FStream.Size() - FStream.Position();
  // Divides the bytes left instead of multiplying ACount, so a huge count cannot overflow; with 10
  // bytes left, at most 5 UTF-16 units pass.
  if (left < 0 || ACount > static_cast<uint64_t>(left) / AUnitSize) RaiseReadError();
  return static_cast<size_t>(ACount);
}

// A length byte followed by that many bytes, with any malformed UTF-8 replaced.
std::string TComponentReader::ReadShortString() { return ValidUtf8(ReadBytes(ReadByte())); }

void TComponentReader::ReadSignature() {
  if (ReadBytes(kSignature.size()) != kSignature) throw EReadError(std::string(messages::SInvalidImage));
}

size_t TComponentReader::StringLength(size_t AUnitSize, const TComponent& AOwner, std::string_view APath) {
  const size_t units = CheckedLength(ReadLittleEndian<uint32_t>(), AUnitSize);
  const uint64_t bytes = uint64_t{units} * AUnitSize;
  // An oversized string is skipped rather than read, leaving the stream positioned after it, and
  // is reported as a property error naming the component and path.
  if (bytes > MaxStringBytes) {
    FStream.Seek(static_cast<int64_t>(bytes), TSeekOrigin::soCurrent);
    RaisePropertyError(
        AOwner, APath,
        FormatMessage(messages::SStreamStringTooLong, {std::to_string(bytes), std::to_string(MaxStringBytes)}));
  }
  return units;
}

TStreamValue TComponentReader::ReadValue(TValueType AType, const TComponent& AOwner, std::string_view APath) {
  TStreamValue value;
  value.Type = AType;
  switch (AType) {
    case TValueType::vaInt8: value.Integer = ReadLittleEndian<int8_t>(); break;
    case TValueType::vaInt16: value.Integer = ReadLittleEndian<int16_t>(); break;
    case TValueType::vaInt32: value.Integer = ReadLittleEndian<int32_t>(); break;
    case TValueType::vaInt64: value.Integer = ReadLittleEndian<int64_t>(); break;
    // The short and long string tags are meant for ASCII; other bytes in them are taken
    // as the ANSI code page.
    case TValueType::vaString: value.Text = AnsiToUtf8(ReadBytes(ReadByte())); break;
    // vaLString has a four-byte length bounded by StringLength, and its bytes are converted from
    // ANSI like vaString's.
    case TValueType::vaLString: value.Text = AnsiToUtf8(ReadBytes(StringLength(1, AOwner, APath))); break;
    // vaUTF8String bytes only have malformed sequences replaced; they are not converted.
    case TValueType::vaUTF8String: value.Text = ValidUtf8(ReadBytes(StringLength(1, AOwner, APath))); break;
    case TValueType::vaWString: {
      const size_t units = StringLength(2, AOwner, APath);
      // units * 2 cannot overflow, because CheckedLength limited units to half the bytes left.
      const std::string bytes = ReadBytes(units * 2);
      std::u16string text(units, u'\0');
      for (size_t i = 0; i < units; ++i)
        text[i] = static_cast<char16_t>(static_cast<unsigned char>(bytes[2 * i]) |
                                        (static_cast<unsigned char>(bytes[2 * i + 1]) << 8));
      value.Text = FromUtf16(text);
      break;
    }
    case TValueType::vaIdent: value.Text = ReadShortString(); break;
    case TValueType::vaSet:
      // Member names are read until an empty one, the terminator WriteSet writes.
      for (std::string name = ReadShortString(); !name.empty(); name = ReadShortString())
        value.Names.push_back(std::move(name));
      break;
    case TValueType::vaFalse:
    case TValueType::vaTrue: break;
  }
  return value;
}

void TComponentReader::ReadProperty(TComponent& AComponent, const std::string& APath) {
  const auto type = static_cast<TValueType>(ReadByte());
  // Unknown tags must be caught here, because ReadValue's switch has no default and would return a
  // value with nothing filled in.
  if (!IsKnownTag(type)) RaisePropertyError(AComponent, APath, messages::SInvalidPropertyValue);
  const TStreamValue value = ReadValue(type, AComponent, APath);
  // Failures while assigning are raised again with the component and path; errors from reading the
  // value itself propagate unchanged.
  try {
    AssignProperty(AComponent, APath, value);
  } catch (const Exception& AError) {
    RaisePropertyError(AComponent, APath, AError.Message());
  }
}

void TComponentReader::ReadComponent(TComponent& AComponent) {
  ReadSignature();
  // Both names are read and discarded; the values go into the component passed in, whatever class
  // or name the stream records.
  ReadShortString();  // class name
  ReadShortString();  // component name
  // Properties are read until the empty short string that WriteEndOfList writes.
  for (std::string path = ReadShortString(); !path.empty(); path = ReadShortString()) ReadProperty(AComponent, path);
  // Child components are not read, so anything but an empty child list makes the image invalid.
  if (ReadByte() != 0) throw EReadError(std::string(messages::SInvalidImage));  // child components
}

// ---------------------------------------------------------------------------------------

void WriteComponent(TStream& AStream, const TComponent& AComponent) {
  TComponentWriter writer;
  writer.WriteComponent(AComponent);
  // The whole image is built in memory first, so an error while writing properties raises before
  // any byte reaches AStream.
  AStream.WriteBuffer(writer.Bytes().data(), static_cast<int64_t>(writer.Bytes().size()));
}

void ReadComponent(TStream& AStream, TComponent& AComponent) { TComponentReader(AStream).ReadComponent(AComponent); }

// Returns the signature and class name, the first bytes WriteComponent writes for any component of
// that class; the component name would follow.
std::string RecordHeader(std::string_view AClassName) {
  TComponentWriter writer;
  writer.WriteSignature();
  writer.WriteShortString(AClassName);
  return writer.Bytes();
}

}  // namespace didu
