/*
 * Tests TIniUpdateScope, which gathers the writes of every TIniFile on its file within the current
 * thread and puts them on disk at Commit. Before the commit, the scope's objects read their own
 * changes, while the disk and other threads see the old text. Without a commit nothing is written.
 * A nested scope joins the outer one. A commit merges the scope's changes into whatever other
 * processes wrote meanwhile, and a failed commit still closes the scope.
 */
#include "rtl/IniUpdateScope.h"

#include <sys/stat.h>

#include <filesystem>
#include <string>
#include <thread>
#include <vector>

#include <gtest/gtest.h>

#include <diduzedido/rtl/Exceptions.h>

#include "rtl/IniFileFixture.h"
#include "rtl/IniFiles.h"
#include "support/ForkedChildren.h"

namespace didu {
namespace {

using test_support::IniFileTest;
using Strings = std::vector<std::string>;

// The symbolic link and the path through the folder sub, which does not exist, must both be
// matched to the scope's file.
TEST_F(IniFileTest, UpdateScopeWritesEveryChangeAtOnceAtCommit) {
  Given("[A]\nx=1\ngone=1\n[Old]\nk=v\n");
  const std::string before = Text();
  const std::string link = FScratch.File("link.ini");
  std::filesystem::create_symlink("config.ini", link);
  TIniUpdateScope scope(FPath);
  // Other spellings of the file belong to the scope as well.
  TIniFile viaLink(link);
  TIniFile viaDots(FScratch.File("./sub/../config.ini"));
  viaLink.WriteString("A", "x", "2");
  viaDots.WriteInteger("B", "y", 3);
  viaLink.DeleteKey("A", "gone");
  viaDots.EraseSection("Old");
  EXPECT_EQ(Text(), before) << "nothing on disk before the commit";
  EXPECT_EQ(viaDots.ReadString("A", "x", ""), "2");
  EXPECT_EQ(viaLink.ReadSections(), (Strings{"A", "B"}));
  std::string seenByOtherThread;
  // A fresh thread is outside the scope, so it reads the file on disk.
  std::thread([&] { seenByOtherThread = TIniFile(FPath).ReadString("A", "x", ""); }).join();
  EXPECT_EQ(seenByOtherThread, "1") << "the scope belongs to its thread";

  scope.Commit();
  // A keeps the changed x and loses gone, B is added, and Old is erased.
  EXPECT_EQ(Text(), "[A]\r\nx=2\r\n[B]\r\ny=3\r\n");
  EXPECT_TRUE(std::filesystem::is_symlink(link));
  viaLink.WriteString("A", "x", "after");  // the scope is closed: straight to the file
  EXPECT_EQ(Text(), "[A]\r\nx=after\r\n[B]\r\ny=3\r\n");
}

// Destroying a scope without Commit discards its writes, and a file first written inside the scope
// is never created.
TEST_F(IniFileTest, UpdateScopeWithoutCommitLeavesTheFileAsItWas) {
  Given("[A]\nx=1\n");
  const std::string missing = FScratch.File("missing.ini");
  {
    TIniUpdateScope scope(FPath);
    TIniUpdateScope creating(missing);
    TIniFile(FPath).WriteString("A", "x", "2");
    TIniFile(missing).WriteString("A", "x", "2");
  }
  EXPECT_EQ(Text(), "[A]\nx=1\n");
  EXPECT_FALSE(std::filesystem::exists(missing));
}

// The inner commit only hands its writes to the outer scope, and the disk changes only at the
// outer commit.
TEST_F(IniFileTest, NestedUpdateScopeJoinsTheOuterOne) {
  Given("[A]\nx=1\n");
  TIniUpdateScope outer(FPath);
  {
    TIniUpdateScope inner(FPath);
    TIniFile(FPath).WriteString("A", "x", "2");
    inner.Commit();
  }
  EXPECT_EQ(Text(), "[A]\nx=1\n");
  EXPECT_EQ(TIniFile(FPath).ReadString("A", "x", ""), "2");
  outer.Commit();
  EXPECT_EQ(Text(), "[A]\r\nx=2\r\n");
}

// The child writes to disk while the scope holds its own changes. At commit, the scope's value of
// shared wins, its new key is added, and the child's section B survives.
TEST_F(IniFileTest, UpdateScopeCommitKeepsWhatAnotherProcessWroteMeanwhile) {
  Given("[A]\nshared=old\n");
  TIniUpdateScope scope(FPath);
  TIniFile ini(FPath);
  ini.WriteString("A", "shared", "scope");
  ini.WriteString("A", "mine", "scope");
  const auto otherProcess = [this](int) {
    TIniFile other(FPath);
    other.WriteString("A", "shared", "other");
    other.WriteString("B", "theirs", "other");
    return true;
  };
  ASSERT_EQ(test_support::RunForkedChildren(1, otherProcess), std::vector<int>{0});
  EXPECT_EQ(ini.ReadString("B", "theirs", "unseen"), "unseen") << "the scope reads its own snapshot";
  scope.Commit();
  TIniFile after(FPath);
  EXPECT_EQ(after.ReadString("A", "shared", ""), "scope") << "the scope's writes count as made at the commit";
  EXPECT_EQ(after.ReadString("A", "mine", ""), "scope");
  EXPECT_EQ(after.ReadString("B", "theirs", ""), "other");
}

// Each of four processes commits ten scopes of five keys. A commit that wrote back a stale
// snapshot would drop another process's keys.
TEST_F(IniFileTest, ScopedWritersInSeveralProcessesLoseNoKey) {
  constexpr int kProcesses = 4;
  constexpr int kBatches = 10;
  constexpr int kKeysEach = 5;
  const auto writeBatches = [this](int AProcess) {
    for (int batch = 0; batch < kBatches; ++batch) {
      TIniUpdateScope scope(FPath);
      TIniFile ini(FPath);
      for (int k = 0; k < kKeysEach; ++k)
        ini.WriteInteger("P" + std::to_string(AProcess), "K" + std::to_string(batch * kKeysEach + k), k);
      scope.Commit();
    }
    return true;
  };
  EXPECT_EQ(test_support::RunForkedChildren(kProcesses, writeBatches), std::vector<int>(kProcesses, 0));
  TIniFile ini(FPath);
  for (int p = 0; p < kProcesses; ++p)
    EXPECT_EQ(ini.ReadSection("P" + std::to_string(p)).size(), static_cast<size_t>(kBatches * kKeysEach)) << p;
}

// The failed commit throws and leaves the file as it was. The scope is still closed, so later
// reads see the disk and later writes go straight to the read-only file.
TEST_F(IniFileTest, UpdateScopeThatCannotWriteFailsAtCommitAndCloses) {
  Given("[A]\nx=1\n");
  ::chmod(FPath.c_str(), 0444);
  TIniUpdateScope scope(FPath);
  TIniFile ini(FPath);
  ini.WriteString("A", "x", "2");
  try {
    scope.Commit();
    FAIL() << "no exception";
  } catch (const EIniFileException& e) {
    EXPECT_EQ(e.Message(), "Unable to write to " + FPath);
  }
  EXPECT_EQ(Text(), "[A]\nx=1\n");
  EXPECT_EQ(ini.ReadString("A", "x", ""), "1") << "the failed scope is closed";
  EXPECT_THROW(ini.WriteString("A", "x", "2"), EIniFileException);
}

}  // namespace
}  // namespace didu
