// The binary component stream: one record per component, holding the component's
// published properties as the reflection layer lists them.
//
// Record:  "TPF0", class name, component name (short strings), then for each stored
//          property its path (short string) and its value, then 0 (end of properties)
//          and 0 (end of child components).
// Short string: one length byte and that many bytes of UTF-8, cut to 255 bytes at a
//          character boundary.
// Value:   one tag byte (TValueType) and its payload; multi-byte numbers little-endian.
//
// Which properties a record holds is decided by the published properties of the
// component's class, walked from the root class down, each class's properties in
// declaration order. A published property holding a TPersistent object that is no
// component is written inline, its own properties under "Property.Sub" paths. A property
// is left out when it holds its default: an empty string, or an ordinal equal to the
// default declared with the property; nil objects, component references and properties
// that could not be read back (no setter) are not stored either. TComponent's Name is
// carried by the record header, not as a property.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

namespace didu {

class TComponent;
class TObject;
class TRttiProperty;
class TRttiType;
class TStream;
class TValue;

namespace detail {
struct TStreamValue;
}

// The tags this stream writes and reads.
enum class TValueType : uint8_t {
  vaInt8 = 2,
  vaInt16 = 3,
  vaInt32 = 4,
  vaString = 6,  // ASCII up to 255 bytes; read back as Windows-1252
  vaIdent = 7,
  vaFalse = 8,
  vaTrue = 9,
  vaSet = 11,
  vaLString = 12,  // ASCII above 255 bytes; read back as Windows-1252
  vaWString = 18,  // UTF-16 code units
  vaInt64 = 19,    // integers beyond 32 bits
  vaUTF8String = 20,
};

// Builds records in memory; Bytes() is what a stream receives.
class TComponentWriter {
 public:
  void WriteComponent(const TComponent& AComponent);

  // The building blocks of a record.
  void WriteSignature();
  void WriteShortString(std::string_view AText);
  // The smallest of tags 2, 3 and 4 that holds the number, tag 19 beyond 32 bits.
  void WriteInteger(int64_t AValue);
  // Tag 6 or 12 for ASCII, 20 for other text whose UTF-8 form is shorter than twice its
  // UTF-16 length, else 18. Malformed UTF-8 is written as U+FFFD.
  void WriteString(std::string_view AText);
  void WriteBoolean(bool AValue);
  void WriteIdent(std::string_view AName);
  // The member names in the order given, then an empty name.
  void WriteSet(const std::vector<std::string>& AMemberNames);
  void WriteEndOfList();

  const std::string& Bytes() const noexcept { return FBytes; }

 private:
  void WriteProperties(const TObject& AInstance, const TRttiType& AClass, const std::string& APrefix,
                       std::vector<const TObject*>& APath);
  void WriteProperty(const TObject& AInstance, const TRttiProperty& AProperty, const std::string& APrefix,
                     std::vector<const TObject*>& APath);
  void WriteValue(const TValue& AValue, const TRttiType& AType, const std::string& APath);
  void WriteByte(uint8_t AByte) { FBytes.push_back(static_cast<char>(AByte)); }
  void WriteTag(TValueType AType) { WriteByte(static_cast<uint8_t>(AType)); }
  template <class T>
  void WriteLittleEndian(T AValue);

  std::string FBytes;
};

// Reads records from a stream, starting at its position and leaving it just behind what
// was read, also when reading fails (a failed property has its value consumed when the
// value itself could be read). The record's class name is not checked against the
// component, and its component name is not applied: a record is read into the instance
// the caller chooses.
//
// Errors (EReadError):
// - "Invalid stream format": no "TPF0" signature, or child components;
// - "Stream read error": the stream ends inside the record, or a length reaches past the
//   stream's end (checked before anything is allocated; the stream is then at its end);
// - "Error reading <Class>.<Path>: <reason>" for a property the component does not
//   accept: "Property <Path> does not exist", "Invalid property path", "Property <Path>
//   is read-only", "Invalid property value" (unknown tag, a value of the wrong kind or out
//   of the property's range, an unknown member name), or an error of the setter.
// - "Error reading <Class>.<Path>: String of <n> bytes exceeds the limit of <limit>" for
//   a string longer than MaxStringBytes: configuration text is short, and a length field
//   must not make a reader hold megabytes per property.
class TComponentReader {
 public:
  static constexpr uint64_t MaxStringBytes = 65536;

  explicit TComponentReader(TStream& AStream) : FStream(AStream) {}
  void ReadComponent(TComponent& AComponent);

 private:
  void ReadSignature();
  void ReadProperty(TComponent& AComponent, const std::string& APath);
  // AOwner and APath name the property in errors.
  detail::TStreamValue ReadValue(TValueType AType, const TComponent& AOwner, std::string_view APath);
  // A string's length in units of AUnitSize: beyond the stream, a read error; beyond
  // MaxStringBytes, a property error, with the string skipped.
  size_t StringLength(size_t AUnitSize, const TComponent& AOwner, std::string_view APath);
  std::string ReadShortString();
  std::string ReadBytes(size_t ACount);
  uint8_t ReadByte();
  template <class T>
  T ReadLittleEndian();
  // A length read from the stream, refused when more than what is left.
  size_t CheckedLength(uint64_t ACount, size_t AUnitSize);
  [[noreturn]] void RaiseReadError();

  TStream& FStream;
};

// One record written at the stream's position in a single write.
void WriteComponent(TStream& AStream, const TComponent& AComponent);
// One record read from the stream's position into AComponent.
void ReadComponent(TStream& AStream, TComponent& AComponent);
// The bytes every record of a component of class AClassName begins with: a reader can
// find the next record of that class after damage.
std::string RecordHeader(std::string_view AClassName);

}  // namespace didu
