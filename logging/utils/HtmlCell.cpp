// One pass over the text: runs without "<" or a line break are copied whole, and a tag is
// read once to find its end, then copied or escaped. The tag's end is found with the HTML
// tokenizer's own states, so a ">" inside a quoted attribute value does not end it.
#include "utils/HtmlCell.h"

#include <algorithm>
#include <array>
#include <compare>
#include <cstddef>
#include <cstdint>

namespace didu {

namespace {

// Elements whose tags a cell does not keep, by name as the parser lowers it, sorted. They
// act on the document from the body (html, head, body, base, basefont, bgsound, link,
// meta, form, isindex (a form to older parsers), frameset, frame), read their content as
// raw text up to their end tag or for good (script, style, title, textarea, xmp, iframe,
// noembed, noframes, noscript, plaintext), hide it (template, select), close or open rows
// and cells of the page's own table (table, caption, colgroup, col, thead, tbody, tfoot,
// tr, td, th), or embed a document (applet, embed, object, fencedframe, portal).
constexpr std::array<std::string_view, 39> kCellForeignElements = {
    "applet",   "base",     "basefont", "bgsound",   "body",   "caption", "col",     "colgroup", "embed", "fencedframe",
    "form",     "frame",    "frameset", "head",      "html",   "iframe",  "isindex", "link",     "meta",  "noembed",
    "noframes", "noscript", "object",   "plaintext", "portal", "script",  "select",  "style",    "table", "tbody",
    "td",       "template", "textarea", "tfoot",     "th",     "thead",   "title",   "tr",       "xmp"};
static_assert(std::is_sorted(kCellForeignElements.begin(), kCellForeignElements.end()));
constexpr size_t kLongestForeignElement = [] {
  size_t longest = 0;
  for (const std::string_view name : kCellForeignElements) longest = std::max(longest, name.size());
  return longest;
}();
static_assert(kLongestForeignElement <= 16, "a name key holds 16 bytes");

constexpr std::string_view kEscapedLess = "&lt;";

constexpr char AsciiLowerCase(char AChar) {
  return AChar >= 'A' && AChar <= 'Z' ? static_cast<char>(AChar | 0x20) : AChar;
}
bool IsAsciiLetter(char AChar) {
  const char lower = AsciiLowerCase(AChar);
  return lower >= 'a' && lower <= 'z';
}
bool IsLineBreak(char AChar) { return AChar == '\r' || AChar == '\n'; }
// The parser reads CR as LF.
bool IsTagSpace(char AChar) { return AChar == ' ' || AChar == '\t' || AChar == '\f' || IsLineBreak(AChar); }

// A name of up to 16 bytes, in lower case, as two integers: tags are common in values, and
// comparing names this way costs no call.
struct TNameKey {
  uint64_t Low = 0;
  uint64_t High = 0;
  constexpr auto operator<=>(const TNameKey&) const = default;
};

constexpr TNameKey NameKey(std::string_view AName) {
  TNameKey key;
  for (size_t i = 0; i < AName.size(); ++i)
    (i < 8 ? key.Low : key.High) |= uint64_t{static_cast<unsigned char>(AsciiLowerCase(AName[i]))} << (8 * (i % 8));
  return key;
}

constexpr auto kCellForeignKeys = [] {
  std::array<TNameKey, kCellForeignElements.size()> keys{};
  std::transform(kCellForeignElements.begin(), kCellForeignElements.end(), keys.begin(), NameKey);
  std::sort(keys.begin(), keys.end());
  return keys;
}();

// A name holding a NUL reads as a shorter one here, which can only escape a tag more.
bool KeptInCell(std::string_view AName) {
  return AName.size() > kLongestForeignElement ||
         !std::binary_search(kCellForeignKeys.begin(), kCellForeignKeys.end(), NameKey(AName));
}

// The next "<" or line break at or after AFrom; the text's size when there is none.
size_t NextSign(std::string_view AText, size_t AFrom) {
  while (AFrom < AText.size() && AText[AFrom] != '<' && !IsLineBreak(AText[AFrom])) ++AFrom;
  return AFrom;
}

struct TTagExtent {
  size_t NameEnd;
  size_t End;  // one past the ">", npos when the text ends inside the tag
};

// The tag whose name starts at AName. The states are the tokenizer's from the tag name on
// ("before attribute name" and "self-closing start tag" read the same here and are one): a
// ">" ends the tag in each of them, and a quoted value runs to its closing quote, whatever
// it holds.
TTagExtent ReadTag(std::string_view AMarkup, size_t AName) {
  enum class TState { Name, BeforeAttribute, Attribute, AfterAttribute, BeforeValue, AfterQuoted, Unquoted };
  TState state = TState::Name;
  size_t nameEnd = AMarkup.size();
  for (size_t pos = AName; pos < AMarkup.size(); ++pos) {
    const char c = AMarkup[pos];
    const bool space = IsTagSpace(c);
    if (state == TState::Name && (space || c == '/' || c == '>')) nameEnd = pos;
    if (c == '>') return {nameEnd, pos + 1};
    switch (state) {
      case TState::Name:
        if (space || c == '/') state = TState::BeforeAttribute;
        break;
      case TState::BeforeAttribute:
        if (!space && c != '/') state = TState::Attribute;  // "=" and quotes included: they start a name
        break;
      case TState::Attribute:
      case TState::AfterAttribute:
        if (c == '=')
          state = TState::BeforeValue;
        else if (c == '/')
          state = TState::BeforeAttribute;
        else
          state = space ? TState::AfterAttribute : TState::Attribute;
        break;
      case TState::BeforeValue:
        if (c == '"' || c == '\'') {
          pos = AMarkup.find(c, pos + 1);
          if (pos == std::string_view::npos) return {nameEnd, pos};
          state = TState::AfterQuoted;
        } else if (!space) {
          state = TState::Unquoted;
        }
        break;
      case TState::AfterQuoted: state = space || c == '/' ? TState::BeforeAttribute : TState::Attribute; break;
      case TState::Unquoted:
        if (space) state = TState::BeforeAttribute;
        break;
    }
  }
  return {nameEnd, std::string_view::npos};
}

// The length of the line break at APos: 2 for CR LF, else 1.
size_t LineBreakLength(std::string_view AText, size_t APos) {
  return AText[APos] == '\r' && APos + 1 < AText.size() && AText[APos + 1] == '\n' ? 2 : 1;
}

// AText as text: every "<" escaped, line breaks as ALineBreak.
void AppendAsText(std::string_view AText, std::string_view ALineBreak, std::string& ATarget) {
  size_t pos = 0;
  for (size_t sign; (sign = NextSign(AText, pos)) < AText.size();) {
    ATarget += AText.substr(pos, sign - pos);
    if (AText[sign] == '<') {
      ATarget += kEscapedLess;
      pos = sign + 1;
    } else {
      ATarget += ALineBreak;
      pos = sign + LineBreakLength(AText, sign);
    }
  }
  ATarget += AText.substr(pos);
}

// A kept tag: a line break inside it is white space to the parser, a blank here.
void AppendTag(std::string_view ATag, std::string& ATarget) {
  const size_t start = ATarget.size();
  ATarget += ATag;
  std::replace_if(ATarget.begin() + static_cast<std::ptrdiff_t>(start), ATarget.end(), IsLineBreak, ' ');
}

}  // namespace

void AppendCellMarkup(std::string_view AMarkup, std::string_view ALineBreak, std::string& ATarget) {
  size_t pos = 0;
  for (size_t sign; (sign = NextSign(AMarkup, pos)) < AMarkup.size();) {
    ATarget += AMarkup.substr(pos, sign - pos);
    if (AMarkup[sign] != '<') {
      ATarget += ALineBreak;
      pos = sign + LineBreakLength(AMarkup, sign);
      continue;
    }
    pos = sign + 1;
    const char next = pos < AMarkup.size() ? AMarkup[pos] : '\0';
    const bool endTag = next == '/' && pos + 1 < AMarkup.size() && IsAsciiLetter(AMarkup[pos + 1]);
    if (!IsAsciiLetter(next) && !endTag) {
      // Only "<!", "<?", "</" and the text's last "<" open something; any other "<" the
      // parser takes as text.
      const bool opens = pos == AMarkup.size() || next == '!' || next == '?' || next == '/';
      ATarget += opens ? kEscapedLess : "<";
      continue;
    }
    const size_t name = endTag ? pos + 1 : pos;
    const TTagExtent extent = ReadTag(AMarkup, name);
    if (extent.End == std::string_view::npos) {
      AppendAsText(AMarkup.substr(sign), ALineBreak, ATarget);
      return;
    }
    const std::string_view tag = AMarkup.substr(sign, extent.End - sign);
    if (KeptInCell(AMarkup.substr(name, extent.NameEnd - name)))
      AppendTag(tag, ATarget);
    else
      AppendAsText(tag, ALineBreak, ATarget);
    pos = extent.End;
  }
  ATarget += AMarkup.substr(pos);
}

}  // namespace didu
