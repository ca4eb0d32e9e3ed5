// TJsonWriter: appends RFC 8259 JSON to a caller's string, for writers that build one
// document per log entry and want neither a tree nor an allocation per field.
#pragma once

#include <cstdint>
#include <cstring>
#include <string>
#include <string_view>

namespace didu {

class TJsonWriter {
 public:
  // Appends to ABuffer, which must outlive the writer. While the writer works, ABuffer
  // is longer than what was written (the room ahead); the writer's end trims it.
  explicit TJsonWriter(std::string& ABuffer);
  ~TJsonWriter();
  TJsonWriter(const TJsonWriter&) = delete;
  TJsonWriter& operator=(const TJsonWriter&) = delete;

  void BeginObject() { Open('{'); }
  void EndObject() { Close('}'); }
  void BeginArray() { Open('['); }
  void EndArray() { Close(']'); }
  // The member name of the next value in the open object. Names are the writer's own
  // constants, written as they are: they must need no escaping. A name of known length
  // is stored with fixed-size copies, which is what makes a line of many members cheap.
  template <size_t N>
  void Key(const char (&AName)[N]) {
    constexpr size_t kLength = N - 1;
    char* out = Room(kLength + 4);
    const size_t comma = FNeedsComma ? 1 : 0;
    out[0] = ',';
    out[comma] = '"';
    std::memcpy(out + comma + 1, AName, kLength);
    out[comma + 1 + kLength] = '"';
    out[comma + 2 + kLength] = ':';
    Commit(comma + kLength + 3);
    FNeedsComma = false;
  }

  // Control characters are escaped and every ill-formed UTF-8 byte becomes U+FFFD, so any
  // bytes give valid JSON text.
  void String(std::string_view AText);
  // A string of the writer's own making that needs no escaping (digits, names).
  void Verbatim(std::string_view AText) {
    Separate();
    char* out = Room(AText.size() + 2);
    out[0] = '"';
    std::memcpy(out + 1, AText.data(), AText.size());
    out[AText.size() + 1] = '"';
    Commit(AText.size() + 2);
  }
  void Integer(int64_t AValue);
  void Unsigned(uint64_t AValue);
  // JSON has no NaN or infinities: they are written as the strings "NaN", "Infinity" and
  // "-Infinity", so the value is kept and the document still parses. A number is the
  // shortest text that reads back as the same double; negative zero is written "-0.0",
  // which readers that make "-0" an integer zero keep as a negative float.
  void Float(double AValue);
  // A long double as the double nearest to it, but never of another kind: a finite value
  // beyond double's range is written as DBL_MAX (or -DBL_MAX), not as an infinity, and a
  // nonzero value below its smallest denormal as that denormal, 4.9406564584124654e-324
  // ("5e-324", with the value's sign), not as zero. Zeros keep their sign, NaN and the
  // infinities are written as above.
  void Float(long double AValue);
  void Boolean(bool AValue);
  void Null();

 private:
  // Where ACount more bytes go; Commit then counts them as written. A line is made of
  // many short pieces, and a store into room already there costs far less than an
  // append that checks and may grow the string each time.
  char* Room(size_t ACount) {
    if (FOut.size() - FLength < ACount) Grow(ACount);
    return FOut.data() + FLength;
  }
  void Commit(size_t ACount) noexcept { FLength += ACount; }
  void Grow(size_t ACount);
  void Put(std::string_view AText) {
    std::memcpy(Room(AText.size()), AText.data(), AText.size());
    Commit(AText.size());
  }
  void Put(char ACharacter) {
    *Room(1) = ACharacter;
    Commit(1);
  }
  void Separate() {
    if (FNeedsComma) Put(',');
    FNeedsComma = true;
  }
  void Open(char ABracket) {
    Separate();
    Put(ABracket);
    FNeedsComma = false;
  }
  void Close(char ABracket) {
    Put(ABracket);
    FNeedsComma = true;
  }
  void AppendEscaped(std::string_view AText);
  // A number's shortest text, which to_chars writes as a JSON number already.
  template <class TNumber>
  void AppendNumber(TNumber AValue);

  std::string& FOut;
  size_t FLength;  // how much of FOut is written
  // Whether a value was written at the current level, so the next one needs a comma.
  bool FNeedsComma = false;
};

}  // namespace didu
