// Plain text from text that may hold mark-up. The stripping is defined as rounds of
// search-and-replace over the whole text, some of them searching again from the start
// after every replacement; here every round is one left-to-right pass that gives the
// same text, so the cost stays linear however many tags a line holds.
//
// The rounds, in order:
// 1. <br>, <hr> and <br/> (any case) become CR LF;
// 2. " < " and " > " are protected as " &lt; " and " &gt; ";
// 3. everything from a "<" to the next ">" is removed; a "<" with no ">" after it is an
//    unclosed tag, removed with the rest of the text;
// 4. " &lt; " and " &gt; " (protected ones and any the text held) become " < " and " > ".
#include <algorithm>
#include <cstddef>
#include <cstring>
#include <string>
#include <string_view>

#include <diduzedido/utils/LoggerUtils.h>

#include "rtl/Utf16.h"

#if defined(__SSE2__)
#include <emmintrin.h>
#endif

namespace didu {

namespace {

constexpr std::string_view kLineBreak = "\r\n";

// Whether the text holds a "<", ">" or "&", where every round starts. Almost no line does, so
// the test runs over every line: one pass, 16 bytes at a time.
bool HoldsMarkupSign(std::string_view AText) noexcept {
  const auto isSign = [](char AChar) { return AChar == '<' || AChar == '>' || AChar == '&'; };
  size_t pos = 0;
#if defined(__SSE2__)
  // "<" and ">" differ only in bit 1: setting it turns both, and nothing else, into ">".
  const __m128i angle = _mm_set1_epi8('>');
  const __m128i ampersand = _mm_set1_epi8('&');
  const __m128i bit1 = _mm_set1_epi8(2);
  const auto blockHolds = [&](size_t AAt) {
    const __m128i block = _mm_loadu_si128(reinterpret_cast<const __m128i*>(AText.data() + AAt));
    const __m128i signs =
        _mm_or_si128(_mm_cmpeq_epi8(_mm_or_si128(block, bit1), angle), _mm_cmpeq_epi8(block, ampersand));
    return _mm_movemask_epi8(signs) != 0;
  };
  if (AText.size() >= 16) {
    for (; pos + 16 <= AText.size(); pos += 16)
      if (blockHolds(pos)) return true;
    // The last bytes as the end of a block that overlaps the one before.
    return pos < AText.size() && blockHolds(AText.size() - 16);
  }
#endif
  return std::any_of(AText.begin() + static_cast<std::ptrdiff_t>(pos), AText.end(), isSign);
}

// Length of the line-break tag starting at APos, 0 when there is none. The replacement
// holds neither "<" nor ">", so no replacement can complete a further tag: one pass
// finds every tag that the repeated searches find.
size_t LineBreakTagLength(std::string_view AText, size_t APos) noexcept {
  for (const std::string_view tag : {"<BR>", "<HR>", "<BR/>"})
    if (SameTextAscii(AText.substr(APos, tag.size()), tag)) return tag.size();
  return 0;
}

// One "blank, token, blank" round of a replace-all, applied while the output is built.
// A replace-all resumes behind each match, so the blank that ended one match cannot
// begin the next: " < < " protects only the first sign. Since the replacement keeps both
// blanks, a round never creates or hides a match of another round, and the rounds of one
// step can run interleaved in a single pass.
class TSpacedTokenReplacement {
 public:
  constexpr TSpacedTokenReplacement(std::string_view AToken, std::string_view AReplacement)
      : FToken(AToken), FReplacement(AReplacement) {}

  // Replaces the token at AInput[APos] and the blank after it when the output so far
  // ends in a free blank; returns the input consumed, 0 when nothing matched.
  template <typename Writer>
  size_t TryReplace(std::string_view AInput, size_t APos, Writer& AOutput) {
    if (!AInput.substr(APos).starts_with(FToken)) return 0;
    const size_t after = APos + FToken.size();
    if (after >= AInput.size() || AInput[after] != ' ') return 0;
    if (AOutput.empty() || AOutput.back() != ' ' || AOutput.size() - 1 == FUsedBlank) return 0;
    AOutput.append(FReplacement);
    AOutput.push_back(' ');
    FUsedBlank = AOutput.size() - 1;
    return FToken.size() + 1;
  }

 private:
  std::string_view FToken;
  std::string_view FReplacement;
  size_t FUsedBlank = std::string::npos;  // output index of the blank the last match ended on
};

// Writes a pass's output over the front of the text it reads. Only for passes that never
// write more than they have read, so the writer never overtakes the reader.
class TCompactingWriter {
 public:
  explicit TCompactingWriter(std::string& AText) : FText(AText) {}

