#include "tags/CompiledFormat.h"

#include <algorithm>
#include <memory>
#include <unordered_map>

#include <diduzedido/rtl/Conversions.h>

#include "rtl/ThreadLocalSlot.h"
#include "rtl/Utf16.h"

namespace didu {

namespace {

bool Contains(std::string_view AText, std::string_view APart) { return AText.find(APart) != std::string_view::npos; }

// The first row of the dispatch table whose letters the upper-cased tag text contains.
// Plain containment: literal letters around the directive count too. The source-location
// tags come first and match only as a whole, so no other tag changes its rule.
TTagRule RuleFor(std::string_view AUpper) {
  if (AUpper == "@FILE") return TTagRule::SourceFile;
  if (AUpper == "@LINE") return TTagRule::SourceLine;
  if (AUpper == "@FUNCTION") return TTagRule::SourceFunction;
  if (Contains(AUpper, "HEX") || Contains(AUpper, "BIN")) return TTagRule::DigitDump;
  if (Contains(AUpper, "ST") || Contains(AUpper, "PIC")) return TTagRule::StreamText;
  if (Contains(AUpper, "BT")) return TTagRule::ByteSize;
  if (Contains(AUpper, "DT")) return TTagRule::DateTime;
  if (Contains(AUpper, "B")) return TTagRule::Boolean;
  if (Contains(AUpper, "A")) return TTagRule::Array;
  if (AUpper.find_first_of("DX") != std::string_view::npos) return TTagRule::Integer;
  if (AUpper.find_first_of("EGFNM") != std::string_view::npos) return TTagRule::Floating;
  if (Contains(AUpper, "P")) return TTagRule::Pointer;
  if (Contains(AUpper, "S")) return TTagRule::String;
  if (Contains(AUpper, "U")) return TTagRule::Unsigned;
  return TTagRule::Custom;
}

std::string_view QuotedArgument(std::string_view AText) {
  const size_t first = AText.find('"');
  if (first == std::string_view::npos) return {};
  const size_t second = AText.find('"', first + 1);
  if (second == std::string_view::npos) return {};
  return AText.substr(first + 1, second - first - 1);
}

void CompileDigitDump(std::string_view AUpper, TCompiledTag& ATag) {
  ATag.Hexadecimal = Contains(AUpper, "HEX");
  ATag.PictureMarkers = Contains(AUpper, "PICHEX");
  if (ATag.Argument.empty()) {
    ATag.DigitCount = ATag.Hexadecimal ? 2 : 8;
    return;
  }
  // A count that is no integer is reported when the tag renders, in tag order.
  int32_t count = 0;
  ATag.DigitCountValid = TryStrToInt(ATag.Argument, count);
  // Configuration text must not make every byte allocate gigabytes of digits.
  ATag.DigitCount = std::min(count, MaxFormatWidth);
}

// The unit before the first "#", the pattern up to the next "#" or the end.
void CompileByteSize(TCompiledTag& ATag) {
  const std::string_view argument = ATag.Argument;
  const size_t hash = argument.find('#');
  ATag.SizeUnit = argument.substr(0, hash);
  if (hash == std::string_view::npos) return;
  const std::string_view rest = argument.substr(hash + 1);
  ATag.SizePattern = rest.substr(0, rest.find('#'));
}

// The text between the first "%" and the next "B" chooses the form: an integer whose low
// byte is zero gives the numeric form, anything else the words.
void CompileBoolean(TCompiledTag& ATag) {
  const std::string_view text = ATag.Text;
  const size_t percent = text.find('%');
  if (percent == std::string_view::npos) return;
  const size_t letter = text.find_first_of("Bb", percent + 1);
  if (letter == std::string_view::npos) return;
  int32_t selector = 0;
  ATag.NumericBoolean = TryStrToInt(text.substr(percent + 1, letter - percent - 1), selector) && (selector & 0xFF) == 0;
}

TBareDirective BareDirectiveFor(std::string_view AText, TTagRule ARule) {
  if (AText.size() != 2 || AText[0] != '%') return TBareDirective::None;
  const char letter = static_cast<char>(AText[1] | 0x20);
  if (ARule == TTagRule::String && letter == 's') return TBareDirective::String;
  if (ARule == TTagRule::Integer && letter == 'd') return TBareDirective::Signed;
  if (ARule == TTagRule::Unsigned && letter == 'u') return TBareDirective::Unsigned;
  return TBareDirective::None;
}

TCompiledTag CompileTag(std::string_view ALiteralBefore, std::string_view AText) {
  TCompiledTag tag;
  tag.LiteralBefore = ALiteralBefore;
  tag.Text = AText;
  tag.Argument = QuotedArgument(AText);
  const std::string upper = AsciiUpper(AText);
  tag.Rule = RuleFor(upper);
  switch (tag.Rule) {
    case TTagRule::DigitDump: CompileDigitDump(upper, tag); break;
    case TTagRule::StreamText: tag.PictureMarkers = Contains(upper, "PIC"); break;
    case TTagRule::ByteSize: CompileByteSize(tag); break;
    case TTagRule::Boolean: CompileBoolean(tag); break;
    default: tag.Bare = BareDirectiveFor(AText, tag.Rule); break;
  }
  return tag;
}

}  // namespace

TCompiledFormat::TCompiledFormat(std::string_view AFormat) : FSource(AFormat) { Scan(); }

// A tag opens at the last "{" of a run and closes at the first "}" after it; everything
// else, "{}" included, is literal. Each search starts where the previous one ended, so the
// scan is linear in the length of the format.
void TCompiledFormat::Scan() {
  const std::string_view source = FSource;
  size_t literalStart = 0;
  size_t position = 0;
  while (position < source.size()) {
    size_t open = source.find('{', position);
    if (open == std::string_view::npos) break;
    while (open + 1 < source.size() && source[open + 1] == '{') ++open;
    const size_t close = source.find('}', open + 1);
    if (close == std::string_view::npos) break;
    position = close + 1;
    if (close == open + 1) continue;  // "{}" takes no value and stays as it is
    const std::string_view literal = source.substr(literalStart, open - literalStart);
    FTags.push_back(CompileTag(literal, source.substr(open + 1, close - open - 1)));
    FLiteralSize += literal.size();
    literalStart = position;
  }
  FLiteralAfter = source.substr(literalStart);
  FLiteralSize += FLiteralAfter.size();
}

namespace {

// Formats come from a handful of settings, so a small cache per thread holds them all. It
// is emptied when it grows past its bounds, which one-off formats (built at run time) can
// make it do, but never while a render on this thread still walks one of its entries (a
// custom-tag handler may render other formats inside a render).
class TCompiledFormatCache {
 public:
  const TCompiledFormat& Get(std::string_view AFormat) {
    if (auto found = FEntries.find(AFormat); found != FEntries.end()) return *found->second;
    auto compiled = std::make_unique<const TCompiledFormat>(AFormat);
    const bool full = FEntries.size() >= kMaxEntries || FSourceBytes + AFormat.size() > kMaxSourceBytes;
    if (full && FActiveRenders == 0) Clear();
    FSourceBytes += AFormat.size();
    const std::string_view key = compiled->Source();
    return *FEntries.emplace(key, std::move(compiled)).first->second;
  }

