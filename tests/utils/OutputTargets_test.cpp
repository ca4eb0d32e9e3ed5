#include "utils/OutputTargets.h"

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

using testing::TScopedEnv;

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
  testing::TScratchDir home;
  TScopedEnv homeVariable("HOME", home.Path().string());
  TScopedEnv documents("XDG_DOCUMENTS_DIR", std::nullopt);
  TScopedEnv config("XDG_CONFIG_HOME", std::nullopt);
  EXPECT_EQ(TQLXLoggerUtils::GetDefaultOutputFileName(), home.Path().string() + "/Documents/didu_utils_tests");
}

TEST(LogToConsole, PassesTheLineUnchangedToTheDebugChannel) {
  std::vector<std::string> sent;
  TScopedDebugOutputSink sink([&](std::string_view AMessage) { sent.emplace_back(AMessage); });
  TQLXLoggerUtils::LogToConsole("A<=5\r\nin the middle\r\nsuccess-> End");
  TQLXLoggerUtils::LogToConsole("");
  EXPECT_EQ(sent, (std::vector<std::string>{"A<=5\r\nin the middle\r\nsuccess-> End", ""}));
}

}  // namespace
}  // namespace didu
