#include <random>
#include <string>
#include <string_view>

#include <gtest/gtest.h>

#include <diduzedido/utils/LoggerUtils.h>

#include "utils/StripHtmlReference.h"

namespace didu {
namespace {

struct TStripCase {
  std::string_view Input;
  std::string_view Expected;
};

constexpr TStripCase kStripCases[] = {
    {"x <b>bold</b> y", "x bold y"},
    {"line1<br>line2", "line1\r\nline2"},
    {"line1<BR/>line2", "line1\r\nline2"},
    {"line1<bR>line2<Hr>line3<hR>", "line1\r\nline2\r\nline3\r\n"},
    {"line1<br />line2", "line1line2"},
    {"a < b", "a < b"},
    {"1 > 0", "1 > 0"},
    {"a < b <i>c</i>", "a < b c"},
    // A "<" with no ">" after it opens a tag that runs to the end of the text.
    {"a<b", "a"},
    {"", ""},
    {"no mark-up at all", "no mark-up at all"},
    // A tag runs to the next ">", across line breaks and other "<".
    {"a<x\r\ny<z>b", "ab"},
    {"<<a>b>c", "b>c"},
    // Tags are removed up to the first one left unclosed, which goes with the rest: it
    // would otherwise be closed by the mark-up that a page puts after the text.
    {"<i>a</i> <b", "a "},
    {"abc<meta http-equiv='refresh' content='0;url=http://127.0.0.1:1/'", "abc"},
    {"x <!-- hides the rest", "x "},
    {"a < b <c", "a < b "},
    // The host application's entry: "A<=5 ... ->" reads as one tag.
    {"[D][Debug][Value: A<=5\r\nin the middle\r\nsuccess-> End][Type: string]",
     "[D][Debug][Value: A End][Type: string]"},
    // A replace-all resumes behind each match, so neighbouring signs share no blank.
    {"a < < b>c", "a < c"},
    {"x > > y", "x > > y"},
    // Entities that the text holds itself are turned into signs as well.
    {"a &lt; b &gt; c", "a < b > c"},
    {"a &lt; &lt; b", "a < &lt; b"},
    {"a <i>&lt; </i>b", "a < b"},
    {"&lt; b", "&lt; b"},
    // Line-break tags are replaced before spaced signs are protected.
    {"a <br> b", "a \r\n b"},
    // Multi-byte characters pass through untouched.
    {"\xC3\xA9<b>\xF0\x9F\x98\x80</b> < \xE2\x82\xAC", "\xC3\xA9\xF0\x9F\x98\x80 < \xE2\x82\xAC"},
};

TEST(StripHTML, GivesThePlainText) {
  for (const auto& [input, expected] : kStripCases) {
    SCOPED_TRACE(::testing::Message() << "input: " << ::testing::PrintToString(std::string(input)));
    EXPECT_EQ(TQLXLoggerUtils::StripHTML(input), expected);
    EXPECT_EQ(reference::StripHTML(input), expected);
  }
}

// Small alphabets make the tags, signs and entities that interact with each other common.
std::string RandomText(std::mt19937& AGenerator, std::string_view AAlphabet, size_t AMaxLength) {
  std::uniform_int_distribution<size_t> length(0, AMaxLength);
  std::uniform_int_distribution<size_t> pick(0, AAlphabet.size() - 1);
  std::string text(length(AGenerator), ' ');
  for (char& c : text) c = AAlphabet[pick(AGenerator)];
  return text;
}

TEST(StripHTML, AgreesWithTheStepByStepAlgorithmOnRandomText) {
  constexpr std::string_view kMarkupAlphabet = "<> brBR/hH&ltg;x\r\n";
  constexpr std::string_view kEntityAlphabet = "<> &lt;g";
  std::mt19937 generator(20240611);
  for (int round = 0; round < 6000; ++round) {
    const std::string text = RandomText(generator, round % 3 == 2 ? kEntityAlphabet : kMarkupAlphabet, 48);
    ASSERT_EQ(TQLXLoggerUtils::StripHTML(text), reference::StripHTML(text))
        << "input: " << ::testing::PrintToString(text);
  }
}

TEST(StripHTML, AgreesWithTheStepByStepAlgorithmOnGluedFragments) {
  // Whole tags and entities glued at random reach combinations single letters rarely do.
  constexpr std::string_view kFragments[] = {"<br>", "<BR/>", "<hr>", "<br />", " < ", " > ", " &lt; ", " &gt; ",
                                             "&lt;", "<b>",   "</b>", "<",      ">",   " ",   "x",      "\r\n"};
  std::mt19937 generator(7);
  std::uniform_int_distribution<size_t> count(0, 12);
  std::uniform_int_distribution<size_t> pick(0, std::size(kFragments) - 1);
  for (int round = 0; round < 4000; ++round) {
    std::string text;
    for (size_t n = count(generator); n > 0; --n) text += kFragments[pick(generator)];
    ASSERT_EQ(TQLXLoggerUtils::StripHTML(text), reference::StripHTML(text))
        << "input: " << ::testing::PrintToString(text);
  }
}

// Lines are searched for their first sign in blocks: a sign anywhere in a long line of plain
// text, in a block or in the bytes after the last whole one, starts the rounds.
TEST(StripHTML, FindsASignWhereverItStandsInALongLine) {
  for (const std::string_view sign : {"<b>", " &lt; ", " &gt; ", "<br>", ">"}) {
    for (size_t at = 0; at <= 40; ++at) {
      std::string text(40, 'x');
      text.insert(at, sign);
      ASSERT_EQ(TQLXLoggerUtils::StripHTML(text), reference::StripHTML(text))
          << "input: " << ::testing::PrintToString(text);
    }
  }
}

TEST(StripHTML, HandlesManyTagsInOneText) {
  std::string input;
  std::string expected;
  for (int line = 0; line < 100000; ++line) {
    input += "<td>cell</td> < <br>";
    expected += "cell < \r\n";
  }
  EXPECT_EQ(TQLXLoggerUtils::StripHTML(input), expected);
}

}  // namespace
}  // namespace didu
