/*
 * Builds TFormatSettings from a POSIX locale. It opens the locale with newlocale, reads the
 * numeric, monetary and time items through nl_langinfo_l, and converts each category's text to
 * UTF-8 with iconv. Any setting the locale does not supply keeps its default. Time formats arrive
 * as strftime patterns: TStrftimeParser turns them into tokens, RemoveFields, DetectSeparator and
 * WithoutSeconds reshape the token lists, and ToPattern writes them back with the letters d, mm,
 * yyyy, h, nn, ss and ampm. Categories whose locale name resolves to C or POSIX are skipped, and
 * Invariant and FormatSettings hand out objects held in TImmortal that are never destroyed.
 */
#include <iconv.h>
#include <langinfo.h>
#include <locale.h>

#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <vector>

#include <diduzedido/rtl/FormatSettings.h>

#include "rtl/Immortal.h"

namespace didu {

namespace {

// ---------------------------------------------------------------------------------------
// Reading the locale

class TLocale {
 public:
  // All categories come from one name; an empty name makes newlocale consult the environment.
  // Failure leaves a null handle, which Valid reports and the destructor skips.
  explicit TLocale(const std::string& AName) : FHandle(newlocale(LC_ALL_MASK, AName.c_str(), locale_t{})) {}
  ~TLocale() {
    if (FHandle != locale_t{}) freelocale(FHandle);
  }
  // Copying is deleted because two copies would each free the same handle.
  TLocale(const TLocale&) = delete;
  TLocale& operator=(const TLocale&) = delete;

  bool Valid() const { return FHandle != locale_t{}; }
  locale_t Handle() const { return FHandle; }

 private:
  locale_t FHandle;
};

// The locale name newlocale(3) resolves for one category when asked for "": the same
// precedence setlocale(3) documents.
std::string_view CategoryLocaleName(std::string_view AExplicitName, const char* ACategoryVariable) {
  // An explicit name covers every category; otherwise LC_ALL wins over the category variable,
  // which wins over LANG, and unset or empty variables are passed over.
  if (!AExplicitName.empty()) return AExplicitName;
  for (const char* variable : {"LC_ALL", ACategoryVariable, "LANG"}) {
    const char* value = std::getenv(variable);
    if (value != nullptr && *value != '\0') return value;
  }
  return "C";
}

// Names such as "C.UTF-8" count as the C locale too, so their categories keep the built-in
// defaults.
bool IsCLocaleName(std::string_view AName) { return AName == "C" || AName == "POSIX" || AName.starts_with("C."); }

// Items come in the codeset of their category (a Latin-1 locale gives Latin-1 month
// names); the settings hold UTF-8.
class TItemReader {
 public:
  TItemReader(locale_t ALocale, nl_item ACodesetItem) : FLocale(ALocale) {
    const std::string_view codeset = nl_langinfo_l(ACodesetItem, ALocale);
    // Empty, UTF-8 and ASCII codesets need no conversion because ASCII is a subset of UTF-8. Any
    // other codeset opens a converter, and iconv_open returns (iconv_t)-1 on failure, which ToUtf8
    // then treats as ASCII-only text.
    FPassThrough = codeset.empty() || codeset == "UTF-8" || codeset == "utf8" || codeset == "ANSI_X3.4-1968";
    if (!FPassThrough) FConverter = iconv_open("UTF-8", std::string(codeset).c_str());
  }
  ~TItemReader() {
    if (FConverter != kNoConverter) iconv_close(FConverter);
  }
  TItemReader(const TItemReader&) = delete;
  TItemReader& operator=(const TItemReader&) = delete;

  // A null item yields an empty string, which callers read as "keep the default".
  std::string Text(nl_item AItem) const {
    const char* text = nl_langinfo_l(AItem, FLocale);
    return text == nullptr ? std::string() : ToUtf8(text);
  }

  // A one-byte numeric item; -1 when the locale leaves it unspecified (CHAR_MAX).
  int Byte(nl_item AItem) const {
    const char* value = nl_langinfo_l(AItem, FLocale);
    if (value == nullptr) return -1;
    const auto byte = static_cast<signed char>(*value);
    return byte == 127 ? -1 : byte;
  }

