/*
 * Checks how output targets are named and how console lines are sent. RemoveOwnExtension is run
 * over a table of names. GetDefaultOutputFileName is run with HOME and the XDG variables pinned by
 * TScopedEnv objects in a scratch home, and the folders it makes are then inspected with stat.
 * LogToConsole is checked by catching what reaches a TScopedDebugOutputSink. The expected file
 * name is the test binary's own, didu_utils_tests.
 */
#include "utils/OutputTargets.h"

#include <sys/stat.h>

#include <optional>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include <diduzedido/utils/LoggerUtils.h>

#include "rtl/DebugOutput.h"
#include "support/ScopedEnv.h"
#include "support/ScratchDir.h"

namespace didu {
namespace {

using test_support::TScopedEnv;

// The own extension is the last dot and what follows it, and every occurrence of that exact text
// is cut. So "tool.exe.exe" loses both, a leading dot as in ".hidden" leaves the name whole, and a
// bare trailing dot is dropped.
TEST(RemoveOwnExtension, RemovesEveryOccurrenceCaseSensitively) {
  const std::pair<const char*, const char*> cases[] = {
      {"Project1.exe", "Project1"},
      {"tool.exe.exe", "tool"},
      {"Tool.EXE", "Tool"},
      {"Tool.exe.EXE", "Tool.exe"},  // only the name's own extension, in its own case
      {"my.exetool.exe", "mytool"},  // every occurrence, also inside the name
      {"didu_utils_tests", "didu_utils_tests"},
      {"archive.tar.gz", "archive.tar"},
      {".hidden", ".hidden"},
      {"name.", "name"},
      {"", ""},
  };
  for (const auto& [name, expected] : cases) EXPECT_EQ(RemoveOwnExtension(name), expected) << name;
}

TEST(GetDefaultOutputFileName, IsDocumentsFolderSlashExecutableName) {
  test_support::TScratchDir home;
  TScopedEnv homeVariable("HOME", home.Path().string());
  TScopedEnv documents("XDG_DOCUMENTS_DIR", std::nullopt);
  TScopedEnv config("XDG_CONFIG_HOME", std::nullopt);
  EXPECT_EQ(TQLXLoggerUtils::GetDefaultOutputFileName(), home.Path().string() + "/Documents/didu_utils_tests");
}

// A fresh account often has no documents folder; the default files live there, so it is
// made when missing, parents included, and private to the user as XDG asks.
TEST(GetDefaultOutputFileName, CreatesAMissingDocumentsFolderAndItsParentsPrivately) {
  test_support::TScratchDir home;
  const std::string root = home.Path().string();
  struct TCase {
    std::optional<std::string> DocumentsVariable;
    std::string Folder;
    std::vector<std::string> Created;  // outermost first
  };
  const TCase cases[] = {
      {std::nullopt, root + "/Documents", {root + "/Documents"}},
      {root + "/a/b/docs", root + "/a/b/docs", {root + "/a", root + "/a/b", root + "/a/b/docs"}},
  };
  TScopedEnv homeVariable("HOME", root);
  TScopedEnv config("XDG_CONFIG_HOME", std::nullopt);
  for (const TCase& c : cases) {
    TScopedEnv documents("XDG_DOCUMENTS_DIR", c.DocumentsVariable);
    EXPECT_EQ(TQLXLoggerUtils::GetDefaultOutputFileName(), c.Folder + "/didu_utils_tests");
    for (const std::string& folder : c.Created) {
      struct stat status {};
      ASSERT_EQ(::stat(folder.c_str(), &status), 0) << folder;
      EXPECT_TRUE(S_ISDIR(status.st_mode)) << folder;
      // Masking with 07777 drops the file-type bits, so any group or other permission, or a set-id
      // or sticky bit, fails the check.
      EXPECT_EQ(status.st_mode & 07777, 0700u) << folder;
    }
  }
}

TEST(LogToConsole, PassesTheLineUnchangedToTheDebugChannel) {
  std::vector<std::string> sent;
  TScopedDebugOutputSink sink([&](std::string_view AMessage) { sent.emplace_back(AMessage); });
  TQLXLoggerUtils::LogToConsole("A<=5\r\nin the middle\r\nsuccess-> End");
  TQLXLoggerUtils::LogToConsole("");
  // The line arrives byte for byte, CR-LF pairs and "<=" included, and an empty line is still sent
  // as its own message.
  EXPECT_EQ(sent, (std::vector<std::string>{"A<=5\r\nin the middle\r\nsuccess-> End", ""}));
}

}  // namespace
}  // namespace didu
