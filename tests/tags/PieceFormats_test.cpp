#include "tags/PieceFormats.h"

#include <string>
#include <string_view>
#include <vector>

#include <gtest/gtest.h>

#include "core/LoggerFixture.h"

namespace didu {
namespace {

using test_support::LoggerTest;

TEST_F(LoggerTest, APieceFormatSetBetweenEntriesIsUsedByTheNextOne) {
  FLogger.Debug("one");
  FLogger.OutputFormats()->SetValueFormat("<{%s}>");
  FLogger.Debug("two");
  FLogger.OutputFormats()->SetValueFormat("[Value: {%s}]");
  FLogger.Debug("three");
  EXPECT_EQ(FEntries.at(0).ValueOutput, "[Value: one]");
  EXPECT_EQ(FEntries.at(1).ValueOutput, "<two>");
  EXPECT_EQ(FEntries.at(2).ValueOutput, "[Value: three]");
}

// The handler of a custom tag in the value format replaces that very format and logs while
// the value piece is still being rendered: the render under way finishes with the format it
// began with, the entry logged inside already gets the new one.
TEST_F(LoggerTest, APieceFormatReplacedWhileItIsRenderedFinishesTheRenderUnderWay) {
  FLogger.OutputFormats()->SetValueFormat("<{%s}|{%color}|the rest of the first format>");
  bool replaced = false;
  FLogger.OnCustomFormat = [&](TObject*, const TValue&, std::string_view, std::string& AResult) {
    AResult = "marked";
    if (replaced) return;
    replaced = true;
    FLogger.OutputFormats()->SetValueFormat("({%s})");
    FLogger.Info("inner");
  };
  FLogger.Debug("outer");
  FLogger.Debug("after");
  ASSERT_EQ(FEntries.size(), 3u);
  EXPECT_EQ(FEntries[0].ValueOutput, "(inner)");
  EXPECT_EQ(FEntries[1].ValueOutput, "<outer|marked|the rest of the first format>");
  EXPECT_EQ(FEntries[2].ValueOutput, "(after)");
}

// The text pieces take a shortcut when their format is one bare "%s" tag between literals;
// whatever the format, and however it was set, a piece is that format rendered with its text.
// Four keys are kept per piece; a fifth replaces the oldest, a new generation any of them.
TEST(PieceFormats, RememberedPiecesAreKeptPerKeyAndGeneration) {
  TPieceFormats formats;
  const int keys[5] = {};
  for (int i = 0; i < 4; ++i) formats.Remember(TPieceFormat::Type, &keys[i], 1, "[Type: " + std::to_string(i) + "]");
  std::string out;
  for (int i = 3; i >= 0; --i) EXPECT_TRUE(formats.AppendRemembered(out, TPieceFormat::Type, &keys[i], 1));
  EXPECT_EQ(out, "[Type: 3][Type: 2][Type: 1][Type: 0]");
  EXPECT_FALSE(formats.AppendRemembered(out, TPieceFormat::Type, &keys[0], 2));  // the format changed since
  EXPECT_FALSE(formats.AppendRemembered(out, TPieceFormat::Name, &keys[0], 1));  // another piece
  formats.Remember(TPieceFormat::Type, &keys[4], 1, "[Type: 4]");
  EXPECT_FALSE(formats.AppendRemembered(out, TPieceFormat::Type, &keys[0], 1));
  out.clear();
  EXPECT_TRUE(formats.AppendRemembered(out, TPieceFormat::Type, &keys[4], 1));
  EXPECT_TRUE(formats.AppendRemembered(out, TPieceFormat::Type, &keys[1], 1));
  EXPECT_EQ(out, "[Type: 4][Type: 1]");
}

TEST(PieceFormats, ATextPieceIsItsFormatRenderedWithItsText) {
  test_support::TOpenLogger logger;
  std::vector<TQLXLoggerOutputInformation> entries;
  logger.OnOutput = [&](TObject*, const TQLXLoggerOutputInformation& AEntry) { entries.push_back(AEntry); };
  const char* formats[] = {"[{%s}]", "{%s}", "<{%S}>", "[{%-9s}]", "{%s}|{%s}", "{%.2s}", "no tag", "{%d}", "{{%s}}"};
  bool byAssign = false;
  for (const char* format : formats) {
    if (byAssign) {
      TQLXLoggerOutputFormats replacement;
      replacement.SetLogLevelFormat(format);
      replacement.SetTypeFormat(format);
      replacement.SetValueFormat(format);
      logger.SetOutputFormats(&replacement);
    } else {
      logger.OutputFormats()->SetLogLevelFormat(format);
      logger.OutputFormats()->SetTypeFormat(format);
      logger.OutputFormats()->SetValueFormat(format);
    }
    byAssign = !byAssign;
    logger.Debug("some text");
    const auto rendered = [&](const char* AText) {
      const TValue text(std::string{AText});
      return logger.ParseOutputFormat(format, std::span(&text, 1));
    };
    EXPECT_EQ(entries.back().LogLevelOutput, rendered("Debug")) << format;
    EXPECT_EQ(entries.back().TypeOutput, rendered("string")) << format;
    EXPECT_EQ(entries.back().ValueOutput, rendered("some text")) << format;
  }
}

// The time stamp takes the same kind of shortcut when its format is one date-time tag.
TEST(PieceFormats, TheTimeStampIsItsFormatRenderedWithTheEntrysMoment) {
  test_support::TOpenLogger logger;
  std::vector<TQLXLoggerOutputInformation> entries;
  logger.OnOutput = [&](TObject*, const TQLXLoggerOutputInformation& AEntry) { entries.push_back(AEntry); };
  for (const char* format : {"[{%dt}]", "<{%dt \"yyyy-mm-dd hh:nn:ss.zzz\"}>", "{%dt}|{%dt}", "{%s}", "none"}) {
    logger.OutputFormats()->SetTimeStampFormat(format);
    logger.Debug("some text");
    const TValue moment(entries.back().TimeStamp);
    EXPECT_EQ(entries.back().TimeStampOutput, logger.ParseOutputFormat(format, std::span(&moment, 1))) << format;
  }
}

// A rendered time stamp is reused for the moments its text holds for: within its second,
// never past it, and never for a pattern that shows milliseconds.
TEST(PieceFormats, ATimeStampIsReusedOnlyWithinTheSecondItShows) {
  constexpr double kSecond = 1.0 / 86400;
  const double noon = 46000.5;
  struct TCase {
    std::string Format;
    std::string Pattern;
  };
  for (const TCase& test : {TCase{"[{%dt}]", "c"}, TCase{"<{%dt \"hh:nn:ss.zzz\"}>", "hh:nn:ss.zzz"}}) {
    TPieceFormats pieces;
    const uint64_t generation = 1;
    for (const double offset : {0.0, 0.4, 0.9994, 1.0, 0.2, 1.5, -0.0004, -1.0, 86400.0}) {
      const TDateTime moment(noon + offset * kSecond);
      std::string piece;
      ASSERT_TRUE(pieces.AppendSoleDateTime(piece, TPieceFormat::TimeStamp, test.Format, generation, moment));
      const std::string text = FormatDateTime(test.Pattern, moment);
      EXPECT_EQ(piece, test.Format.substr(0, 1) + text + test.Format.substr(test.Format.size() - 1))
          << test.Format << " at " << offset;
    }
  }
}

}  // namespace
}  // namespace didu
