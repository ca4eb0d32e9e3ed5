/*
 * Tests the JSON-lines output handler, which appends one JSON object per logged entry to a file,
 * and the TJsonWriter it builds on. The fixture points the documents folder at a scratch directory
 * and keeps one handler on out.jsonl. ReadLines parses every line on its own, and LogOne deletes
 * the file first so that exactly one line comes back. The logger tests register that same handler
 * with a TQLXCustomLogger, log reflected objects, records and standard types, and read the id and
 * parent links back directly and through jq. The last tests drive the writer alone, then check the
 * handler's class registration and an INI round trip.
 */
#include <time.h>

#include <chrono>
#include <cmath>
#include <cstdio>
#include <filesystem>
#include <limits>
#include <map>
#include <memory>
#include <nlohmann/json.hpp>
#include <optional>
#include <random>
#include <regex>
#include <sstream>
#include <stdexcept>
#include <string>
#include <string_view>
#include <utility>
#include <variant>
#include <vector>

#include <gtest/gtest.h>

#include <diduzedido/DIDUzedidoCore.h>
#include <diduzedido/handlers/JsonOutputHandler.h>
#include <diduzedido/rtl/ClassRegistry.h>
#include <diduzedido/rtl/Reflection.h>

#include "support/SampleEntry.h"
#include "support/ScopedEnv.h"
#include "support/ScratchDir.h"
#include "utils/JsonWriter.h"

namespace didu {
namespace {

// Published here so that it is logged as a sub-object of TJsonForm, giving member lines two levels
// deep, ids 0.2.0 and 0.2.1.
class TJsonFont : public TPersistent {
 public:
  int32_t Size = 9;
  std::string Face = "Mono";
};

// Its members are published as Width, Visible, Font in that order, so logging a form gives them
// ids 0.0, 0.1 and 0.2 under the form's own id 0.
class TJsonForm : public TPersistent {
 public:
  int32_t Width = 640;
  bool Visible = true;
  // Hands reflection the embedded FFont as a pointer, which is what makes Font a nested object
  // with its own member lines rather than a single value.
  TJsonFont* Font() const { return const_cast<TJsonFont*>(&FFont); }

  TJsonFont FFont;
};

// A plain record with no base class, registered with ReflectRecord, so a vector of them logs one
// line per field.
struct TJsonPoint {
  int32_t X = 0;
  double Y = 0;
};

}  // namespace
}  // namespace didu

// Registers the three test types with the reflection the logger walks; the order of Published and
// Field calls sets each member's index in the dotted ids.
DIDU_REFLECT(JsonOutputHandlerTestTypes) {
  using namespace didu;
  ReflectClass<TJsonFont, TPersistent>("TJsonFont")
      .Published("Size", &TJsonFont::Size)
      .Published("Face", &TJsonFont::Face);
  ReflectClass<TJsonForm, TPersistent>("TJsonForm")
      .Published("Width", &TJsonForm::Width)
      .Published("Visible", &TJsonForm::Visible)
      .Published("Font", &TJsonForm::Font);
  // X and Y get indices 0 and 1, so every Y line's id ends in .1, as the vector test expects.
  ReflectRecord<TJsonPoint>("TJsonPoint").Field("X", &TJsonPoint::X).Field("Y", &TJsonPoint::Y);
}

namespace didu {
namespace {

using nlohmann::json;
using test_support::ReadFileBytes;
using test_support::SampleEntry;
using test_support::TScopedEnv;
using test_support::TScratchDir;

// Members are built in declaration order, so the environment variable is set and the file name
// computed before FHandler is constructed from them.
class JsonOutputHandlerTest : public ::testing::Test {
 protected:
  // Every line of the file, each parsed on its own: a line that is not one JSON object
  // fails the test.
  std::vector<json> ReadLines() const {
    // A file that is not empty must end in a newline, so a last line cut short fails here;
    // json::parse throws on any line that is not valid JSON, and that fails the test.
    const std::string bytes = ReadFileBytes(FName);
    EXPECT_TRUE(bytes.empty() || bytes.back() == '\n');
    std::vector<json> lines;
    std::istringstream in(bytes);
    for (std::string line; std::getline(in, line);) {
      // Lines must end in LF alone: a CR left before the newline fails this check.
      EXPECT_EQ(line.find('\r'), std::string::npos);
      lines.push_back(json::parse(line));
      EXPECT_TRUE(lines.back().is_object());
    }
    return lines;
  }