  size_t size() const noexcept { return FSize; }
  bool empty() const noexcept { return FSize == 0; }
  char back() const noexcept { return FText[FSize - 1]; }

  void append(std::string_view APart) {
    std::memmove(FText.data() + FSize, APart.data(), APart.size());
    FSize += APart.size();
  }
  void push_back(char AChar) { FText[FSize++] = AChar; }

  void Finish() { FText.resize(FSize); }

 private:
  std::string& FText;
  size_t FSize = 0;
};

// The next "<" or ">", each found with memchr and remembered until the scan passes it.
class TAngleBracketFinder {
 public:
  explicit TAngleBracketFinder(std::string_view AText)
      : FText(AText), FNextLess(Find('<', 0)), FNextGreater(Find('>', 0)) {}

  // Position of the next bracket at or after AFrom; the text's size when there is none.
  size_t Next(size_t AFrom) {
    if (FNextLess < AFrom) FNextLess = Find('<', AFrom);
    if (FNextGreater < AFrom) FNextGreater = Find('>', AFrom);
    return std::min(FNextLess, FNextGreater);
  }

 private:
  size_t Find(char ABracket, size_t AFrom) const {
    if (AFrom >= FText.size()) return FText.size();
    const void* hit = std::memchr(FText.data() + AFrom, ABracket, FText.size() - AFrom);
    return hit ? static_cast<size_t>(static_cast<const char*>(hit) - FText.data()) : FText.size();
  }

  std::string_view FText;
  size_t FNextLess;
  size_t FNextGreater;
};

// Rounds 1 and 2. The blanks that round 2 looks at are never part of a line-break tag
// nor of its CR LF, so both rounds can share one pass as long as tags are tried first.
void ReplaceLineBreaksAndProtectSigns(std::string_view AText, std::string& AOutput) {
  AOutput.clear();
  AOutput.reserve(AText.size() + AText.size() / 8);
  TSpacedTokenReplacement lessThan("<", "&lt;");
  TSpacedTokenReplacement greaterThan(">", "&gt;");
  TAngleBracketFinder brackets(AText);
  size_t pos = 0;
  for (size_t bracket; (bracket = brackets.Next(pos)) < AText.size();) {
    AOutput.append(AText.substr(pos, bracket - pos));
    size_t consumed = 0;
    if (AText[bracket] == '<') {
      consumed = LineBreakTagLength(AText, bracket);
      if (consumed > 0)
        AOutput += kLineBreak;
      else
        consumed = lessThan.TryReplace(AText, bracket, AOutput);
    } else {
      consumed = greaterThan.TryReplace(AText, bracket, AOutput);
    }
    if (consumed == 0) {
      AOutput += AText[bracket];
      consumed = 1;
    }
    pos = bracket + consumed;
  }
  AOutput.append(AText.substr(pos));
}

// Round 3.
void RemoveTags(std::string& AText) {
  const std::string_view input(AText);
  TCompactingWriter output(AText);
  size_t pos = 0;
  for (;;) {
    const size_t open = input.find('<', pos);
    if (open == std::string_view::npos) break;
    output.append(input.substr(pos, open - pos));
    const size_t close = input.find('>', open + 1);
    pos = close == std::string_view::npos ? input.size() : close + 1;
  }
  output.append(input.substr(pos));
  output.Finish();
}

// Round 4.
void UnprotectSigns(std::string& AText) {
  const std::string_view input(AText);
  TCompactingWriter output(AText);
  TSpacedTokenReplacement lessThan("&lt;", "<");
  TSpacedTokenReplacement greaterThan("&gt;", ">");
  size_t pos = 0;
  for (size_t amp; (amp = input.find('&', pos)) != std::string_view::npos;) {
    output.append(input.substr(pos, amp - pos));
    size_t consumed = lessThan.TryReplace(input, amp, output);
    if (consumed == 0) consumed = greaterThan.TryReplace(input, amp, output);
    if (consumed == 0) {
      output.push_back('&');
      consumed = 1;
    }
    pos = amp + consumed;
  }
  output.append(input.substr(pos));
  output.Finish();
}

}  // namespace

std::string TQLXLoggerUtils::StripHTML(std::string_view AValue) {
  std::string text;
  StripHTMLInto(AValue, text);
  return text;
}

void TQLXLoggerUtils::StripHTMLInto(std::string_view AValue, std::string& AResult) {
  // Every round starts at a "<", ">" or "&": a text without them is its own result.
  if (!HoldsMarkupSign(AValue)) {
    AResult.assign(AValue);
    return;
  }
  ReplaceLineBreaksAndProtectSigns(AValue, AResult);
  RemoveTags(AResult);
  UnprotectSigns(AResult);
}

}  // namespace didu
