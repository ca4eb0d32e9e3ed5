/*
 * Tests the registry tool's text form in process. FormatRegText and ParseRegText convert between a
 * list of TRegTextKey and a document that begins with kRegTextHeader, while FormatKeyLine and
 * FormatValueLine build single lines. The tests check that awkward bytes survive a round trip,
 * that documented lines come out exactly, and that hand-written files get some latitude. Refused
 * text must raise ERegTextError carrying the line number and reason. ParseKeyPath, which reads key
 * paths given on the command line, is tested last.
 */
#include "RegText.h"

#include <string>
#include <vector>

#include <gtest/gtest.h>

namespace didu::regtool {
namespace {

using Kind = TRegTextValueKind;

std::string Document(std::string_view ABody) { return std::string(kRegTextHeader) + "\n" + std::string(ABody); }

// Bytes that a line-based text must escape or that a careless escaper mangles.
const std::vector<std::string> kAwkwardTexts = {
    "",
    "a=b=c",
    "\"quoted\"",
    "back\\slash\\",
    "\\x41 is not an escape here",
    "CR\rLF\nCRLF\r\n",
    "tab\tbell\a del\x7F",
    std::string("nul\0byte", 8),
    "caf\xC3\xA9 \xE2\x82\xAC \xF0\x9F\x98\x80",  // two-, three- and four-byte UTF-8
    "bad \xFF byte, overlong \xC0\xAF, lone continuation \x80, cut \xE2\x82",
    "%25 and %",
    "; looks like a comment",
    "[looks like a key]",
    "@",
};

TEST(RegText, AwkwardNamesAndStringsSurviveAFormatAndParseCycle) {
  for (const std::string& text : kAwkwardTexts) {
    SCOPED_TRACE(::testing::PrintToString(text));
    // Builds two keys per text. The first is SOFTWARE\<text>, holding a string value and a dword
    // value. The second is the root, holding a dword with all bits set. An empty text cannot name
    // a key, so "x" stands in its place there.
    std::vector<TRegTextKey> keys = {
        {{"SOFTWARE", text.empty() ? "x" : text}, {{text, Kind::String, text, 0}, {"d" + text, Kind::Dword, {}, 42}}},
        {{}, {{text, Kind::Dword, {}, 0xFFFFFFFF}}},
    };
    if (text.find('\\') != std::string::npos) keys[0].Path[1] = "no separator";  // a key name cannot hold "\"
    const std::string formatted = FormatRegText(keys);
    // Every line of the text is one line: nothing in a name or value breaks it.
    size_t lines = 0;
    // Eight newlines are the header, a blank line before each of the two key lines, the two key
    // lines and three value lines; any newline left unescaped in the data would add to the count.
    for (char c : formatted) lines += c == '\n';
    EXPECT_EQ(lines, 8u) << formatted;
    // A raw CR is refused too, so a CR in names or data must come out escaped.
    EXPECT_EQ(formatted.find('\r'), std::string::npos);
    // The parsed keys must equal the originals in order and in every field.
    EXPECT_EQ(ParseRegText(formatted), keys) << formatted;
  }
}

TEST(RegText, FormatsTheDocumentedLines) {
  EXPECT_EQ(FormatKeyLine({"SOFTWARE", "Vendor", "50% off"}), "[HKEY_CURRENT_USER\\SOFTWARE\\Vendor\\50%25 off]");
  EXPECT_EQ(FormatKeyLine({}), "[HKEY_CURRENT_USER]");
  // Only "%" and the newline are escaped in a key name; a "]" inside the name stays as it is.
  EXPECT_EQ(FormatKeyLine({"a\nb]"}), "[HKEY_CURRENT_USER\\a%0ab]]");
  // A dword is written as eight lowercase hex digits: 42 becomes 0000002a.
  EXPECT_EQ(FormatValueLine({"Count", Kind::Dword, {}, 42}), "\"Count\"=dword:0000002a");
  // An empty name is written as @. In string data, backslash and quote get a backslash, CR and LF
  // become \r and \n, and bytes 0x01 and 0xFF become \x01 and \xff.
  EXPECT_EQ(FormatValueLine({"", Kind::String, "C:\\\"x\"\r\n\x01\xFF", 0}), "@=\"C:\\\\\\\"x\\\"\\r\\n\\x01\\xff\"");
}

// The parser accepts a BOM, CRLF line ends, ";" comment lines, blank and indented lines, a
// lowercase root, a trailing backslash, mixed-case dword digits fewer than eight, "" as an empty
// name and \x escapes in either case.
TEST(RegText, AcceptsTheLatitudeAHandWrittenFileNeeds) {
  const std::string text = "\xEF\xBB\xBF" + Document(
                                                "\r\n"
                                                "; a comment\r\n"
                                                "   \r\n"
                                                " \t[hkey_current_user\\SOFTWARE\\App\\]  \r\n"
                                                "\"Hex\"=dword:FfFf\t\r\n"
                                                "\"\"=\"empty name\"\r\n"
                                                "[HKEY_CURRENT_USER\\SOFTWARE\\App]\n"
                                                "\"Escapes\"=\"\\x4A\\x4a\"");
  // A key that appears twice gives two entries in file order, not one merged key.
  const std::vector<TRegTextKey> expected = {
      {{"SOFTWARE", "App"}, {{"Hex", Kind::Dword, {}, 0xFFFF}, {"", Kind::String, "empty name", 0}}},
      {{"SOFTWARE", "App"}, {{"Escapes", Kind::String, "JJ", 0}}},
  };
  EXPECT_EQ(ParseRegText(text), expected);
}

TEST(RegText, RefusesMalformedTextNamingTheLine) {
  struct TCase {
    std::string Text;
    size_t Line;
    std::string_view Reason;
  };
  const TCase cases[] = {
      {"", 1, "header"},
      {"[HKEY_CURRENT_USER]\n", 1, "header"},
      {Document("\"v\"=\"x\"\n"), 2, "before the first key"},
      {Document("[HKEY_LOCAL_MACHINE\\SOFTWARE]\n"), 2, "below HKEY_CURRENT_USER"},
      {Document("[HKEY_CURRENT_USER\\SOFTWARE"), 2, "end with ']'"},
      {Document("[HKEY_CURRENT_USER\\\\SOFTWARE]"), 2, "empty key name"},
      {Document("[HKEY_CURRENT_USER\\a%5Cb]"), 2, "cannot hold"},
      {Document("[HKEY_CURRENT_USER\\100%]"), 2, "two hex digits"},
      {Document("[HKEY_CURRENT_USER]\n\n\"v\"=\"open\n"), 4, "closing"},
      {Document("[HKEY_CURRENT_USER]\n\"v\"=\"a\"b\"\n"), 3, "after the value"},
      {Document("[HKEY_CURRENT_USER]\n\"v\"=\"\\q\"\n"), 3, "unknown escape"},
      {Document("[HKEY_CURRENT_USER]\n\"v\"=\"\\x4\"\n"), 3, "two hex digits"},
      {Document("[HKEY_CURRENT_USER]\n\"v\"=dword:123456789\n"), 3, "at most 8"},
      {Document("[HKEY_CURRENT_USER]\n\"v\"=dword:\n"), 3, "hex digits"},
      {Document("[HKEY_CURRENT_USER]\n\"v\"=dword:-1\n"), 3, "hex digits"},
      {Document("[HKEY_CURRENT_USER]\n\"v\"=hex:01\n"), 3, "quoted string"},
      {Document("[HKEY_CURRENT_USER]\n\"v\" = \"x\"\n"), 3, "'='"},
      {Document("[HKEY_CURRENT_USER]\nv=\"x\"\n"), 3, "key line"},
  };
  for (const TCase& c : cases) {
    SCOPED_TRACE(c.Text);
    try {
      ParseRegText(c.Text);
      ADD_FAILURE() << "accepted";
    } catch (const ERegTextError& error) {
      EXPECT_EQ(error.Line(), c.Line);
      EXPECT_NE(std::string(error.what()).find(c.Reason), std::string::npos) << error.what();
      // Every message must begin with "line N: ", matching Line().
      EXPECT_EQ(std::string(error.what()).rfind("line " + std::to_string(c.Line) + ": ", 0), 0u) << error.what();
    }
  }
}

TEST(RegText, KeyPathsOnTheCommandLine) {
  using Path = std::vector<std::string>;
  // An empty path, a lone backslash and the root's name all mean the root, which is an empty path.
  EXPECT_EQ(ParseKeyPath(""), Path{});
  EXPECT_EQ(ParseKeyPath("\\"), Path{});
  EXPECT_EQ(ParseKeyPath("HKEY_CURRENT_USER"), Path{});
  EXPECT_EQ(ParseKeyPath("SOFTWARE\\Vendor\\App"), (Path{"SOFTWARE", "Vendor", "App"}));
  EXPECT_EQ(ParseKeyPath("\\SOFTWARE\\Vendor\\App\\"), (Path{"SOFTWARE", "Vendor", "App"}));
  EXPECT_EQ(ParseKeyPath("HKEY_CURRENT_USER\\SOFTWARE\\50%25"), (Path{"SOFTWARE", "50%"}));
  // Only a backslash separates names, so "/" stays inside a name.
  EXPECT_EQ(ParseKeyPath("a/b"), Path{"a/b"});
  // A doubled backslash and an unfinished "%" escape raise std::invalid_argument, not
  // ERegTextError.
  EXPECT_THROW(ParseKeyPath("a\\\\b"), std::invalid_argument);
  EXPECT_THROW(ParseKeyPath("100%"), std::invalid_argument);
}

}  // namespace
}  // namespace didu::regtool
