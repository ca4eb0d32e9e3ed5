// Binary payloads carried inside log text: the picture between its markers, hexadecimal
// digits, base64, and the binary digits of a byte.
#include <array>
#include <cstdint>
#include <string>
#include <string_view>
#include <type_traits>

#include <diduzedido/rtl/Exceptions.h>
#include <diduzedido/utils/LoggerUtils.h>

#include "rtl/Utf16.h"
#include "utils/PictureMarkers.h"

namespace didu {

namespace {

// ---------------------------------------------------------------------------------------
// Character units. Widths and groups count UTF-16 code units; pure ASCII text (the normal
// case for hexadecimal payloads) is read in place instead of being converted first.

bool IsAscii(std::string_view AText) noexcept {
  unsigned char bits = 0;
  for (const char c : AText) bits |= static_cast<unsigned char>(c);
  return bits < 0x80;
}

template <typename Function>
auto WithCodeUnits(std::string_view AText, Function&& AFunc) {
  if (IsAscii(AText)) return AFunc(AText);
  const std::u16string units = ToUtf16(AText);
  return AFunc(std::u16string_view(units));
}

std::string UnitsToUtf8(char AFirst, char ASecond) { return {AFirst, ASecond}; }

std::string UnitsToUtf8(char16_t AFirst, char16_t ASecond) {
  const char16_t units[] = {AFirst, ASecond};
  return FromUtf16(std::u16string_view(units, 2));
}

// ---------------------------------------------------------------------------------------
// Hexadecimal

size_t CheckedGroupWidth(int32_t ADigits) {
  // A group narrower than two characters cannot hold the two digits of a byte.
  if (ADigits < 2) throw EArgumentOutOfRangeException(std::string(messages::SArgumentOutOfRange));
  return static_cast<size_t>(ADigits);
}

constexpr std::array<int8_t, 256> MakeHexDigitTable() {
  std::array<int8_t, 256> table{};
  table.fill(-1);
  for (int digit = 0; digit < 10; ++digit) table['0' + digit] = static_cast<int8_t>(digit);
  for (int digit = 0; digit < 6; ++digit) {
    table['A' + digit] = static_cast<int8_t>(10 + digit);
    table['a' + digit] = static_cast<int8_t>(10 + digit);
  }
  return table;
}

constexpr std::array<int8_t, 256> kHexDigitValue = MakeHexDigitTable();

int HexDigitValue(char32_t AUnit) noexcept { return AUnit < 256 ? kHexDigitValue[AUnit] : -1; }

template <typename Unit>
uint8_t DecodeHexPair(Unit AHigh, Unit ALow) {
  using UnsignedUnit = std::make_unsigned_t<Unit>;
  const int high = HexDigitValue(static_cast<UnsignedUnit>(AHigh));
  const int low = HexDigitValue(static_cast<UnsignedUnit>(ALow));
  if (high < 0 || low < 0)
    throw EConvertError(FormatMessage(messages::SInvalidInteger, {"$" + UnitsToUtf8(AHigh, ALow)}));
  return static_cast<uint8_t>(high * 16 + low);
}

// One byte per whole group of AWidth units, read from the group's first two units.
template <typename Unit, typename Sink>
void AppendHexGroups(std::basic_string_view<Unit> AUnits, size_t AWidth, Sink& ABytes) {
  const size_t groups = AUnits.size() / AWidth;
  for (size_t group = 0; group < groups; ++group) {
    const size_t start = group * AWidth;
    ABytes.push_back(DecodeHexPair(AUnits[start], AUnits[start + 1]));
  }
}

// Each whole chunk of AWidth units is read as pairs of digits; a chunk's odd last unit
// and the units after the last whole chunk are ignored.
template <typename Unit, typename Sink>
void AppendHexChunks(std::basic_string_view<Unit> AUnits, size_t AWidth, Sink& ABytes) {
  for (size_t start = 0; AUnits.size() - start >= AWidth; start += AWidth)
    AppendHexGroups(AUnits.substr(start, AWidth), 2, ABytes);
}

// Hands bytes to a stream a block at a time: a large payload is copied once, into a
// stream that was sized for it beforehand.
class TStreamByteSink {
 public:
  explicit TStreamByteSink(TStream& AStream) : FStream(AStream) {}

  void push_back(uint8_t AByte) {
    FBlock[FUsed++] = AByte;
    if (FUsed == FBlock.size()) Flush();
  }

  void Flush() {
    if (FUsed > 0) FStream.WriteBuffer(FBlock.data(), static_cast<int64_t>(FUsed));
    FUsed = 0;
  }

