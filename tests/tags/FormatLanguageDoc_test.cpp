// The examples of docs/format-language.md, run against the library. Every row of a table
// whose columns start "Format | Values | Output" is one case, its cells written in the C++
// subset that the document's "Reading the example tables" describes. A row this reader
// cannot take fails the test, so the document holds no example that was not run.
#include <array>
#include <cctype>
#include <charconv>
#include <cstdint>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <memory>
#include <stdexcept>
#include <string>
#include <string_view>
#include <tuple>
#include <vector>

#include <gtest/gtest.h>

#include <diduzedido/DIDUzedidoCore.h>
#include <diduzedido/rtl/DateTime.h>
#include <diduzedido/rtl/Exceptions.h>
#include <diduzedido/rtl/FormatSettings.h>
#include <diduzedido/rtl/Streams.h>

#include "core/LoggerFixture.h"

namespace didu {
namespace {

namespace fs = std::filesystem;

// A row whose Output cell ends in this mark is checked only when the current format settings match
// the invariant ones in every locale field.
constexpr std::string_view kLocaleMark = "\u2020";  // †: the output follows the locale

// ctest gives the tests <repo>/tests/data; run by hand, the test finds the repository from
// its own source path.
fs::path DocumentPath() {
  // An empty DIDU_TEST_DATA counts as unset. Two parent_path steps lead from <repo>/tests/data to
  // <repo>. From this source file, three steps lead from tests/tags/FormatLanguageDoc_test.cpp to
  // the repository.
  const char* data = std::getenv("DIDU_TEST_DATA");
  const fs::path repository = data && *data ? fs::path(data).parent_path().parent_path()
                                            : fs::path(__FILE__).parent_path().parent_path().parent_path();
  return repository / "docs" / "format-language.md";
}

// Every parse failure comes through here as std::invalid_argument. That is the one exception
// ReadDocument turns into a per-row entry of TDocument::Unreadable instead of ending the run.
[[noreturn]] void Unreadable(std::string_view AWhat, std::string_view AText) {
  throw std::invalid_argument(std::string(AWhat) + " in: " + std::string(AText));
}

// ---- C++ literals and calls, as the cells write them -------------------------------------

class TCellReader {
 public:
  // Reads one cell from left to right, moving FPos forward. Every public read skips spaces first,
  // so spaces between tokens never matter, while spaces inside a literal are kept.
  explicit TCellReader(std::string_view AText) : FText(AText) {}

  // Trailing spaces count as the end.
  bool AtEnd() {
    SkipBlanks();
    return FPos == FText.size();
  }

  // Answers '\0' at the end of the text. That matches none of ReadValue's character tests, so an
  // empty slot falls through to Name and fails there as "expected a value".
  char Peek() {
    SkipBlanks();
    return FPos < FText.size() ? FText[FPos] : '\0';
  }

  // On a mismatch, FPos stays just after the skipped spaces, which every later read would skip
  // anyway.
  bool TryText(std::string_view APrefix) {
    SkipBlanks();
    if (FText.substr(FPos).substr(0, APrefix.size()) != APrefix) return false;
    FPos += APrefix.size();
    return true;
  }

  void Expect(std::string_view AText) {
    if (!TryText(AText)) Fail("expected " + std::string(AText));
  }

  // Both forms are recognised only when their quote or R" comes directly after the skipped spaces.
  bool AtStringLiteral() {
    const char next = Peek();
    return next == '"' || FText.substr(FPos).starts_with("R\"");
  }

  // Escapes are decoded only in ordinary literals; a raw literal's body is taken as it stands. The
  // loop stops at the first unescaped quote, and with no quote left the closing Expect fails.
  std::string StringLiteral() {
    if (TryText("R\"")) return RawRest();
    Expect("\"");
    std::string text;
    while (FPos < FText.size() && FText[FPos] != '"') text += FText[FPos] == '\\' ? Escape() : FText[FPos++];
    Expect("\"");
    return text;
  }

  // Exactly one character or escape fits between the quotes, so 'ab' fails at the closing Expect.
  char CharLiteral() {
    Expect("'");
    if (FPos >= FText.size()) Fail("unterminated character");
    const char result = FText[FPos] == '\\' ? Escape() : FText[FPos++];
    Expect("'");
    return result;
  }

