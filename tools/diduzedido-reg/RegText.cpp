/*
 * Turns TRegTextKey records into the text form and parses that form back. Both quoted strings and
 * key names go through EscapeText. Each gets its own rule for reserved characters and for bytes
 * that are controls or not valid UTF-8. ParseRegText skips a byte order mark, splits and trims
 * lines and checks the header. It then sends each line to ParseKeyLine or ParseValueLine, and
 * value lines attach to the latest key. Any std::invalid_argument from those parsers becomes an
 * ERegTextError with its 1-based line number. ParseKeyPath reuses the key-name parsing for paths
 * typed on the command line.
 */
#include "RegText.h"

#include <optional>
#include <utility>

#include "rtl/Utf16.h"

namespace didu::regtool {

namespace {

constexpr char kKeySeparator = '\\';
constexpr char kKeyEscape = '%';
constexpr std::string_view kDwordPrefix = "dword:";
constexpr std::string_view kDefaultValueName = "@";
constexpr std::string_view kUtf8ByteOrderMark = "\xEF\xBB\xBF";
// Eight hex digits hold exactly 32 bits.
constexpr size_t kMaxDwordDigits = 8;
// Output is always lowercase; HexValue accepts either case on input.
constexpr char kHexDigits[] = "0123456789abcdef";

// C0 controls and DEL. Bytes of 0x80 and above are not counted here and go through the UTF-8 check
// instead.
bool IsControl(unsigned char AByte) { return AByte < 0x20 || AByte == 0x7F; }

// The length of the valid UTF-8 sequence at APos, or 0 when the byte there starts none.
// A sequence counts only when encoding its code point again gives the same bytes, so
// overlong forms and encoded surrogates are escaped byte by byte.
size_t ValidSequenceLength(std::string_view AText, size_t APos) {
  size_t next = APos;
  const char32_t codePoint = DecodeUtf8(AText, next);
  std::string encoded;
  AppendUtf8(encoded, codePoint);
  return AText.substr(APos, next - APos) == encoded ? next - APos : 0;
}

// High nibble first: 0x1F gives "1f".
void AppendHex(std::string& ATarget, unsigned char AByte) {
  ATarget += kHexDigits[AByte >> 4];
  ATarget += kHexDigits[AByte & 0xF];
}

std::optional<unsigned> HexValue(char ADigit) {
  if (ADigit >= '0' && ADigit <= '9') return static_cast<unsigned>(ADigit - '0');
  if (ADigit >= 'a' && ADigit <= 'f') return static_cast<unsigned>(ADigit - 'a' + 10);
  if (ADigit >= 'A' && ADigit <= 'F') return static_cast<unsigned>(ADigit - 'A' + 10);
  return std::nullopt;
}

// The byte written as two hex digits at AText[APos], or nothing.
std::optional<char> HexByte(std::string_view AText, size_t APos) {
  // Both digits must lie inside the text, so "%4" at the end of a name yields nothing.
  if (APos + 2 > AText.size()) return std::nullopt;
  const std::optional<unsigned> high = HexValue(AText[APos]);
  const std::optional<unsigned> low = HexValue(AText[APos + 1]);
  if (!high || !low) return std::nullopt;
  // "4a" gives 4 << 4 | 10, i.e. 0x4A.
  return static_cast<char>(*high << 4 | *low);
}

// Copies AText to ATarget: AEscapeChar may claim any byte first; valid UTF-8 that is no
// control character passes through; every other byte goes to AEscapeByte.
template <class TEscapeChar, class TEscapeByte>
void EscapeText(std::string& ATarget, std::string_view AText, TEscapeChar&& AEscapeChar, TEscapeByte&& AEscapeByte) {
  for (size_t pos = 0; pos < AText.size();) {
    const auto byte = static_cast<unsigned char>(AText[pos]);
    // The per-character rule sees each byte before the UTF-8 check, so a reserved ASCII character
    // gets its own escape and is never passed through.
    if (AEscapeChar(ATarget, AText[pos])) {
      ++pos;
      continue;
    }
    // A control byte is a valid one-byte UTF-8 sequence, so it skips the check and is sent to the
    // byte escape.
    const size_t length = IsControl(byte) ? 0 : ValidSequenceLength(AText, pos);
    if (length == 0) {
      AEscapeByte(ATarget, byte);
      ++pos;
      continue;
    }
    ATarget.append(AText.substr(pos, length));
    pos += length;
  }
}

// For example, a, a double quote, b and a newline become "a\"b\n" in quotes, and byte 0x01 becomes
// \x01.
std::string Quote(std::string_view AText) {
  std::string quoted = "\"";
  EscapeText(
      quoted, AText,
      [](std::string& ATarget, char AChar) {
        switch (AChar) {
          case '\\': ATarget += "\\\\"; return true;
          case '"': ATarget += "\\\""; return true;
          case '\r': ATarget += "\\r"; return true;
          case '\n': ATarget += "\\n"; return true;
          case '\t': ATarget += "\\t"; return true;
          default: return false;
        }
      },
      [](std::string& ATarget, unsigned char AByte) {
        ATarget += "\\x";
        AppendHex(ATarget, AByte);
      });
  quoted += '"';
  return quoted;
}

std::string FormatDword(uint32_t AValue) {
  std::string text(kDwordPrefix);
  // Always eight digits, highest nibble first: 1 gives dword:00000001 and 255 gives
  // dword:000000ff.
  for (int shift = 28; shift >= 0; shift -= 4) text += kHexDigits[(AValue >> shift) & 0xF];
  return text;
}

// ---- Reading

// A cursor over one line; every failure names what was expected.
class TLineReader {
 public:
  // Holds a string_view, so the line's text must outlive the reader.
  explicit TLineReader(std::string_view ALine) : FLine(ALine) {}