  void BeginRender() noexcept { ++FActiveRenders; }
  void EndRender() noexcept { --FActiveRenders; }

 private:
  static constexpr size_t kMaxEntries = 256;
  static constexpr size_t kMaxSourceBytes = size_t{1} << 20;

  void Clear() {
    FEntries.clear();
    FSourceBytes = 0;
  }

  // Keys view the source text that their own value owns.
  std::unordered_map<std::string_view, std::unique_ptr<const TCompiledFormat>> FEntries;
  size_t FSourceBytes = 0;
  size_t FActiveRenders = 0;
};

using TCacheSlot = TThreadLocalSlot<TCompiledFormatCache>;

const TCompiledFormat& CachedOrOwn(std::string_view AFormat, std::unique_ptr<const TCompiledFormat>& AOwn) {
  if (TCompiledFormatCache* cache = TCacheSlot::Get()) {
    const TCompiledFormat& compiled = cache->Get(AFormat);
    cache->BeginRender();
    return compiled;
  }
  AOwn = std::make_unique<const TCompiledFormat>(AFormat);
  return *AOwn;
}

}  // namespace

TCompiledFormatUse::TCompiledFormatUse(std::string_view AFormat) : FFormat(CachedOrOwn(AFormat, FOwn)) {}

TCompiledFormatUse::~TCompiledFormatUse() {
  if (FOwn) return;
  if (TCompiledFormatCache* cache = TCacheSlot::Get()) cache->EndRender();
}

}  // namespace didu