  // A number as C++ spells it: sign, digits, "0x", a point, an exponent.
  std::string_view NumberToken() {
    // Takes a leading minus, then any run of letters, digits, points and an exponent's sign, so
    // 0xFF, 1.5e-3 and -7 each come out whole. Whether the token is a valid number is judged later
    // by IntegerOf or DoubleOf; only an empty token fails here.
    SkipBlanks();
    const size_t start = FPos;
    if (FPos < FText.size() && FText[FPos] == '-') ++FPos;
    while (FPos < FText.size()) {
      const char c = FText[FPos];
      const bool exponentSign =
          (c == '+' || c == '-') && FPos > start && (FText[FPos - 1] == 'e' || FText[FPos - 1] == 'E');
      if (!std::isalnum(static_cast<unsigned char>(c)) && c != '.' && !exponentSign) break;
      ++FPos;
    }
    if (FPos == start) Fail("expected a number");
    return FText.substr(start, FPos - start);
  }

  // A name such as true, int64_t, std::vector<std::string> or TQLXLoggerLogLevel::Warning.
  std::string_view Name() {
    // A following '{' or '(' ends the name, and the caller reads it as the start of the arguments.
    SkipBlanks();
    const size_t start = FPos;
    while (FPos < FText.size() && (std::isalnum(static_cast<unsigned char>(FText[FPos])) ||
                                   std::string_view("_:<>").find(FText[FPos]) != std::string_view::npos))
      ++FPos;
    if (FPos == start) Fail("expected a value");
    return FText.substr(start, FPos - start);
  }

  // The column is one-based and counts from the start of the cell, not from the start of the
  // document line.
  [[noreturn]] void Fail(std::string_view AWhat) const {
    Unreadable(std::string(AWhat) + " at column " + std::to_string(FPos + 1), FText);
  }

 private:
  // Only the space character counts as blank; a tab would be taken as text.
  void SkipBlanks() {
    while (FPos < FText.size() && FText[FPos] == ' ') ++FPos;
  }

  // Called just after R" has been consumed. The delimiter is the text up to the first '(', and the
  // body runs to the first )delimiter" after it. For R"x(a)b)x" the delimiter is x, the closing is
  // )x", and the answer is a)b.
  std::string RawRest() {
    const size_t open = FText.find('(', FPos);
    if (open == std::string_view::npos) Fail("raw literal without (");
    const std::string closing = ")" + std::string(FText.substr(FPos, open - FPos)) + "\"";
    const size_t close = FText.find(closing, open + 1);
    if (close == std::string_view::npos) Fail("raw literal without " + closing);
    FPos = close + closing.size();
    return std::string(FText.substr(open + 1, close - open - 1));
  }

  // Called with FPos on the backslash. \x reads every hex digit that follows and fails above 0xFF,
  // so \x0A gives byte 10 while \x100 fails. Any other letter stands for itself, which covers
  // quotes and the backslash.
  char Escape() {
    ++FPos;  // the backslash
    if (FPos >= FText.size()) Fail("escape at the end");
    const char letter = FText[FPos++];
    switch (letter) {
      case 'n': return '\n';
      case 'r': return '\r';
      case 't': return '\t';
      case 'x': {
        unsigned value = 0;
        const auto result = std::from_chars(FText.data() + FPos, FText.data() + FText.size(), value, 16);
        if (result.ec != std::errc() || value > 0xFF) Fail("bad \\x escape");
        FPos = static_cast<size_t>(result.ptr - FText.data());
        return static_cast<char>(value);
      }
      default: return letter;  // \" \' \\ and friends
    }
  }