  bool AtEnd() const { return FPos == FLine.size(); }
  bool AtQuote() const { return !AtEnd() && FLine[FPos] == '"'; }
  // substr stops at the end of the line, so a short remainder simply fails to match. The cursor
  // moves only on a match.
  bool Take(std::string_view AText) {
    if (FLine.substr(FPos, AText.size()) != AText) return false;
    FPos += AText.size();
    return true;
  }
  void Expect(std::string_view AText, const char* AWhat) {
    if (!Take(AText)) throw std::invalid_argument(std::string("expected ") + AWhat);
  }
  void ExpectEnd() {
    if (!AtEnd()) throw std::invalid_argument("unexpected text after the value");
  }

  // A quoted text starting at the cursor, escapes resolved.
  std::string QuotedText() {
    Expect("\"", "'\"'");
    std::string text;
    while (!AtEnd()) {
      const char c = FLine[FPos++];
      if (c == '"') return text;
      // Any byte other than a backslash is taken as it stands, including raw UTF-8.
      text += c == '\\' ? Escaped() : c;
    }
    throw std::invalid_argument("missing closing '\"'");
  }

  // Reads hex digits up to the first non-hex character. Anything after them is left for ExpectEnd
  // to refuse, so "1fz" fails there, not here.
  uint32_t DwordDigits() {
    uint32_t value = 0;
    size_t digits = 0;
    for (; !AtEnd(); ++FPos, ++digits) {
      const std::optional<unsigned> digit = HexValue(FLine[FPos]);
      if (!digit) break;
      // The count is checked before shifting, so a ninth digit throws instead of pushing bits out
      // of the value.
      if (digits == kMaxDwordDigits) throw std::invalid_argument("a dword has at most 8 hex digits");
      value = value << 4 | *digit;
    }
    if (digits == 0) throw std::invalid_argument("expected hex digits after 'dword:'");
    return value;
  }

 private:
  // Inverts Quote's escapes. \x takes exactly two hex digits of either case, and a backslash at
  // the end of the line counts as an unclosed quote.
  char Escaped() {
    if (AtEnd()) throw std::invalid_argument("missing closing '\"'");
    switch (const char c = FLine[FPos++]) {
      case '\\':
      case '"': return c;
      case 'r': return '\r';
      case 'n': return '\n';
      case 't': return '\t';
      case 'x':
        if (const std::optional<char> byte = HexByte(FLine, FPos)) {
          FPos += 2;
          return *byte;
        }
        throw std::invalid_argument("'\\x' needs two hex digits");
      default: throw std::invalid_argument(std::string("unknown escape '\\") + c + "'");
    }
  }