 private:
  // The same value iconv_open returns when it cannot convert, so a failed open and no converter
  // look alike.
  static inline const iconv_t kNoConverter = reinterpret_cast<iconv_t>(-1);

  std::string ToUtf8(std::string_view AText) const {
    if (FPassThrough) return std::string(AText);
    if (FConverter == kNoConverter) return AsciiOnly(AText);
    // Most codesets need at most four UTF-8 bytes per input byte, so a 10-byte name starts with a
    // 44-byte buffer; the loop below grows it when that falls short.
    std::string result(AText.size() * 4 + 4, '\0');
    char* input = const_cast<char*>(AText.data());
    size_t inputLeft = AText.size();
    size_t used = 0;
    while (inputLeft > 0) {
      char* output = result.data() + used;
      size_t outputLeft = result.size() - used;
      // iconv advances input, inputLeft, output and outputLeft itself, so after a failure the next
      // pass resumes exactly where it stopped.
      const size_t status = iconv(FConverter, &input, &inputLeft, &output, &outputLeft);
      used = result.size() - outputLeft;
      // Any status other than (size_t)-1 means the whole input was converted.
      if (status != static_cast<size_t>(-1)) break;
      if (errno == E2BIG) {
        // The output ran full: the buffer doubles and the loop continues with the unconverted rest
        // of the input.
        result.resize(result.size() * 2);
      } else {
        // A byte the codeset does not define: mark it and go on.
        if (used == result.size()) result.resize(result.size() * 2);
        result[used++] = '?';
        ++input;
        --inputLeft;
      }
    }
    // Resets the converter's shift state so the next item starts clean; the converter is shared by
    // every Text call on this reader.
    iconv(FConverter, nullptr, nullptr, nullptr, nullptr);
    result.resize(used);
    return result;
  }

  // Used when no converter exists; each byte at or above 0x80 becomes '?'.
  static std::string AsciiOnly(std::string_view AText) {
    std::string result(AText);
    for (char& c : result)
      if (static_cast<unsigned char>(c) >= 0x80) c = '?';
    return result;
  }

  locale_t FLocale;
  bool FPassThrough = true;
  iconv_t FConverter = kNoConverter;
};

// Only spaces are trimmed. For example, "  ab " gives first 2 and last 3, so substr(2, 2) returns
// "ab"; all-blank text becomes empty.
std::string TrimSpaces(std::string_view AText) {
  const size_t first = AText.find_first_not_of(' ');
  if (first == std::string_view::npos) return {};
  return std::string(AText.substr(first, AText.find_last_not_of(' ') - first + 1));
}

// ---------------------------------------------------------------------------------------
// strftime patterns as tokens

enum class TTimeField : uint8_t {
  // The order of these values matters: IsDateField covers Day..Year4, IsTimeField covers
  // Hour..AmPm, and IsClockField covers Hour..SecondPadded.
  Literal,
  Day,
  DayPadded,
  DayShortName,
  DayLongName,
  Month,
  MonthPadded,
  MonthShortName,
  MonthLongName,
  Year2,
  Year4,
  Hour,
  HourPadded,
  Hour12,
  Hour12Padded,
  Minute,
  MinutePadded,
  Second,
  SecondPadded,
  AmPm,
  Other  // time zones, week and day-of-year numbers: nothing the pattern letters show
};

struct TTimeToken {
  TTimeField Field;
  std::string Text;  // literals only
};
using TTimeTokens = std::vector<TTimeToken>;

bool IsLiteral(const TTimeToken& AToken) { return AToken.Field == TTimeField::Literal; }
bool IsDateField(TTimeField AField) { return AField >= TTimeField::Day && AField <= TTimeField::Year4; }
bool IsTimeField(TTimeField AField) { return AField >= TTimeField::Hour && AField <= TTimeField::AmPm; }
bool IsSecondField(TTimeField AField) { return AField == TTimeField::Second || AField == TTimeField::SecondPadded; }

// Only numeric fields are covered; name fields are excluded so that only text between numbers can
// become the date separator.
bool IsNumericDateField(TTimeField AField) {
  switch (AField) {
    case TTimeField::Day:
    case TTimeField::DayPadded:
    case TTimeField::Month:
    case TTimeField::MonthPadded:
    case TTimeField::Year2:
    case TTimeField::Year4: return true;
    default: return false;
  }
}

bool IsClockField(TTimeField AField) { return AField >= TTimeField::Hour && AField <= TTimeField::SecondPadded; }

// Adjacent literals merge into one token, so a field is never followed by two literals and empty
// text adds nothing.
void AddLiteral(TTimeTokens& ATokens, std::string_view AText) {
  if (AText.empty()) return;
  if (!ATokens.empty() && IsLiteral(ATokens.back()))
    ATokens.back().Text += AText;
  else
    ATokens.push_back({TTimeField::Literal, std::string(AText)});
}

void AddToken(TTimeTokens& ATokens, const TTimeToken& AToken) {
  if (IsLiteral(AToken))
    AddLiteral(ATokens, AToken.Text);
  else
    ATokens.push_back(AToken);
}

// Splits a strftime pattern into fields and literal text. %c, %x, %X and %r stand for the
// locale's own patterns and are expanded in place.
class TStrftimeParser {
 public:
  explicit TStrftimeParser(const TItemReader& AItems) : FItems(AItems) {}

