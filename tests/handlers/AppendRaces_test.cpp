// Writers that meet at a log file nobody has created yet, each through its own text
// handler: whoever creates the file, every entry of every writer must end up in it, and
// no writer may be refused.
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <filesystem>
#include <functional>
#include <iterator>
#include <latch>
#include <memory>
#include <mutex>
#include <ostream>
#include <string>
#include <thread>
#include <vector>

#include <gtest/gtest.h>

#include <diduzedido/DIDUzedidoCore.h>
#include <diduzedido/DIDUzedidoTextOutputHandler.h>

#include "support/ScratchDir.h"

namespace didu {
namespace {

using test_support::ReadFileBytes;
using test_support::TScratchDir;

// The race is over once the file exists, so many short rounds on fresh files catch it
// far more often than one long round.
constexpr int kRounds = 40;
constexpr int kWriters = 8;
constexpr int kEntriesPerWriter = 8;

std::string Value(int AWriter, int AEntry) {
  return "writer " + std::to_string(AWriter) + " entry " + std::to_string(AEntry);
}

// Logs a writer's entries through a logger and text handler of its own; an error
// escaping the logger is the writer's failure.
void WriteEntries(const std::string& AFileName, int AWriter) {
  TQLXCustomLogger logger;
  logger.UnregisterAllOutputHandlers();
  logger.SetOutputs({TQLXLoggerOutput::loValue});
  logger.RegisterManagedOutputHandler(std::make_unique<TQLXLoggerTextOutputHandler>(AFileName));
  for (int entry = 0; entry < kEntriesPerWriter; ++entry) logger.Debug(Value(AWriter, entry));
}

// Every writer's lines exactly once and whole, in any order between writers.
void ExpectEveryEntry(const std::string& AFileName) {
  std::vector<std::string> expected;
  for (int writer = 0; writer < kWriters; ++writer)
    for (int entry = 0; entry < kEntriesPerWriter; ++entry) expected.push_back("[Value: " + Value(writer, entry) + "]");
  std::vector<std::string> lines;
  const std::string content = ReadFileBytes(AFileName);
  for (size_t start = 0, end; start < content.size(); start = end + 2) {
    end = content.find("\r\n", start);
    if (end == std::string::npos) end = content.size();
    lines.push_back(content.substr(start, end - start));
  }
  std::sort(expected.begin(), expected.end());
  std::sort(lines.begin(), lines.end());
  std::vector<std::string> missing, unexpected;
  std::set_difference(expected.begin(), expected.end(), lines.begin(), lines.end(), std::back_inserter(missing));
  std::set_difference(lines.begin(), lines.end(), expected.begin(), expected.end(), std::back_inserter(unexpected));
  EXPECT_EQ(missing, std::vector<std::string>{}) << AFileName;
  EXPECT_EQ(unexpected, std::vector<std::string>{}) << AFileName;
}

// Runs every writer of one round at the same moment; answers the writers' failures.
using TRoundRunner = std::vector<std::string> (*)(const std::string& AFileName);

std::vector<std::string> RunThreads(const std::string& AFileName) {
  std::latch start(kWriters);
  std::mutex failuresLock;
  std::vector<std::string> failures;
  std::vector<std::thread> threads;
  for (int writer = 0; writer < kWriters; ++writer) {
    threads.emplace_back([&, writer] {
      start.arrive_and_wait();
      try {
        WriteEntries(AFileName, writer);
      } catch (const std::exception& e) {
        const std::lock_guard lock(failuresLock);
        failures.push_back(e.what());
      }
    });
  }
  for (std::thread& thread : threads) thread.join();
  return failures;
}

// Each child waits until the write end of the gate closes, so all of them start together.
std::vector<std::string> RunProcesses(const std::string& AFileName) {
  int gate[2];
  if (::pipe(gate) != 0) return {"pipe failed"};
  std::vector<pid_t> children;
  for (int writer = 0; writer < kWriters; ++writer) {
    const pid_t pid = ::fork();
    if (pid == 0) {
      ::close(gate[1]);
      char ignored;
      while (::read(gate[0], &ignored, 1) < 0 && errno == EINTR) {
      }
      try {
        WriteEntries(AFileName, writer);
      } catch (...) {
        ::_exit(1);
      }
      ::_exit(0);
    }
    if (pid > 0) children.push_back(pid);
  }
  ::close(gate[0]);
  ::close(gate[1]);
  std::vector<std::string> failures(kWriters - children.size(), "fork failed");
  for (const pid_t pid : children) {
    int status = 0;
    while (::waitpid(pid, &status, 0) < 0 && errno == EINTR) {
    }
    if (!WIFEXITED(status) || WEXITSTATUS(status) != 0) failures.push_back("child " + std::to_string(pid) + " failed");
  }
  return failures;
}

struct TRace {
  const char* Name;
  TRoundRunner Run;
};

void PrintTo(const TRace& ARace, std::ostream* AStream) { *AStream << ARace.Name; }

class AppendRaces : public ::testing::TestWithParam<TRace> {};

TEST_P(AppendRaces, FirstWritersOfAFreshFileLoseNothingAndAreNeverRefused) {
  TScratchDir dir;
  for (int round = 0; round < kRounds && !HasFailure(); ++round) {
    const std::string name = dir.File("round" + std::to_string(round) + ".log");
    EXPECT_EQ(GetParam().Run(name), std::vector<std::string>{}) << "round " << round;
    ExpectEveryEntry(name);
  }
  // No temporary file of a creation is left beside the logs.
  for (const auto& entry : std::filesystem::directory_iterator(dir.Path()))
    EXPECT_TRUE(entry.path().filename().string().starts_with("round")) << entry.path();
}

INSTANTIATE_TEST_SUITE_P(Writers, AppendRaces,
                         ::testing::Values(TRace{"Threads", RunThreads}, TRace{"Processes", RunProcesses}),
                         [](const auto& AInfo) { return std::string(AInfo.param.Name); });

}  // namespace
}  // namespace didu
