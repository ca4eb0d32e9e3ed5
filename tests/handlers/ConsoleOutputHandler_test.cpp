/*
 * Tests the console handler, whose finished line goes to LogString and from there to the debug
 * output, captured here by a scoped sink. The fixture collects each message the sink receives, so
 * tests compare the exact sequence of messages against lines built by SampleLine. They cover
 * default HTML stripping, indentation of member entries, an entry with no outputs selected, the
 * base gate, a subclass taking over LogString, and lookup and construction through the class
 * registry.
 */
#include <memory>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include <diduzedido/handlers/ConsoleOutputHandler.h>
#include <diduzedido/rtl/Reflection.h>

#include "rtl/DebugOutput.h"
#include "support/SampleEntry.h"

namespace didu {
namespace {

using test_support::SampleEntry;
using test_support::SampleLine;

class ConsoleOutputHandlerTest : public ::testing::Test {
 protected:
  std::vector<std::string> FChannel;
  // Declared after FChannel so it is built after it and torn down before it; the lambda writes
  // FChannel through this.
  TScopedDebugOutputSink FSink{[this](std::string_view AMessage) { FChannel.emplace_back(AMessage); }};
};

TEST_F(ConsoleOutputHandlerTest, SendsOneStrippedLineWithoutALineEndPerEntry) {
  TQLXLoggerConsoleOutputHandler handler;
  EXPECT_TRUE(handler.StripHtml());
  handler.Log(SampleEntry("<b>bold</b> text\r\nin the middle"));
  handler.Log(SampleEntry("second"));
  // Stripping drops the tags but keeps the embedded CR LF, and no line end is appended, so each
  // entry is exactly one message.
  EXPECT_EQ(FChannel, (std::vector<std::string>{SampleLine("bold text\r\nin the middle"), SampleLine("second")}));
}

TEST_F(ConsoleOutputHandlerTest, KeepsMarkupWhenStrippingIsOff) {
  TQLXLoggerConsoleOutputHandler handler;
  handler.SetStripHtml(false);
  handler.Log(SampleEntry("<b>bold</b>"));
  EXPECT_EQ(FChannel, std::vector<std::string>{SampleLine("<b>bold</b>")});
}

TEST_F(ConsoleOutputHandlerTest, IndentsMemberEntries) {
  TQLXLoggerConsoleOutputHandler handler;
  handler.Log(SampleEntry("member", TQLXLoggerLogLevel::Debug, 2));
  // Three spaces per member level: level 2 gives six here, and level 1 below gives three.
  EXPECT_EQ(FChannel, std::vector<std::string>{"      " + SampleLine("member")});
}

TEST_F(ConsoleOutputHandlerTest, AnEntryWithNothingSelectedIsAnEmptyMessage) {
  TQLXLoggerConsoleOutputHandler handler;
  TQLXLoggerOutputInformation entry = SampleEntry("unseen");
  entry.Outputs = {};
  handler.Log(entry);
  // Even with nothing selected the handler still sends one message, the empty string.
  EXPECT_EQ(FChannel, std::vector<std::string>{""});
}

TEST_F(ConsoleOutputHandlerTest, GatedEntriesNeverReachTheChannel) {
  TQLXLoggerConsoleOutputHandler handler;
  handler.SetLogLevelFilters({TQLXLoggerLogLevel::Error});
  handler.Log(SampleEntry("filtered"));
  handler.SetLogLevelFilters(AllLogLevels);
  handler.SetActive(false);
  handler.Log(SampleEntry("inactive"));
  EXPECT_TRUE(FChannel.empty());
}

// A subclass that sends the finished line elsewhere.
class TCapturingConsoleHandler : public TQLXLoggerConsoleOutputHandler {
 public:
  std::vector<std::string> Lines;
  void LogString(std::string_view AValue) override { Lines.emplace_back(AValue); }
};

TEST_F(ConsoleOutputHandlerTest, AnOverriddenLogStringGetsTheFinishedLineInstead) {
  TCapturingConsoleHandler handler;
  handler.Log(SampleEntry("<i>x</i>", TQLXLoggerLogLevel::Debug, 1));
  EXPECT_EQ(handler.Lines, std::vector<std::string>{"   " + SampleLine("x")});
  // The override gets the stripped, indented line and the channel stays empty, so the base
  // LogString is what writes to the debug output.
  EXPECT_TRUE(FChannel.empty());
}

TEST(ConsoleOutputHandlerClass, IsFoundByNameAndBuiltWithoutArguments) {
  // The lowercase name still finds the class, so GetClass matches names without regard to case.
  const TClass found = GetClass("tqlxloggerconsoleoutputhandler");
  ASSERT_EQ(found, TypeInfoOf<TQLXLoggerConsoleOutputHandler>());
  EXPECT_TRUE(found->InheritsFrom(TypeInfoOf<TQLXLoggerBaseOutputHandler>()));
  const std::vector<const TRttiConstructor*> constructors = found->GetConstructors();
  ASSERT_FALSE(constructors.empty());
  ASSERT_EQ(constructors.front()->ParameterCount(), 0u);
  const std::unique_ptr<TObject> made = constructors.front()->Invoke({});
  const auto* handler = dynamic_cast<const TQLXLoggerConsoleOutputHandler*>(made.get());
  ASSERT_NE(handler, nullptr);
  EXPECT_TRUE(handler->StripHtml());
  EXPECT_EQ(handler->ClassName(), "TQLXLoggerConsoleOutputHandler");
}

}  // namespace
}  // namespace didu