 private:
  TStream& FStream;
  std::array<uint8_t, 16384> FBlock;
  size_t FUsed = 0;
};

// ---------------------------------------------------------------------------------------
// Base64 (RFC 4648 standard alphabet, "=" padding, no line breaks when encoding)

constexpr char kBase64Alphabet[] = "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789+/";

// Decoding classes above the 64 digit values.
constexpr uint8_t kPad = 64;
constexpr uint8_t kBlank = 65;
constexpr uint8_t kInvalid = 255;

constexpr std::array<uint8_t, 256> MakeBase64DecodeTable() {
  std::array<uint8_t, 256> table{};
  table.fill(kInvalid);
  for (uint8_t value = 0; value < 64; ++value) table[static_cast<unsigned char>(kBase64Alphabet[value])] = value;
  table['='] = kPad;
  for (const unsigned char blank : {' ', '\t', '\r', '\n', '\v', '\f'}) table[blank] = kBlank;
  return table;
}

constexpr std::array<uint8_t, 256> kBase64Decode = MakeBase64DecodeTable();

constexpr std::string_view kInvalidBase64 = "Invalid base64 text at position %s: %s";

[[noreturn]] void RaiseInvalidBase64(std::string_view AText, size_t AOffset, std::string_view AReason) {
  // Positions are reported the way the rest of the library counts characters.
  const std::string position = std::to_string(Utf16Length(AText.substr(0, AOffset)) + 1);
  throw EConvertError(FormatMessage(kInvalidBase64, {position, AReason}));
}

std::string EncodeBase64(const uint8_t* AData, size_t ASize) {
  std::string text((ASize + 2) / 3 * 4, '=');
  char* out = text.data();
  size_t i = 0;
  for (; ASize - i >= 3; i += 3, out += 4) {
    const uint32_t triple = uint32_t{AData[i]} << 16 | uint32_t{AData[i + 1]} << 8 | AData[i + 2];
    out[0] = kBase64Alphabet[triple >> 18];
    out[1] = kBase64Alphabet[(triple >> 12) & 63];
    out[2] = kBase64Alphabet[(triple >> 6) & 63];
    out[3] = kBase64Alphabet[triple & 63];
  }
  if (ASize - i == 1) {
    out[0] = kBase64Alphabet[AData[i] >> 2];
    out[1] = kBase64Alphabet[(AData[i] & 3) << 4];
  } else if (ASize - i == 2) {
    out[0] = kBase64Alphabet[AData[i] >> 2];
    out[1] = kBase64Alphabet[(AData[i] & 3) << 4 | AData[i + 1] >> 4];
    out[2] = kBase64Alphabet[(AData[i + 1] & 15) << 2];
  }
  return text;
}

// Decodes leniently where the meaning is unambiguous and refuses everything else:
// - blanks, tabs and line breaks are skipped wherever they stand;
// - the padding is optional, but where it is present it must complete the last group
//   of two or three digits, and only blanks may follow it;
// - a last group of a single digit cannot hold a byte and is refused;
// - any other character outside the alphabet is refused.
// Unused low bits of a short last group are ignored. Refusals raise EConvertError naming
// the 1-based position of the offending character.
class TBase64Decoder {
 public:
  explicit TBase64Decoder(std::string_view AText) : FText(AText) {}

  TBytes Decode() {
    FBytes.resize(FText.size() / 4 * 3 + 3);
    while (FPos < FText.size()) {
      if (FDigits == 0 && DecodeWholeGroup()) continue;
      const uint8_t code = kBase64Decode[static_cast<unsigned char>(FText[FPos])];
      if (code < 64)
        AddDigit(code);
      else if (code == kPad)
        return FinishAtPadding();
      else if (code != kBlank)
        RaiseInvalidBase64(FText, FPos, "character outside the base64 alphabet");
      ++FPos;
    }
    FlushShortGroup();
    return Finish();
  }

 private:
  // The fast path: four digits in a row decode without per-digit bookkeeping.
  bool DecodeWholeGroup() {
    if (FText.size() - FPos < 4) return false;
    const auto* in = reinterpret_cast<const unsigned char*>(FText.data() + FPos);
    const uint8_t a = kBase64Decode[in[0]], b = kBase64Decode[in[1]];
    const uint8_t c = kBase64Decode[in[2]], d = kBase64Decode[in[3]];
    if ((a | b | c | d) >= 64) return false;
    const uint32_t group = uint32_t{a} << 18 | uint32_t{b} << 12 | uint32_t{c} << 6 | d;
    Emit(group >> 16);
    Emit(group >> 8);
    Emit(group);
    FPos += 4;
    return true;
  }

  void AddDigit(uint8_t ADigit) {
    FGroup = FGroup << 6 | ADigit;
    FLastDigitPos = FPos;
    if (++FDigits < 4) return;
    Emit(FGroup >> 16);
    Emit(FGroup >> 8);
    Emit(FGroup);
    FGroup = 0;
    FDigits = 0;
  }