  std::string_view FText;
  size_t FPos = 0;
};

// Accepts decimal or 0x hex. The whole token must be consumed and must fit T, so 300 as uint8_t or
// 1.5 as int fails instead of being cut short.
template <class T>
T IntegerOf(std::string_view AToken) {
  const bool hex = AToken.starts_with("0x") || AToken.starts_with("0X");
  const std::string_view digits = hex ? AToken.substr(2) : AToken;
  T value{};
  const auto result = std::from_chars(digits.data(), digits.data() + digits.size(), value, hex ? 16 : 10);
  if (result.ec != std::errc() || result.ptr != digits.data() + digits.size()) Unreadable("bad integer", AToken);
  return value;
}

// Takes only the decimal and exponent forms, and the whole token must be consumed.
double DoubleOf(std::string_view AToken) {
  double value = 0;
  const auto result = std::from_chars(AToken.data(), AToken.data() + AToken.size(), value);
  if (result.ec != std::errc() || result.ptr != AToken.data() + AToken.size()) Unreadable("bad number", AToken);
  return value;
}

// An untyped number is an int, or a double when it has a point or an exponent.
TValue NumberValue(std::string_view AToken) {
  // Any x marks the token as hex and keeps it an int, because the E in 0x1E is a digit, not an
  // exponent. So 0x1E gives int 30, 1e3 gives double 1000, and 42 gives int 42.
  const bool hex = AToken.find_first_of("xX") != std::string_view::npos;
  if (!hex && AToken.find_first_of(".eE") != std::string_view::npos) return TValue(DoubleOf(AToken));
  return TValue(IntegerOf<int>(AToken));
}

template <class T>
TValue TypedInteger(TCellReader& AReader) {
  AReader.Expect("{");
  const T value = IntegerOf<T>(AReader.NumberToken());
  AReader.Expect("}");
  return TValue(value);
}

// A comma is required before every number but the first, so (1, 2, 3) reads as three numbers and
// () as none. A trailing comma fails as a missing number.
std::vector<int> IntegerArguments(TCellReader& AReader, std::string_view AOpen, std::string_view AClose) {
  std::vector<int> numbers;
  AReader.Expect(AOpen);
  while (!AReader.TryText(AClose)) {
    if (!numbers.empty()) AReader.Expect(",");
    numbers.push_back(IntegerOf<int>(AReader.NumberToken()));
  }
  return numbers;
}

std::vector<std::string> StringElements(TCellReader& AReader) {
  // The comma rule is the same as for integers, with string literals as the elements.
  std::vector<std::string> elements;
  AReader.Expect("{");
  while (!AReader.TryText("}")) {
    if (!elements.empty()) AReader.Expect(",");
    elements.push_back(AReader.StringLiteral());
  }
  return elements;
}

// TDateTime takes one number of days. The encoders take exactly three or seven integers; any other
// count fails only after the arguments have been read.
TValue DateValue(std::string_view AName, TCellReader& AReader) {
  if (AName == "TDateTime") {
    AReader.Expect("(");
    const double days = DoubleOf(AReader.NumberToken());
    AReader.Expect(")");
    return TValue(TDateTime(days));
  }
  const std::vector<int> fields = IntegerArguments(AReader, "(", ")");
  if (AName == "EncodeDate" && fields.size() == 3) return TValue(EncodeDate(fields[0], fields[1], fields[2]));
  if (AName == "EncodeDateTime" && fields.size() == 7)
    return TValue(EncodeDateTime(fields[0], fields[1], fields[2], fields[3], fields[4], fields[5], fields[6]));
  AReader.Fail("wrong number of date fields");
}

TValue LogLevelValue(std::string_view AMember, TCellReader& AReader) {
  // A name's position in kNames becomes the enum value, so the lookup relies on this list
  // following the enum's order. An unknown member fails the row.
  static constexpr std::array<std::string_view, 8> kNames = {"Trace", "Debug",     "Info", "Warning",
                                                             "Error", "Exception", "All",  "Custom"};
  for (size_t ordinal = 0; ordinal < kNames.size(); ++ordinal)
    if (kNames[ordinal] == AMember) return TValue(static_cast<TQLXLoggerLogLevel>(ordinal));
  AReader.Fail("unknown log level");
}

// The values of one row. Streams live here; the values only point at them.
struct TExampleValues {
  std::vector<TValue> Values;
  // unique_ptr keeps each stream at a fixed address while the vector grows, so pointers already
  // stored in Values stay valid.
  std::vector<std::unique_ptr<TMemoryStream>> Streams;
};

// stream{"text"} or stream{0x01, 0xFF}: a memory stream with those bytes, at position 0.
TValue StreamValue(TCellReader& AReader, TExampleValues& AOwner) {
  std::string bytes;
  AReader.Expect("{");
  // In the byte-list form, a comma is required between bytes, and each byte must fit uint8_t, so
  // 256 fails.
  if (AReader.AtStringLiteral()) {
    bytes = AReader.StringLiteral();
    AReader.Expect("}");
  } else {
    while (!AReader.TryText("}")) {
      if (!bytes.empty()) AReader.Expect(",");
      bytes += static_cast<char>(IntegerOf<uint8_t>(AReader.NumberToken()));
    }
  }
  auto stream = std::make_unique<TMemoryStream>();
  stream->WriteBuffer(bytes.data(), static_cast<int64_t>(bytes.size()));
  // The position is set after writing, so whatever reads the value starts at the first byte.
  stream->SetPosition(0);
  AOwner.Streams.push_back(std::move(stream));
  // The TValue holds only the raw pointer; AOwner.Streams keeps ownership for the life of the row.
  return TValue(AOwner.Streams.back().get());
}

TValue NamedValue(std::string_view AName, TCellReader& AReader, TExampleValues& AOwner) {
  // Each branch reads its own arguments after the name; a bare true or false takes none.
  if (AName == "true" || AName == "false") return TValue(AName == "true");
  if (AName == "int8_t") return TypedInteger<int8_t>(AReader);
  if (AName == "int16_t") return TypedInteger<int16_t>(AReader);
  if (AName == "int32_t") return TypedInteger<int32_t>(AReader);
  if (AName == "int64_t") return TypedInteger<int64_t>(AReader);
  if (AName == "uint8_t") return TypedInteger<uint8_t>(AReader);
  if (AName == "uint16_t") return TypedInteger<uint16_t>(AReader);
  if (AName == "uint32_t") return TypedInteger<uint32_t>(AReader);
  if (AName == "uint64_t") return TypedInteger<uint64_t>(AReader);
  if (AName == "EncodeDate" || AName == "EncodeDateTime" || AName == "TDateTime") return DateValue(AName, AReader);
  if (AName == "std::vector<int>") return TValue(IntegerArguments(AReader, "{", "}"));
  if (AName == "std::vector<std::string>") return TValue(StringElements(AReader));
  if (AName == "stream") return StreamValue(AReader, AOwner);
  if (constexpr std::string_view prefix = "TQLXLoggerLogLevel::"; AName.starts_with(prefix))
    return LogLevelValue(AName.substr(prefix.size()), AReader);
  AReader.Fail("unknown value " + std::string(AName));
}

TValue ReadValue(TCellReader& AReader, TExampleValues& AOwner) {
  // The order of the tests matters. String literals, including R"...", are checked before names so
  // that R is not read as a name, and a leading '-' or digit means a number.
  if (AReader.AtStringLiteral()) return TValue(AReader.StringLiteral());
  const char next = AReader.Peek();
  if (next == '\'') return TValue(AReader.CharLiteral());
  if (next == '-' || std::isdigit(static_cast<unsigned char>(next))) return NumberValue(AReader.NumberToken());
  // Builds a pointer value from an integer address, so that a row can show how pointers render.
  if (AReader.TryText("reinterpret_cast<const void*>(")) {
    const auto address = IntegerOf<uintptr_t>(AReader.NumberToken());
    AReader.Expect(")");
    return TValue(reinterpret_cast<const void*>(address));
  }
  return NamedValue(AReader.Name(), AReader, AOwner);
}

void ReadValues(std::string_view ACell, TExampleValues& AValues) {
  // The cell must be exactly one braced list, and {} gives no values. The comma test looks at
  // AValues.Values, so that list is expected to start empty.
  TCellReader reader(ACell);
  reader.Expect("{");
  while (!reader.TryText("}")) {
    if (!AValues.Values.empty()) reader.Expect(",");
    AValues.Values.push_back(ReadValue(reader, AValues));
  }
  if (!reader.AtEnd()) reader.Fail("text after the values");
}

// ---- The document's tables ---------------------------------------------------------------

struct TOutcome {
  std::string Error;  // the exception's class name, empty when the call rendered
  std::string Text;   // the rendered text or the error message

