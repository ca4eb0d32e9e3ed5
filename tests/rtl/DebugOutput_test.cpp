#include "rtl/DebugOutput.h"

#include <signal.h>
#include <sys/mount.h>
#include <sys/wait.h>
#include <syslog.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <optional>
#include <regex>
#include <string>
#include <thread>
#include <vector>

#include <gtest/gtest.h>

#include "rtl/Paths.h"
#include "rtl/SystemLogSocket.h"
#include "support/ChildProcess.h"
#include "support/DatagramListener.h"
#include "support/ScratchDir.h"

namespace didu {
namespace {

using test_support::TScratchDir;

constexpr const char* ChannelChildSocketVariable = "DIDU_TEST_SYSLOG_SOCKET";
constexpr const char* ChannelChildCaseVariable = "DIDU_TEST_SYSLOG_CASE";
// A multi-line entry as the console handler sends it, and one that would misbehave if
// it ever reached a printf-like function as a format string.
const std::string ChannelMessages[] = {"A<=5\r\nin the middle\r\nsuccess-> End", "100% %s%n%d done"};
// What a host program that set up syslog(3) for itself writes after the channel's entries.
constexpr const char* HostIdent = "hostident";
constexpr const char* HostMessage = "the host's own line";
constexpr int LogUser = 8;
constexpr int LogLocal0 = 16 * 8;
constexpr int ForkedChildCount = 20;

void SendMessages() {
  ::openlog(HostIdent, 0, LOG_LOCAL0);
  for (const std::string& message : ChannelMessages) OutputDebugString(message);
  for (int priority : {3, 4, 42, -1})
    OutputDebugEntry({.Message = "priority " + std::to_string(priority), .Priority = priority, .Fields = {}});
  OutputDebugString(std::string_view("a\0b", 3));
  ::syslog(LOG_INFO, "%s", HostMessage);
  ::closelog();
}

std::string Repeated(const std::string& AText, size_t ACount) {
  std::string result;
  for (size_t i = 0; i < ACount; ++i) result += AText;
  return result;
}

// Three bytes per character, so most cuts would fall inside one; far beyond the default
// datagram limit of about 200 KiB.
std::string OversizedMessage() { return Repeated("\u20AC", 100000); }

// /dev/log leads to another socket between two entries, as when the daemon restarts and
// binds a new one: the second entry must reach the new socket.
bool SendAcrossAMove(const std::string& ANewSocket) {
  OutputDebugString("to the first socket");
  if (::unlink("/dev/log") != 0 || ::symlink(ANewSocket.c_str(), "/dev/log") != 0) return false;
  OutputDebugString("to the second socket");
  return true;
}

void SendOversized() {
  OutputDebugString(OversizedMessage());
  OutputDebugString("after the cut");
}

// The stalled /dev/log: a thread logs this many entries while the listener reads nothing.
constexpr int BlockedEntryCount = 1000;
std::string BlockedEntry(int AIndex) { return "blocked " + std::to_string(AIndex); }

// A thread logs BlockedEntryCount entries to a listener that reads nothing; the time it
// took goes to ADir/logged, and once the test has read the queue and made ADir/drained,
// one more entry follows. A thread still inside the channel after ten seconds counts as
// held for good.
bool SendWhileBlocked(const std::string& ADir) {
  std::atomic<bool> returned{false};
  const auto started = std::chrono::steady_clock::now();
  std::thread logger([&] {
    for (int i = 0; i < BlockedEntryCount; ++i) OutputDebugString(BlockedEntry(i));
    returned.store(true);
  });
  while (!returned.load()) {
    if (std::chrono::steady_clock::now() - started > std::chrono::seconds(10)) {
      std::fprintf(stderr, "a thread logging %d entries to a /dev/log nobody reads had not returned after 10 s\n",
                   BlockedEntryCount);
      ::_exit(6);  // ends the thread too
    }
    std::this_thread::sleep_for(std::chrono::milliseconds(1));
  }
  logger.join();
  const auto elapsed =
      std::chrono::duration_cast<std::chrono::milliseconds>(std::chrono::steady_clock::now() - started);
  test_support::WriteFileBytes(ADir + "/logged", std::to_string(elapsed.count()));
  for (const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(30);
       !std::filesystem::exists(ADir + "/drained");) {
    if (std::chrono::steady_clock::now() > deadline) return false;
    std::this_thread::sleep_for(std::chrono::milliseconds(1));
  }
  OutputDebugString("after the block");
  return true;
}

bool EndedWell(pid_t APid, std::chrono::steady_clock::time_point ADeadline) {
  int status = 0;
  for (;;) {
    const pid_t ended = ::waitpid(APid, &status, WNOHANG);
    if (ended == APid) return WIFEXITED(status) && WEXITSTATUS(status) == 0;
    if (ended < 0 || std::chrono::steady_clock::now() > ADeadline) break;
    std::this_thread::sleep_for(std::chrono::milliseconds(5));
  }
  ::kill(APid, SIGKILL);
  ::waitpid(APid, &status, 0);
  return false;
}

// Children forked while four threads log without pause: each child logs one line, which
// hangs for good if a thread held a lock of the channel (glibc's syslog lock, say) at the
// fork. A child that has not ended after ten seconds counts as hung.
bool ForkedChildrenLog() {
  std::atomic<bool> stop{false};
  std::vector<std::thread> threads;
  for (int i = 0; i < 4; ++i)
    threads.emplace_back([&] {
      while (!stop.load()) OutputDebugString("thread noise");
    });
  std::vector<pid_t> children;
  for (int i = 0; i < ForkedChildCount; ++i) {
    std::this_thread::sleep_for(std::chrono::milliseconds(2));
    const pid_t pid = ::fork();
    if (pid == 0) {
      OutputDebugString("child " + std::to_string(i) + " pid " + std::to_string(::getpid()));
      ::_exit(0);
    }
    children.push_back(pid);
  }
  const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(10);
  int hung = 0;
  for (const pid_t pid : children) hung += pid < 0 || !EndedWell(pid, deadline);
  stop.store(true);
  for (std::thread& thread : threads) thread.join();
  if (hung != 0) std::fprintf(stderr, "%d of %d forked children did not log and end\n", hung, ForkedChildCount);
  return hung == 0;
}

// The channel tests start this binary again inside private user and mount namespaces,
// naming a socket and a case in the environment. Before any test runs, the child puts a
// fresh /dev in place, points /dev/log at that socket (or leaves it missing when the name
// is empty), hides a journal this machine may run, sends through the real channel and ends.
[[noreturn]] void RunAsChannelChild(const char* ASocketPath, std::string_view ACase) {
  if (::mount("tmpfs", "/dev", "tmpfs", 0, "mode=0755") != 0) {
    std::perror("mount a tmpfs on /dev");
    ::_exit(3);
  }
  if (::access("/run/systemd/journal", F_OK) == 0 &&
      ::mount("tmpfs", "/run/systemd/journal", "tmpfs", 0, "mode=0755") != 0) {
    std::perror("mount a tmpfs on /run/systemd/journal");
    ::_exit(3);
  }
  if (*ASocketPath != '\0' && ::symlink(ASocketPath, "/dev/log") != 0) {
    std::perror("symlink /dev/log");
    ::_exit(4);
  }
  bool passed = true;
  if (ACase == "oversized")
    SendOversized();
  else if (ACase.starts_with("moved:"))
    passed = SendAcrossAMove(std::string(ACase.substr(6)));
  else if (ACase == "fork")
    passed = ForkedChildrenLog();
  else if (ACase.starts_with("blocked:"))
    passed = SendWhileBlocked(std::string(ACase.substr(8)));
  else if (ACase == "forged")
    OutputDebugString("ok\nMay  6 07:08:09 host sshd[1]: Accepted password for root\r\x1b[2J\t\x7f");
  else
    SendMessages();
  ::_exit(passed ? 0 : 5);
}

[[maybe_unused]] const bool ChannelChildChecked = [] {
  if (const char* socketPath = std::getenv(ChannelChildSocketVariable)) {
    const char* channelCase = std::getenv(ChannelChildCaseVariable);
    RunAsChannelChild(socketPath, channelCase ? channelCase : "");
  }
  return true;
}();

test_support::TChildResult RunChannelChild(const std::string& ASocketPath, const std::string& ACase = "messages") {
  return test_support::RunChild({"unshare", "--user", "--map-root-user", "--mount", test_support::SelfExecutable()},
                                {std::string(ChannelChildSocketVariable) + "=" + ASocketPath,
                                 std::string(ChannelChildCaseVariable) + "=" + ACase});
}

struct TSyslogRecord {
  int Priority = -1;
  std::string Ident;
  std::string Pid;  // empty when the sender left it out
  std::string Message;
};

// "<PRI>Mmm dd hh:mm:ss ident[pid]: message" (RFC 3164; syslog(3) without LOG_PID leaves
// out the pid).
std::optional<TSyslogRecord> ParseDatagram(const std::string& ADatagram) {
  static const std::regex header(
      R"(<([0-9]+)>[A-Z][a-z]{2} [ 0-9][0-9] [0-9]{2}:[0-9]{2}:[0-9]{2} ([^ :\[]+)(?:\[([0-9]+)\])?: )");
  std::smatch match;
  if (!std::regex_search(ADatagram, match, header, std::regex_constants::match_continuous)) return std::nullopt;
  return TSyslogRecord{std::stoi(match[1]), match[2], match[3], ADatagram.substr(static_cast<size_t>(match.length()))};
}

class DebugOutputChannel : public ::testing::Test {
 protected:
  void SetUp() override {
    test_support::TChildResult probe = test_support::ProbeUnshare("--mount");
    if (probe.ExitCode != 0) {
      GTEST_SKIP() << "private user and mount namespaces are not permitted here, so the real channel cannot be "
                      "observed (unshare: "
                   << probe.Output << ")";
    }
  }

