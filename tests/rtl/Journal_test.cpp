// The debug channel on a real systemd-journald: the test binary starts itself again as
// root in a private mount namespace, where it runs a journald of its own on private /run
// and /var/log, logs, and saves what journalctl reads back; the tests then look at that.
#include <fcntl.h>
#include <signal.h>
#include <spawn.h>
#include <sys/mount.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <thread>
#include <vector>

#include <gtest/gtest.h>

#include <diduzedido/handlers/ConsoleOutputHandler.h>

#include "rtl/DebugOutput.h"
#include "rtl/Paths.h"
#include "support/ChildProcess.h"
#include "support/ScratchDir.h"

extern char** environ;

namespace didu {
namespace {

using enum TQLXLoggerLogLevel;

constexpr const char* JournalChildVariable = "DIDU_TEST_JOURNAL_DIR";
constexpr const char* Journald = "/lib/systemd/systemd-journald";
constexpr const char* JournalSocket = "/run/systemd/journal/socket";

struct TLevelCase {
  TQLXLoggerLogLevel Level;
  const char* Priority;
};
constexpr TLevelCase LevelCases[] = {{Trace, "7"}, {Debug, "7"},     {Info, "6"}, {Warning, "4"},
                                     {Error, "3"}, {Exception, "3"}, {All, "7"},  {Custom, "5"}};

std::string LevelEntryId(TQLXLoggerLogLevel ALevel) { return "level." + std::string(ToString(ALevel)); }

TQLXLoggerOutputInformation LevelEntry(TQLXLoggerLogLevel ALevel) {
  TQLXLoggerOutputInformation entry;
  entry.ID = LevelEntryId(ALevel);
  entry.LogLevel = ALevel;
  entry.Outputs = {TQLXLoggerOutput::loLogLevel, TQLXLoggerOutput::loValue};
  entry.LogLevelOutput = "[" + std::string(ToString(ALevel)) + "]";
  entry.ValueOutput = "[Value: at this level]";
  return entry;
}

// A member entry whose pieces are checked field by field; the name carries mark-up that
// the handler strips from the line and from the field alike.
TQLXLoggerOutputInformation PiecesEntry() {
  TQLXLoggerOutputInformation entry;
  entry.ID = "5.2";
  entry.LogLevel = Warning;
  entry.Indent = 2;
  entry.ThreadID = 4242;
  entry.Outputs = {TQLXLoggerOutput::loLogLevel, TQLXLoggerOutput::loName, TQLXLoggerOutput::loValue,
                   TQLXLoggerOutput::loType};
  entry.LogLevelOutput = "[Warning]";
  entry.NameOutput = "[Name: <b>Total</b>]";
  entry.ValueOutput = "[Value: 99.5]";
  entry.TypeOutput = "[Type: Double]";
  return entry;
}

// About as large as a screenshot entry, with NULs and line ends all through it.
std::string ScreenshotSizedMessage() {
  std::string message = "big ";
  while (message.size() < 1'500'000) message.append(std::string_view("#ENDPIC#\0\r\n0123456789abcdef", 27));
  return message;
}

void LogEntries() {
  TQLXLoggerConsoleOutputHandler handler;
  for (const TLevelCase& c : LevelCases) handler.Log(LevelEntry(c.Level));
  handler.Log(PiecesEntry());
  OutputDebugString("plain text");
  OutputDebugString(ScreenshotSizedMessage());
}

// The queries the tests look at, each saved as journalctl's JSON in a file of that name.
// Without --all journalctl shows a field beyond 4096 bytes as null, which keeps the other
// queries small; the last entry, the large one, is read whole.
struct TQuery {
  const char* File;
  const char* Options;
};
constexpr TQuery Queries[] = {
    {"all.json", ""}, {"warning.json", "-p warning"}, {"id.json", "DIDU_ID=5.2"}, {"last.json", "--all -n 1"}};

pid_t StartJournald(const std::string& AOutputFile) {
  posix_spawn_file_actions_t actions;
  posix_spawn_file_actions_init(&actions);
  posix_spawn_file_actions_addopen(&actions, STDIN_FILENO, "/dev/null", O_RDONLY, 0);
  posix_spawn_file_actions_addopen(&actions, STDOUT_FILENO, AOutputFile.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
  posix_spawn_file_actions_adddup2(&actions, STDOUT_FILENO, STDERR_FILENO);
  char* argv[] = {const_cast<char*>(Journald), nullptr};
  pid_t pid = -1;
  const int error = posix_spawn(&pid, Journald, &actions, nullptr, argv, environ);
  posix_spawn_file_actions_destroy(&actions);
  return error == 0 ? pid : -1;
}

bool JournalSocketAppears() {
  const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(10);
  for (struct stat status; ::stat(JournalSocket, &status) != 0;) {
    if (std::chrono::steady_clock::now() > deadline) return false;
    std::this_thread::sleep_for(std::chrono::milliseconds(10));
  }
  return true;
}

bool SaveQueries(const std::string& ADir) {
  if (testing::RunChild({"journalctl", "--sync"}).ExitCode != 0) return false;
  for (const TQuery& query : Queries) {
    const std::string command = "journalctl --no-pager -o json -t " + ExecutableName() + " " + query.Options + " >'" +
                                ADir + "/" + query.File + "'";
    if (testing::RunChild({"sh", "-c", command}).ExitCode != 0) return false;
  }
  return true;
}

[[noreturn]] void Fail(const char* AWhat, int ACode) {
  std::perror(AWhat);
  ::_exit(ACode);
}

[[noreturn]] void RunAsJournalChild(const std::string& ADir) {
  if (::mount("tmpfs", "/run", "tmpfs", 0, "mode=0755") != 0) Fail("mount a tmpfs on /run", 3);
  // Keeps journald away from this machine's /var/log/journal.
  if (::access("/var/log", F_OK) == 0 && ::mount("tmpfs", "/var/log", "tmpfs", 0, "mode=0755") != 0)
    Fail("mount a tmpfs on /var/log", 3);
  if (::mkdir("/run/systemd", 0755) != 0 || ::mkdir("/run/systemd/journal", 0755) != 0)
    Fail("mkdir /run/systemd/journal", 3);
  const pid_t journald = StartJournald(ADir + "/journald.txt");
  if (journald < 0) Fail("start systemd-journald", 4);
  int code = 0;
  if (!JournalSocketAppears()) {
    std::fprintf(stderr, "systemd-journald made no socket within 10 s\n");
    code = 5;
  } else {
    LogEntries();
    if (!SaveQueries(ADir)) {
      std::fprintf(stderr, "journalctl failed\n");
      code = 6;
    }
  }
  ::kill(journald, SIGTERM);
  int status;
  ::waitpid(journald, &status, 0);
  ::_exit(code);
}

class TJournalChild : public ::testing::Environment {
 public:
  void SetUp() override {
    if (const char* dir = std::getenv(JournalChildVariable)) RunAsJournalChild(dir);
  }
};

[[maybe_unused]] ::testing::Environment* const JournalChild =
    ::testing::AddGlobalTestEnvironment(new TJournalChild);  // gtest owns it

// Why the journal cannot be observed here, or empty.
std::string JournalUnobservable() {
  if (::geteuid() != 0) return "systemd-journald needs root";
  if (::access(Journald, X_OK) != 0) return std::string(Journald) + " is not installed";
  if (testing::RunChild({"jq", "--version"}).ExitCode != 0) return "jq is not installed";
  const testing::TChildResult probe = testing::RunChild({"unshare", "--mount", "--propagation", "private", "true"});
  if (probe.ExitCode != 0) return "a private mount namespace is not permitted here (unshare: " + probe.Output + ")";
  return {};
}

// Runs the journal child once; the test then reads the saved queries. One test rather than
// several: ctest runs each test in a process of its own, and each would start a journald.
class JournalChannel : public ::testing::Test {
 protected:
  void SetUp() override {
    if (std::string reason = JournalUnobservable(); !reason.empty()) GTEST_SKIP() << reason;
    const testing::TChildResult run =
        testing::RunChild({"unshare", "--mount", "--propagation", "private", testing::SelfExecutable()},
                          {std::string(JournalChildVariable) + "=" + FDir.Path().string()});
    ASSERT_EQ(run.ExitCode, 0) << run.Output << testing::ReadFileBytes(FDir.File("journald.txt"));
  }

  // The lines jq's raw output gives for AProgram over the saved query AFile.
  std::vector<std::string> Jq(const std::string& AProgram, const std::string& AFile) const {
    const testing::TChildResult run = testing::RunChild({"jq", "-r", "-c", AProgram, FDir.File(AFile)});
    EXPECT_EQ(run.ExitCode, 0) << run.Output;
    std::vector<std::string> lines;
    for (size_t start = 0, end; (end = run.Output.find('\n', start)) != std::string::npos; start = end + 1)
      lines.push_back(run.Output.substr(start, end - start));
    return lines;
  }

  testing::TScratchDir FDir;
};

std::vector<std::string> Sorted(std::vector<std::string> ALines) {
  std::sort(ALines.begin(), ALines.end());
  return ALines;
}

// journalctl writes a field that is not printable text as an array of its bytes.
std::string ByteArray(std::string_view AText) {
  std::string list;
  for (const char byte : AText) list += (list.empty() ? "" : ",") + std::to_string(static_cast<unsigned char>(byte));
  return "[" + list + "]";
}

TEST_F(JournalChannel, EntriesArriveWithTheirPriorityAndFieldsAndWhole) {
  {
    SCOPED_TRACE("the priority follows the level");
    std::vector<std::string> expected;
    for (const TLevelCase& c : LevelCases)
      expected.push_back(LevelEntryId(c.Level) + " " + c.Priority + " " + std::string(ToString(c.Level)));
    EXPECT_EQ(Jq(R"jq(select(.DIDU_ID // "" | startswith("level.")) | "\(.DIDU_ID) \(.PRIORITY) \(.DIDU_LEVEL)")jq",
                 "all.json"),
              expected);
    // Warning and worse; Custom (notice), Info and the debug ones are not.
    EXPECT_EQ(Sorted(Jq(R"(.DIDU_ID // "no ID")", "warning.json")),
              Sorted({"5.2", "level.Error", "level.Exception", "level.Warning"}));
  }
  {
    SCOPED_TRACE("the entry's pieces are fields of their own");
    const std::string expected = R"({"MESSAGE":"      [Warning][Name: Total][Value: 99.5][Type: Double]",)"
                                 R"("PRIORITY":"4","SYSLOG_IDENTIFIER":")" +
                                 ExecutableName() +
                                 R"(","DIDU_ID":"5.2","DIDU_LEVEL":"Warning","DIDU_NAME":"[Name: Total]",)"
                                 R"("DIDU_VALUE":"[Value: 99.5]","DIDU_TYPE":"[Type: Double]","DIDU_INDENT":"2",)"
                                 R"("TID":"4242"})";
    EXPECT_EQ(Jq("{MESSAGE, PRIORITY, SYSLOG_IDENTIFIER, DIDU_ID, DIDU_LEVEL, DIDU_NAME, DIDU_VALUE, DIDU_TYPE, "
                 "DIDU_INDENT, TID}",
                 "id.json"),
              std::vector<std::string>{expected});
  }
  {
    SCOPED_TRACE("a plain string is a debug message without fields");
    EXPECT_EQ(Jq(R"(select(.MESSAGE == "plain text") | {PRIORITY, SYSLOG_IDENTIFIER, DIDU_ID, TID})", "all.json"),
              std::vector<std::string>{R"({"PRIORITY":"7","SYSLOG_IDENTIFIER":")" + ExecutableName() +
                                       R"(","DIDU_ID":null,"TID":null})"});
  }
  {
    SCOPED_TRACE("a screenshot-sized message with NULs arrives whole");
    // Comparing all of it byte by byte in jq would take seconds: its length and the bytes
    // of both ends (NUL, CR and LF among them) stand for it.
    const std::string message = ScreenshotSizedMessage();
    EXPECT_EQ(Jq(R"jq(.MESSAGE | "\(length) \(.[:40]) \(.[-40:])")jq", "last.json"),
              std::vector<std::string>{std::to_string(message.size()) + " " + ByteArray(message.substr(0, 40)) + " " +
                                       ByteArray(message.substr(message.size() - 40))});
  }
}

}  // namespace
}  // namespace didu
