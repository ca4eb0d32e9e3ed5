/*
 * Checks the logger's basic value types. These include level names from ToString and the bit
 * layout of the output and level sets. They also cover the per-level AARRGGBB colours and the
 * record built by TQLXLoggerOutputInformation::Create and Default.
 */
#include <gtest/gtest.h>

#include <diduzedido/utils/LogTypes.h>
#include <diduzedido/utils/OutputInformation.h>

namespace didu {
namespace {

TEST(LogTypes, LevelNamesAreTheDeclaredNames) {
  const char* names[] = {"Trace", "Debug", "Info", "Warning", "Error", "Exception", "All", "Custom"};
  // Casting ordinals 0 to 7 assumes the levels are declared in exactly this order.
  for (int ordinal = 0; ordinal < 8; ++ordinal)
    EXPECT_EQ(ToString(static_cast<TQLXLoggerLogLevel>(ordinal)), names[ordinal]);
}

TEST(LogTypes, SetsAreOneByteWithBitNForOrdinalN) {
  const TQLXLoggerOutputs defaults{TQLXLoggerOutput::loTimeStamp, TQLXLoggerOutput::loLogLevel,
                                   TQLXLoggerOutput::loName, TQLXLoggerOutput::loValue, TQLXLoggerOutput::loType};
  // Ordinal n sets bit n: 241 is 1+16+32+64+128, so the time stamp is ordinal 0 and level, name,
  // value and type are ordinals 4 to 7.
  EXPECT_EQ(defaults.Bits(), 241);
  // Custom is ordinal 7, the top bit of the byte.
  EXPECT_EQ(TQLXLoggerLogLevelFilters{TQLXLoggerLogLevel::Custom}.Bits(), 128);
  EXPECT_EQ(AllOutputs.Bits(), 255);
  EXPECT_EQ(AllLogLevels.Bits(), 255);
  EXPECT_EQ(sizeof(TQLXLoggerFilters), 1u);
  static_assert(QLXLoggerLessThanValue == -1 && QLXLoggerEqualsValue == 0 && QLXLoggerGreaterThanValue == 1);
}

TEST(OutputParameters, PerLevelColoursAreAARRGGBB) {
  // Create stores the value unchanged.
  EXPECT_EQ(TQLXLoggerOutputParameters::Create(0x12345678).Color, 0x12345678u);
  // Default and Info use colour 0, which the HTML rendering treats as no colour.
  EXPECT_EQ(TQLXLoggerOutputParameters::Default().Color, 0u);
  EXPECT_EQ(TQLXLoggerOutputParameters::Info().Color, 0u);
  EXPECT_EQ(TQLXLoggerOutputParameters::Trace().Color, 0xFF0000FFu);
  EXPECT_EQ(TQLXLoggerOutputParameters::Debug().Color, 0xFF2E8B57u);
  EXPECT_EQ(TQLXLoggerOutputParameters::Warning().Color, 0xFFFFA500u);
  EXPECT_EQ(TQLXLoggerOutputParameters::Error().Color, 0xFFFF0000u);
  EXPECT_EQ(TQLXLoggerOutputParameters::Exception().Color, 0xFF8B008Bu);
  EXPECT_EQ(TQLXLoggerOutputParameters::Custom().Color, 0xFFF0F8FFu);
}

TEST(OutputInformation, CreateSetsItsThirteenFieldsAndNoRenderedText) {
  // Arguments go in field order: values, names, parameters, format, outputs, indent, time stamp,
  // process, thread, memory, ID, host, level.
  const auto record = TQLXLoggerOutputInformation::Create({TValue("v")}, {""}, TQLXLoggerOutputParameters::Error(),
                                                          "fmt", AllOutputs, 2, TDateTime(45000.25), 11, 22, 33, "7.1",
                                                          "10.0.0.1", TQLXLoggerLogLevel::Warning);
  EXPECT_EQ(record.Values.size(), 1u);
  ASSERT_EQ(record.ValueNames.size(), 1u);  // one empty name: a top-level value entry
  EXPECT_EQ(record.ValueNames[0], "");
  EXPECT_EQ(record.OutputParameters.Color, 0xFFFF0000u);
  EXPECT_EQ(record.Format, "fmt");
  EXPECT_EQ(record.Outputs, AllOutputs);
  EXPECT_EQ(record.Indent, 2);
  EXPECT_DOUBLE_EQ(static_cast<double>(record.TimeStamp), 45000.25);
  EXPECT_EQ(record.ProcessID, 11u);
  EXPECT_EQ(record.ThreadID, 22u);
  EXPECT_EQ(record.MemoryUsage, 33u);
  EXPECT_EQ(record.ID, "7.1");
  EXPECT_EQ(record.Host, "10.0.0.1");
  EXPECT_EQ(record.LogLevel, TQLXLoggerLogLevel::Warning);
  // Create fills only the input fields; the rendered text fields stay empty until formatting sets
  // them.
  EXPECT_TRUE(record.ValueOutput.empty() && record.TimeStampOutput.empty() && record.TypeOutput.empty());

  // No values and no names is how a format-only entry is built.
  const auto formatEntry = TQLXLoggerOutputInformation::Create({}, {}, TQLXLoggerOutputParameters::Default(), "", {}, 0,
                                                               TDateTime(0), 0, 0, 0, "", "", TQLXLoggerLogLevel::Info);
  EXPECT_TRUE(formatEntry.ValueNames.empty());
}

TEST(OutputInformation, DefaultIsEmptyAtLevelAllStampedNow) {
  const double before = static_cast<double>(Now());
  const auto record = TQLXLoggerOutputInformation::Default();
  EXPECT_EQ(record.LogLevel, TQLXLoggerLogLevel::All);
  EXPECT_TRUE(record.Values.empty() && record.ValueNames.empty() && record.ID.empty() && record.Host.empty());
  EXPECT_TRUE(record.Outputs.Empty());
  EXPECT_EQ(record.OutputParameters.Color, 0u);
  EXPECT_EQ(record.ProcessID + record.ThreadID + record.MemoryUsage, 0u);
  // The stamp is taken at construction, so it is never earlier than a time read just before.
  EXPECT_GE(static_cast<double>(record.TimeStamp), before);
}

}  // namespace
}  // namespace didu