  TTimeTokens Parse(std::string_view APattern) const {
    TTimeTokens tokens;
    Append(APattern, 0, tokens);
    return tokens;
  }

 private:
  // Limits the expansion of %c, %x, %X and %r; a locale item that contains itself would otherwise
  // recurse forever, and deeper text is simply dropped.
  static constexpr int kMaxNesting = 4;

  void Append(std::string_view APattern, int ADepth, TTimeTokens& ATokens) const {
    if (ADepth > kMaxNesting) return;
    size_t pos = 0;
    while (pos < APattern.size()) {
      const size_t percent = APattern.find('%', pos);
      // When no '%' remains, percent is npos and the substr takes the rest of the pattern.
      AddLiteral(ATokens, APattern.substr(pos, percent - pos));
      if (percent == std::string_view::npos) return;
      pos = percent + 1;
      bool unpadded = false;
      bool padded = false;
      // strchr also matches the string's terminating nul, so a '\0' byte in the pattern would be
      // taken for a flag without this test.
      while (pos < APattern.size() && APattern[pos] != '\0' && std::strchr("_-0^#", APattern[pos]) != nullptr) {
        unpadded |= APattern[pos] == '-' || APattern[pos] == '_';
        padded |= APattern[pos] == '0';
        ++pos;
      }
      while (pos < APattern.size() && APattern[pos] >= '0' && APattern[pos] <= '9') ++pos;
      if (pos < APattern.size() && (APattern[pos] == 'E' || APattern[pos] == 'O')) ++pos;
      // A trailing '%' with nothing after it ends the pattern and adds no token.
      if (pos >= APattern.size()) return;
      AppendConversion(APattern[pos++], unpadded, padded, ADepth, ATokens);
    }
  }

  void AppendConversion(char AConversion, bool AUnpadded, bool APadded, int ADepth, TTimeTokens& ATokens) const {
    const auto padding = [&](TTimeField APaddedField, TTimeField APlainField) {
      return AUnpadded ? APlainField : APaddedField;
    };
    const auto add = [&](TTimeField AField) { ATokens.push_back({AField, {}}); };
    const auto expand = [&](std::string_view APattern) { Append(APattern, ADepth + 1, ATokens); };
    switch (AConversion) {
      case 'a': return add(TTimeField::DayShortName);
      case 'A': return add(TTimeField::DayLongName);
      case 'b':
      case 'h': return add(TTimeField::MonthShortName);
      case 'B': return add(TTimeField::MonthLongName);
      case 'd': return add(padding(TTimeField::DayPadded, TTimeField::Day));
      // %e and %k are blank-padded by strftime, so they map to the unpadded field unless the '0'
      // flag asks for zeros.
      case 'e': return add(APadded ? TTimeField::DayPadded : TTimeField::Day);
      case 'm': return add(padding(TTimeField::MonthPadded, TTimeField::Month));
      case 'y':
      case 'g': return add(TTimeField::Year2);
      case 'Y':
      case 'G': return add(TTimeField::Year4);
      case 'H': return add(padding(TTimeField::HourPadded, TTimeField::Hour));
      case 'k': return add(APadded ? TTimeField::HourPadded : TTimeField::Hour);
      case 'I': return add(padding(TTimeField::Hour12Padded, TTimeField::Hour12));
      case 'l': return add(APadded ? TTimeField::Hour12Padded : TTimeField::Hour12);
      case 'M': return add(padding(TTimeField::MinutePadded, TTimeField::Minute));
      case 'S': return add(padding(TTimeField::SecondPadded, TTimeField::Second));
      case 'p':
      case 'P': return add(TTimeField::AmPm);
      case 'D': return expand("%m/%d/%y");
      case 'F': return expand("%Y-%m-%d");
      case 'T': return expand("%H:%M:%S");
      case 'R': return expand("%H:%M");
      case 'r': {
        const std::string twelveHour = FItems.Text(T_FMT_AMPM);
        // An empty T_FMT_AMPM falls back to the POSIX meaning of %r.
        return expand(twelveHour.empty() ? "%I:%M:%S %p" : twelveHour);
      }
      case 'x': return expand(FItems.Text(D_FMT));
      case 'X': return expand(FItems.Text(T_FMT));
      case 'c': return expand(FItems.Text(D_T_FMT));
      case 'n':
      case 't': return AddLiteral(ATokens, " ");
      case '%': return AddLiteral(ATokens, "%");
      default: return add(TTimeField::Other);
    }
  }