  TBytes FinishAtPadding() {
    if (FDigits < 2) RaiseInvalidBase64(FText, FPos, "padding where no byte is incomplete");
    const size_t padsAllowed = 4 - FDigits;
    size_t pads = 0;
    for (; FPos < FText.size(); ++FPos) {
      const uint8_t code = kBase64Decode[static_cast<unsigned char>(FText[FPos])];
      if (code == kBlank) continue;
      if (code != kPad) RaiseInvalidBase64(FText, FPos, "text after the padding");
      if (++pads > padsAllowed) RaiseInvalidBase64(FText, FPos, "too much padding");
    }
    FlushShortGroup();
    return Finish();
  }

  void FlushShortGroup() {
    if (FDigits == 1) RaiseInvalidBase64(FText, FLastDigitPos, "a single last digit cannot hold a byte");
    if (FDigits == 2) Emit(FGroup >> 4);
    if (FDigits == 3) {
      Emit(FGroup >> 10);
      Emit(FGroup >> 2);
    }
    FDigits = 0;
  }

  void Emit(uint32_t AByte) { FBytes[FCount++] = static_cast<uint8_t>(AByte); }

  TBytes Finish() {
    FBytes.resize(FCount);
    return std::move(FBytes);
  }

  std::string_view FText;
  size_t FPos = 0;
  size_t FLastDigitPos = 0;
  uint32_t FGroup = 0;
  int FDigits = 0;
  TBytes FBytes;
  size_t FCount = 0;
};

// ---------------------------------------------------------------------------------------
// 8-bit text: a UTF-16 code unit up to U+00FF is the byte of the same value, any other
// unit is "?"; back, every byte is the character of the same value.

TBytes ToEightBit(std::string_view AText) {
  TBytes bytes;
  bytes.reserve(AText.size());
  for (size_t pos = 0; pos < AText.size();) {
    const char32_t codePoint = DecodeUtf8(AText, pos);
    if (codePoint <= 0xFF) {
      bytes.push_back(static_cast<uint8_t>(codePoint));
    } else {
      bytes.push_back('?');
      if (codePoint >= 0x10000) bytes.push_back('?');  // a surrogate pair is two units
    }
  }
  return bytes;
}

std::string FromEightBit(const TBytes& ABytes) {
  std::string text;
  text.reserve(ABytes.size() * 2);
  for (const uint8_t byte : ABytes) AppendUtf8(text, byte);
  return text;
}

}  // namespace

// The markers are ASCII, so byte offsets and UTF-16 positions agree on where they stand
// and on what lies between them.
std::string TQLXLoggerUtils::ExtractPicture(std::string_view AValue) {
  const size_t begin = AValue.find(kBeginPicture);
  if (begin == std::string_view::npos) return {};
  const size_t payload = begin + kBeginPicture.size();
  const size_t end = AValue.find(kEndPicture, begin);
  if (end == std::string_view::npos || end < payload) return {};
  return std::string(AValue.substr(payload, end - payload));
}

TBytes TQLXLoggerUtils::HexStrToBytes(std::string_view AValue, int32_t ADigits) {
  const size_t width = CheckedGroupWidth(ADigits);
  return WithCodeUnits(AValue, [width](auto AUnits) {
    TBytes bytes;
    bytes.reserve(AUnits.size() / width);
    AppendHexGroups(AUnits, width, bytes);
    return bytes;
  });
}

std::unique_ptr<TMemoryStream> TQLXLoggerUtils::HexStringToByteStream(std::string_view AValue, int32_t ADigits) {
  const size_t width = CheckedGroupWidth(ADigits);
  auto stream = std::make_unique<TMemoryStream>();
  WithCodeUnits(AValue, [width, &stream](auto AUnits) {
    stream->SetSize(static_cast<int64_t>(AUnits.size() / width * (width / 2)));
    TStreamByteSink sink(*stream);
    AppendHexChunks(AUnits, width, sink);
    sink.Flush();
  });
  stream->SetPosition(0);
  return stream;
}

std::string TQLXLoggerUtils::Encode64Bytes(const TBytes& AValue) { return EncodeBase64(AValue.data(), AValue.size()); }

TBytes TQLXLoggerUtils::Decode64Bytes(std::string_view AValue) { return TBase64Decoder(AValue).Decode(); }

std::string TQLXLoggerUtils::Encode64String(std::string_view AValue) {
  if (IsAscii(AValue)) return EncodeBase64(reinterpret_cast<const uint8_t*>(AValue.data()), AValue.size());
  return Encode64Bytes(ToEightBit(AValue));
}

std::string TQLXLoggerUtils::Decode64String(std::string_view AValue) { return FromEightBit(Decode64Bytes(AValue)); }

// Bits above 7 do not exist in a byte, so any digits beyond the eighth are "0".
std::string TQLXLoggerUtils::IntToBinByte(uint8_t AValue, int32_t ADecimals) {
  if (ADecimals <= 0) return {};
  const auto digits = static_cast<size_t>(ADecimals);
  std::string text(digits, '0');
  for (size_t bit = 0; bit < 8 && bit < digits; ++bit)
    if ((AValue >> bit) & 1) text[digits - 1 - bit] = '1';
  return text;
}

}  // namespace didu
