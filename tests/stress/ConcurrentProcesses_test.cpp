// Two processes appending to one log file at once, each through its own logger and text
// handler: nothing but the one write(2) per entry on an O_APPEND file keeps them apart.
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <functional>
#include <memory>
#include <stdexcept>
#include <string>
#include <string_view>
#include <vector>

#include <diduzedido/DIDUzedidoCore.h>
#include <diduzedido/DIDUzedidoTextOutputHandler.h>

#include "stress/StressWriters.h"

namespace didu {
namespace {

using test_support::StressValue;
using test_support::TWriterIdentity;

constexpr int EntriesPerProcess = 100000;

// Forked children that wait at a gate until all of them exist, then run their work.
class TGatedChildren {
 public:
  TGatedChildren() {
    if (::pipe(FGate) != 0) throw std::runtime_error("pipe failed");
  }
  ~TGatedChildren() {
    Open();
    WaitAll();
  }

  // Forks a child that runs AWork once the gate opens and exits with 0 when it returned
  // true, 1 when it returned false and 2 when it threw.
  pid_t Start(const std::function<bool()>& AWork) {
    const pid_t pid = ::fork();
    if (pid != 0) {
      if (pid > 0) FChildren.push_back(pid);
      return pid;
    }
    ::close(FGate[1]);
    char ignored;
    while (::read(FGate[0], &ignored, 1) < 0 && errno == EINTR) {
    }
    int code = 2;
    try {
      code = AWork() ? 0 : 1;
    } catch (...) {
    }
    ::_exit(code);
  }

  // Lets every child go: their reads see the end of the pipe.
  void Open() {
    if (FGate[1] >= 0) ::close(FGate[1]);
    FGate[1] = -1;
  }

  // Each child's exit code in start order; -1 for one that died from a signal.
  std::vector<int> WaitAll() {
    std::vector<int> codes;
    for (const pid_t pid : FChildren) {
      int status = 0;
      while (::waitpid(pid, &status, 0) < 0 && errno == EINTR) {
      }
      codes.push_back(WIFEXITED(status) ? WEXITSTATUS(status) : -1);
    }
    FChildren.clear();
    return codes;
  }

 private:
  int FGate[2] = {-1, -1};
  std::vector<pid_t> FChildren;
};

// How often consecutive lines come from different writers.
int WriterChanges(std::string_view AContent) {
  int changes = 0;
  char previous = 0;
  for (size_t at = AContent.find("[Value: writer "); at != std::string_view::npos;
       at = AContent.find("[Value: writer ", at + 1)) {
    const char writer = AContent[at + 15];
    if (previous != 0 && writer != previous) ++changes;
    previous = writer;
  }
  return changes;
}

class ConcurrentProcessesTest : public test_support::StressTest {};

TEST_F(ConcurrentProcessesTest, TwoProcessesAppendingToOneFileKeepEveryLineWhole) {
  // The file exists already, as a long-lived log does (fresh files are raced elsewhere).
  test_support::WriteFileBytes(FSharedFile, "");

  std::vector<TWriterIdentity> writers;
  {
    TGatedChildren children;
    for (int writer = 0; writer < 2; ++writer) {
      const pid_t pid = children.Start([&, writer] {
        TQLXCustomLogger logger;
        test_support::PrepareStressLogger(logger);
        logger.RegisterManagedOutputHandler(std::make_unique<TQLXLoggerTextOutputHandler>(FSharedFile));
        for (int entry = 0; entry < EntriesPerProcess; ++entry) logger.Debug(StressValue(writer, entry));
        return true;
      });
      ASSERT_GT(pid, 0) << "fork failed";
      // The child logs from its only thread, whose ID is the process ID.
      writers.push_back({static_cast<uint32_t>(pid), static_cast<uint32_t>(pid), "Debug"});
    }
    children.Open();
    EXPECT_EQ(children.WaitAll(), (std::vector<int>{0, 0}));
  }

  ExpectEveryEntry(FSharedFile, writers, EntriesPerProcess);
  // Otherwise the two ran one after the other and the test proved nothing.
  EXPECT_GE(WriterChanges(test_support::ReadFileBytes(FSharedFile)), 2);
}

}  // namespace
}  // namespace didu