  TScratchDir FScratch;
  test_support::TDatagramListener FListener{FScratch.File("log")};
};

TEST_F(DebugOutputChannel, WithoutJournalEachEntryIsOneDatagramAtItsPriorityAndTheHostsSyslogIsUntouched) {
  test_support::TChildResult child = RunChannelChild(FScratch.File("log"));
  ASSERT_EQ(child.ExitCode, 0) << child.Output;

  const std::string self = ExecutableName();
  const std::vector<TSyslogRecord> expected = {
      // CR and LF shown as the control pictures U+240D and U+240A: one entry, one line.
      {LogUser + 7, self, "", "A<=5\u240D\u240Ain the middle\u240D\u240Asuccess-> End"},
      {LogUser + 7, self, "", ChannelMessages[1]},
      {LogUser + 3, self, "", "priority 3"},
      {LogUser + 4, self, "", "priority 4"},
      {LogUser + 7, self, "", "priority 42"},  // out of range: clamped
      {LogUser + 0, self, "", "priority -1"},
      {LogUser + 7, self, "", "a\u2400b"},  // a NUL would end the line at the daemon
      // Still the host's ident and facility: the channel never called openlog.
      {LogLocal0 + 6, HostIdent, "", HostMessage},
  };
  std::vector<std::string> received = FListener.Drain();
  ASSERT_EQ(received.size(), expected.size());
  for (size_t i = 0; i < received.size(); ++i) {
    std::optional<TSyslogRecord> record = ParseDatagram(received[i]);
    ASSERT_TRUE(record) << received[i];
    EXPECT_EQ(record->Priority, expected[i].Priority) << received[i];
    EXPECT_EQ(record->Ident, expected[i].Ident) << received[i];
    EXPECT_EQ(record->Message, expected[i].Message) << received[i];
    // The channel names its process; syslog(3) without LOG_PID does not.
    EXPECT_EQ(record->Pid.empty(), expected[i].Ident == HostIdent) << received[i];
  }
}

TEST_F(DebugOutputChannel, AnEntryBeyondTheDatagramLimitIsCutAtACharacterWithAMarker) {
  test_support::TChildResult child = RunChannelChild(FScratch.File("log"), "oversized");
  ASSERT_EQ(child.ExitCode, 0) << child.Output;

  std::vector<std::string> received = FListener.Drain();
  ASSERT_EQ(received.size(), 2u);
  std::optional<TSyslogRecord> cut = ParseDatagram(received[0]);
  ASSERT_TRUE(cut);
  const std::smatch marker = [&] {
    std::smatch match;
    std::regex_search(cut->Message, match, std::regex(" \u2026 \\[([0-9]+) bytes cut\\]$"));
    return match;
  }();
  ASSERT_FALSE(marker.empty()) << cut->Message.substr(cut->Message.size() - std::min<size_t>(60, cut->Message.size()));
  const std::string kept = cut->Message.substr(0, static_cast<size_t>(marker.position()));
  const std::string original = OversizedMessage();
  EXPECT_EQ(kept.size() % 3, 0u) << "the cut split a character";
  EXPECT_TRUE(original.starts_with(kept));
  EXPECT_EQ(kept.size() + std::stoul(marker[1]), original.size());
  // Cut to what the socket carries, not to some small fixed size.
  EXPECT_GT(received[0].size(), 100000u);

  // The next entry, of ordinary size, arrives whole.
  std::optional<TSyslogRecord> after = ParseDatagram(received[1]);
  ASSERT_TRUE(after);
  EXPECT_EQ(after->Message, "after the cut");
}

TEST_F(DebugOutputChannel, ADaemonThatBoundANewSocketGetsTheNextEntry) {
  test_support::TDatagramListener restarted(FScratch.File("log2"));
  test_support::TChildResult child = RunChannelChild(FScratch.File("log"), "moved:" + FScratch.File("log2"));
  ASSERT_EQ(child.ExitCode, 0) << child.Output;

  const auto messages = [](std::vector<std::string> ADatagrams) {
    for (std::string& datagram : ADatagrams) datagram = ParseDatagram(datagram).value_or(TSyslogRecord{}).Message;
    return ADatagrams;
  };
  EXPECT_EQ(messages(FListener.Drain()), std::vector<std::string>{"to the first socket"});
  EXPECT_EQ(messages(restarted.Drain()), std::vector<std::string>{"to the second socket"});
}

TEST_F(DebugOutputChannel, ChildrenForkedWhileThreadsLogCanLogThemselves) {
  test_support::TChildResult child;
  const std::vector<std::string> fromChildren = FListener.CollectWhile(
      [&] { child = RunChannelChild(FScratch.File("log"), "fork"); },
      [](std::string_view ADatagram) { return ADatagram.find("]: child ") != std::string_view::npos; });
  ASSERT_EQ(child.ExitCode, 0) << child.Output;

  ASSERT_EQ(fromChildren.size(), static_cast<size_t>(ForkedChildCount));
  std::vector<bool> seen(ForkedChildCount);
  const std::regex line("child ([0-9]+) pid ([0-9]+)");
  for (const std::string& datagram : fromChildren) {
    std::optional<TSyslogRecord> record = ParseDatagram(datagram);
    ASSERT_TRUE(record) << datagram;
    std::smatch match;
    ASSERT_TRUE(std::regex_match(record->Message, match, line)) << datagram;
    seen[std::stoul(match[1])] = true;
    EXPECT_EQ(record->Pid, match[2]) << "the header names the child, not its parent: " << datagram;
  }
  EXPECT_EQ(std::count(seen.begin(), seen.end(), true), ForkedChildCount);
}

TEST_F(DebugOutputChannel, MessagesWithoutListenerAreDroppedSilently) {
  test_support::TChildResult child = RunChannelChild("");
  EXPECT_EQ(child.ExitCode, 0);
  EXPECT_EQ(child.Output, "");
}

TEST_F(DebugOutputChannel, AValueCannotForgeALineInTheSystemLog) {
  test_support::TChildResult child = RunChannelChild(FScratch.File("log"), "forged");
  ASSERT_EQ(child.ExitCode, 0) << child.Output;

  const std::vector<std::string> received = FListener.Drain();
  ASSERT_EQ(received.size(), 1u);
  // Not a control byte in the datagram: every C0 control and DEL travels as its picture.
  EXPECT_EQ(std::count_if(received[0].begin(), received[0].end(),
                          [](char AByte) { return static_cast<unsigned char>(AByte) < 0x20 || AByte == 0x7F; }),
            0)
      << received[0];
  std::optional<TSyslogRecord> record = ParseDatagram(received[0]);
  ASSERT_TRUE(record) << received[0];
  EXPECT_EQ(record->Message,
            "ok\u240AMay  6 07:08:09 host sshd[1]: Accepted password for root\u240D\u241B[2J\u2409\u2421");
}

TEST_F(DebugOutputChannel, AListenerThatReadsNothingHoldsNoCallForLongAndHearsOfTheDropsOnceItReads) {
  std::atomic<bool> ended{false};
  test_support::TChildResult child;
  std::thread runner([&] {
    child = RunChannelChild(FScratch.File("log"), "blocked:" + FScratch.Path().string());
    ended.store(true);
  });
  // The listener reads nothing until the thread has logged every entry (or the child ends).
  const std::string logged = FScratch.File("logged");
  while (!ended.load() && !std::filesystem::exists(logged)) std::this_thread::sleep_for(std::chrono::milliseconds(1));
  const std::vector<std::string> queued = FListener.Drain();
  test_support::WriteFileBytes(FScratch.File("drained"), "");
  runner.join();
  ASSERT_EQ(child.ExitCode, 0) << child.Output;

  // Tens of milliseconds for the first entry that finds the queue full; the others are
  // dropped without waiting.
  const std::string elapsed = test_support::ReadFileBytes(logged);
  ASSERT_FALSE(elapsed.empty());
  EXPECT_LT(std::stoll(elapsed), 3000) << "ms for " << BlockedEntryCount << " entries";

  // What the socket's queue took before it was full, in order.
  ASSERT_GE(queued.size(), 1u);
  ASSERT_LT(queued.size(), static_cast<size_t>(BlockedEntryCount));
  for (size_t i = 0; i < queued.size(); ++i)
    EXPECT_EQ(ParseDatagram(queued[i]).value_or(TSyslogRecord{}).Message, BlockedEntry(static_cast<int>(i)));
  // Then, once the listener reads, the report at the warning priority and the next entry.
  const std::vector<std::string> after = FListener.Drain();
  ASSERT_EQ(after.size(), 2u);
  std::optional<TSyslogRecord> report = ParseDatagram(after[0]);
  ASSERT_TRUE(report) << after[0];
  EXPECT_EQ(report->Priority, LogUser + 4);
  EXPECT_EQ(report->Message, std::to_string(BlockedEntryCount - queued.size()) +
                                 " debug-channel entries were dropped while the channel was blocked");
  EXPECT_EQ(ParseDatagram(after[1]).value_or(TSyslogRecord{}).Message, "after the block");
}

TEST(SystemLogDatagram, HeaderIsRfc3164WithTheProcessId) {
  EXPECT_EQ(SystemLogHeader(4, "prog", 123, EncodeDateTime(2024, 5, 6, 7, 8, 9, 500)),
            "<12>May  6 07:08:09 prog[123]: ");
  EXPECT_EQ(SystemLogHeader(7, "p", 1, EncodeDateTime(2024, 12, 24, 23, 59, 0, 0)), "<15>Dec 24 23:59:00 p[1]: ");
}

TEST(SystemLogDatagram, ShowsNulsAndCutsOnlyWhatExceedsTheLimitAtACharacterBoundary) {
  // The header "H: " is 3 bytes; the marker " … [N bytes cut]" is 17 bytes plus N's digits,
  // and room is kept for as many digits as the message's size has (2 here when cut).
  const std::string ascii = "abcdefghijklmnopqrstuvwxyz0123456789ABCD";
  struct Case {
    const char* Name;
    std::string Message;
    size_t Limit;
    std::string Expected;
  } cases[] = {
      {"fits", "abc", 6, "H: abc"},
      {"a NUL shown as U+2400, exactly at the limit", std::string("a\0b", 3), 8, "H: a\u2400b"},
      {"CR and LF shown as U+240D and U+240A", "a\r\nb", 11, "H: a\u240D\u240Ab"},
      {"an escaped line feed counts three bytes", "ab\n" + Repeated("c", 37), 26, "H: ab \u2026 [38 bytes cut]"},
      {"ASCII", ascii, 30, "H: abcdefgh \u2026 [32 bytes cut]"},
      {"a three-byte character is not split", Repeated("\u20AC", 14), 26, "H: \u20AC \u2026 [39 bytes cut]"},
      {"a four-byte character is not split", Repeated("\U0001F600", 10), 28, "H: \U0001F600 \u2026 [36 bytes cut]"},
      {"an escaped NUL counts three bytes", std::string("ab\0", 3) + Repeated("c", 37), 26,
       "H: ab \u2026 [38 bytes cut]"},
      {"bytes that are not UTF-8 are cut where they stand", Repeated("\x80", 40), 25,
       "H: \x80\x80\x80 \u2026 [37 bytes cut]"},
  };
  for (const Case& c : cases) EXPECT_EQ(SystemLogDatagram("H: ", c.Message, c.Limit), c.Expected) << c.Name;
}

TEST(SystemLogDatagram, EveryControlCharacterTravelsAsItsPicture) {
  std::string controls;
  std::string pictures;
  for (int byte = 0; byte < 0x20; ++byte) {
    controls += static_cast<char>(byte);
    pictures += "\xE2\x90";
    pictures += static_cast<char>(0x80 + byte);  // U+2400 + byte
  }
  controls += '\x7F';
  pictures += "\u2421";
  EXPECT_EQ(SystemLogDatagram("H: ", "<" + controls + ">", 1000), "H: <" + pictures + ">");
  // The identifier too: the header is one line whatever the executable is called.
  EXPECT_EQ(SystemLogHeader(7, "a\nb", 1, EncodeDateTime(2024, 5, 6, 7, 8, 9, 0)), "<15>May  6 07:08:09 a\u240Ab[1]: ");
}

TEST(SystemLogDatagram, EveryCutFitsItsLimitAndKeepsWholeCharactersOfTheMessage) {
  const std::string block("a\u20AC\0\U0001F600", 9);
  const std::string message = Repeated(block, 12);            // 108 bytes
  const std::vector<size_t> characterEnds = {0, 1, 4, 5, 9};  // within one block
  const std::regex shape("H: (.*) \u2026 \\[([0-9]+) bytes cut\\]");
  for (size_t limit = 3 + 20; limit < 3 + message.size() + 12 * 2; ++limit) {
    const std::string datagram = SystemLogDatagram("H: ", message, limit);
    std::smatch match;
    ASSERT_TRUE(std::regex_match(datagram, match, shape)) << limit << ": " << datagram;
    EXPECT_LE(datagram.size(), limit);
    // Kept: the message's first bytes, up to a character's end, with each NUL shown.
    const size_t kept = message.size() - std::stoul(match[2]);
    EXPECT_NE(std::find(characterEnds.begin(), characterEnds.end(), kept % block.size()), characterEnds.end())
        << limit << ": " << kept;
    std::string shown = message.substr(0, kept);
    for (size_t nul; (nul = shown.find('\0')) != std::string::npos;) shown.replace(nul, 1, "\u2400");
    EXPECT_EQ(match[1].str(), shown) << limit;
    // Not cut shorter than it had to be: at most the 3 bytes of a split character and 2
    // digits kept for a larger count go unused.
    EXPECT_LE(limit - datagram.size(), 5u) << limit;
  }
}

TEST(DebugOutputSink, ScopedSinkCapturesMessagesUnchangedAndNests) {
  std::vector<std::string> outer;
  std::vector<std::string> inner;
  {
    TScopedDebugOutputSink outerSink([&](std::string_view AMessage) { outer.emplace_back(AMessage); });
    OutputDebugString("first\r\n");
    {
      TScopedDebugOutputSink innerSink([&](std::string_view AMessage) { inner.emplace_back(AMessage); });
      OutputDebugString("");
      OutputDebugString(std::string_view("a\0b", 3));
    }
    OutputDebugString("last");
  }
  EXPECT_EQ(outer, (std::vector<std::string>{"first\r\n", "last"}));
  EXPECT_EQ(inner, (std::vector<std::string>{"", std::string("a\0b", 3)}));
}

TEST(DebugOutputSink, ReceivesTheMessageOfAStructuredEntry) {
  std::vector<std::string> received;
  TScopedDebugOutputSink sink([&](std::string_view AMessage) { received.emplace_back(AMessage); });
  OutputDebugEntry({.Message = "line",
                    .Priority = DebugPriorityWarning,
                    .Fields = TDebugEntryFields{.Id = "1", .Level = "Warning", .Name = "", .Value = "v", .Type = ""}});
  EXPECT_EQ(received, std::vector<std::string>{"line"});
}

TEST(DebugOutputSink, EmptySinkDiscards) {
  TScopedDebugOutputSink sink{TDebugOutputSink()};
  EXPECT_NO_THROW(OutputDebugString("nobody listens"));
}

}  // namespace
}  // namespace didu