  std::string_view FLine;
  size_t FPos = 0;
};

// "a%25b" gives "a%b". "%5c" is refused because a decoded separator could not be told apart from a
// real one when the name is written again.
std::string UnescapeKeyName(std::string_view AText) {
  std::string name;
  for (size_t pos = 0; pos < AText.size(); ++pos) {
    if (AText[pos] != kKeyEscape) {
      name += AText[pos];
      continue;
    }
    const std::optional<char> byte = HexByte(AText, pos + 1);
    if (!byte) throw std::invalid_argument("'%' needs two hex digits");
    if (*byte == kKeySeparator) throw std::invalid_argument("a key name cannot hold '\\'");
    name += *byte;
    // Together with the loop's increment, this skips the "%" and both digits.
    pos += 2;
  }
  return name;
}

// "" gives no names, which is the root. "A\B" gives {"A","B"}, while "A\\B" or a trailing
// separator throws for the empty name.
std::vector<std::string> SplitKeyNames(std::string_view AText) {
  std::vector<std::string> names;
  if (AText.empty()) return names;
  for (size_t start = 0;;) {
    const size_t end = AText.find(kKeySeparator, start);
    // When no separator follows, npos as the length takes the rest of the text.
    const std::string_view part = AText.substr(start, end == std::string_view::npos ? end : end - start);
    if (part.empty()) throw std::invalid_argument("empty key name");
    names.push_back(UnescapeKeyName(part));
    if (end == std::string_view::npos) return names;
    start = end + 1;
  }
}

bool IsRootName(std::string_view AText) { return SameTextAscii(AText, kRootKeyName); }

// "HKEY_CURRENT_USER" alone or followed by "\" and the names below it.
std::vector<std::string> ParseRootedPath(std::string_view AText) {
  // Exactly one trailing separator is dropped, so "HKEY_CURRENT_USER\" is the root. With no
  // separator left, the whole text must be the root name.
  if (AText.ends_with(kKeySeparator)) AText.remove_suffix(1);
  const size_t separator = AText.find(kKeySeparator);
  // A path under another root, such as HKEY_LOCAL_MACHINE, is refused here.
  if (!IsRootName(AText.substr(0, separator)))
    throw std::invalid_argument(std::string("keys must lie below ") + std::string(kRootKeyName));
  if (separator == std::string_view::npos) return {};
  return SplitKeyNames(AText.substr(separator + 1));
}

TRegTextKey ParseKeyLine(std::string_view ALine) {
  // The caller has already seen "["; this checks the "]" and strips both. "[HKEY_CURRENT_USER\A]"
  // gives the path {"A"}.
  if (ALine.size() < 2 || ALine.back() != ']') throw std::invalid_argument("a key line must end with ']'");
  return {ParseRootedPath(ALine.substr(1, ALine.size() - 2)), {}};
}

TRegTextValue ParseValueLine(std::string_view ALine) {
  TLineReader reader(ALine);
  TRegTextValue value;
  // A leading "@" names the default value, stored as the empty name; any other name must be
  // quoted.
  if (!reader.Take(kDefaultValueName)) value.Name = reader.QuotedText();
  reader.Expect("=", "'=' after the value name");
  // Kind is String unless "dword:" follows the "=".
  if (reader.Take(kDwordPrefix)) {
    value.Kind = TRegTextValueKind::Dword;
    value.Dword = reader.DwordDigits();
  } else if (reader.AtQuote()) {
    value.Text = reader.QuotedText();
  } else {
    throw std::invalid_argument("expected a quoted string or 'dword:' after '='");
  }
  // Nothing may follow the value, not even a ";" comment. Trailing blanks were already trimmed.
  reader.ExpectEnd();
  return value;
}

// Blanks around a line are never content: names and strings are quoted and a key line
// ends with "]", so no line of content begins or ends with a blank.
std::string_view TrimBlanks(std::string_view ALine) {
  constexpr std::string_view kBlanks = " \t";
  const size_t first = ALine.find_first_not_of(kBlanks);
  // A line of only blanks becomes empty, so the caller skips it.
  if (first == std::string_view::npos) return {};
  return ALine.substr(first, ALine.find_last_not_of(kBlanks) - first + 1);
}

// The lines of AText without their line ends; one CR before an LF belongs to the end.
std::vector<std::string_view> SplitLines(std::string_view AText) {
  std::vector<std::string_view> lines;
  while (!AText.empty()) {
    // For example, "a\r\nb\n" gives {"a","b"}. A final line end adds no empty line because the
    // loop stops once the text is used up.
    const size_t end = AText.find('\n');
    std::string_view line = AText.substr(0, end);
    if (line.ends_with('\r')) line.remove_suffix(1);
    lines.push_back(line);
    if (end == std::string_view::npos) break;
    AText.remove_prefix(end + 1);
  }
  return lines;
}

}  // namespace

// "50%" gives "50%25", and a newline byte in a name gives "%0a".
std::string EscapeKeyName(std::string_view AName) {
  std::string escaped;
  EscapeText(
      escaped, AName,
      [](std::string& ATarget, char AChar) {
        if (AChar != kKeyEscape) return false;
        ATarget += "%25";
        return true;
      },
      [](std::string& ATarget, unsigned char AByte) {
        ATarget += kKeyEscape;
        AppendHex(ATarget, AByte);
      });
  return escaped;
}

// The empty path gives "[HKEY_CURRENT_USER]".
std::string FormatKeyLine(const std::vector<std::string>& APath) {
  std::string line = "[";
  line += kRootKeyName;
  for (const std::string& name : APath) line.append(1, kKeySeparator).append(EscapeKeyName(name));
  line += ']';
  return line;
}

std::string FormatValueName(std::string_view AName) {
  return AName.empty() ? std::string(kDefaultValueName) : Quote(AName);
}

std::string FormatValueLine(const TRegTextValue& AValue) {
  std::string line = FormatValueName(AValue.Name);
  line += '=';
  line += AValue.Kind == TRegTextValueKind::Dword ? FormatDword(AValue.Dword) : Quote(AValue.Text);
  return line;
}

// The header line comes first, then a blank line before each key line, with each value line ending
// in "\n".
std::string FormatRegText(const std::vector<TRegTextKey>& AKeys) {
  std::string text(kRegTextHeader);
  text += '\n';
  for (const TRegTextKey& key : AKeys) {
    text.append("\n").append(FormatKeyLine(key.Path)).append("\n");
    for (const TRegTextValue& value : key.Values) text.append(FormatValueLine(value)).append("\n");
  }
  return text;
}

std::vector<std::string> ParseKeyPath(std::string_view AText) {
  // A leading "\" is dropped first. If the first name is then the root, the rest is parsed as a
  // rooted path; otherwise the names count from the root. "\SOFTWARE\X\" gives {"SOFTWARE","X"}.
  if (AText.starts_with(kKeySeparator)) AText.remove_prefix(1);
  const std::string_view first = AText.substr(0, AText.find(kKeySeparator));
  if (IsRootName(first)) return ParseRootedPath(AText);
  if (AText.ends_with(kKeySeparator)) AText.remove_suffix(1);
  return SplitKeyNames(AText);
}

std::vector<TRegTextKey> ParseRegText(std::string_view AText) {
  // The mark is dropped so the header comparison sees the bare text.
  if (AText.starts_with(kUtf8ByteOrderMark)) AText.remove_prefix(kUtf8ByteOrderMark.size());
  const std::vector<std::string_view> lines = SplitLines(AText);
  if (lines.empty() || TrimBlanks(lines.front()) != kRegTextHeader)
    throw ERegTextError(1, "expected the header \"" + std::string(kRegTextHeader) + "\"");
  std::vector<TRegTextKey> keys;
  for (size_t index = 1; index < lines.size(); ++index) {
    const std::string_view line = TrimBlanks(lines[index]);
    // Blank lines and ";" comments are skipped after trimming, so indented comments count as
    // comments too.
    if (line.empty() || line.starts_with(';')) continue;
    try {
      if (line.starts_with('[')) {
        keys.push_back(ParseKeyLine(line));
      } else if (line.starts_with('"') || line.starts_with(kDefaultValueName)) {
        // Each value line belongs to the latest key line above it.
        if (keys.empty()) throw std::invalid_argument("a value before the first key line");
        keys.back().Values.push_back(ParseValueLine(line));
      } else {
        throw std::invalid_argument("expected a key line '[...]' or a value line '\"Name\"=...'");
      }
    } catch (const std::invalid_argument& error) {
      throw ERegTextError(index + 1, error.what());
    }
  }
  return keys;
}

}  // namespace didu::regtool