  // Removes the file before logging so the read sees only this entry; returns a null json when
  // nothing was written, so callers index a value instead of an empty vector.
  json LogOne(const TQLXLoggerOutputInformation& AEntry) {
    std::filesystem::remove(FName);
    FHandler.Log(AEntry);
    std::vector<json> lines = ReadLines();
    EXPECT_EQ(lines.size(), 1u);
    return lines.empty() ? json() : lines.front();
  }

  // The standard output of a shell command, and whether it exited with 0.
  static std::pair<std::string, bool> Run(const std::string& ACommand) {
    std::string output;
    FILE* pipe = ::popen(ACommand.c_str(), "r");
    if (!pipe) return {"", false};
    char buffer[4096];
    for (size_t got; (got = std::fread(buffer, 1, sizeof(buffer), pipe)) > 0;) output.append(buffer, got);
    return {output, ::pclose(pipe) == 0};
  }

  TScratchDir FDir;
  // Any handler built without a file name, such as the one in the default-file test, puts its file
  // in the scratch directory.
  TScopedEnv FDocuments{"XDG_DOCUMENTS_DIR", FDir.Path().string()};
  std::string FName = FDir.File("out.jsonl");
  TQLXLoggerJsonOutputHandler FHandler{FName};
};

TEST_F(JsonOutputHandlerTest, AnEntryBecomesOneObjectWithEveryField) {
  TQLXLoggerOutputInformation entry = SampleEntry("<b>Hi</b>", TQLXLoggerLogLevel::Error, 2);
  entry.Values = {TValue(std::string("<b>Hi</b>"))};
  entry.ValueNames = {"Caption"};
  entry.ID = "7.1.2";
  entry.OutputParameters = TQLXLoggerOutputParameters::Error();
  // The time is set with milliseconds; the regex below expects them followed by three more
  // fractional digits and a signed hh:mm offset, whose value depends on the local zone, so only
  // its form is checked.
  entry.TimeStamp = EncodeDateTime(2026, 12, 16, 23, 46, 12, 123);
  entry.ProcessID = 42;
  entry.ThreadID = 43;
  entry.MemoryUsage = 4000000000u;
  entry.Host = "10.0.0.1";

  const json line = LogOne(entry);
  const std::regex iso(R"(2026-12-16T23:46:12\.123\d{3}[+-]\d{2}:\d{2})");
  EXPECT_TRUE(std::regex_match(line["time"].get<std::string>(), iso)) << line["time"];
  EXPECT_EQ(line["level"], "Error");
  EXPECT_EQ(line["id"], "7.1.2");
  // The parent is the id with its last dotted part removed: "7.1.2" gives "7.1".
  EXPECT_EQ(line["parent"], "7.1");
  EXPECT_EQ(line["indent"], 2);
  EXPECT_EQ(line["name"], "Caption");
  EXPECT_EQ(line["type"], "string");
  EXPECT_EQ(line["value"], "<b>Hi</b>");  // the value as logged; only the message is stripped
  EXPECT_EQ(line["message"], "[2024-05-06 07:08:09][Debug][Value: Hi][Type: string]");
  EXPECT_EQ(line["pid"], 42);
  EXPECT_EQ(line["tid"], 43);
  // Four thousand million is above the int32 range, so this checks that the memory figure stays an
  // unsigned number in the JSON.
  EXPECT_EQ(line["memory"], 4000000000u);
  EXPECT_EQ(line["host"], "10.0.0.1");
  EXPECT_EQ(line["color"], "#FF0000");
  EXPECT_FALSE(line.contains("picture"));
  EXPECT_FALSE(line.contains("format"));
  EXPECT_FALSE(line.contains("file"));  // built by hand: no call made it
}

TEST_F(JsonOutputHandlerTest, TheCallsLocationIsWrittenAsFileLineAndFunction) {
  TQLXLoggerOutputInformation entry = SampleEntry("x");
  // A name with a space and double quotes checks that the file member is escaped as a JSON string.
  entry.Location = TSourceLocation("src/service \"a\".cpp", 42, "Serve");
  const json line = LogOne(entry);
  EXPECT_EQ(line["file"], "src/service \"a\".cpp");
  EXPECT_EQ(line["line"], 42);
  EXPECT_EQ(line["function"], "Serve");
}

// The message member takes a subclass's own stripping, and without stripping the line as it is.
class TOwnStrippingJsonHandler : public TQLXLoggerJsonOutputHandler {
 public:
  using TQLXLoggerJsonOutputHandler::TQLXLoggerJsonOutputHandler;