  bool operator==(const TOutcome&) const = default;
};

// Lets gtest print a mismatch the way a row writes it: "text", or ClassName("message").
std::ostream& operator<<(std::ostream& AStream, const TOutcome& AOutcome) {
  if (AOutcome.Error.empty()) return AStream << '"' << AOutcome.Text << '"';
  return AStream << AOutcome.Error << "(\"" << AOutcome.Text << "\")";
}

// An Output cell is either a string literal or Name("message") for an expected exception. Anything
// after it fails the row.
TOutcome ReadOutcome(std::string_view ACell) {
  TCellReader reader(ACell);
  TOutcome outcome;
  if (!reader.AtStringLiteral()) {
    outcome.Error = reader.Name();
    reader.Expect("(");
  }
  outcome.Text = reader.StringLiteral();
  if (!outcome.Error.empty()) reader.Expect(")");
  if (!reader.AtEnd()) reader.Fail("text after the output");
  return outcome;
}

struct TExample {
  // The row's line in the document, used in failure messages.
  size_t Line = 0;
  std::string Format;
  TExampleValues Values;
  TOutcome Expected;
  bool FollowsLocale = false;
};

// Strips spaces and backticks from both ends, so a cell formatted as code in the document reads as
// plain text.
std::string_view Trim(std::string_view AText) {
  while (!AText.empty() && (AText.front() == ' ' || AText.front() == '`')) AText.remove_prefix(1);
  while (!AText.empty() && (AText.back() == ' ' || AText.back() == '`')) AText.remove_suffix(1);
  return AText;
}

// The cells of a table row; "\|" is a bar inside a cell.
std::vector<std::string> Cells(std::string_view ALine) {
  std::vector<std::string> cells;
  std::string cell;
  // Starting at 1 skips the leading bar, and text after the last bar is dropped, so "| a | b |"
  // gives the two cells a and b.
  for (size_t i = 1; i < ALine.size(); ++i) {
    if (ALine[i] == '\\' && i + 1 < ALine.size() && ALine[i + 1] == '|') {
      cell += '|';
      ++i;
    } else if (ALine[i] == '|') {
      cells.emplace_back(Trim(cell));
      cell.clear();
    } else {
      cell += ALine[i];
    }
  }
  return cells;
}

bool IsExampleHeader(const std::vector<std::string>& ACells) {
  return ACells.size() >= 3 && ACells[0] == "Format" && ACells[1] == "Values" && ACells[2] == "Output";
}

// Cells after the third are ignored. The locale mark is cut from the Output cell before parsing,
// and the rest is trimmed again.
TExample ReadExample(const std::vector<std::string>& ACells, size_t ALine) {
  if (ACells.size() < 3) Unreadable("fewer than three cells", ACells.empty() ? "" : ACells[0]);
  TExample example;
  example.Line = ALine;
  TCellReader format(ACells[0]);
  example.Format = format.StringLiteral();
  if (!format.AtEnd()) format.Fail("text after the format");
  ReadValues(ACells[1], example.Values);
  std::string_view output = ACells[2];
  example.FollowsLocale = output.ends_with(kLocaleMark);
  if (example.FollowsLocale) output = Trim(output.substr(0, output.size() - kLocaleMark.size()));
  example.Expected = ReadOutcome(output);
  return example;
}

struct TDocument {
  std::vector<TExample> Examples;
  std::vector<std::string> Unreadable;  // "line: reason"
};

// A bar-led line after a non-table line starts a table. Only a header whose first three cells are
// Format, Values and Output makes it an example table. The next line is taken as the separator
// without a check, and every later bar-led line is an example until a line without a leading bar
// ends the table.
TDocument ReadDocument(const fs::path& APath) {
  std::ifstream file(APath);
  if (!file) throw std::runtime_error("cannot open " + APath.string());
  TDocument document;
  std::string line;
  size_t number = 0;
  bool inTable = false;
  bool separatorSeen = false;
  while (std::getline(file, line)) {
    ++number;
    if (!line.starts_with('|')) {
      inTable = false;
      continue;
    }
    const std::vector<std::string> cells = Cells(line);
    if (!inTable) {
      inTable = IsExampleHeader(cells);
      separatorSeen = false;
    } else if (!separatorSeen) {
      separatorSeen = true;
    } else {
      try {
        document.Examples.push_back(ReadExample(cells, number));
      } catch (const std::invalid_argument& error) {
        document.Unreadable.push_back(std::to_string(number) + ": " + error.what());
      }
    }
  }
  return document;
}

// References to the locale-dependent fields, compared as tuples. Fields of TFormatSettings that
// are not listed here play no part in deciding whether rows marked † are checked.
auto LocaleFields(const TFormatSettings& ASettings) {
  const TFormatSettings& s = ASettings;
  return std::tie(s.DecimalSeparator, s.ThousandSeparator, s.CurrencyString, s.CurrencyFormat, s.NegCurrFormat,
                  s.CurrencyDecimals, s.ShortDateFormat, s.LongDateFormat, s.ShortTimeFormat, s.LongTimeFormat,
                  s.DateSeparator, s.TimeSeparator, s.TimeAMString, s.TimePMString, s.ShortMonthNames, s.LongMonthNames,
                  s.ShortDayNames, s.LongDayNames);
}

// ---- Running the examples ----------------------------------------------------------------

// The handler the document's custom-tag section shows.
void DocumentCustomFormat(TObject*, const TValue& AValue, std::string_view AFormat, std::string& AResult) {
  // %lc lowercases the value's text byte by byte, and %hr gives ten dashes whatever the value is.
  // Any other format leaves AResult untouched.
  if (AFormat == "%lc") {
    AResult = AValue.ToString();
    for (char& c : AResult) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
  } else if (AFormat == "%hr") {
    AResult = std::string(10, '-');
  }
}

// Where the document's examples say they are called from.
const TSourceLocation kDocumentCallSite("service/main.cpp", 42, "main");

class FormatLanguageDoc : public test_support::LoggerTest {
 protected:
  // The handler is installed before any example runs, so rows that use the custom tags reach it.
  FormatLanguageDoc() { FLogger.OnCustomFormat = DocumentCustomFormat; }