  const TItemReader& FItems;
};

// Drops the fields ARemove selects. Literal text that touched a dropped field shrinks to a
// single blank when it held one (so "%b %H:%M %Y" keeps "mmm yyyy" apart) and vanishes
// otherwise; blanks are then collapsed and trimmed at both ends.
template <typename TPredicate>
TTimeTokens RemoveFields(const TTimeTokens& ATokens, TPredicate ARemove) {
  // True only for a field token the predicate drops; an index past the end counts as not removed.
  const auto removed = [&](size_t AIndex) {
    return AIndex < ATokens.size() && !IsLiteral(ATokens[AIndex]) && ARemove(ATokens[AIndex].Field);
  };
  TTimeTokens kept;
  for (size_t i = 0; i < ATokens.size(); ++i) {
    const TTimeToken& token = ATokens[i];
    if (!IsLiteral(token)) {
      if (!removed(i)) kept.push_back(token);
      continue;
    }
    // For example, in "%b %H:%M %Y" with the time fields removed, the blank before %H and the
    // blank after %M each shrink to " ", while ":" touches only removed fields and has no blank,
    // so it vanishes. The two blanks then merge and collapse to one.
    const bool touchesRemoved = (i > 0 && removed(i - 1)) || removed(i + 1);
    if (!touchesRemoved)
      AddLiteral(kept, token.Text);
    else if (token.Text.find(' ') != std::string::npos)
      AddLiteral(kept, " ");
  }
  TTimeTokens result;
  for (TTimeToken& token : kept) {
    if (IsLiteral(token)) {
      std::string collapsed;
      for (char c : token.Text)
        if (c != ' ' || collapsed.empty() || collapsed.back() != ' ') collapsed += c;
      token.Text = std::move(collapsed);
    }
    AddToken(result, token);
  }
  // Trimming can empty an edge literal; the erase_if below drops such tokens.
  if (!result.empty() && IsLiteral(result.front())) result.front().Text = TrimSpaces(result.front().Text);
  if (!result.empty() && IsLiteral(result.back())) result.back().Text = TrimSpaces(result.back().Text);
  std::erase_if(result, [](const TTimeToken& AToken) { return IsLiteral(AToken) && AToken.Text.empty(); });
  return result;
}

template <typename TPredicate>
bool AnyField(const TTimeTokens& ATokens, TPredicate AMatches) {
  for (const TTimeToken& token : ATokens)
    if (!IsLiteral(token) && AMatches(token.Field)) return true;
  return false;
}

// The first and last tokens are never flanked, and a literal neighbour never matches, because
// Literal is in no field group.
bool Flanked(const TTimeTokens& ATokens, size_t AIndex, bool (*AInGroup)(TTimeField)) {
  return AIndex > 0 && AIndex + 1 < ATokens.size() && AInGroup(ATokens[AIndex - 1].Field) &&
         AInGroup(ATokens[AIndex + 1].Field);
}

// The text between numeric fields, when it is the same everywhere ("." in "%d.%m.%Y");
// empty when the fields are not separated uniformly ("%Y年%m月%d日").
std::string DetectSeparator(const TTimeTokens& ATokens, bool (*AInGroup)(TTimeField)) {
  std::string separator;
  for (size_t i = 0; i < ATokens.size(); ++i) {
    // For "%Y年%m月%d日" the first flanked literal "年" sets the separator, then "月" differs and the
    // result is empty; "日" is last and is never looked at.
    if (!IsLiteral(ATokens[i]) || !Flanked(ATokens, i, AInGroup)) continue;
    if (separator.empty())
      separator = ATokens[i].Text;
    else if (separator != ATokens[i].Text)
      return {};
  }
  return separator;
}

// The short time is the long time without its seconds, and without the text that
// separated them from the minutes, or that followed them as a unit ("%H時%M分%S秒").
TTimeTokens WithoutSeconds(TTimeTokens ATokens, std::string_view ATimeSeparator) {
  for (size_t i = 0; i < ATokens.size(); ++i) {
    if (IsLiteral(ATokens[i]) || !IsSecondField(ATokens[i].Field)) continue;
    const auto first = ATokens.begin() + static_cast<std::ptrdiff_t>(i);
    // i >= 2 guarantees a field before the separator. For "%H:%M:%S" the ":" at index 3 and the
    // seconds at index 4 go, leaving H : M.
    if (i >= 2 && IsLiteral(ATokens[i - 1]) && ATokens[i - 1].Text == ATimeSeparator)
      ATokens.erase(first - 1, first + 1);
    else if (i + 1 < ATokens.size() && IsLiteral(ATokens[i + 1]))
      ATokens.erase(first, first + 2);
    else
      ATokens.erase(first);
    break;
  }
  // A predicate that removes nothing still merges the literals the erase left side by side,
  // collapses blanks and trims the ends.
  return RemoveFields(ATokens, [](TTimeField) { return false; });
}

std::string_view PatternLetters(TTimeField AField) {
  switch (AField) {
    case TTimeField::Day: return "d";
    case TTimeField::DayPadded: return "dd";
    case TTimeField::DayShortName: return "ddd";
    case TTimeField::DayLongName: return "dddd";
    case TTimeField::Month: return "m";
    case TTimeField::MonthPadded: return "mm";
    case TTimeField::MonthShortName: return "mmm";
    case TTimeField::MonthLongName: return "mmmm";
    case TTimeField::Year2: return "yy";
    case TTimeField::Year4: return "yyyy";
    case TTimeField::Hour:
    // 12- and 24-hour fields share letters; whether the clock is 12-hour shows only through the
    // ampm field.
    case TTimeField::Hour12: return "h";
    case TTimeField::HourPadded:
    case TTimeField::Hour12Padded: return "hh";
    case TTimeField::Minute: return "n";
    case TTimeField::MinutePadded: return "nn";
    case TTimeField::Second: return "s";
    case TTimeField::SecondPadded: return "ss";
    case TTimeField::AmPm: return "ampm";
    default: return {};
  }
}

// Every ASCII letter counts, not only the pattern letters, so a literal such as "de" gets quoted
// as well.
bool IsPatternSpecial(char AChar) {
  return (AChar >= 'A' && AChar <= 'Z') || (AChar >= 'a' && AChar <= 'z') || AChar == '/' || AChar == ':' ||
         AChar == '"' || AChar == '\'';
}

// Literal text in quotes whenever a character of it would otherwise mean something to
// FormatDateTime; a double quote itself goes inside single quotes.
void AppendQuotedLiteral(std::string& APattern, std::string_view AText) {
  bool special = false;
  for (char c : AText) special |= IsPatternSpecial(c);
  if (!special) {
    APattern += AText;
    return;
  }
  APattern += '"';
  for (char c : AText) {
    if (c == '"')
      APattern += "\"'\"'\"";
    else
      APattern += c;
  }
  APattern += '"';
}

std::string ToPattern(const TTimeTokens& ATokens, std::string_view ADateSeparator, std::string_view ATimeSeparator) {
  std::string pattern;
  for (size_t i = 0; i < ATokens.size(); ++i) {
    const TTimeToken& token = ATokens[i];
    if (!IsLiteral(token))
      pattern += PatternLetters(token.Field);
    else if (token.Text == ADateSeparator && Flanked(ATokens, i, IsNumericDateField))
      pattern += '/';
    else if (token.Text == ATimeSeparator && Flanked(ATokens, i, IsClockField))
      pattern += ':';
    else
      AppendQuotedLiteral(pattern, token.Text);
  }
  return pattern;
}

// ---------------------------------------------------------------------------------------
// The three categories

void ReadNumeric(TFormatSettings& ASettings, const TItemReader& AItems) {
  std::string decimal = AItems.Text(RADIXCHAR);
  // An empty radix character keeps the default, but an empty thousands separator is stored as it
  // is.
  if (!decimal.empty()) ASettings.DecimalSeparator = std::move(decimal);
  ASettings.ThousandSeparator = AItems.Text(THOUSEP);
}

uint8_t NegativeCurrencyFormat(bool ASymbolFirst, int ASignPosition, bool ASpaced) {
  // Indexed by the POSIX sign position: 0 parentheses, 1 sign before all, 2 sign after
  // all, 3 sign just before the symbol, 4 sign just after the symbol; unspaced, spaced.
  static constexpr uint8_t kSymbolFirst[5][2] = {{0, 14}, {1, 9}, {3, 11}, {1, 9}, {2, 12}};
  static constexpr uint8_t kSymbolLast[5][2] = {{4, 15}, {5, 8}, {7, 10}, {6, 13}, {7, 10}};
  // A table lookup only: for example, symbol first, sign position 1 and spaced selects
  // kSymbolFirst[1][1], which is 9.
  return (ASymbolFirst ? kSymbolFirst : kSymbolLast)[ASignPosition][ASpaced ? 1 : 0];
}

void ReadMonetary(TFormatSettings& ASettings, const TItemReader& AItems) {
  std::string symbol = AItems.Text(CURRENCY_SYMBOL);
  if (!symbol.empty()) ASettings.CurrencyString = std::move(symbol);
  const int positiveFirst = AItems.Byte(P_CS_PRECEDES);
  // Byte returns -1 for an unspecified value, so only 0 or 1 changes the setting. Symbol first
  // gives 0 and symbol last gives 1, and a separating space adds 2; for example, 1 and spaced
  // gives 2.
  if (positiveFirst == 0 || positiveFirst == 1)
    ASettings.CurrencyFormat =
        static_cast<uint8_t>((positiveFirst == 1 ? 0 : 1) + (AItems.Byte(P_SEP_BY_SPACE) > 0 ? 2 : 0));
  const int negativeFirst = AItems.Byte(N_CS_PRECEDES);
  const int signPosition = AItems.Byte(N_SIGN_POSN);
  // Sign positions outside 0..4, including the unspecified -1, would index past the tables, so
  // they keep the default.
  if ((negativeFirst == 0 || negativeFirst == 1) && signPosition >= 0 && signPosition <= 4)
    ASettings.NegCurrFormat = NegativeCurrencyFormat(negativeFirst == 1, signPosition, AItems.Byte(N_SEP_BY_SPACE) > 0);
  const int decimals = AItems.Byte(FRAC_DIGITS);
  if (decimals >= 0 && decimals <= 18) ASettings.CurrencyDecimals = static_cast<uint8_t>(decimals);
}

template <size_t N>
void ReadNames(std::array<std::string, N>& ANames, const TItemReader& AItems, nl_item AFirst) {
  for (size_t i = 0; i < N; ++i) {
    std::string name = TrimSpaces(AItems.Text(static_cast<nl_item>(AFirst + static_cast<int>(i))));
    if (!name.empty()) ANames[i] = std::move(name);
  }
}

void ReadDatePatterns(TFormatSettings& ASettings, const TStrftimeParser& AParser, const TItemReader& AItems) {
  const auto notDate = [](TTimeField AField) { return !IsDateField(AField); };
  // Time fields and the text touching them are stripped from D_FMT. When no date field survives,
  // the defaults below are left alone.
  const TTimeTokens shortDate = RemoveFields(AParser.Parse(AItems.Text(D_FMT)), notDate);
  if (AnyField(shortDate, IsDateField)) {
    std::string separator = DetectSeparator(shortDate, IsNumericDateField);
    if (!separator.empty()) ASettings.DateSeparator = std::move(separator);
    // The separator just stored, detected or default, is what ToPattern turns into '/'.
    ASettings.ShortDateFormat = ToPattern(shortDate, ASettings.DateSeparator, {});
  }
  // glibc has no long date; the date part of the "date(1)" pattern comes closest, with
  // the names written out in full.
  TTimeTokens longDate = RemoveFields(AParser.Parse(AItems.Text(_DATE_FMT)), notDate);
  for (TTimeToken& token : longDate) {
    if (token.Field == TTimeField::DayShortName) token.Field = TTimeField::DayLongName;
    if (token.Field == TTimeField::MonthShortName) token.Field = TTimeField::MonthLongName;
  }
  // No date separator is passed, so the long date keeps its literal text, quoted where needed.
  if (AnyField(longDate, IsDateField)) ASettings.LongDateFormat = ToPattern(longDate, {}, {});
}

void ReadTimePatterns(TFormatSettings& ASettings, const TStrftimeParser& AParser, const TItemReader& AItems) {
  const TTimeTokens longTime =
      RemoveFields(AParser.Parse(AItems.Text(T_FMT)), [](TTimeField AField) { return !IsTimeField(AField); });
  // A T_FMT without any hour, minute or second leaves every time setting at its default.
  if (!AnyField(longTime, IsClockField)) return;
  std::string separator = DetectSeparator(longTime, IsClockField);
  if (!separator.empty()) ASettings.TimeSeparator = std::move(separator);
  ASettings.LongTimeFormat = ToPattern(longTime, {}, ASettings.TimeSeparator);
  // The short time is derived from the long one, and WithoutSeconds matches the stored separator,
  // which may still be the default when none was detected.
  ASettings.ShortTimeFormat = ToPattern(WithoutSeconds(longTime, ASettings.TimeSeparator), {}, ASettings.TimeSeparator);
}

void ReadTime(TFormatSettings& ASettings, const TItemReader& AItems) {
  ReadNames(ASettings.ShortDayNames, AItems, ABDAY_1);
  ReadNames(ASettings.LongDayNames, AItems, DAY_1);
  ReadNames(ASettings.ShortMonthNames, AItems, ABMON_1);
  ReadNames(ASettings.LongMonthNames, AItems, MON_1);
  // AM and PM strings are stored even when empty, unlike the names above.
  ASettings.TimeAMString = AItems.Text(AM_STR);
  ASettings.TimePMString = AItems.Text(PM_STR);
  // The parser keeps a reference to AItems, which lives for the whole call.
  const TStrftimeParser parser(AItems);
  ReadDatePatterns(ASettings, parser, AItems);
  ReadTimePatterns(ASettings, parser, AItems);
}

}  // namespace

const TFormatSettings& TFormatSettings::Invariant() {
  static TImmortal<const TFormatSettings> invariant;
  return *invariant;
}

TFormatSettings TFormatSettings::Create(std::string_view ALocaleName) {
  TFormatSettings settings;
  const TLocale locale{std::string(ALocaleName)};
  // A locale newlocale cannot open yields the plain default settings.
  if (!locale.Valid()) return settings;
  // Each category is checked on its own, so LC_TIME=C with LANG set elsewhere still reads numbers
  // and currency from the locale. Each reader converts from its own category's codeset.
  if (!IsCLocaleName(CategoryLocaleName(ALocaleName, "LC_NUMERIC")))
    ReadNumeric(settings, TItemReader(locale.Handle(), _NL_NUMERIC_CODESET));
  if (!IsCLocaleName(CategoryLocaleName(ALocaleName, "LC_MONETARY")))
    ReadMonetary(settings, TItemReader(locale.Handle(), _NL_MONETARY_CODESET));
  if (!IsCLocaleName(CategoryLocaleName(ALocaleName, "LC_TIME")))
    ReadTime(settings, TItemReader(locale.Handle(), _NL_TIME_CODESET));
  return settings;
}

const TFormatSettings& FormatSettings() {
  // Built on the first call and never destroyed, so it outlives static destructors; later changes
  // to the environment are not seen.
  static TImmortal<const TFormatSettings> settings(TFormatSettings::Create());
  return *settings;
}

}  // namespace didu
