// The report Project1 gives on its configuration file, from real loads of INI files.
#include "ConfigurationReport.h"

#include <string>
#include <vector>

#include <gtest/gtest.h>

#include <diduzedido/handlers/TextOutputHandler.h>

#include "support/ScratchDir.h"

namespace didu {
namespace {

using test_support::TScratchDir;

// "$DIR" stands for the scratch folder, in a line of the file and in the expected report.
std::string InScratch(std::string AText, const TScratchDir& ADir) {
  const std::string dir = ADir.Path().string();
  // The search resumes after the inserted path, so a folder path that itself contains "$DIR" is
  // not expanded again. For example, "$DIR/$DIR" with folder /t becomes "/t//t".
  for (size_t at = AText.find("$DIR"); at != std::string::npos; at = AText.find("$DIR", at + dir.size()))
    AText.replace(at, 4, dir);
  return AText;
}

// Loads the file as Project1 does and reports on it; no lines: no file.
std::string ReportOn(const std::vector<std::string>& ALines, const TScratchDir& ADir) {
  // The file name is fixed even when there are no lines, so the "no file" case reports a path that
  // does not exist.
  const std::string file = ADir.File("mainlogger.ini");
  if (!ALines.empty()) {
    std::string text;
    for (const std::string& line : ALines) text += InScratch(line, ADir) + "\r\n";
    test_support::WriteFileBytes(file, text);
  }
  TQLXCustomLogger logger;
  // Counting the handlers that exist before the load lets the report tell which ones the file
  // added.
  const size_t firstAdded = logger.ManagedOutputHandlers().size();
  bool loaded = true;
  try {
    // A load that throws is recorded, not propagated, so the report still covers the handlers made
    // before the failure.
    logger.LoadConfigurationFromFile(nullptr, file);
  } catch (const std::exception&) {
    loaded = false;
  }
  return DescribeConfiguration(file, logger, firstAdded, loaded);
}

// Cases: a missing file, settings without handlers, every handler class, unknown or non-handler
// class names, a level list without Debug, and a load that throws after creating a handler.
TEST(ConfigurationReport, SaysWhatTheFileAddedAndWhetherDebugIsWritten) {
  const struct {
    const char* Name;
    std::vector<std::string> Lines;
    const char* Expected;
  } cases[] = {
      {"no file", {}, "No configuration file $DIR/mainlogger.ini: the logger keeps its defaults.\n"},
      {"settings alone",
       {"[General]", "LogLevelFilters=1"},
       "The configuration file $DIR/mainlogger.ini adds no handlers.\n"},
      {"every handler class of the library",
       {"[Managed.0.TQLXLoggerTextOutputHandler]", "FileName=$DIR/out.log", "[Managed.1.TQLXLoggerJsonOutputHandler]",
        "[Managed.2.TQLXLoggerHtmlOutputHandler]", "[Managed.3.TQLXLoggerTerminalOutputHandler]", "UseStandardOutput=1",
        "ColorMode=2", "[Managed.4.TQLXLoggerTerminalOutputHandler]", "[Managed.5.TQLXLoggerConsoleOutputHandler]",
        "Active=0"},
       "The configuration file $DIR/mainlogger.ini adds these handlers:\n"
       "  - a text handler writing to $DIR/out.log\n"
       "  - a JSON Lines handler writing to no file (its FileName is empty)\n"
       "  - an HTML handler writing the page nowhere (its FileName is empty)\n"
       "  - a terminal handler writing to standard output, never coloured\n"
       "  - a terminal handler writing to standard error, coloured on a terminal\n"
       "  - a console handler sending one more copy to the system journal (switched off: it writes nothing)\n"},
      {"classes that are no handlers",
       {"[Managed.0.TNoSuchOutputHandler]", "FileName=$DIR/out.log", "[Managed.1.TPersistent]"},
       "The configuration file $DIR/mainlogger.ini adds no handlers.\n"},
      {"Debug left out",
       {"[General]", "LogLevelFilters=0;2", "[Managed.0.TQLXLoggerTextOutputHandler]", "FileName=$DIR/out.log"},
       "The configuration file $DIR/mainlogger.ini adds these handlers:\n"
       "  - a text handler writing to $DIR/out.log\n"
       "Its LogLevelFilters leave out 1 (Debug), so the Debug entry is not written.\n"},
      {"a load that fails after a handler",
       {"[Managed.0.TQLXLoggerTextOutputHandler]", "FileName=$DIR/out.log", "[General]", "Filters=0;;1"},
       "The configuration file $DIR/mainlogger.ini adds these handlers:\n"
       "  - a text handler writing to $DIR/out.log\n"
       "Loading it stopped at an error (reported next), so the Debug entry is not written.\n"},
  };
  for (const auto& c : cases) {
    // A fresh scratch folder for each case means a file from an earlier case is never loaded.
    const TScratchDir dir;
    // The expected text is expanded against the same folder as the file, so both carry the same
    // path.
    EXPECT_EQ(ReportOn(c.Lines, dir), InScratch(c.Expected, dir)) << c.Name;
  }
}

TEST(ConfigurationReport, NamesAHandlerThatHasAName) {
  // A named handler is identified by its quoted name ahead of the file it writes.
  TQLXLoggerTextOutputHandler handler("/tmp/app.log");
  handler.SetName("Main");
  EXPECT_EQ(DescribeHandler(handler), "a text handler \"Main\" writing to /tmp/app.log");
}

}  // namespace
}  // namespace didu
