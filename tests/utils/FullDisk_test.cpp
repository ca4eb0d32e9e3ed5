// Appending to log files on a disk that runs full: the entry that does not fit raises
// the file's write error and leaves nothing of itself behind, and once space is freed
// the next entry starts on a line of its own. The disk is a small tmpfs mounted in a
// private mount namespace, in a re-executed copy of this test binary.
#include <fcntl.h>
#include <sys/mount.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include <diduzedido/rtl/Exceptions.h>
#include <diduzedido/utils/LoggerUtils.h>

#include "support/ChildProcess.h"
#include "support/ScratchDir.h"

namespace didu {
namespace {

constexpr const char* FullDiskChildVariable = "DIDU_TEST_FULL_DISK_FOLDER";
// Set to hide /proc in the child: without it a file cannot be created unnamed and linked
// later, and creation takes the way through a hidden temporary file.
constexpr const char* HideProcVariable = "DIDU_TEST_FULL_DISK_HIDE_PROC";

// Line ends made visible and long runs of one byte shortened, so a leftover piece of an
// entry shows up readably in a failure: "x*4089".
std::string Escaped(const std::string& ABytes) {
  std::string text;
  for (size_t at = 0, run; at < ABytes.size(); at += run) {
    const char c = ABytes[at];
    run = ABytes.find_first_not_of(c, at);
    run = (run == std::string::npos ? ABytes.size() : run) - at;
    const std::string shown = c == '\r' ? "\\r" : c == '\n' ? "\\n" : std::string(1, c);
    if (run > 3) {
      text += shown + "*" + std::to_string(run);
    } else {
      for (size_t i = 0; i < run; ++i) text += shown;
    }
  }
  return text;
}

// Writes until the file system refuses any more.
void FillDisk(const std::string& AFileName) {
  const int fd = ::open(AFileName.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
  const std::string block(4096, 'f');
  while (fd >= 0 && ::write(fd, block.data(), block.size()) > 0) {
  }
  ::close(fd);
}

// Appends ABytes and tells how it went: "ok" or the error's message.
std::string Append(const std::string& AFileName, const std::string& ABytes) {
  TStringStream entry(ABytes);
  try {
    TQLXLoggerUtils::AppendStream(AFileName, entry);
    return "ok";
  } catch (const EWriteError& e) {
    return e.Message();
  } catch (const std::exception& e) {
    return std::string("other error: ") + e.what();
  }
}

std::string FolderListing(const std::string& AFolder) {
  std::vector<std::string> names;
  for (const auto& entry : std::filesystem::directory_iterator(AFolder)) names.push_back(entry.path().filename());
  std::sort(names.begin(), names.end());
  std::string listing;
  for (const std::string& name : names) listing += " " + name;
  return listing;
}

// In the namespace: a 64 KiB disk on AFolder, filled while one log file exists and one
// does not yet. The log's last page still has room, so the oversized entry is partly
// taken by the kernel before it refuses the rest. Prints what happened, line by line.
[[noreturn]] void RunAsFullDiskChild(const std::string& AFolder) {
  if (::mount("tmpfs", AFolder.c_str(), "tmpfs", 0, "size=64k,mode=0755") != 0) {
    std::perror("mount a tmpfs");
    ::_exit(3);
  }
  if (std::getenv(HideProcVariable) != nullptr && ::mount("tmpfs", "/proc", "tmpfs", 0, "size=4k") != 0) {
    std::perror("hide /proc");
    ::_exit(4);
  }
  const std::string log = AFolder + "/out.log", fresh = AFolder + "/fresh.log", filler = AFolder + "/filler";
  std::printf("first: %s\n", Append(log, "first\r\n").c_str());
  FillDisk(filler);
  std::printf("existing: %s\n", Append(log, std::string(6000, 'x') + "\r\n").c_str());
  std::printf("fresh: %s\n", Append(fresh, "lost\r\n").c_str());
  std::printf("while full:%s\n", FolderListing(AFolder).c_str());
  std::filesystem::remove(filler);
  std::printf("second: %s\n", Append(log, "second\r\n").c_str());
  std::printf("fresh again: %s\n", Append(fresh, "fresh\r\n").c_str());
  std::printf("out.log: %s\n", Escaped(test_support::ReadFileBytes(log)).c_str());
  std::printf("fresh.log: %s\n", Escaped(test_support::ReadFileBytes(fresh)).c_str());
  std::printf("after:%s\n", FolderListing(AFolder).c_str());
  std::fflush(stdout);
  ::_exit(0);
}

std::vector<std::string> Lines(const std::string& AText) {
  std::vector<std::string> lines;
  for (size_t start = 0, end; start < AText.size(); start = end + 1) {
    end = std::min(AText.find('\n', start), AText.size());
    lines.push_back(AText.substr(start, end - start));
  }
  return lines;
}

std::string FullDiskError(const std::string& AFileName) {
  return "Stream write error \"" + AFileName + "\". " + SysErrorMessage(ENOSPC);
}

[[maybe_unused]] const bool FullDiskChildChecked = [] {
  if (const char* folder = std::getenv(FullDiskChildVariable)) RunAsFullDiskChild(folder);
  return true;
}();

class FullDisk : public ::testing::TestWithParam<bool> {};

TEST_P(FullDisk, AnEntryThatDoesNotFitRaisesLeavesNothingAndTheNextStartsItsOwnLine) {
  const test_support::TChildResult probe = test_support::ProbeUnshare("--mount");
  if (probe.ExitCode != 0)
    GTEST_SKIP() << "private user and mount namespaces are not permitted here (unshare: " << probe.Output << ")";
  test_support::TScratchDir scratch;
  const std::string folder = scratch.Path().string();

  std::vector<std::string> environment = {std::string(FullDiskChildVariable) + "=" + folder};
  if (GetParam()) environment.push_back(std::string(HideProcVariable) + "=1");
  const test_support::TChildResult child = test_support::RunChild(
      {"unshare", "--user", "--map-root-user", "--mount", test_support::SelfExecutable()}, environment);

  const std::vector<std::string> expected = {
      "first: ok",
      "existing: " + FullDiskError(folder + "/out.log"),
      "fresh: " + FullDiskError(folder + "/fresh.log"),
      "while full: filler out.log",
      "second: ok",
      "fresh again: ok",
      "out.log: first\\r\\nsecond\\r\\n",
      "fresh.log: fresh\\r\\n",
      "after: fresh.log out.log",
  };
  EXPECT_EQ(child.ExitCode, 0);
  EXPECT_EQ(Lines(child.Output), expected);
}

INSTANTIATE_TEST_SUITE_P(Creation, FullDisk, ::testing::Bool(),
                         [](const auto& AInfo) { return std::string(AInfo.param ? "WithoutProc" : "WithProc"); });

}  // namespace
}  // namespace didu
