/*
 * Checks that every diagnostic call of the logger writes at least one entry, each at level All,
 * and that what a handler receives depends on its own level filter. Two journaling handlers are
 * registered side by side: one accepts only All, the other every level but All. Their recorded
 * levels are then compared with the entries the fixture collected.
 */
#include <functional>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "core/LoggerFixture.h"

namespace didu {
namespace {

using test_support::LoggerTest;
using L = TQLXLoggerLogLevel;

// Records only the level of each entry that passes its filter, so the test can count what got
// through.
class TLevelJournal : public TQLXLoggerBaseOutputHandler {
 public:
  std::vector<TQLXLoggerLogLevel> Levels;

 protected:
  void LogOutput(const TQLXLoggerOutputInformation& AEntry) override { Levels.push_back(AEntry.LogLevel); }
};

// Every diagnostic writes at level All, so a handler sees it exactly when its own filter
// holds All, whatever other levels it accepts.
TEST_F(LoggerTest, DiagnosticEntriesReachAHandlerOnlyThroughAll) {
  const std::vector<std::function<void(TQLXCustomLogger&)>> diagnostics = {
      [](TQLXCustomLogger& ALogger) { ALogger.LogMemoryUsage(); },
      [](TQLXCustomLogger& ALogger) { ALogger.LogThreadID(); },
      [](TQLXCustomLogger& ALogger) { ALogger.LogProcessID(); },
      [](TQLXCustomLogger& ALogger) { ALogger.LogCurrentDateTime(); },
      [](TQLXCustomLogger& ALogger) { ALogger.LogCurrentLocale(); },
      [](TQLXCustomLogger& ALogger) { ALogger.LogSystemInformation(); },
      [](TQLXCustomLogger& ALogger) { ALogger.LogSeparator(); },
      [](TQLXCustomLogger& ALogger) {
        // The three timer calls form a single case; the check needs only some entry from the
        // group.
        ALogger.StartTimer();
        ALogger.GetTimer();
        ALogger.StopTimer();
      },
      [](TQLXCustomLogger& ALogger) { ALogger.LogMemoryUsageDifference(); },
  };
  TLevelJournal withAll;
  withAll.SetLogLevelFilters(TQLXLoggerLogLevelFilters{L::All});
  TLevelJournal withoutAll;
  withoutAll.SetLogLevelFilters(
      TQLXLoggerLogLevelFilters{L::Trace, L::Debug, L::Info, L::Warning, L::Error, L::Exception, L::Custom});
  FLogger.RegisterOutputHandler(&withAll);
  FLogger.RegisterOutputHandler(&withoutAll);
  FLogger.SetActive(true);
  for (size_t i = 0; i < diagnostics.size(); ++i) {
    const size_t before = FEntries.size();
    diagnostics[i](FLogger);
    // Comparing against the count taken before each call names, by its index, any diagnostic that
    // wrote nothing.
    EXPECT_GT(FEntries.size(), before) << "diagnostic " << i << " wrote nothing";
  }
  for (const auto& entry : FEntries) EXPECT_EQ(entry.LogLevel, L::All) << entry.ID;
  EXPECT_EQ(withAll.Levels.size(), FEntries.size());
  // This handler accepts every other level yet receives nothing, so diagnostics reach a handler
  // through All alone.
  EXPECT_TRUE(withoutAll.Levels.empty());
  FLogger.UnregisterAllOutputHandlers();
}

}  // namespace
}  // namespace didu
