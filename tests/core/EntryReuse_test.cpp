// The record of an entry is reused from one entry to the next; these cases would show a
// reused record leaking into another entry or keeping a value alive.
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include <diduzedido/rtl/Reflection.h>

#include "LoggerFixture.h"

namespace didu {
namespace {

using test_support::LoggerTest;

// A handler that logs a second entry while the first one is still being written.
class TNestingHandler : public TQLXLoggerBaseOutputHandler {
 public:
  explicit TNestingHandler(TQLXCustomLogger& ALogger) : FLogger(ALogger) {}
  std::vector<std::string> Seen;

 protected:
  void LogOutput(const TQLXLoggerOutputInformation& AEntry) override {
    const std::string before = AEntry.ValueOutput;
    if (!FNested) {
      FNested = true;
      FLogger.Info(std::string("inner"));
      FNested = false;
    }
    Seen.push_back(before + " | " + AEntry.ValueOutput);
  }

 private:
  TQLXCustomLogger& FLogger;
  bool FNested = false;
};

TEST_F(LoggerTest, AnEntryLoggedWhileAnotherIsWrittenLeavesTheOuterRecordAlone) {
  TNestingHandler handler(FLogger);
  FLogger.RegisterOutputHandler(&handler);
  FLogger.Debug(std::string("outer"));
  FLogger.Debug(std::string("next"));
  FLogger.UnregisterOutputHandler(&handler);
  const std::vector<std::string> expected = {"[Value: inner] | [Value: inner]", "[Value: outer] | [Value: outer]",
                                             "[Value: inner] | [Value: inner]", "[Value: next] | [Value: next]"};
  EXPECT_EQ(handler.Seen, expected);
}

struct TCounted {
  static inline int Alive = 0;
  int32_t Value = 7;
  TCounted() { ++Alive; }
  TCounted(const TCounted& AOther) : Value(AOther.Value) { ++Alive; }
  ~TCounted() { --Alive; }
};

DIDU_REFLECT(EntryReuseCounted) { ReflectRecord<TCounted>("TCounted").Field("Value", &TCounted::Value); }

TEST_F(LoggerTest, AFinishedEntryKeepsNoCopyOfItsValueAlive) {
  {
    const TCounted record;
    FLogger.Debug(record);
  }
  FEntries.clear();  // the entries the test kept hold their own copies
  EXPECT_EQ(TCounted::Alive, 0);
}

// A logger whose format language upper-cases what the built-in one renders.
class TShoutingLogger : public TQLXCustomLogger {
 protected:
  std::string ParseOutputFormat(std::string_view AFormat, std::span<const TValue> AValues) override {
    std::string text = TQLXCustomLogger::ParseOutputFormat(AFormat, AValues);
    for (char& c : text) c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
    return text;
  }
};

TEST(FormatLanguageReplacement, ASubclassRendersEveryPieceItself) {
  TShoutingLogger logger;
  std::vector<TQLXLoggerOutputInformation> entries;
  logger.OnOutput = [&](TObject*, const TQLXLoggerOutputInformation& AEntry) { entries.push_back(AEntry); };
  logger.UnregisterAllOutputHandlers();
  logger.Debug(std::string("quiet"));
  ASSERT_EQ(entries.size(), 1u);
  EXPECT_EQ(entries[0].ValueOutput, "[VALUE: QUIET]");
  EXPECT_EQ(entries[0].LogLevelOutput, "[DEBUG]");
  EXPECT_EQ(entries[0].TypeOutput, "[TYPE: STRING]");
}

// A text argument is held in a value the logger reuses: every form of text must give the
// entry a string value had given it, and each call must see its own text.
TEST_F(LoggerTest, ATextArgumentGivesTheEntryOfTheSameTextAsAValue) {
  const char* const pointer = "pointer";
  char mutableText[] = "mutable";
  const std::string text = "string";
  const std::string_view view = std::string_view("view and more").substr(0, 4);
  const char* const null = nullptr;
  FLogger.Debug(pointer);
  FLogger.Debug(mutableText);
  FLogger.Debug("literal");
  FLogger.Debug(text);
  FLogger.Debug(view);
  FLogger.Debug(null);
  FLogger.Debug("");
  FLogger.Debug(std::string(70'000, 'x'));  // longer than a kept buffer is allowed to grow
  const std::vector<TValue> values = {
      TValue(pointer), TValue(mutableText), TValue("literal"), TValue(text),
      TValue(view),    TValue(null),        TValue(""),        TValue(std::string(70'000, 'x'))};
  ASSERT_EQ(FEntries.size(), values.size());
  for (size_t i = 0; i < values.size(); ++i) {
    SCOPED_TRACE(i);
    const TQLXLoggerOutputInformation& entry = FEntries[i];
    ASSERT_EQ(entry.Values.size(), 1u);
    EXPECT_EQ(entry.Values[0].TypeName(), values[i].TypeName());
    EXPECT_EQ(entry.Values[0].AsString(), values[i].AsString());
  }
}

// A logger whose override reads its value again after the entry was dispatched.
class TRereadingLogger : public TQLXCustomLogger {
 public:
  using TQLXCustomLogger::Debug;
  std::vector<std::string> Reread;

  void Debug(const TValue& AValue, const TQLXLoggerOutputParameters& AOutputParameters,
             const TQLXLoggerStringArray& APropertyNames, const TQLXLoggerBaseValidationArray& AValidations,
             const TSourceLocation& ALocation) override {
    TQLXCustomLogger::Debug(AValue, AOutputParameters, APropertyNames, AValidations, ALocation);
    Reread.push_back(AValue.AsString());
  }
};

TEST(TextArgument, ATextLoggedDuringAnEntryLeavesTheOuterCallsTextAlone) {
  TRereadingLogger logger;
  std::vector<std::string> values;
  logger.OnOutput = [&](TObject*, const TQLXLoggerOutputInformation& AEntry) {
    values.push_back(AEntry.Values[0].AsString());
    if (values.size() == 1) logger.Debug("inner");
  };
  logger.Debug("outer");
  logger.Debug(std::string("next"));
  EXPECT_EQ(values, (std::vector<std::string>{"outer", "inner", "next"}));
  EXPECT_EQ(logger.Reread, (std::vector<std::string>{"inner", "outer", "next"}));
}

}  // namespace
}  // namespace didu
