/*
 * Tests for the folder lookups of rtl/Paths: home, documents, config and the running executable.
 * Each PathsTest fixture sets HOME to a fresh scratch directory and unsets XDG_CONFIG_HOME and
 * XDG_DOCUMENTS_DIR. Results therefore depend only on the variables a test sets and on the
 * user-dirs.dirs file it writes. The cases check that absolute XDG variables win, that relative
 * ones are ignored, how the user-dirs file's quoting and $HOME forms are parsed, and that a
 * missing or relative HOME falls back to the password database.
 */
#include "rtl/Paths.h"

#include <pwd.h>
#include <unistd.h>

#include <filesystem>
#include <optional>
#include <string>

#include <gtest/gtest.h>

#include "support/ScopedEnv.h"
#include "support/ScratchDir.h"

namespace didu {
namespace {

using test_support::TScopedEnv;
using test_support::TScratchDir;

// A fake home with no XDG variables set, so every answer comes from files the test writes.
class PathsTest : public ::testing::Test {
 protected:
  std::string Home() const { return FHome.Path().string(); }

  // Creates the folder first so the write can succeed; each call replaces the file, which the case
  // loop relies on.
  void WriteUserDirs(const std::string& AConfigFolder, std::string_view AContent) {
    std::filesystem::create_directories(AConfigFolder);
    test_support::WriteFileBytes(AConfigFolder + "/user-dirs.dirs", AContent);
  }

  TScratchDir FHome;
  // Members are initialised in declaration order, so FHome must stay above this line, which reads
  // its path.
  TScopedEnv FHomeVariable{"HOME", FHome.Path().string()};
  TScopedEnv FConfigHome{"XDG_CONFIG_HOME", std::nullopt};
  TScopedEnv FDocuments{"XDG_DOCUMENTS_DIR", std::nullopt};
};

TEST_F(PathsTest, DefaultsFollowHome) {
  EXPECT_EQ(DocumentsFolder(), Home() + "/Documents");
  EXPECT_EQ(ConfigHome(), Home() + "/.config");
}

TEST_F(PathsTest, AbsoluteVariablesWinAndRelativeOnesAreIgnored) {
  {
    // The trailing slash is dropped: "/srv/docs/" gives "/srv/docs".
    TScopedEnv documents("XDG_DOCUMENTS_DIR", "/srv/docs/");
    TScopedEnv config("XDG_CONFIG_HOME", "/etc/xdg-test");
    EXPECT_EQ(DocumentsFolder(), "/srv/docs");
    EXPECT_EQ(ConfigHome(), "/etc/xdg-test");
  }
  // These are set after the inner scope closes, so only the relative values are in force here.
  TScopedEnv documents("XDG_DOCUMENTS_DIR", "docs");
  TScopedEnv config("XDG_CONFIG_HOME", "config");
  EXPECT_EQ(DocumentsFolder(), Home() + "/Documents");
  EXPECT_EQ(ConfigHome(), Home() + "/.config");
}

TEST_F(PathsTest, DocumentsFolderFromUserDirsFile) {
  const std::pair<const char*, const char*> cases[] = {
      // file content, expected folder ("~" stands for the fake home)
      {"# written by xdg-user-dirs-update\nXDG_DESKTOP_DIR=\"$HOME/Desktop\"\nXDG_DOCUMENTS_DIR=\"$HOME/Dokumente\"\n",
       "~/Dokumente"},
      {"  XDG_DOCUMENTS_DIR=\"/data/papers/\"\r\n", "/data/papers"},
      {"XDG_DOCUMENTS_DIR=\"${HOME}/Docs\"", "~/Docs"},
      {"XDG_DOCUMENTS_DIR=\"$HOME/\"", "~"},
      {"XDG_DOCUMENTS_DIR=\"$HOME/My \\\"Papers\\\" \\$1\"", "~/My \"Papers\" $1"},
      {"XDG_DOCUMENTS_DIR=\"$HOME/First\"\nXDG_DOCUMENTS_DIR=\"$HOME/Second\"", "~/Second"},
      {"XDG_DOCUMENTS_DIR=\"$HOME/Good\"\nXDG_DOCUMENTS_DIR=\"relative\"", "~/Good"},
      {"XDG_DOCUMENTS_DIR=\"relative/docs\"", "~/Documents"},
      {"XDG_DOCUMENTS_DIR=\"$HOMEWORK/docs\"", "~/Documents"},
      {"XDG_DOCUMENTS_DIR=\"$HOME/unterminated", "~/Documents"},
      {"XDG_DOCUMENTS_DIRS=\"/elsewhere\"\n#XDG_DOCUMENTS_DIR=\"/commented\"", "~/Documents"},
      {"", "~/Documents"},
  };
  // The table checks that a later valid line overrides an earlier one, while a later invalid line
  // leaves the earlier value in place.
  for (const auto& [content, expectedPattern] : cases) {
    SCOPED_TRACE(content);
    WriteUserDirs(Home() + "/.config", content);
    std::string expected = expectedPattern;
    // "~/Docs" becomes Home() + "/Docs", and "~" alone becomes Home().
    if (expected.starts_with("~")) expected = Home() + expected.substr(1);
    EXPECT_EQ(DocumentsFolder(), expected);
  }
}

TEST_F(PathsTest, UserDirsFileIsReadFromConfigHome) {
  std::string config = Home() + "/custom-config";
  WriteUserDirs(config, "XDG_DOCUMENTS_DIR=\"$HOME/FromCustom\"\n");
  TScopedEnv configHome("XDG_CONFIG_HOME", config);
  EXPECT_EQ(DocumentsFolder(), Home() + "/FromCustom");
}

TEST_F(PathsTest, MissingOrRelativeHomeFallsBackToPasswordDatabase) {
  const passwd* entry = ::getpwuid(::getuid());
  ASSERT_NE(entry, nullptr);
  std::string expected = std::filesystem::path(entry->pw_dir).lexically_normal().string();
  // A trailing slash from the password entry is trimmed, except on "/" itself.
  if (expected.size() > 1 && expected.back() == '/') expected.pop_back();
  // Runs once with HOME unset and once with a relative HOME.
  for (std::optional<std::string> home : {std::optional<std::string>(), std::optional<std::string>("relative")}) {
    TScopedEnv homeVariable("HOME", home);
    EXPECT_EQ(HomeFolder(), expected);
    // A root home must give "/Documents", not "//Documents".
    EXPECT_EQ(DocumentsFolder(), (expected == "/" ? "" : expected) + "/Documents");
  }
}

TEST_F(PathsTest, RootHomeDoesNotDoubleTheSlash) {
  TScopedEnv homeVariable("HOME", "/");
  EXPECT_EQ(DocumentsFolder(), "/Documents");
  EXPECT_EQ(ConfigHome(), "/.config");
}

TEST(ExecutablePaths, NameTheRunningTestBinary) {
  std::string path = ExecutablePath();
  EXPECT_TRUE(path.starts_with("/")) << path;
  EXPECT_TRUE(path.ends_with("/didu_rtl_tests")) << path;
  EXPECT_EQ(ExecutableName(), "didu_rtl_tests");
}

}  // namespace
}  // namespace didu
