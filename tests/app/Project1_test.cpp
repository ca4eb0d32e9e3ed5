// End-to-end runs of the real Project1.
#include <algorithm>
#include <filesystem>
#include <regex>
#include <string>
#include <vector>

#include <QImage>
#include <gtest/gtest.h>

#include "app/Project1Runner.h"

namespace didu {
namespace {

using test_support::ReadFileBytes;
using test_support::TProject1Run;
using test_support::TProject1Runner;
using test_support::WriteFileBytes;

// The entry's plain line as every handler that strips HTML writes it: everything from the
// "<" of the first line to the ">" of the last line of the value counts as one tag.
const std::regex kEntryLine(R"(\[[0-9][^\]]*[0-9]\]\[Debug\]\[Value: A End\]\[Type: string\])");

// regex_match needs the whole text to be the entry, so a trailing CR LF or a syslog prefix must be
// stripped first.
bool IsEntryLine(const std::string& AText) { return std::regex_match(AText, kEntryLine); }

class Project1Test : public ::testing::Test {
 protected:
  std::string LogFile() const { return FRunner.Dir().File("out.log"); }
  // One string with an embedded CR LF, which WriteConfiguration turns into two lines of the file.
  std::string TextHandlerSection() const { return "[Managed.0.TQLXLoggerTextOutputHandler]\r\nFileName=" + LogFile(); }

