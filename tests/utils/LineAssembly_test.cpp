/*
 * Checks GetConcatenatedLogMessage and GetIndent, which join a record's selected pieces into one
 * plain line. Pieces follow the output enumeration's order. A separator follows every selected
 * piece except the type, including an empty name. An indent of three blanks per level goes first
 * when asked for. A zero delimiter means no separator. A UTF-16 delimiter is written as UTF-8, and
 * a lone surrogate becomes U+FFFD.
 */
#include <climits>
#include <string>
#include <utility>

#include <gtest/gtest.h>

#include <diduzedido/utils/LoggerUtils.h>
#include <diduzedido/utils/OutputInformation.h>

#include "support/SampleEntry.h"

namespace didu {
namespace {

using enum TQLXLoggerOutput;

// Time stamp, level, name, value and type; the name's text is empty, which is why separators
// around it appear doubled.
constexpr TQLXLoggerOutputs DefaultOutputs{loTimeStamp, loLogLevel, loName, loValue, loType};

TQLXLoggerOutputInformation RenderedEntry(TQLXLoggerOutputs AOutputs, int32_t AIndent,
                                          std::string AValueOutput = "[Value: abc]") {
  return test_support::TaggedPiecesEntry(AOutputs, AIndent, std::move(AValueOutput));
}

struct TLineCase {
  const char* Description;
  TQLXLoggerOutputs Outputs;
  int32_t Indent;
  bool WithIndent;
  char16_t Delimiter;
  std::string Expected;
};

TEST(GetConcatenatedLogMessage, JoinsTheSelectedPiecesInOutputOrder) {
  // Set difference removes only the type, leaving the value as the last piece before the end.
  const TQLXLoggerOutputs withoutType = DefaultOutputs - TQLXLoggerOutputs{loType};
  const TLineCase cases[] = {
      {"default outputs, no separator", DefaultOutputs, 0, true, u'\0', "[D][Debug][Value: abc][Type: string]"},
      {"one level deep", DefaultOutputs, 1, true, u'\0', "   [D][Debug][Value: abc][Type: string]"},
      {"two levels deep", DefaultOutputs, 2, true, u'\0', "      [D][Debug][Value: abc][Type: string]"},
      {"indent not asked for", DefaultOutputs, 2, false, u'\0', "[D][Debug][Value: abc][Type: string]"},
      {"negative depth", DefaultOutputs, -4, true, u'\0', "[D][Debug][Value: abc][Type: string]"},
      {"empty name keeps its separator", DefaultOutputs, 0, true, u'|', "[D]|[Debug]||[Value: abc]|[Type: string]"},
      {"type deselected ends with the separator", withoutType, 0, true, u'|', "[D]|[Debug]||[Value: abc]|"},
      {"type alone has no separator", TQLXLoggerOutputs{loType}, 0, true, u'|', "[Type: string]"},
      // The record keeps memory before thread; the line follows the enumeration.
      {"every piece", AllOutputs, 1, true, u';', "   [D];[P];[T];[M];[Debug];;[Value: abc];[Type: string]"},
      {"nothing selected, indented", TQLXLoggerOutputs{}, 2, true, u'|', "      "},
      {"nothing selected, not indented", TQLXLoggerOutputs{}, 2, false, u'|', ""},
      {"separator outside ASCII", TQLXLoggerOutputs{loLogLevel, loType}, 0, true, u'\u00B7',
       "[Debug]\xC2\xB7[Type: string]"},
      {"lone surrogate as separator", TQLXLoggerOutputs{loLogLevel, loType}, 0, true, u'\xD800',
       "[Debug]\xEF\xBF\xBD[Type: string]"},
  };
  for (const TLineCase& c : cases) {
    EXPECT_EQ(TQLXLoggerUtils::GetConcatenatedLogMessage(RenderedEntry(c.Outputs, c.Indent), c.WithIndent, c.Delimiter),
              c.Expected)
        << c.Description;
  }
}

// Joining copies the value as it is; line-break conversion and markup filtering belong to the HTML
// path only.
TEST(GetConcatenatedLogMessage, KeepsLineBreaksAndMarkupInsideAValue) {
  const auto entry = RenderedEntry(DefaultOutputs, 0, "[Value: A<=5\r\nin the middle\r\n<b>success</b>]");
  EXPECT_EQ(TQLXLoggerUtils::GetConcatenatedLogMessage(entry, true, u'\0'),
            "[D][Debug][Value: A<=5\r\nin the middle\r\n<b>success</b>][Type: string]");
}

// Depth times three blanks, so 5 gives 15. Zero and every negative depth, down to INT32_MIN, give
// an empty string.
TEST(GetIndent, IsThreeBlanksPerLevelAndNothingBelowOne) {
  const std::pair<int32_t, std::string> cases[] = {
      {0, ""}, {1, "   "}, {2, "      "}, {5, std::string(15, ' ')}, {-1, ""}, {INT32_MIN, ""},
  };
  for (const auto& [depth, expected] : cases) EXPECT_EQ(TQLXLoggerUtils::GetIndent(depth), expected) << depth;
}

}  // namespace
}  // namespace didu
