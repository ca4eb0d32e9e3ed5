// A format string of the tag language taken apart once: the literal runs between tags and
// each tag with the rule its letters choose and the arguments that rule reads from the tag
// text. Rendering walks this form instead of scanning the text again.
#pragma once

#include <cstdint>
#include <memory>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include <diduzedido/tags/FormatLanguage.h>

namespace didu {

// The rules of the tag language, in the order the letters of a tag are tested.
enum class TTagRule : uint8_t {
  DigitDump,   // "HEX" or "BIN"
  StreamText,  // "ST" or "PIC"
  ByteSize,    // "BT"
  DateTime,    // "DT"
  Boolean,     // "B"
  Array,       // "A"
  Integer,     // "D" or "X"
  Floating,    // "E", "G", "F", "N" or "M"
  Pointer,     // "P"
  String,      // "S"
  Unsigned,    // "U"
  Custom,      // none of the above
  // Tested before all of the above, on the whole tag text: where the entry's call was made.
  // These take no value.
  SourceFile,      // "@file"
  SourceLine,      // "@line"
  SourceFunction,  // "@function"
};

constexpr bool IsSourceLocationRule(TTagRule ARule) noexcept { return ARule >= TTagRule::SourceFile; }

// Tags whose text is a single directive ("%s", "%d", "%u", in either case) render without
// the general formatting routine; the result is the same.
enum class TBareDirective : uint8_t { None, String, Signed, Unsigned };

struct TCompiledTag {
  std::string_view LiteralBefore;  // text copied before the tag
  std::string_view Text;           // the tag text as written, without the braces
  std::string_view Argument;       // between the first two double quotes, else empty
  TTagRule Rule = TTagRule::Custom;
  bool PictureMarkers = false;  // digit dump and stream text: wrap in #BEGINPIC# #ENDPIC#
  bool Hexadecimal = false;     // digit dump: hexadecimal rather than bit digits
  bool DigitCountValid = true;  // digit dump: false when the argument is no integer
  int32_t DigitCount = 0;       // digit dump, clamped to what the formatters honour
  bool NumericBoolean = false;  // Boolean: "-1"/"0" instead of "True"/"False"
  TBareDirective Bare = TBareDirective::None;
  std::string_view SizeUnit;     // byte size: the forced unit, empty to scale
  std::string_view SizePattern;  // byte size: the number pattern, empty for the default
};

class TCompiledFormat {
 public:
  explicit TCompiledFormat(std::string_view AFormat);
  // The views above point into FSource, so the object stays where it was built.
  TCompiledFormat(const TCompiledFormat&) = delete;
  TCompiledFormat& operator=(const TCompiledFormat&) = delete;

  const std::string& Source() const noexcept { return FSource; }
  const std::vector<TCompiledTag>& Tags() const noexcept { return FTags; }
  std::string_view LiteralAfter() const noexcept { return FLiteralAfter; }
  // Bytes of literal text, a lower bound for the rendered size.
  size_t LiteralSize() const noexcept { return FLiteralSize; }
  // One bare "%s" tag between literals: rendering a text is then the text between them.
  bool IsBareText() const noexcept { return FTags.size() == 1 && FTags[0].Bare == TBareDirective::String; }

 private:
  void Scan();

  std::string FSource;
  std::vector<TCompiledTag> FTags;
  std::string_view FLiteralAfter;
  size_t FLiteralSize = 0;
};

// Appends AFormat rendered with AValues, each tag taking the next value: the walk behind
// every render of the tag language.
void AppendCompiledFormat(std::string& AOutput, const TCompiledFormat& AFormat, std::span<const TValue> AValues,
                          TFormatHost& AHost);

// The compiled form of a format, from a cache of the calling thread (no lock), for the
// duration of one render: while any use is alive on a thread, that thread's cache keeps
// every entry, so renders nested inside a render cannot free the outer one's form.
class TCompiledFormatUse {
 public:
  explicit TCompiledFormatUse(std::string_view AFormat);
  ~TCompiledFormatUse();
  TCompiledFormatUse(const TCompiledFormatUse&) = delete;
  TCompiledFormatUse& operator=(const TCompiledFormatUse&) = delete;

  const TCompiledFormat& operator*() const noexcept { return FFormat; }
  const TCompiledFormat* operator->() const noexcept { return &FFormat; }

 private:
  // Set only when the thread's cache is gone (a render while the thread or the process
  // ends): the compiled form is then this use's own.
  std::unique_ptr<const TCompiledFormat> FOwn;
  const TCompiledFormat& FFormat;
};

}  // namespace didu
