// The real Project1 ends without leaking, on every road through its start-up. Only the
// AddressSanitizer build can tell: Project1 is built with the same sanitizers as this test.
#include <cstdlib>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "app/Project1Runner.h"
#include "support/Sanitizers.h"
#include "support/ScopedEnv.h"

namespace didu {
namespace {

using test_support::TProject1Runner;
using test_support::TScopedEnv;

struct THostRoad {
  const char* Name;
  // The lines of mainlogger.ini, none when empty; "$LOG" stands for a log file in the
  // run's scratch folder.
  std::vector<std::string> Configuration;
};

std::vector<std::string> WithLogFile(std::vector<std::string> ALines, const std::string& ALogFile) {
  for (std::string& line : ALines)
    if (const size_t at = line.find("$LOG"); at != std::string::npos) line.replace(at, 4, ALogFile);
  return ALines;
}

TEST(HostLeaks, Project1LeaksNothingWhateverItsConfiguration) {
  if (!test_support::kAddressSanitizer) GTEST_SKIP() << "only an AddressSanitizer build can see leaks";
  const THostRoad roads[] = {
      {"no configuration file", {}},
      {"a text handler", {"[Managed.0.TQLXLoggerTextOutputHandler]", "FileName=$LOG"}},
      // The load fails after the handler was made, and a message box shows the error.
      {"a failing load", {"[Managed.0.TQLXLoggerTextOutputHandler]", "FileName=$LOG", "[General]", "Filters=0;;1"}},
      // The failure is captured as an entry through the application's exception hook.
      {"a captured failure", {"[General]", "ExceptionHandling=1", "Filters=0;;1"}},
  };
  // Later options win, so whatever else the environment asks of the sanitizer stays.
  const char* inherited = std::getenv("ASAN_OPTIONS");
  TScopedEnv leaks("ASAN_OPTIONS", std::string(inherited ? inherited : "") + ":detect_leaks=1:abort_on_error=0");
  for (const THostRoad& road : roads) {
    TProject1Runner runner;
    if (!road.Configuration.empty())
      runner.WriteConfiguration(WithLogFile(road.Configuration, runner.Dir().File("out.log")));
    const test_support::TProject1Run run = runner.Run();
    EXPECT_EQ(run.Output.find("LeakSanitizer"), std::string::npos) << road.Name << ":\n" << run.Output;
    EXPECT_EQ(run.ExitCode, 0) << road.Name << ":\n" << run.Output;
  }
}

}  // namespace
}  // namespace didu
