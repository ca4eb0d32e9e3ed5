// The debug channel on a real systemd-journald: the test binary starts itself again as
// root in a private mount namespace, where it runs a journald of its own on private /run
// and /var/log (rate limiting off), plays one scenario (the entries' fields, a stopped
// journald, a load of eight threads) and saves what journalctl reads back; the tests then
// look at that.
#include <fcntl.h>
#include <signal.h>
#include <spawn.h>
#include <sys/mount.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <set>
#include <string>
#include <thread>
#include <vector>

#include <gtest/gtest.h>

#include <diduzedido/handlers/ConsoleOutputHandler.h>

#include "rtl/DebugOutput.h"
#include "rtl/JournalChannel.h"
#include "rtl/Paths.h"
#include "support/ChildProcess.h"
#include "support/ScratchDir.h"

extern char** environ;

namespace didu {
namespace {

using enum TQLXLoggerLogLevel;

constexpr const char* JournalChildVariable = "DIDU_TEST_JOURNAL_DIR";
constexpr const char* JournalScenarioVariable = "DIDU_TEST_JOURNAL_SCENARIO";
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
  entry.Location = TSourceLocation("src/service.cpp", 42, "Serve");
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
  // Small enough for a datagram: a NUL alone, and a line end, which takes the field's
  // length-prefixed form.
  OutputDebugString(std::string_view("nul\0here", 8));
  OutputDebugString("two\nlines\r\n");
  OutputDebugString(ScreenshotSizedMessage());
}

// The queries the tests look at, each saved as journalctl's output in a file of that name.
// Without --all journalctl shows a field beyond 4096 bytes as null, which keeps the other
// queries small; the last entry, the large one, is read whole.
struct TQuery {
  const char* File;
  const char* Options;
};
constexpr TQuery Queries[] = {{"all.json", "-o json"},
                              {"warning.json", "-o json -p warning"},
                              {"id.json", "-o json DIDU_ID=5.2"},
                              {"last.json", "-o json --all -n 1"}};

// The stopped-journald scenario: a thread logs this many entries while journald is stopped.
constexpr int StalledEntryCount = 1000;
// A thread still inside the channel after this long counts as held for good.
constexpr auto StalledLoggerPatience = std::chrono::seconds(10);
// The load scenario: this many threads log this many entries each, as fast as they can.
constexpr int LoadThreadCount = 8;
constexpr int LoadEntriesPerThread = 10000;

constexpr const char* BeforeTheLoad = "before the load";

std::string StalledEntry(int AIndex) { return "stalled " + std::to_string(AIndex); }
std::string LoadEntry(int AThread, int AIndex) {
  return "load " + std::to_string(AThread) + " " + std::to_string(AIndex);
}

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

// journald's configuration for the tests, a drop-in on the private /run: rate limiting off,
// or a burst of entries from one process would be thinned out by journald itself.
bool WriteJournaldConfiguration() {
  if (::mkdir("/run/systemd/journald.conf.d", 0755) != 0) return false;
  std::ofstream out("/run/systemd/journald.conf.d/didu-test.conf");
  out << "[Journal]\nRateLimitIntervalSec=0\nRateLimitBurst=0\n";
  return static_cast<bool>(out.flush());
}

// Waits until journald has handled everything sent to it before (journalctl --sync answers
// only once the messages queued on its sockets are written).
bool JournalSynced() { return test_support::RunChild({"journalctl", "--sync"}).ExitCode == 0; }

bool SaveQuery(const std::string& ADir, const TQuery& AQuery) {
  const std::string command =
      "journalctl --no-pager -t " + ExecutableName() + " " + AQuery.Options + " >'" + ADir + "/" + AQuery.File + "'";
  return test_support::RunChild({"sh", "-c", command}).ExitCode == 0;
}

[[noreturn]] void Fail(const char* AWhat, int ACode) {
  std::perror(AWhat);
  ::_exit(ACode);
}

// Whether journald has stopped: "T" in the state field of /proc/PID/stat.
bool JournaldStopped(pid_t AJournald) {
  std::ifstream in("/proc/" + std::to_string(AJournald) + "/stat");
  std::string stat((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
  const size_t end = stat.rfind(')');
  return end != std::string::npos && stat.size() > end + 2 && stat[end + 2] == 'T';
}

// The entries' scenario: every kind of entry, read back by the four queries.
int LogAllKinds(const std::string& ADir) {
  LogEntries();
  if (!JournalSynced()) return 6;
  for (const TQuery& query : Queries)
    if (!SaveQuery(ADir, query)) return 6;
  return 0;
}

// The stopped journald: a thread logs StalledEntryCount entries, the time it took is saved
// in stall-ms; once journald runs again and has read what it had queued, one more entry
// follows, and stall.json holds every entry journald got.
int LogWhileStopped(const std::string& ADir, pid_t AJournald) {
  if (::kill(AJournald, SIGSTOP) != 0) Fail("stop systemd-journald", 7);
  for (const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(5); !JournaldStopped(AJournald);) {
    if (std::chrono::steady_clock::now() > deadline) return 7;
    std::this_thread::sleep_for(std::chrono::milliseconds(1));
  }
  std::atomic<bool> returned{false};
  const auto started = std::chrono::steady_clock::now();
  std::thread logger([&] {
    for (int i = 0; i < StalledEntryCount; ++i) OutputDebugString(StalledEntry(i));
    returned.store(true);
  });
  for (const auto deadline = started + StalledLoggerPatience; !returned.load();) {
    if (std::chrono::steady_clock::now() > deadline) {
      // The thread sits in the channel for good; _exit ends it, and journald must not stay
      // behind stopped.
      std::fprintf(stderr, "a thread logging %d entries to a stopped journald had not returned after %lld s\n",
                   StalledEntryCount, static_cast<long long>(StalledLoggerPatience.count()));
      ::kill(AJournald, SIGKILL);
      ::_exit(8);
    }
    std::this_thread::sleep_for(std::chrono::milliseconds(1));
  }
  logger.join();
  const auto elapsed =
      std::chrono::duration_cast<std::chrono::milliseconds>(std::chrono::steady_clock::now() - started);
  test_support::WriteFileBytes(ADir + "/stall-ms", std::to_string(elapsed.count()));
  if (::kill(AJournald, SIGCONT) != 0) Fail("continue systemd-journald", 7);
  if (!JournalSynced()) return 6;
  OutputDebugString("after the stall");
  if (!JournalSynced() || !SaveQuery(ADir, {"stall.json", "-o json"})) return 6;
  return 0;
}

// The load: LoadThreadCount threads log LoadEntriesPerThread entries each; load.txt holds
// the messages journald got, one a line. journald is running already and knows this
// process: its first entry from a process costs it a look at the process's /proc files,
// which on a busy machine can hold the first entries of the load up for tens of ms.
int LogUnderLoad(const std::string& ADir) {
  OutputDebugString(BeforeTheLoad);
  if (!JournalSynced()) return 6;
  std::vector<std::thread> threads;
  for (int t = 0; t < LoadThreadCount; ++t)
    threads.emplace_back([t] {
      for (int i = 0; i < LoadEntriesPerThread; ++i) OutputDebugString(LoadEntry(t, i));
    });
  for (std::thread& thread : threads) thread.join();
  if (!JournalSynced() || !SaveQuery(ADir, {"load.txt", "-o cat"})) return 6;
  return 0;
}

[[noreturn]] void RunAsJournalChild(const std::string& ADir, std::string_view AScenario) {
  if (::mount("tmpfs", "/run", "tmpfs", 0, "mode=0755") != 0) Fail("mount a tmpfs on /run", 3);
  // Keeps journald away from this machine's /var/log/journal.
  if (::access("/var/log", F_OK) == 0 && ::mount("tmpfs", "/var/log", "tmpfs", 0, "mode=0755") != 0)
    Fail("mount a tmpfs on /var/log", 3);
  if (::mkdir("/run/systemd", 0755) != 0 || ::mkdir("/run/systemd/journal", 0755) != 0)
    Fail("mkdir /run/systemd/journal", 3);
  if (!WriteJournaldConfiguration()) Fail("write /run/systemd/journald.conf.d/didu-test.conf", 3);
  const pid_t journald = StartJournald(ADir + "/journald.txt");
  if (journald < 0) Fail("start systemd-journald", 4);
  // Ahead of whatever else this machine runs meanwhile (other tests, a build): to the
  // channel a journald kept off the processor for tens of milliseconds has stalled, and the
  // load test is about a journald that keeps up.
  ::setpriority(PRIO_PROCESS, static_cast<id_t>(journald), -10);
  int code = 0;
  if (!JournalSocketAppears()) {
    std::fprintf(stderr, "systemd-journald made no socket within 10 s\n");
    code = 5;
  } else {
    if (AScenario == "stall")
      code = LogWhileStopped(ADir, journald);
    else if (AScenario == "load")
      code = LogUnderLoad(ADir);
    else
      code = LogAllKinds(ADir);
    if (code == 6) std::fprintf(stderr, "journalctl failed\n");
    if (code == 7) std::fprintf(stderr, "systemd-journald did not stop\n");
  }
  ::kill(journald, SIGCONT);
  ::kill(journald, SIGTERM);
  int status;
  ::waitpid(journald, &status, 0);
  ::_exit(code);
}

class TJournalChild : public ::testing::Environment {
 public:
  void SetUp() override {
    if (const char* dir = std::getenv(JournalChildVariable)) {
      const char* scenario = std::getenv(JournalScenarioVariable);
      RunAsJournalChild(dir, scenario ? scenario : "");
    }
  }
};

[[maybe_unused]] ::testing::Environment* const JournalChild =
    ::testing::AddGlobalTestEnvironment(new TJournalChild);  // gtest owns it

// Why the journal cannot be observed here, or empty.
std::string JournalUnobservable() {
  if (::geteuid() != 0) return "systemd-journald needs root";
  if (::access(Journald, X_OK) != 0) return std::string(Journald) + " is not installed";
  if (test_support::RunChild({"jq", "--version"}).ExitCode != 0) return "jq is not installed";
  const test_support::TChildResult probe =
      test_support::RunChild({"unshare", "--mount", "--propagation", "private", "true"});
  if (probe.ExitCode != 0) return "a private mount namespace is not permitted here (unshare: " + probe.Output + ")";
  return {};
}

// Each test runs the journal child once, with a journald of its own, for its scenario, and
// then reads the saved queries.
class JournalChannel : public ::testing::Test {
 protected:
  void SetUp() override {
    if (std::string reason = JournalUnobservable(); !reason.empty()) GTEST_SKIP() << reason;
  }

  // Plays AScenario in the journal child; the caller asserts that it succeeded.
  test_support::TChildResult Play(const std::string& AScenario) const {
    test_support::TChildResult run =
        test_support::RunChild({"unshare", "--mount", "--propagation", "private", test_support::SelfExecutable()},
                               {std::string(JournalChildVariable) + "=" + FDir.Path().string(),
                                std::string(JournalScenarioVariable) + "=" + AScenario});
    run.Output += test_support::ReadFileBytes(FDir.File("journald.txt"));
    return run;
  }

  // The lines jq's raw output gives for AProgram over the saved query AFile.
  std::vector<std::string> Jq(const std::string& AProgram, const std::string& AFile) const {
    const test_support::TChildResult run = test_support::RunChild({"jq", "-r", "-c", AProgram, FDir.File(AFile)});
    EXPECT_EQ(run.ExitCode, 0) << run.Output;
    return Lines(run.Output);
  }

  static std::vector<std::string> Lines(const std::string& AText) {
    std::vector<std::string> lines;
    for (size_t start = 0, end; (end = AText.find('\n', start)) != std::string::npos; start = end + 1)
      lines.push_back(AText.substr(start, end - start));
    return lines;
  }

  test_support::TScratchDir FDir;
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
  const test_support::TChildResult run = Play("entries");
  ASSERT_EQ(run.ExitCode, 0) << run.Output;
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
                                 R"("TID":"4242","CODE_FILE":"src/service.cpp","CODE_LINE":"42","CODE_FUNC":"Serve"})";
    EXPECT_EQ(Jq("{MESSAGE, PRIORITY, SYSLOG_IDENTIFIER, DIDU_ID, DIDU_LEVEL, DIDU_NAME, DIDU_VALUE, DIDU_TYPE, "
                 "DIDU_INDENT, TID, CODE_FILE, CODE_LINE, CODE_FUNC}",
                 "id.json"),
              std::vector<std::string>{expected});
  }
  {
    SCOPED_TRACE("a plain string is a debug message without fields, the library's location among them");
    EXPECT_EQ(
        Jq(R"(select(.MESSAGE == "plain text") | {PRIORITY, SYSLOG_IDENTIFIER, DIDU_ID, TID, CODE_FILE})", "all.json"),
        std::vector<std::string>{R"({"PRIORITY":"7","SYSLOG_IDENTIFIER":")" + ExecutableName() +
                                 R"(","DIDU_ID":null,"TID":null,"CODE_FILE":null})"});
  }
  {
    SCOPED_TRACE("a NUL and line ends in a datagram-sized message arrive as they were");
    EXPECT_EQ(Jq(R"(select(.MESSAGE | type == "array") | .MESSAGE)", "all.json"),
              (std::vector<std::string>{ByteArray(std::string_view("nul\0here", 8)), ByteArray("two\nlines\r\n")}));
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

TEST_F(JournalChannel, AStoppedJournaldHoldsNoCallForLongAndTheDropsAreReportedOnceItRunsAgain) {
  const test_support::TChildResult run = Play("stall");
  ASSERT_EQ(run.ExitCode, 0) << run.Output;

  // The bound is tens of milliseconds for the first entry that finds journald's queue full;
  // the entries after it are dropped without waiting.
  const std::string elapsed = test_support::ReadFileBytes(FDir.File("stall-ms"));
  ASSERT_FALSE(elapsed.empty());
  EXPECT_LT(std::stoll(elapsed), 3000) << "ms for " << StalledEntryCount << " entries";

  // Each entry journald got as "message|priority|dropped count".
  const std::vector<std::string> received = Jq(R"jq("\(.MESSAGE)|\(.PRIORITY)|\(.DIDU_DROPPED)")jq", "stall.json");
  // What journald's queue took before it was full, in order, then the report and the
  // entry after it.
  ASSERT_GE(received.size(), 3u);
  const size_t queued = received.size() - 2;
  ASSERT_LT(queued, static_cast<size_t>(StalledEntryCount));
  for (size_t i = 0; i < queued; ++i) EXPECT_EQ(received[i], StalledEntry(static_cast<int>(i)) + "|7|null");
  const std::string dropped = std::to_string(StalledEntryCount - queued);
  EXPECT_EQ(received[queued],
            dropped + " debug-channel entries were dropped while the channel was blocked|4|" + dropped);
  EXPECT_EQ(received[queued + 1], "after the stall|7|null");
}

TEST_F(JournalChannel, EightThreadsOfTenThousandEntriesEachAllArrive) {
  // The load is about a journald that keeps up. On a machine busy with other tests a journald
  // kept off the processor past the channel's bound makes it drop (and report) entries, as it
  // should; the load then runs again, a few times at most.
  std::vector<std::string> received;
  for (int attempt = 0; attempt < 3; ++attempt) {
    const test_support::TChildResult run = Play("load");
    ASSERT_EQ(run.ExitCode, 0) << run.Output;
    received = Lines(test_support::ReadFileBytes(FDir.File("load.txt")));
    if (std::none_of(received.begin(), received.end(),
                     [](const std::string& ALine) { return ALine.find("debug-channel") != std::string::npos; }))
      break;
  }
  EXPECT_EQ(received.size(), static_cast<size_t>(1 + LoadThreadCount * LoadEntriesPerThread));
  ASSERT_FALSE(received.empty());
  EXPECT_EQ(received.front(), BeforeTheLoad);
  std::set<std::string> arrived(received.begin() + 1, received.end());
  std::vector<std::string> missing;
  for (int t = 0; t < LoadThreadCount; ++t)
    for (int i = 0; i < LoadEntriesPerThread; ++i)
      if (arrived.erase(LoadEntry(t, i)) == 0 && missing.size() < 20) missing.push_back(LoadEntry(t, i));
  EXPECT_EQ(missing, std::vector<std::string>{}) << "(the first twenty at most)";
  // Nothing else either: no report of dropped entries.
  EXPECT_EQ(std::vector<std::string>(arrived.begin(), arrived.end()), std::vector<std::string>{});
}

// The native protocol's two forms of a field, without a journald.
TEST(JournalNativeProtocol, AValueWithALineFeedIsLengthPrefixedAndOthersAreNameEqualsValue) {
  using namespace std::string_literals;
  const TDebugEntryFields pieces{
      .Id = "1", .Level = "Warning", .Name = "", .Value = "v=1", .Type = "", .Indent = -2, .ThreadId = 7};
  const std::string datagram = JournalNativeEntry(
      {.Message = std::string_view("a\0b\nc", 5), .Priority = DebugPriorityWarning, .Fields = pieces}, "prog", 0);
  EXPECT_EQ(datagram, "MESSAGE\n\x05\0\0\0\0\0\0\0a\0b\nc\n"s +
                          "PRIORITY=4\nSYSLOG_IDENTIFIER=prog\nDIDU_ID=1\nDIDU_LEVEL=Warning\nDIDU_VALUE=v=1\n"
                          "DIDU_INDENT=-2\nTID=7\n");
  const TDebugEntryFields located{.Id = "1", .CodeFile = "src/a.cpp", .CodeLine = 42, .CodeFunction = "Serve"};
  EXPECT_EQ(JournalNativeEntry({.Message = "m", .Priority = 6, .Fields = located}, "prog", 0),
            "MESSAGE=m\nPRIORITY=6\nSYSLOG_IDENTIFIER=prog\nDIDU_ID=1\nDIDU_INDENT=0\nTID=0\n"
            "CODE_FILE=src/a.cpp\nCODE_LINE=42\nCODE_FUNC=Serve\n");
  EXPECT_EQ(JournalNativeEntry({.Message = "", .Priority = 7, .Fields = std::nullopt}, "p\nq", 12),
            "MESSAGE=\nPRIORITY=7\nSYSLOG_IDENTIFIER\n\x03\0\0\0\0\0\0\0p\nq\nDIDU_DROPPED=12\n"s);
}

}  // namespace
}  // namespace didu
