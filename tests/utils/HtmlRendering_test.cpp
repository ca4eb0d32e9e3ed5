/*
 * Checks how one log record becomes HTML: GetHTMLFormattedMessage gives either one pre block
 * (ohmPlain) or a table row (ohmTable, ohmTableFilter), optionally wrapped in w("...") calls. Each
 * row is split on CR LF by LinesOf and compared line by line: the row start, an empty first cell,
 * then one cell per selected piece. Every piece's text goes through AppendCellMarkup first.
 * Picture markers in the value are then replaced by data-URL images according to the record's
 * Format. The helpers build a record whose pieces all have distinct texts, so any cell's content
 * shows which piece it came from.
 */
#include <climits>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include <gtest/gtest.h>

#include <diduzedido/rtl/Exceptions.h>
#include <diduzedido/utils/LoggerUtils.h>
#include <diduzedido/utils/OutputInformation.h>

#include "support/SampleEntry.h"
#include "utils/HtmlCell.h"

namespace didu {
namespace {

using enum TQLXLoggerOutput;
using enum TQLXLoggerHTMLOutputHandlerMode;

// Alpha byte 0xFF and colour 2E8B57; ColorToHTML drops the alpha, so cells show #2E8B57.
constexpr uint32_t kSeaGreen = 0xFF2E8B57;

// A rendered Debug member entry with every piece selected and every piece's text distinct,
// so a row shows which piece went into which cell and in which order.
TQLXLoggerOutputInformation MemberEntry(int32_t AIndent = 1, std::string AValueOutput = "[V]") {
  // The time stamp, process, thread, memory and level tags ([D], [P], [T], [M], Debug) seen in the
  // expected rows come from the shared sample entry; only the fields below are set here.
  TQLXLoggerOutputInformation entry = test_support::TaggedPiecesEntry(AllOutputs, AIndent, std::move(AValueOutput));
  entry.ID = "2.1";
  // A nonzero colour, so a colour style appears wherever output parameters are applied.
  entry.OutputParameters = TQLXLoggerOutputParameters(kSeaGreen);
  entry.NameOutput = "[N]";
  entry.TypeOutput = "[S]";
  return entry;
}

// Indent 0 and only the value selected, so a table row is exactly three lines: row start, empty
// cell, value cell.
TQLXLoggerOutputInformation ValueOnlyEntry(std::string AValueOutput, std::string AFormat = "") {
  TQLXLoggerOutputInformation entry = MemberEntry(0, std::move(AValueOutput));
  entry.Outputs = TQLXLoggerOutputs{loValue};
  entry.Format = std::move(AFormat);
  return entry;
}

// Splits on CR LF pairs only; a lone CR or LF stays inside a line, which is why value line breaks
// must already have become <br>.
std::vector<std::string> LinesOf(std::string_view AText) {
  std::vector<std::string> lines;
  for (size_t end = AText.find("\r\n"); end != std::string_view::npos; end = AText.find("\r\n")) {
    lines.emplace_back(AText.substr(0, end));
    AText.remove_prefix(end + 2);
  }
  // Text left after the last CR LF means the row's final line was not terminated.
  EXPECT_EQ(AText, "") << "every line of a row ends with CR LF";
  return lines;
}

// Defaults: unfiltered table, colour applied, no document write, odd row.
std::string Table(const TQLXLoggerOutputInformation& AEntry, TQLXLoggerHTMLOutputHandlerMode AMode = ohmTable,
                  bool AApplyOutputParameters = true, bool ADocumentWrite = false, bool AEven = false) {
  return TQLXLoggerUtils::GetHTMLFormattedMessage(AEntry, AMode, AApplyOutputParameters, ADocumentWrite, AEven);
}

std::string Plain(const TQLXLoggerOutputInformation& AEntry, bool AApplyOutputParameters = false,
                  bool ADocumentWrite = false) {
  // The even flag is fixed to false because plain mode has no rows to alternate.
  return TQLXLoggerUtils::GetHTMLFormattedMessage(AEntry, ohmPlain, AApplyOutputParameters, ADocumentWrite, false);
}

// Only the low 24 bits are used, printed as six upper-case hex digits; for example 0x7Fabcdef
// ignores 0x7F and gives #ABCDEF, and 0 gives #000000.
TEST(ColorToHTML, TakesRedGreenBlueFromTheLowThreeBytes) {
  const std::pair<uint32_t, std::string> cases[] = {
      {0, "#000000"},          {0x00123456, "#123456"}, {0xFF0000FF, "#0000FF"},
      {0xFFFF0000, "#FF0000"}, {kSeaGreen, "#2E8B57"},  {0x7Fabcdef, "#ABCDEF"},
  };
  for (const auto& [colour, html] : cases) EXPECT_EQ(TQLXLoggerUtils::ColorToHTML(colour), html) << colour;
}

// Indent 1 puts three blanks before the line, and each of CR LF, a lone CR and a lone LF inside
// the value becomes the two characters backslash n. Colour 0 adds no style even when applying is
// asked for.
TEST(GetHTMLFormattedMessage, PlainModeIsOnePreBlockOfTheIndentedLine) {
  const TQLXLoggerOutputs defaults{loTimeStamp, loLogLevel, loName, loValue, loType};
  TQLXLoggerOutputInformation entry = MemberEntry(1, "[A<=5\r\nmiddle\rx\ny]");
  entry.Outputs = defaults;
  const std::string line = "   [D][Debug][N][A<=5\\nmiddle\\nx\\ny][S]";
  const struct {
    const char* Description;
    uint32_t Colour;
    bool Apply, DocumentWrite;
    std::string Expected;
  } cases[] = {
      {"colour not applied", kSeaGreen, false, false, "<pre>" + line + "</pre>"},
      {"colour applied", kSeaGreen, true, false, "<pre style='color:#2E8B57'>" + line + "</pre>"},
      {"no colour to apply", 0, true, false, "<pre>" + line + "</pre>"},
      {"document write has no line end", 0, false, true, "w(\"<pre>" + line + "</pre>\");"},
  };
  for (const auto& c : cases) {
    entry.OutputParameters = TQLXLoggerOutputParameters(c.Colour);
    EXPECT_EQ(Plain(entry, c.Apply, c.DocumentWrite), c.Expected) << c.Description;
  }
}

// The level cell never carries the colour. Indent 1 gives 15px of padding on the value cell.
TEST(GetHTMLFormattedMessage, TableRowHasOneCellPerPieceInOutputOrder) {
  // Thread comes before memory although the record keeps them the other way round; the
  // value cell holds the colour and its own padding in one style attribute.
  const std::vector<std::string> expected = {
      "<tr id='2.1' style='display: none;'>",
      "<td></td>",
      "<td><div class='loggercontent' style='color:#2E8B57'>[D]</div></td>",
      "<td><div class='loggercontent' style='color:#2E8B57'>[P]</div></td>",
      "<td><div class='loggercontent' style='color:#2E8B57'>[T]</div></td>",
      "<td><div class='loggercontent' style='color:#2E8B57'>[M]</div></td>",
      "<td><div class='loggerdebug'>Debug</div></td>",
      "<td><div class='loggercontent' style='color:#2E8B57'>[N]</div></td>",
      "<td><div class='loggercontent' style='color:#2E8B57;padding-left:15px'>[V]</div></td>",
      "<td><div class='loggercontent' style='color:#2E8B57'>[S]</div></td>",
  };
  EXPECT_EQ(LinesOf(Table(MemberEntry())), expected);
}

// With colour not applied the content cells have no style at all. The filtered table does not hide
// the row.
TEST(GetHTMLFormattedMessage, TableRowLeavesOutUnselectedPiecesAndUnappliedColour) {
  TQLXLoggerOutputInformation entry = MemberEntry(0);
  entry.Outputs = TQLXLoggerOutputs{loName, loType};
  const std::vector<std::string> expected = {
      "<tr id='2.1'>",
      "<td></td>",
      "<td><div class='loggercontent'>[N]</div></td>",
      "<td><div class='loggercontent'>[S]</div></td>",
  };
  EXPECT_EQ(LinesOf(Table(entry, ohmTableFilter, false)), expected);
}

// Only ohmTable with indent above 0 adds display: none. Zero and negative indents stay visible. An
// even row adds class='even' and a 20px margin style in both table modes.
TEST(GetHTMLFormattedMessage, RowStartHidesIndentedRowsOnlyInTheUnfilteredTable) {
  const struct {
    TQLXLoggerHTMLOutputHandlerMode Mode;
    int32_t Indent;
    bool Even;
    std::string RowStart;
  } cases[] = {
      {ohmTable, 1, false, "<tr id='2.1' style='display: none;'>"},
      {ohmTableFilter, 1, false, "<tr id='2.1'>"},
      {ohmTable, 0, false, "<tr id='2.1'>"},
      {ohmTable, -1, false, "<tr id='2.1'>"},
      {ohmTable, 1, true, "<tr id='2.1' class='even' style='display: none;' style='margin-left:20px;'>"},
      {ohmTableFilter, 1, true, "<tr id='2.1' class='even' style='margin-left:20px;'>"},
  };
  for (const auto& c : cases) {
    const std::vector<std::string> lines = LinesOf(Table(MemberEntry(c.Indent), c.Mode, true, false, c.Even));
    ASSERT_FALSE(lines.empty());
    EXPECT_EQ(lines.front(), c.RowStart) << static_cast<int>(c.Mode) << " indent " << c.Indent << " even " << c.Even;
  }
}

// The cell is built from LogLevel alone, with a per-level class and the level's name.
// LogLevelOutput is ignored. Level All gives an empty cell. Lines are row start, empty first cell,
// level cell.
TEST(GetHTMLFormattedMessage, LevelCellNamesTheLevelAndIsEmptyForAll) {
  const std::pair<TQLXLoggerLogLevel, std::string> cases[] = {
      {TQLXLoggerLogLevel::All, "<td></td>"},
      {TQLXLoggerLogLevel::Debug, "<td><div class='loggerdebug'>Debug</div></td>"},
      {TQLXLoggerLogLevel::Exception, "<td><div class='loggerexception'>Exception</div></td>"},
      {TQLXLoggerLogLevel::Custom, "<td><div class='loggercustom'>Custom</div></td>"},
  };
  for (const auto mode : {ohmTable, ohmTableFilter}) {
    for (const auto& [level, cell] : cases) {
      TQLXLoggerOutputInformation entry = MemberEntry();
      entry.LogLevel = level;
      entry.LogLevelOutput = "[rendered level text is not used]";
      entry.Outputs = TQLXLoggerOutputs{loLogLevel};
      const std::vector<std::string> lines = LinesOf(Table(entry, mode));
      ASSERT_EQ(lines.size(), 3u);
      EXPECT_EQ(lines[2], cell) << ToString(level);
    }
  }
}

// Padding is Indent times 15 px and is present even with colour off. For example, 2 gives 30px and
// -1 gives -15px. INT32_MAX gives 32212254705px, so the product is not limited to 32 bits. In
// a\r\r\nb the lone CR and then the CR LF each make one <br>, and so does a trailing LF CR.
TEST(GetHTMLFormattedMessage, ValueCellPadsByIndentAndTurnsLineBreaksIntoBr) {
  const struct {
    int32_t Indent;
    std::string Value, Cell;
  } cases[] = {
      {0, "a\r\nb\rc\nd", "<td><div class='loggercontent' style='padding-left:0px'>a<br>b<br>c<br>d</div></td>"},
      {2, "a\r\r\nb\n\r", "<td><div class='loggercontent' style='padding-left:30px'>a<br><br>b<br><br></div></td>"},
      {-1, "", "<td><div class='loggercontent' style='padding-left:-15px'></div></td>"},
      {INT32_MAX, "x", "<td><div class='loggercontent' style='padding-left:32212254705px'>x</div></td>"},
  };
  for (const auto& c : cases) {
    TQLXLoggerOutputInformation entry = ValueOnlyEntry(c.Value);
    entry.Indent = c.Indent;
    const std::vector<std::string> lines = LinesOf(Table(entry, ohmTableFilter, false));
    ASSERT_EQ(lines.size(), 3u);
    EXPECT_EQ(lines[2], c.Cell) << c.Indent;
  }
}

// Ten lines are the row start, the empty first cell and eight piece cells. The value's CR LF
// became <br>, so it adds no line.
TEST(GetHTMLFormattedMessage, DocumentWriteWrapsEveryLineOfARow) {
  const std::string row = Table(MemberEntry(1, "a\r\nb"), ohmTable, true, true, true);
  const std::vector<std::string> lines = LinesOf(row);
  ASSERT_EQ(lines.size(), 10u);
  for (const std::string& line : lines) {
    EXPECT_TRUE(line.starts_with("w(\"") && line.ends_with("\");")) << line;
    EXPECT_EQ(line.find("\");", 3), line.size() - 3) << "one call per line: " << line;
  }
  EXPECT_EQ(lines.front(), "w(\"<tr id='2.1' class='even' style='display: none;' style='margin-left:20px;'>\");");
}

TEST(GetHTMLFormattedMessage, UnknownModeGivesEmptyText) {
  // Ordinal 3 lies outside the three modes used here, and such a mode renders nothing.
  EXPECT_EQ(Table(MemberEntry(), static_cast<TQLXLoggerHTMLOutputHandlerMode>(3)), "");
}

// The bytes 0x89 'P' 'N' 'G' as base64, and the 8-bit text "\xFF" "A" "\x80" (U+00FF, A,
// and the euro sign, which is 0x80 in the code page) as base64 of its three bytes.
constexpr std::string_view kPngSignatureImage = "<img src='data:image/png;base64,iVBORw=='/>";
constexpr std::string_view kEightBitImage = "<img src='data:image/png;base64,/0GA'/>";

// The picture tag in Format and the hex digits are both matched case-insensitively. Only the first
// picture's marker text is replaced, at every place it occurs. A different later picture, an empty
// picture and a marker with no end are left as text.
TEST(GetHTMLFormattedMessage, PicturesBecomeImagesOfExactlyTheirBytes) {
  const std::string png = "#BEGINPIC#89504E47#ENDPIC#";
  const std::string eightBit =
      "#BEGINPIC#\xC3\xBF"
      "A\xE2\x82\xAC#ENDPIC#";
  const std::string cellStart = "<td><div class='loggercontent' style='padding-left:0px'>";
  const struct {
    const char* Description;
    std::string Format, Value, Expected;
  } cases[] = {
      {"hexadecimal, format in lower case", "{%pichex}", "x" + png + "y", "x" + std::string(kPngSignatureImage) + "y"},
      {"hexadecimal digits in lower case", "{%PICHEX}", "#BEGINPIC#89504e47#ENDPIC#", std::string(kPngSignatureImage)},
      {"8-bit text through the code page", "{%pic}", eightBit, std::string(kEightBitImage)},
      {"every copy of the first picture", "{%pichex}", png + "<br>" + png,
       std::string(kPngSignatureImage) + "<br>" + std::string(kPngSignatureImage)},
      {"a second, different picture stays", "{%pichex}", png + "#BEGINPIC#00#ENDPIC#",
       std::string(kPngSignatureImage) + "#BEGINPIC#00#ENDPIC#"},
      {"empty picture stays", "{%pichex}", "#BEGINPIC##ENDPIC#", "#BEGINPIC##ENDPIC#"},
      {"no end marker", "{%pichex}", "#BEGINPIC#89504E47", "#BEGINPIC#89504E47"},
  };
  for (const auto& c : cases) {
    const std::vector<std::string> lines = LinesOf(Table(ValueOnlyEntry(c.Value, c.Format), ohmTableFilter, false));
    ASSERT_EQ(lines.size(), 3u);
    EXPECT_EQ(lines[2], cellStart + c.Expected + "</div></td>") << c.Description;
  }
}

// In plain mode the replacement runs over the whole joined line, not just the value.
TEST(GetHTMLFormattedMessage, PlainModeSubstitutesThePictureInTheWholeLine) {
  TQLXLoggerOutputInformation entry = MemberEntry(0, "[#BEGINPIC#89504E47#ENDPIC#]");
  entry.Outputs = TQLXLoggerOutputs{loName, loValue};
  entry.Format = "{%pichex}";
  EXPECT_EQ(Plain(entry), "<pre>[N][" + std::string(kPngSignatureImage) + "]</pre>");
}

// ---- A text's mark-up in its cell

std::string InCell(std::string_view AMarkup) {
  std::string cell;
  // The line-break text is the caller's choice; table cells pass <br>.
  AppendCellMarkup(AMarkup, "<br>", cell);
  return cell;
}

// Each text is returned byte for byte, including a bare < that starts no tag and attribute values
// holding > inside quotes.
TEST(AppendCellMarkup, KeepsMarkupThatStaysInTheCell) {
  for (const std::string_view markup : {
           "plain text, caf\xC3\xA9",
           "<b>bold</b> <i>italic</i> <u>u</u> <s>s</s> <small>s</small> <sub>2</sub><sup>3</sup>",
           "<span style='color:red;font-weight:bold'>red</span>",
           "<font color=\"#FF0000\" size=2>red</font>",
           "a<br>b<BR/>c<hr>",
           "<div><ul><li>one</li></ul><p>para</p><pre>pre</pre></div>",
           "<img src='data:image/png;base64,iVBORw=='/>",
           "<a href='#x' title='a > b'>quoted > inside</a>",
           "A<=5, 1 < 2, x<3, <>",
           "<svg width='9' height='9'><circle r='4'/></svg>",
           "</b> a stray end tag",
           "<b =\">\">: a quote in a name opens no value",
           "<b a=x'y>unquoted</b><b a = 'x>y' c=\"'\">spaced</b><b/a='>'>after a slash</b>",
           "<my-element data-x='1'>custom</my-element>",
       }) {
    EXPECT_EQ(InCell(markup), markup);
  }
}

TEST(AppendCellMarkup, TurnsLineBreaksIntoTheCellsLineBreakAndBlanksInsideATag) {
  // Outside tags, a CR LF pair counts as one break. Inside a tag, each CR or LF becomes one blank,
  // so \r\n there gives two blanks.
  EXPECT_EQ(InCell("a\r\nb\rc\nd\n\r"), "a<br>b<br>c<br>d<br><br>");
  EXPECT_EQ(InCell("<span\r\nstyle='color:red'\n title='a\rb'>x\ny</span>"),
            "<span  style='color:red'  title='a b'>x<br>y</span>");
  std::string pre;
  AppendCellMarkup("a\r\nb", "\\n", pre);
  EXPECT_EQ(pre, "a\\nb");
}

// Whatever the text opens, the parser is back in the data state inside the cell after it.
TEST(AppendCellMarkup, EscapesWhatWouldReachPastTheCell) {
  const struct {
    const char* Description;
    std::string_view Markup, Cell;
  } cases[] = {
      {"comment", "<!-- c -->x", "&lt;!-- c -->x"},
      {"doctype", "<!DOCTYPE html>", "&lt;!DOCTYPE html>"},
      {"CDATA", "<![CDATA[x]]>", "&lt;![CDATA[x]]>"},
      {"processing instruction", "<?php x ?>", "&lt;?php x ?>"},
      {"end tag without a name", "</ b></>", "&lt;/ b>&lt;/>"},
      {"last sign", "x<", "x&lt;"},
      {"last end tag sign", "x</", "x&lt;/"},
      {"refresh", "<meta http-equiv='refresh' content='1;url=http://127.0.0.1:1/'>x",
       "&lt;meta http-equiv='refresh' content='1;url=http://127.0.0.1:1/'>x"},
      {"refresh in capitals, slash separated", "<META/http-equiv=refresh/content=0>",
       "&lt;META/http-equiv=refresh/content=0>"},
      {"base", "<base href='http://h/'>", "&lt;base href='http://h/'>"},
      {"link", "<link rel=preconnect href=http://h/>", "&lt;link rel=preconnect href=http://h/>"},
      {"body attributes", "<body hidden><html style='display:none'>", "&lt;body hidden>&lt;html style='display:none'>"},
      {"textarea", "<textarea>x</textarea>", "&lt;textarea>x&lt;/textarea>"},
      {"title in mixed case", "<TiTlE>", "&lt;TiTlE>"},
      {"style", "<style>tr{display:none}</style>", "&lt;style>tr{display:none}&lt;/style>"},
      {"script", "<script>x()</script>", "&lt;script>x()&lt;/script>"},
      {"plaintext", "<plaintext>", "&lt;plaintext>"},
      {"xmp, noscript, noembed, noframes", "<xmp><noscript><noembed><noframes>",
       "&lt;xmp>&lt;noscript>&lt;noembed>&lt;noframes>"},
      {"embedded documents", "<iframe src=x><object data=x><embed src=x>",
       "&lt;iframe src=x>&lt;object data=x>&lt;embed src=x>"},
      {"select", "<select><option>a", "&lt;select><option>a"},
      {"template", "<template><b>", "&lt;template><b>"},
      {"form", "<form action=x>", "&lt;form action=x>"},
      {"table", "<table><tr><td>x</td></tr></table>", "&lt;table>&lt;tr>&lt;td>x&lt;/td>&lt;/tr>&lt;/table>"},
      {"the page's own row and table", "</div></td></tr></table>", "</div>&lt;/td>&lt;/tr>&lt;/table>"},
      {"an opener inside a removed tag", "<meta content='<!--'>", "&lt;meta content='&lt;!--'>"},
      {"a line break inside a removed tag", "<style\r\nmedia=x>", "&lt;style<br>media=x>"},
      {"refresh left unclosed", "abc<meta http-equiv='refresh' content='0;url=http://127.0.0.1:1/'",
       "abc&lt;meta http-equiv='refresh' content='0;url=http://127.0.0.1:1/'"},
      {"unclosed tag", "a<b", "a&lt;b"},
      {"unclosed end tag", "a</b", "a&lt;/b"},
      {"unclosed value", "<b>x</b><i title=\"<!--\n", "<b>x</b>&lt;i title=\"&lt;!--<br>"},
      {"a > in the unclosed value", "<b title='x>y", "&lt;b title='x>y"},
      {"a value left open", "<b a=", "&lt;b a="},
  };
  // For example, </div> is kept but </td>, </tr> and </table> are escaped, so the text cannot
  // close the cell it sits in.
  for (const auto& c : cases) EXPECT_EQ(InCell(c.Markup), c.Cell) << c.Description;
}

// Each piece of the row, not only the value, and the line of a plain block.
TEST(GetHTMLFormattedMessage, EveryPieceEntersItsCellThroughTheCellFilter) {
  // The name, value and type all get filtering, and plain mode filters the joined line with
  // backslash n as its break.
  TQLXLoggerOutputInformation entry = MemberEntry(0, "<b>v</b><!--");
  entry.Outputs = TQLXLoggerOutputs{loName, loValue, loType};
  entry.NameOutput = "<textarea>";
  entry.TypeOutput = "<i>t\ni</i>";
  const std::vector<std::string> expected = {
      "<tr id='2.1'>",
      "<td></td>",
      "<td><div class='loggercontent'>&lt;textarea></div></td>",
      "<td><div class='loggercontent' style='padding-left:0px'><b>v</b>&lt;!--</div></td>",
      "<td><div class='loggercontent'><i>t<br>i</i></div></td>",
  };
  EXPECT_EQ(LinesOf(Table(entry, ohmTableFilter, false)), expected);
  EXPECT_EQ(Plain(entry), "<pre>&lt;textarea><b>v</b>&lt;!--<i>t\\ni</i></pre>");
}

// A hex digit that does not parse raises EConvertError from both table and plain rendering.
TEST(GetHTMLFormattedMessage, PictureConversionErrorsReachTheCaller) {
  const TQLXLoggerOutputInformation entry = ValueOnlyEntry("#BEGINPIC#0G#ENDPIC#", "{%pichex}");
  try {
    Table(entry);
    FAIL() << "no error raised";
  } catch (const EConvertError& e) {
    EXPECT_EQ(e.Message(), "'$0G' is not a valid integer value");
  }
  EXPECT_THROW(Plain(entry), EConvertError);
}

}  // namespace
}  // namespace didu