 protected:
  // The "own:" prefix marks the message as having gone through this override rather than the base
  // stripping.
  std::string DoStripHtml(std::string_view AValue) const override { return "own:" + std::string(AValue); }
};

TEST_F(JsonOutputHandlerTest, TheMessageIsStrippedAsTheHandlerSays) {
  const TQLXLoggerOutputInformation entry = SampleEntry("<b>Hi</b>");
  const std::string line = "[2024-05-06 07:08:09][Debug][Value: <b>Hi</b>][Type: string]";
  {
    TOwnStrippingJsonHandler own(FName);
    own.Log(entry);
  }
  // With stripping off, the message keeps the entry's markup exactly as the line shows it.
  FHandler.SetStripHtml(false);
  FHandler.Log(entry);
  const std::vector<json> lines = ReadLines();
  ASSERT_EQ(lines.size(), 2u);
  EXPECT_EQ(lines[0]["message"], "own:" + line);
  EXPECT_EQ(lines[1]["message"], line);
}

// An id with no dot has no parent, so parent is null; with no ValueNames, name is null; the colour
// key is left out when there is no colour, and also when ApplyOutputParameters is false, even for
// a Warning colour.
TEST_F(JsonOutputHandlerTest, TopLevelEntriesHaveNoParentAndUncolouredOnesNoColour) {
  TQLXLoggerOutputInformation entry = SampleEntry("x");
  entry.ID = "12";
  json line = LogOne(entry);
  EXPECT_TRUE(line["parent"].is_null());
  EXPECT_TRUE(line["name"].is_null());
  EXPECT_FALSE(line.contains("color"));

  entry.OutputParameters = TQLXLoggerOutputParameters::Warning();
  FHandler.SetApplyOutputParameters(false);
  line = LogOne(entry);
  EXPECT_FALSE(line.contains("color"));
}

// Integer kinds stay JSON numbers, including the int64 minimum and the uint64 maximum, which a
// double could not hold; NaN and the infinities become strings because JSON has no literal for
// them; an empty TValue gives null. A null Type means the type is not checked.
TEST_F(JsonOutputHandlerTest, ValuesKeepTheirJsonTypes) {
  struct TCase {
    TValue Value;
    json Expected;
    const char* Type;
  };
  const TCase cases[] = {
      {TValue(int32_t{-5}), -5, "Integer"},
      {TValue(std::numeric_limits<int64_t>::min()), std::numeric_limits<int64_t>::min(), "Int64"},
      {TValue(std::numeric_limits<uint64_t>::max()), std::numeric_limits<uint64_t>::max(), "UInt64"},
      {TValue(uint8_t{200}), 200, "Byte"},
      {TValue(1.5), 1.5, nullptr},
      {TValue(0.1), 0.1, nullptr},
      {TValue(true), true, "Boolean"},
      {TValue(false), false, "Boolean"},
      {TValue(std::string("text")), "text", "string"},
      {TValue(std::numeric_limits<double>::quiet_NaN()), "NaN", nullptr},
      {TValue(std::numeric_limits<double>::infinity()), "Infinity", nullptr},
      {TValue(-std::numeric_limits<double>::infinity()), "-Infinity", nullptr},
      {TValue(), nullptr, nullptr},
  };
  for (const TCase& c : cases) {
    TQLXLoggerOutputInformation entry = SampleEntry("v");
    entry.Values = {c.Value};
    const json line = LogOne(entry);
    EXPECT_EQ(line["value"], c.Expected) << line.dump();
    if (c.Type) {
      EXPECT_EQ(line["type"], c.Type) << line.dump();
    }
  }
}

// Date-times, log levels and level filters have no JSON counterpart, so value holds their ToString
// text and type holds their TypeName.
TEST_F(JsonOutputHandlerTest, OtherValuesAreWrittenAsTheTextTheLineShows) {
  for (const TValue& value : {TValue(EncodeDateTime(2026, 1, 2, 3, 4, 5, 6)), TValue(TQLXLoggerLogLevel::Error),
                              TValue(TQLXLoggerLogLevelFilters({TQLXLoggerLogLevel::Error}))}) {
    TQLXLoggerOutputInformation entry = SampleEntry("v");
    entry.Values = {value};
    const json line = LogOne(entry);
    EXPECT_EQ(line["value"], value.ToString()) << line.dump();
    EXPECT_EQ(line["type"], value.TypeName()) << line.dump();
  }
}

// The offset is the one in force at the entry's own local time, daylight saving included,
// and a zone with a half-hour offset keeps its minutes.
TEST_F(JsonOutputHandlerTest, TheTimeCarriesTheLocalUtcOffsetOfThatMoment) {
  struct TCase {
    const char* Zone;
    int Month;
    const char* Expected;
  };
  const TCase cases[] = {
      {"Europe/Berlin", 1, "2025-01-15T12:30:00.250000+01:00"},
      {"Europe/Berlin", 7, "2025-07-15T12:30:00.250000+02:00"},
      {"America/St_Johns", 2, "2025-02-15T12:30:00.250000-03:30"},
      {"UTC", 3, "2025-03-15T12:30:00.250000+00:00"},
  };
  for (const TCase& c : cases) {
    // The zone is set for this case only and restored when the loop body ends; the tzset that
    // follows makes the C library reread TZ before the time is converted.
    const TScopedEnv zone("TZ", std::string(c.Zone));
    ::tzset();
    TQLXLoggerOutputInformation entry = SampleEntry("t");
    // The 250 ms appear as .250000, in microseconds; Berlin gives +01:00 in January and +02:00 in
    // July, and St Johns gives -03:30.
    entry.TimeStamp = EncodeDateTime(2025, c.Month, 15, 12, 30, 0, 250);
    EXPECT_EQ(LogOne(entry)["time"], c.Expected) << c.Zone;
  }
  ::tzset();
}

// With a format, value is an array holding each argument as its own JSON type, format is written,
// and there is no single type, so type is null.
TEST_F(JsonOutputHandlerTest, AFormattedEntryCarriesItsValuesAsAnArrayAndItsFormat) {
  TQLXLoggerOutputInformation entry = SampleEntry("a 1");
  entry.Values = {TValue(std::string("a")), TValue(1)};
  entry.Format = "{%s} {%d}";
  const json line = LogOne(entry);
  EXPECT_EQ(line["value"], json::array({"a", 1}));
  EXPECT_EQ(line["format"], "{%s} {%d}");
  EXPECT_TRUE(line["type"].is_null());
}

// The hex between the markers is turned into bytes and written as base64: four bytes need eight
// characters, the last two being padding.
TEST_F(JsonOutputHandlerTest, APictureIsWrittenAsBase64AndMarkedSo) {
  TQLXLoggerOutputInformation entry = SampleEntry("#BEGINPIC#89504E47#ENDPIC#");
  entry.Format = "{%pichex}";
  const json line = LogOne(entry);
  EXPECT_EQ(line["value"], "iVBORw==");
  EXPECT_EQ(line["picture"], true);
}

// Control characters must come back exactly after escaping, and each byte that cannot start or
// continue a valid UTF-8 sequence becomes one U+FFFD, so an overlong pair gives two and a
// cut-short sequence gives one per leftover byte.
TEST_F(JsonOutputHandlerTest, ControlCharactersAndIllFormedUtf8StillGiveParsableLines) {
  struct TCase {
    std::string Text;
    std::string Decoded;
  };
  const std::string fffd = "\xEF\xBF\xBD";
  const TCase cases[] = {
      {std::string("a\0b\x01\x1F\x7F", 6), std::string("a\0b\x01\x1F\x7F", 6)},
      {"tab\tcr\rlf\nquote\"back\\slash/", "tab\tcr\rlf\nquote\"back\\slash/"},
      {"\xCE\xA9 \xF0\x9F\x98\x80", "\xCE\xA9 \xF0\x9F\x98\x80"},  // well formed: kept as it is
      {"a\xFF"
       "b",
       "a" + fffd + "b"},                               // never a lead byte
      {"\xC0\xAF", fffd + fffd},                        // overlong "/"
      {"\xED\xA0\x80", fffd + fffd + fffd},             // a surrogate
      {"\xF4\x90\x80\x80", fffd + fffd + fffd + fffd},  // above U+10FFFF
      {"end\xE2\x82", "end" + fffd + fffd},             // cut short
  };
  for (const TCase& c : cases) {
    TQLXLoggerOutputInformation entry = SampleEntry("x");
    entry.Values = {TValue(c.Text)};
    entry.ValueNames = {c.Text};
    // The same bytes go into value, name and host, so each string field is checked for the same
    // escaping and replacement.
    entry.Host = c.Text;
    const json line = LogOne(entry);
    EXPECT_EQ(line["value"], c.Decoded);
    EXPECT_EQ(line["name"], c.Decoded);
    EXPECT_EQ(line["host"], c.Decoded);
  }
}

// Lines already in the file stay in front: the handler appends, and the earlier line plus the new
// one give two lines.
TEST_F(JsonOutputHandlerTest, TheFileIsUtf8WithLfLineEndsAfterEarlierContent) {
  test_support::WriteFileBytes(FName, "{\"earlier\":1}\n");
  TQLXLoggerOutputInformation entry = SampleEntry("\xCE\xA9");
  entry.Values = {TValue(std::string("\xCE\xA9"))};
  FHandler.Log(entry);
  const std::string bytes = ReadFileBytes(FName);
  EXPECT_EQ(bytes.rfind("{\"earlier\":1}\n", 0), 0u);
  EXPECT_NE(bytes.find("\"value\":\"\xCE\xA9\""), std::string::npos);
  EXPECT_EQ(ReadLines().size(), 2u);
}

// 10 << 20 is 10,485,760 bytes; a quote and a newline inside it check that escaping still holds
// deep in one line.
TEST_F(JsonOutputHandlerTest, ATenMegabyteStringIsOneParsableLine) {
  std::string huge(10 << 20, 'x');
  huge[123] = '"';
  huge[456] = '\n';
  TQLXLoggerOutputInformation entry = SampleEntry("big");
  entry.Values = {TValue(huge)};
  const json line = LogOne(entry);
  EXPECT_EQ(line["value"].get<std::string>(), huge);
}

// After the rename the handler writes to a fresh file under the old name; the first entry stays in
// the renamed file.
TEST_F(JsonOutputHandlerTest, RenamingTheFileBetweenEntriesStartsANewOne) {
  FHandler.Log(SampleEntry("1"));
  std::filesystem::rename(FName, FName + ".1");
  FHandler.Log(SampleEntry("2"));
  EXPECT_EQ(ReadLines().size(), 1u);
  EXPECT_NE(ReadFileBytes(FName + ".1").find("Value: 1"), std::string::npos);
}

// With no name, the handler uses a .jsonl file in the documents folder the fixture set, and
// stripping is on by default.
TEST_F(JsonOutputHandlerTest, TheDefaultFileIsTheExecutablesJsonLinesFileInDocuments) {
  TQLXLoggerJsonOutputHandler handler;
  const std::string& name = handler.FileName();
  EXPECT_EQ(std::filesystem::path(name).parent_path(), FDir.Path());
  EXPECT_EQ(std::filesystem::path(name).extension(), ".jsonl");
  EXPECT_TRUE(handler.StripHtml());
}

// The logger's own entries, read back with jq as well: an object and its members, a
// vector of records, each member one line whose id and parent rebuild the tree.
class JsonOutputHandlerLoggerTest : public JsonOutputHandlerTest {
 protected:
  // The logger's own handlers are removed so the file gets only what this test logs; FHandler
  // stays owned by the fixture and is only registered by address.
  JsonOutputHandlerLoggerTest() {
    FLogger.UnregisterAllOutputHandlers();
    FLogger.RegisterOutputHandler(&FHandler);
  }
  ~JsonOutputHandlerLoggerTest() override { FLogger.UnregisterAllOutputHandlers(); }