  // What logger.WarningFormat(format, values) gives: the rendered text without the default
  // "[Value: ...]" around it, or the error. A failed call must dispatch nothing.
  TOutcome Run(const TExample& AExample) {
    // Success means FEntries grew by exactly one. Outcome names in parentheses can never appear in
    // a row, because Name does not accept '(', so these outcomes always fail the comparison.
    const size_t before = FEntries.size();
    try {
      FLogger.WarningFormat(AExample.Format, AExample.Values.Values, {}, kDocumentCallSite);
    } catch (const Exception& error) {
      EXPECT_EQ(FEntries.size(), before) << "a failed call dispatched its entry";
      return {error.ClassName(), error.Message()};
    }
    if (FEntries.size() != before + 1) return {"(no entry)", ""};
    std::string_view piece = FEntries.back().ValueOutput;
    constexpr std::string_view open = "[Value: ";
    if (!piece.starts_with(open) || !piece.ends_with(']')) return {"(unwrapped piece)", std::string(piece)};
    // For [Value: abc], open.size() is 8 and the piece is 12 bytes long, so the slice takes 12 − 8
    // − 1 = 3 bytes: abc.
    return {"", std::string(piece.substr(open.size(), piece.size() - open.size() - 1))};
  }
};

TEST_F(FormatLanguageDoc, EveryExampleRendersAsDocumented) {
  const fs::path path = DocumentPath();
  const TDocument document = ReadDocument(path);
  // Unreadable rows are reported without stopping the run. An empty example list stops it, since a
  // table with a changed header would otherwise pass with nothing checked.
  for (const std::string& unreadable : document.Unreadable) ADD_FAILURE() << path.string() << ":" << unreadable;
  ASSERT_FALSE(document.Examples.empty()) << "no example table in " << path;

  // When any locale field differs from the invariant settings, rows marked † are counted as
  // skipped instead of being checked.
  const bool invariantLocale = LocaleFields(FormatSettings()) == LocaleFields(TFormatSettings::Invariant());
  size_t skipped = 0;
  for (const TExample& example : document.Examples) {
    if (example.FollowsLocale && !invariantLocale) {
      ++skipped;
      continue;
    }
    EXPECT_EQ(Run(example), example.Expected) << path.string() << ":" << example.Line << ": " << example.Format;
  }
  // The count appears as a test property in gtest's report, so skipped rows stay visible.
  if (skipped > 0) RecordProperty("LocaleRowsSkipped", static_cast<int>(skipped));
}

}  // namespace
}  // namespace didu
