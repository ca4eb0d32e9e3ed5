#include "tags/FormatLanguageRules.h"

#include <algorithm>
#include <charconv>
#include <cstdint>
#include <memory>
#include <string_view>

#include <diduzedido/rtl/CodePage.h>
#include <diduzedido/rtl/Conversions.h>
#include <diduzedido/rtl/DateTime.h>
#include <diduzedido/rtl/Format.h>
#include <diduzedido/rtl/Streams.h>
#include <diduzedido/utils/LoggerUtils.h>

#include "utils/PictureMarkers.h"

namespace didu {

namespace {

// Streams are read in blocks; a stream's reported size is not trusted to fit in memory
// before its bytes have actually arrived.
constexpr int64_t kStreamBlock = int64_t{1} << 20;

// The empty value has no type. It reads as zero where the kind tests let it pass, and holds
// neither bytes nor a picture: the digit dump and the stream text render nothing for it
// (picture markers still enclose that nothing), and the string rule renders its text form,
// "(empty)", as it does for every other value it cannot name otherwise.
bool HasType(const TValue& AValue) noexcept { return AValue.TypeInfo() != nullptr; }

// A stream object, or nullptr; a nil stream reference holds no bytes and counts as none.
TStream* StreamOf(const TValue& AValue) {
  if (!HasType(AValue) || !AValue.IsType<TStream*>()) return nullptr;
  return AValue.AsType<TStream*>();
}

void AppendMarker(const TCompiledTag& ATag, std::string_view AMarker, std::string& AOutput) {
  if (ATag.PictureMarkers) AOutput += AMarker;
}

void AppendDecimal(std::string& AOutput, auto AValue) {
  char buffer[24];
  const auto end = std::to_chars(buffer, buffer + sizeof buffer, AValue).ptr;
  AOutput.append(buffer, end);
}

// -- digit dump ----------------------------------------------------------------------------

// At least ADigits upper-case digits, more when the byte needs them (IntToHex's rule).
void AppendHexByte(std::string& AOutput, uint8_t AByte, int32_t ADigits) {
  static constexpr char kDigits[] = "0123456789ABCDEF";
  const int32_t needed = AByte >= 0x10 ? 2 : 1;
  if (ADigits > needed) AOutput.append(static_cast<size_t>(ADigits - needed), '0');
  if (needed == 2) AOutput += kDigits[AByte >> 4];
  AOutput += kDigits[AByte & 0xF];
}

void AppendDigits(std::string& AOutput, uint8_t AByte, const TCompiledTag& ATag) {
  if (ATag.Hexadecimal) {
    AppendHexByte(AOutput, AByte, ATag.DigitCount);
  } else {
    AOutput += TQLXLoggerUtils::IntToBinByte(AByte, ATag.DigitCount);
  }
}

// Size-many bytes from the current position; a stream positioned past its start runs out
// earlier, and only the bytes it actually holds are dumped.
void DumpStream(TStream& AStream, const TCompiledTag& ATag, std::string& AOutput) {
  int64_t remaining = AStream.Size();
  uint8_t block[4096];
  while (remaining > 0) {
    const int64_t read = AStream.Read(block, std::min<int64_t>(remaining, sizeof block));
    if (read <= 0) return;
    for (int64_t index = 0; index < read; ++index) AppendDigits(AOutput, block[index], ATag);
    remaining -= read;
  }
}

void AppendOrdinalDigits(const TValue& AValue, const TCompiledTag& ATag, std::string& AOutput) {
  const int64_t ordinal = AValue.AsOrdinal();
  if (ATag.Hexadecimal) {
    AOutput += IntToHex(static_cast<uint64_t>(ordinal), ATag.DigitCount);
  } else {
    AOutput += TQLXLoggerUtils::IntToBinByte(static_cast<uint8_t>(ordinal), ATag.DigitCount);
  }
}

void AppendDigitDump(const TCompiledTag& ATag, const TValue& AValue, TFormatHost& AHost, std::string& AOutput) {
  if (!ATag.DigitCountValid) StrToInt(ATag.Argument);  // raises the conversion error
  AppendMarker(ATag, kBeginPicture, AOutput);
  if (!HasType(AValue)) {
    // nothing to dump
  } else if (TStream* stream = StreamOf(AValue)) {
    DumpStream(*stream, ATag, AOutput);
  } else if (AHost.IsPicture(AValue)) {
    if (const std::unique_ptr<TStream> picture = AHost.GetPictureAsStream(AValue)) DumpStream(*picture, ATag, AOutput);
  } else if (AValue.IsOrdinal()) {
    AppendOrdinalDigits(AValue, ATag, AOutput);
  }
  AppendMarker(ATag, kEndPicture, AOutput);
}

// -- stream text ---------------------------------------------------------------------------

// Exactly Size bytes from the current position, as 8-bit text; fewer raise EReadError.
void AppendStreamText(TStream& AStream, std::string& AOutput) {
  const int64_t size = AStream.Size();
  std::string bytes;
  while (static_cast<int64_t>(bytes.size()) < size) {
    const size_t offset = bytes.size();
    const int64_t count = std::min<int64_t>(size - static_cast<int64_t>(offset), kStreamBlock);
    bytes.resize(offset + static_cast<size_t>(count));
    AStream.ReadBuffer(bytes.data() + offset, count);
  }
  AOutput += AnsiToUtf8(bytes);
}

void AppendStreamRule(const TCompiledTag& ATag, const TValue& AValue, TFormatHost& AHost, std::string& AOutput) {
  AppendMarker(ATag, kBeginPicture, AOutput);
  if (!HasType(AValue)) {
    // no bytes and no picture
  } else if (TStream* stream = StreamOf(AValue)) {
    AppendStreamText(*stream, AOutput);
  } else if (AHost.IsPicture(AValue)) {
    if (const std::unique_ptr<TStream> picture = AHost.GetPictureAsStream(AValue)) AppendStreamText(*picture, AOutput);
  } else if (ATag.PictureMarkers) {
    AOutput += AHost.GetPictureAsString(AValue);
  }
  AppendMarker(ATag, kEndPicture, AOutput);
}

// -- scalar rules --------------------------------------------------------------------------

long double OrdinalAsNumber(const TValue& AValue) {
  const int64_t ordinal = AValue.AsOrdinal();
  if (HasType(AValue) && AValue.TypeInfo()->OrdType() == TOrdType::otUQWord)
    return static_cast<long double>(static_cast<uint64_t>(ordinal));
  return static_cast<long double>(ordinal);
}

void AppendByteSize(const TCompiledTag& ATag, const TValue& AValue, std::string& AOutput) {
  if (!AValue.IsOrdinal()) return;
  AOutput += FormatSize(OrdinalAsNumber(AValue), ATag.SizeUnit, ATag.SizePattern);
}

void AppendDateTime(const TCompiledTag& ATag, const TValue& AValue, std::string& AOutput) {
  if (AValue.IsType<TDateTime>()) AppendDateTimeTag(ATag, AValue.AsType<TDateTime>(), AOutput);
}

void AppendBoolean(const TCompiledTag& ATag, const TValue& AValue, std::string& AOutput) {
  if (!AValue.IsType<bool>()) return;
  const bool value = AValue.AsBoolean();
  if (ATag.NumericBoolean) {
    AOutput += value ? "-1" : "0";
  } else {
    AOutput += value ? "True" : "False";
  }
}

void AppendArray(const TValue& AValue, std::string& AOutput) {
  if (!AValue.IsArray()) return;
  AOutput += '[';
  const size_t length = AValue.GetArrayLength();
  for (size_t index = 0; index < length; ++index) {
    if (index > 0) AOutput += ',';
    AOutput += AValue.GetArrayElement(index).ToString();
  }
  AOutput += ']';
}

void AppendFormatted(const TCompiledTag& ATag, const TVarRec& AArgument, std::string& AOutput) {
  AOutput += Format(ATag.Text, {AArgument});
}

// A 64-bit value (an elapsed time, a tick stamp) renders whole; narrower ones as 32 bits.
bool IsWide(const TValue& AValue) { return AValue.Kind() == TTypeKind::tkInt64; }
bool IsUnsignedWide(const TValue& AValue) { return AValue.TypeInfo()->OrdType() == TOrdType::otUQWord; }

template <class TInteger>
void AppendIntegerAs(const TCompiledTag& ATag, TBareDirective ABare, TInteger AValue, std::string& AOutput) {
  if (ATag.Bare == ABare) return AppendDecimal(AOutput, AValue);
  AppendFormatted(ATag, TVarRec(AValue), AOutput);
}

void AppendInteger(const TCompiledTag& ATag, const TValue& AValue, std::string& AOutput) {
  if (!AValue.IsType<int32_t>()) return;
  constexpr TBareDirective bare = TBareDirective::Signed;
  if (!IsWide(AValue)) return AppendIntegerAs(ATag, bare, AValue.AsInteger(), AOutput);
  if (IsUnsignedWide(AValue)) return AppendIntegerAs(ATag, bare, AValue.AsType<uint64_t>(), AOutput);
  AppendIntegerAs(ATag, bare, AValue.AsInt64(), AOutput);
}

void AppendUnsigned(const TCompiledTag& ATag, const TValue& AValue, std::string& AOutput) {
  if (!AValue.IsType<uint32_t>()) return;
  constexpr TBareDirective bare = TBareDirective::Unsigned;
  if (!IsWide(AValue)) return AppendIntegerAs(ATag, bare, AValue.AsCardinal(), AOutput);
  AppendIntegerAs(ATag, bare, AValue.AsType<uint64_t>(), AOutput);
}

void AppendFloating(const TCompiledTag& ATag, const TValue& AValue, std::string& AOutput) {
  if (!AValue.IsType<long double>()) return;
  AppendFormatted(ATag, TVarRec(AValue.AsExtended()), AOutput);
}

void AppendPointer(const TCompiledTag& ATag, const TValue& AValue, std::string& AOutput) {
  if (!AValue.IsType<const void*>()) return;
  AppendFormatted(ATag, TVarRec(AValue.AsPointer()), AOutput);
}

// -- string rule ---------------------------------------------------------------------------

// Enumerations by member name, objects (nil ones too) by class name, the rest by text form.
std::string StringArgument(const TValue& AValue) {
  if (AValue.Kind() == TTypeKind::tkEnumeration) return AValue.TypeInfo()->EnumName(AValue.AsOrdinal());
  if (AValue.IsObject()) {
    const TObject* object = AValue.AsObject();
    return object ? object->ClassName() : AValue.TypeInfo()->Name();
  }
  return AValue.ToString();
}

void AppendStringRule(const TCompiledTag& ATag, const TValue& AValue, std::string& AOutput) {
  std::string converted;
  std::string_view text;
  if (const std::string* held = AValue.HeldString()) {
    // The held text itself: the hot path of every "[Value: {%s}]" piece copies it once.
    text = *held;
  } else {
    converted = StringArgument(AValue);
    text = converted;
  }
  if (ATag.Bare == TBareDirective::String) {
    AOutput += text;
  } else {
    AppendFormatted(ATag, TVarRec(text), AOutput);
  }
}

void AppendCustom(const TCompiledTag& ATag, const TValue& AValue, TFormatHost& AHost, std::string& AOutput) {
  std::string result;
  AHost.FormatCustomTag(AValue, ATag.Text, result);
  AOutput += result;
}

}  // namespace

void AppendTagResult(const TCompiledTag& ATag, const TValue& AValue, TFormatHost& AHost, std::string& AOutput) {
  switch (ATag.Rule) {
    case TTagRule::DigitDump: return AppendDigitDump(ATag, AValue, AHost, AOutput);
    case TTagRule::StreamText: return AppendStreamRule(ATag, AValue, AHost, AOutput);
    case TTagRule::ByteSize: return AppendByteSize(ATag, AValue, AOutput);
    case TTagRule::DateTime: return AppendDateTime(ATag, AValue, AOutput);
    case TTagRule::Boolean: return AppendBoolean(ATag, AValue, AOutput);
    case TTagRule::Array: return AppendArray(AValue, AOutput);
    case TTagRule::Integer: return AppendInteger(ATag, AValue, AOutput);
    case TTagRule::Floating: return AppendFloating(ATag, AValue, AOutput);
    case TTagRule::Pointer: return AppendPointer(ATag, AValue, AOutput);
    case TTagRule::String: return AppendStringRule(ATag, AValue, AOutput);
    case TTagRule::Unsigned: return AppendUnsigned(ATag, AValue, AOutput);
    case TTagRule::Custom: return AppendCustom(ATag, AValue, AHost, AOutput);
    case TTagRule::SourceFile:
    case TTagRule::SourceLine:
    case TTagRule::SourceFunction: return;  // rendered without a value, by AppendCompiledFormat
  }
}

void AppendSourceLocationTag(const TCompiledTag& ATag, const TSourceLocation& ALocation, std::string& AOutput) {
  if (!ALocation.Known()) return;
  switch (ATag.Rule) {
    case TTagRule::SourceFile: AOutput += ALocation.file_name(); return;
    case TTagRule::SourceLine: return AppendDecimal(AOutput, ALocation.line());
    case TTagRule::SourceFunction: AOutput += ALocation.function_name(); return;
    default: return;
  }
}

std::string_view DateTimeTagPattern(const TCompiledTag& ATag) noexcept {
  return ATag.Argument.empty() ? std::string_view("c") : std::string_view(ATag.Argument);
}

void AppendDateTimeTag(const TCompiledTag& ATag, TDateTime AMoment, std::string& AOutput) {
  AppendFormattedDateTime(AOutput, DateTimeTagPattern(ATag), AMoment);
}

}  // namespace didu