  // Each test gets its own runner, and with it its own scratch folder and configuration home.
  TProject1Runner FRunner;
};

TEST_F(Project1Test, WithoutAConfigurationFileOneEntryReachesTheSystemLog) {
  // Redirecting /dev/log needs private user and mount namespaces; where they are refused, the test
  // is skipped.
  if (std::string refused = TProject1Runner::NamespacesRefused(); !refused.empty())
    GTEST_SKIP() << "the system log cannot be observed without private namespaces: " << refused;
  const TProject1Run run = FRunner.RunObservingSystemLog();
  EXPECT_EQ(run.ExitCode, 0) << run.Output;
  // Without a configuration file exactly one message arrives. Its "Project1[pid]: " prefix is
  // split off before the entry is matched.
  ASSERT_EQ(run.SystemLog.size(), 1u) << run.Output;
  std::smatch prefix;
  ASSERT_TRUE(std::regex_search(run.SystemLog[0], prefix, std::regex(R"(^Project1\[\d+\]: )"))) << run.SystemLog[0];
  EXPECT_TRUE(IsEntryLine(prefix.suffix().str())) << run.SystemLog[0];
}

TEST_F(Project1Test, AConfiguredTextHandlerAppendsTheEntryLine) {
  // The line already in the file checks that the handler appends to it instead of truncating it.
  WriteFileBytes(LogFile(), "earlier line\r\n");
  FRunner.WriteConfiguration({TextHandlerSection()});
  const TProject1Run run = FRunner.Run();
  EXPECT_EQ(run.ExitCode, 0) << run.Output;
  const std::string written = ReadFileBytes(LogFile());
  ASSERT_TRUE(written.starts_with("earlier line\r\n")) << written;
  // 14 is the length of "earlier line\r\n".
  const std::string appended = written.substr(14);
  ASSERT_TRUE(appended.ends_with("\r\n")) << appended;
  EXPECT_TRUE(IsEntryLine(appended.substr(0, appended.size() - 2))) << appended;
}

// The structured and visual handlers, created by name from the configuration file.
TEST_F(Project1Test, ConfiguredJsonHtmlAndTerminalHandlersEachWriteTheEntry) {
  const std::string json = FRunner.Dir().File("out.jsonl");
  const std::string html = FRunner.Dir().File("out.html");
  FRunner.WriteConfiguration({"[Managed.0.TQLXLoggerJsonOutputHandler]", "FileName=" + json,
                              "[Managed.1.TQLXLoggerHtmlOutputHandler]", "FileName=" + html, "Mode=1",
                              "[Managed.2.TQLXLoggerTerminalOutputHandler]", "UseStandardOutput=1", "ColorMode=2"});
  const TProject1Run run = FRunner.Run();
  EXPECT_EQ(run.ExitCode, 0) << run.Output;

  const std::string line = ReadFileBytes(json);
  // In JSON Lines, a single entry means exactly one newline in the file.
  EXPECT_EQ(std::count(line.begin(), line.end(), '\n'), 1) << line;
  EXPECT_NE(line.find(R"("level":"Debug","id":"0","parent":null)"), std::string::npos) << line;
  // The JSON keeps the raw value, with its angle brackets and line breaks, where plain-line
  // handlers show only "A End".
  EXPECT_NE(line.find(R"("value":"A<=5\r\nin the middle\r\nsuccess-> End")"), std::string::npos) << line;

  const std::string page = ReadFileBytes(html);
  EXPECT_TRUE(page.starts_with("<!DOCTYPE html>")) << page;
  EXPECT_NE(page.find("in the middle"), std::string::npos) << page;
  // The first and last "</tr>" coincide only when the page has exactly one row.
  EXPECT_EQ(page.find("</tr>"), page.rfind("</tr>")) << "one row: " << page;
  std::smatch terminal;
  // The terminal handler writes to standard output, uncoloured per ColorMode=2, so the line is
  // found in the captured output and its newline dropped before matching.
  ASSERT_TRUE(std::regex_search(run.Output, terminal, std::regex(R"(\[[0-9][^\n]*\[Type: string\]\n)"))) << run.Output;
  EXPECT_TRUE(IsEntryLine(terminal.str().substr(0, terminal.length() - 1))) << terminal.str();
}

TEST_F(Project1Test, ConfigurationChoosesWhetherTheEntryIsWritten) {
  // A "General" section lacking a set empties it, so each case names the default outputs.
  const std::string outputs = "Outputs=0;4;6;7";
  struct Case {
    const char* Name;
    std::vector<std::string> General;
    bool Written;
  } cases[] = {
      {"Active=0 is overruled by the program", {"Active=0", "LogLevelFilters=1", outputs}, true},
      {"all levels but Debug", {"LogLevelFilters=0;2;3;4;5;6;7", outputs}, false},
      {"no level list at all", {"Active=1", outputs}, false},
  };
  // The log is deleted first so that an entry from the previous run cannot count.
  for (const Case& c : cases) {
    std::filesystem::remove(LogFile());
    std::vector<std::string> lines = {"[General]"};
    lines.insert(lines.end(), c.General.begin(), c.General.end());
    lines.push_back(TextHandlerSection());
    FRunner.WriteConfiguration(lines);
    const TProject1Run run = FRunner.Run();
    EXPECT_EQ(run.ExitCode, 0) << c.Name << ": " << run.Output;
    const std::string written = ReadFileBytes(LogFile());
    if (c.Written) {
      EXPECT_TRUE(IsEntryLine(written.substr(0, written.find("\r\n")))) << c.Name << ": " << written;
    } else {
      EXPECT_EQ(written, "") << c.Name;
    }
  }
}

TEST_F(Project1Test, AFailingLoadIsReportedAndTheWindowStillRuns) {
  // The bad Filters value comes before the handler section, so the load stops before any handler
  // is made.
  FRunner.WriteConfiguration({"[General]", "Filters=0;;1", TextHandlerSection()});
  const TProject1Run run = FRunner.Run();
  // The main form closes itself only once it is visible: exit code 0 means it was shown.
  EXPECT_EQ(run.ExitCode, 0) << run.Output;
  // The message box's text also goes to standard error.
  EXPECT_NE(run.Output.find("Project1: '' is not a valid integer value"), std::string::npos) << run.Output;
  // Since no handler was created, the log file never appears.
  EXPECT_FALSE(std::filesystem::exists(LogFile()));
}

TEST_F(Project1Test, AFailingLoadGoesToTheExceptionCaptureTheFileSwitchedOn) {
  if (std::string refused = TProject1Runner::NamespacesRefused(); !refused.empty())
    GTEST_SKIP() << "the system log cannot be observed without private namespaces: " << refused;
  // ExceptionHandling=1 sends the load's failure to the logger instead of a message box.
  FRunner.WriteConfiguration({"[General]", "ExceptionHandling=1", "Filters=0;;1"});
  const TProject1Run run = FRunner.RunObservingSystemLog();
  EXPECT_EQ(run.ExitCode, 0) << run.Output;
  // Captured instead of shown: nothing on standard error, one Exception entry in the log.
  EXPECT_EQ(run.Output.find("is not a valid integer value"), std::string::npos) << run.Output;
  ASSERT_EQ(run.SystemLog.size(), 1u) << run.Output;
  EXPECT_NE(run.SystemLog[0].find("[Exception][Value: '' is not a valid integer value"), std::string::npos)
      << run.SystemLog[0];
}

// The report's text itself is ConfigurationReport_test's; here it reaches standard output,
// before a failed load's error, and only when asked for.
TEST_F(Project1Test, TheDescribeOptionReportsTheConfigurationFile) {
  // The handler section comes before the failing value, so the report lists the handler and then
  // the stopped load.
  FRunner.WriteConfiguration({TextHandlerSection(), "[General]", "Filters=0;;1"});
  const std::string handlers = "The configuration file " + FRunner.ConfigFolder() +
                               "/mainlogger.ini adds these handlers:\n  - a text handler writing to " + LogFile() +
                               "\nLoading it stopped at an error";
  const TProject1Run asked = FRunner.Run({}, {"--describe-configuration"});
  EXPECT_EQ(asked.ExitCode, 0) << asked.Output;
  const size_t reported = asked.Output.find(handlers);
  ASSERT_NE(reported, std::string::npos) << asked.Output;
  // The report must come out before the error text.
  EXPECT_LT(reported, asked.Output.find("Project1: '' is not a valid integer value")) << asked.Output;

  // A run without the option prints no report.
  const TProject1Run plain = FRunner.Run();
  EXPECT_EQ(plain.Output.find("The configuration file"), std::string::npos) << plain.Output;
}

TEST_F(Project1Test, TheScreenshotVariableSavesTheShownFormAsPng) {
  const std::string png = FRunner.Dir().File("form.png");
  const TProject1Run run = FRunner.Run({"DIDU_PROJECT1_SCREENSHOT=" + png});
  EXPECT_EQ(run.ExitCode, 0) << run.Output;
  const std::string bytes = ReadFileBytes(png);
  // The PNG signature confirms the format before the image is decoded.
  ASSERT_TRUE(bytes.starts_with("\x89PNG\r\n\x1a\n")) << run.Output;
  QImage image;
  ASSERT_TRUE(image.loadFromData(reinterpret_cast<const uchar*>(bytes.data()), static_cast<int>(bytes.size())));
  // 618 by 424 is the form's client size, which Unit1_test also checks.
  EXPECT_EQ(image.size(), QSize(618, 424));
}

TEST_F(Project1Test, AScreenshotThatCannotBeWrittenFailsTheRun) {
  // The folder does not exist, so the write fails; the run must exit with 1 and name the path.
  const std::string png = FRunner.Dir().File("no such folder/form.png");
  const TProject1Run run = FRunner.Run({"DIDU_PROJECT1_SCREENSHOT=" + png});
  EXPECT_EQ(run.ExitCode, 1) << run.Output;
  EXPECT_NE(run.Output.find("Project1: cannot write the screenshot to '" + png + "'"), std::string::npos) << run.Output;
}

}  // namespace
}  // namespace didu
