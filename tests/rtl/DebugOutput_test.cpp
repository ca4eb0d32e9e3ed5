#include "rtl/DebugOutput.h"

#include <sys/mount.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <regex>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "rtl/Paths.h"
#include "support/ChildProcess.h"
#include "support/DatagramListener.h"
#include "support/ScratchDir.h"

namespace didu {
namespace {

using testing::TScratchDir;

constexpr const char* ChannelChildSocketVariable = "DIDU_TEST_SYSLOG_SOCKET";
// A multi-line entry as the console handler sends it, and one that would misbehave if
// it ever reached syslog as a format string.
const std::string ChannelMessages[] = {"A<=5\r\nin the middle\r\nsuccess-> End", "100% %s%n%d done"};

// The channel tests start this binary again inside private user and mount namespaces,
// naming a socket in the environment. Before any test runs, the child puts a fresh /dev
// in place, points /dev/log at that socket (or leaves it missing when the name is
// empty), sends through the real channel and ends.
[[noreturn]] void RunAsChannelChild(const char* ASocketPath) {
  if (::mount("tmpfs", "/dev", "tmpfs", 0, "mode=0755") != 0) {
    std::perror("mount a tmpfs on /dev");
    ::_exit(3);
  }
  if (*ASocketPath != '\0' && ::symlink(ASocketPath, "/dev/log") != 0) {
    std::perror("symlink /dev/log");
    ::_exit(4);
  }
  for (const std::string& message : ChannelMessages) OutputDebugString(message);
  ::_exit(0);
}

[[maybe_unused]] const bool ChannelChildChecked = [] {
  if (const char* socketPath = std::getenv(ChannelChildSocketVariable)) RunAsChannelChild(socketPath);
  return true;
}();

testing::TChildResult RunChannelChild(const std::string& ASocketPath) {
  return testing::RunChild({"unshare", "--user", "--map-root-user", "--mount", testing::SelfExecutable()},
                           {std::string(ChannelChildSocketVariable) + "=" + ASocketPath});
}

class DebugOutputChannel : public ::testing::Test {
 protected:
  void SetUp() override {
    testing::TChildResult probe = testing::ProbeUnshare("--mount");
    if (probe.ExitCode != 0) {
      GTEST_SKIP() << "private user and mount namespaces are not permitted here, so the real channel cannot be "
                      "observed (unshare: "
                   << probe.Output << ")";
    }
  }
};

TEST_F(DebugOutputChannel, SystemLogReceivesOneDatagramPerMessageByteForByte) {
  TScratchDir scratch;
  std::string socketPath = scratch.File("log");
  testing::TDatagramListener listener(socketPath);

  testing::TChildResult child = RunChannelChild(socketPath);
  ASSERT_EQ(child.ExitCode, 0) << child.Output;

  // syslog(3) frames each record as "<priority>Mmm dd hh:mm:ss ident: message"; the
  // priority of LOG_USER|LOG_DEBUG is 8 + 7.
  std::vector<std::string> received = listener.Drain();
  ASSERT_EQ(received.size(), std::size(ChannelMessages));
  const std::regex header(R"(<15>[A-Z][a-z]{2} [ 0-9][0-9] [0-9]{2}:[0-9]{2}:[0-9]{2} )");
  for (size_t i = 0; i < received.size(); ++i) {
    std::smatch match;
    ASSERT_TRUE(std::regex_search(received[i], match, header, std::regex_constants::match_continuous)) << received[i];
    EXPECT_EQ(received[i].substr(match.length()), ExecutableName() + ": " + ChannelMessages[i]);
  }
}

TEST_F(DebugOutputChannel, MessagesWithoutListenerAreDroppedSilently) {
  testing::TChildResult child = RunChannelChild("");
  EXPECT_EQ(child.ExitCode, 0);
  EXPECT_EQ(child.Output, "");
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

TEST(DebugOutputSink, EmptySinkDiscards) {
  TScopedDebugOutputSink sink{TDebugOutputSink()};
  EXPECT_NO_THROW(OutputDebugString("nobody listens"));
}

}  // namespace
}  // namespace didu