  // Filter and file name are quoted for the shell, -r prints strings without JSON quotes, and
  // stderr is merged so a jq error shows in the failure message.
  std::string Jq(const std::string& AFilter) const {
    const auto [output, succeeded] = Run("jq -r '" + AFilter + "' '" + FName + "' 2>&1");
    EXPECT_TRUE(succeeded) << output;
    return output;
  }

  TQLXCustomLogger FLogger;
};

// Six lines: the form 0, Width 0.0, Visible 0.1, Font 0.2, then Size 0.2.0 and Face 0.2.1; the
// Font line has indent 1 and its members indent 2.
TEST_F(JsonOutputHandlerLoggerTest, AnObjectGivesOneLinePerMemberLinkedByIdAndParent) {
  TJsonForm form;
  FLogger.Debug(form);
  const std::vector<json> lines = ReadLines();
  std::vector<std::string> tree;
  for (const json& line : lines)
    tree.push_back(line["id"].get<std::string>() + "<" +
                   (line["parent"].is_null() ? "" : line["parent"].get<std::string>()) + " " +
                   (line["name"].is_null() ? "" : line["name"].get<std::string>()) + "=" + line["value"].dump());
  ASSERT_EQ(tree.size(), 6u);
  EXPECT_EQ(tree[1], "0.0<0 Width=640");
  EXPECT_EQ(tree[2], "0.1<0 Visible=true");
  EXPECT_EQ(tree[4], "0.2.0<0.2 Size=9");
  EXPECT_EQ(tree[5], "0.2.1<0.2 Face=\"Mono\"");
  EXPECT_EQ(lines[3]["indent"], 1);
  EXPECT_EQ(lines[4]["indent"], 2);

  // The whole file must load in jq as well, not only line by line in the JSON library.
  EXPECT_TRUE(Run("jq -c . '" + FName + "' >/dev/null").second);
  EXPECT_EQ(Jq("select(.parent == \"0.2\") | .name"), "Size\nFace\n");
}

TEST_F(JsonOutputHandlerLoggerTest, AVectorOfRecordsGivesOneLinePerField) {
  FLogger.Debug(std::vector<TJsonPoint>{{1, 0.5}, {2, -3.25}});
  EXPECT_EQ(Jq("select(.name == \"Y\") | [.id, .parent, .value] | @csv"),
            "\"0.0.1\",\"0.0\",0.5\n\"0.1.1\",\"0.1\",-3.25\n");
  // Only the vector's own line has no parent.
  EXPECT_EQ(Jq("select(.parent == null) | .id"), "0\n");
}

// Each line's type and value: numbers stay numbers (a duration's unit is in its type), an
// empty optional is null, a map is a record line before its members, an exception its text.
TEST_F(JsonOutputHandlerLoggerTest, StandardTypesKeepTheirJsonTypes) {
  using namespace std::chrono_literals;
  FLogger.Debug(std::optional<int>(5));
  FLogger.Debug(std::optional<int>());
  FLogger.Debug(std::variant<int, std::string>("v"));
  FLogger.Debug(std::map<std::string, double>{{"pi", 3.5}});
  FLogger.Debug(std::pair<std::string, bool>("on", true));
  FLogger.Debug(250ms);
  FLogger.Debug(std::chrono::duration<double>(1.5));
  FLogger.Debug(std::filesystem::path("/tmp/x"));
  FLogger.Exception(std::runtime_error("disk full"));
  std::vector<std::string> lines;
  for (const json& line : ReadLines())
    lines.push_back(line["id"].get<std::string>() + " " +
                    (line["name"].is_null() ? "" : line["name"].get<std::string>()) + " " + line["type"].dump() + " " +
                    line["value"].dump());
  // Map and pair lines carry "(record)" with their members on child lines, and the next top-level
  // entry still takes the next id: 4 after 3.0 and 5 after 4.1.
  const std::vector<std::string> expected = {
      "0  \"Integer\" 5",
      "1  \"std::optional<int>\" null",
      "2  \"string\" \"v\"",
      "3  \"std::map<std::string, double>\" \"(record)\"",
      "3.0 pi \"Double\" 3.5",
      "4  \"std::pair<std::string, bool>\" \"(record)\"",
      "4.0 first \"string\" \"on\"",
      "4.1 second \"Boolean\" true",
      "5  \"std::chrono::milliseconds\" 250",
      "6  \"std::chrono::duration<double>\" 1.5",
      "7  \"std::filesystem::path\" \"/tmp/x\"",
      "8  \"std::runtime_error\" \"disk full\"",
  };
  EXPECT_EQ(lines, expected);
}

// Each of the bytes 0xFF and 0xFE becomes one U+FFFD, while 0x01 is valid UTF-8, so it is escaped
// in the JSON and printed raw by jq -r.
TEST_F(JsonOutputHandlerLoggerTest, HugeAndBrokenValuesPassJq) {
  FLogger.Debug(std::string(10 << 20, 'y'));
  FLogger.Debug(std::string("bad \xFF\xFE\x01 bytes"));
  EXPECT_TRUE(Run("jq -c . '" + FName + "' >/dev/null").second);
  EXPECT_EQ(Jq("select(.id == \"0\") | .value | length"), std::to_string(10 << 20) + "\n");
  EXPECT_EQ(Jq("select(.id == \"1\") | .value"), "bad \xEF\xBF\xBD\xEF\xBF\xBD\x01 bytes\n");
}

// The writer appends to the string it is given; the floats include negative zero, 1e300 and the
// smallest subnormal 5e-324, so each must be written with enough digits to parse back to the same
// double.
TEST(JsonWriter, NestedContainersNumbersAndLiteralsParseBackExactly) {
  std::string text = "prefix ";
  TJsonWriter writer(text);
  writer.BeginObject();
  writer.Key("a");
  writer.BeginArray();
  for (double value : {0.1, -0.0, 1e300, 5e-324, -123456.789}) writer.Float(value);
  writer.BeginObject();
  writer.EndObject();
  writer.BeginArray();
  writer.EndArray();
  writer.Null();
  writer.EndArray();
  writer.Key("i");
  writer.Integer(std::numeric_limits<int64_t>::min());
  writer.Key("u");
  writer.Unsigned(std::numeric_limits<uint64_t>::max());
  writer.Key("b");
  writer.Boolean(false);
  writer.EndObject();
  ASSERT_EQ(text.rfind("prefix ", 0), 0u);  // appended, never overwritten
  // Skips the seven bytes of "prefix " and parses only what the writer added.
  const json parsed = json::parse(text.substr(7));
  const json expected = {{"a", {0.1, -0.0, 1e300, 5e-324, -123456.789, json::object(), json::array(), nullptr}},
                         {"i", std::numeric_limits<int64_t>::min()},
                         {"u", std::numeric_limits<uint64_t>::max()},
                         {"b", false}};
  EXPECT_EQ(parsed, expected);
}

// Random bytes of every kind, in runs long enough to cross the block-wise fast path, and
// each kind of byte that stops it at every place of a block: the text always parses, and
// well-formed UTF-8 comes back unchanged.
TEST(JsonWriter, AnyBytesGiveAStringTheParserAccepts) {
  // A fixed seed makes each run write the same bytes, so a failure can be repeated.
  std::mt19937 random(20261217);
  std::uniform_int_distribution<int> byte(0, 255), length(0, 40);
  for (int round = 0; round < 2000; ++round) {
    std::string bytes(static_cast<size_t>(length(random)), '\0');
    // Even rounds keep bytes below 0x80, which are always valid UTF-8 and must come back
    // unchanged; odd rounds may hold any byte and only have to parse.
    for (char& c : bytes) c = static_cast<char>(round % 2 ? byte(random) : byte(random) % 0x80);
    std::string text;
    TJsonWriter(text).String(bytes);
    json parsed;
    ASSERT_NO_THROW(parsed = json::parse(text)) << text;
    if (round % 2 == 0) {
      EXPECT_EQ(parsed.get<std::string>(), bytes);
    }
  }
  // Each special byte sequence is placed after 0 to 39 'a's and followed by 20 'b's, so it lands
  // at every offset of a block and has more text after it.
  for (const std::string_view special : {"\"", "\\", "\x01", "\x1F", "\x7F", "\xC3\xA9", "\xF0\x9F\x98\x80"}) {
    for (size_t at = 0; at < 40; ++at) {
      const std::string bytes = std::string(at, 'a') + std::string(special) + std::string(20, 'b');
      std::string text;
      TJsonWriter(text).String(bytes);
      EXPECT_EQ(json::parse(text).get<std::string>(), bytes) << text;
    }
  }
}

// Looking the class up by name must give the same class as TypeInfoOf, and it must derive from the
// file output handler.
TEST(JsonOutputHandlerClass, IsRegisteredByNameAndConstructible) {
  const TClass jsonClass = GetClass("TQLXLoggerJsonOutputHandler");
  ASSERT_EQ(jsonClass, TypeInfoOf<TQLXLoggerJsonOutputHandler>());
  EXPECT_TRUE(jsonClass->InheritsFrom(TypeInfoOf<TQLXLoggerCustomFileOutputHandler>()));
}

// The first logger saves and is destroyed; a second one drops its default handlers, loads the INI
// and must rebuild the JSON handler with its file name, ApplyOutputParameters off and Active off.
TEST(JsonOutputHandlerClass, AnIniRoundTripRecreatesTheHandlerWithItsSettings) {
  TScratchDir dir;
  const std::string ini = dir.File("logger.ini");
  const std::string output = dir.File("saved.jsonl");
  {
    TQLXCustomLogger logger;
    auto handler = std::make_unique<TQLXLoggerJsonOutputHandler>(output);
    handler->SetApplyOutputParameters(false);
    handler->SetActive(false);
    logger.RegisterManagedOutputHandler(std::move(handler));
    logger.SaveConfigurationToFile(ini);
  }
  TQLXCustomLogger logger;
  logger.UnregisterAllOutputHandlers();
  logger.LoadConfigurationFromFile(nullptr, ini);
  const TQLXLoggerJsonOutputHandler* loaded = nullptr;
  // The handler is found by type, not by position in the managed list.
  for (const auto& handler : logger.ManagedOutputHandlers())
    if (auto* json = dynamic_cast<const TQLXLoggerJsonOutputHandler*>(handler.get())) loaded = json;
  ASSERT_NE(loaded, nullptr);
  EXPECT_EQ(loaded->FileName(), output);
  EXPECT_FALSE(loaded->ApplyOutputParameters());
  EXPECT_FALSE(loaded->Active());
}

}  // namespace
}  // namespace didu
