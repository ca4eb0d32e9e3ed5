// A text handler whose file cannot take an entry, seen from the code that logs: the call
// raises the file's error, nothing later in the dispatch sees the entry, the entry takes
// no ID, and once the cause is gone the next entry is written.
#include <signal.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <filesystem>
#include <functional>
#include <memory>
#include <ostream>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include <diduzedido/DIDUzedidoCore.h>
#include <diduzedido/DIDUzedidoTextOutputHandler.h>
#include <diduzedido/rtl/Exceptions.h>

#include "support/ChildLockHolder.h"
#include "support/ScratchDir.h"

namespace didu {
namespace {

using test_support::ReadFileBytes;
using test_support::TChildLockHolder;
using test_support::TScratchDir;
using test_support::WriteFileBytes;

// Records the ID of every entry that reaches it.
class TIdJournal : public TQLXLoggerBaseOutputHandler {
 public:
  std::vector<std::string> Ids;

 protected:
  void LogOutput(const TQLXLoggerOutputInformation& AEntry) override { Ids.push_back(AEntry.ID); }
};

// A logger whose only handlers are a text handler and, after it, a journal; entries carry
// just their value, so a line of the file is known exactly.
struct TFaultScene {
  TFaultScene() {
    Logger.UnregisterAllOutputHandlers();
    Logger.SetOutputs({TQLXLoggerOutput::loValue});
    Logger.RegisterOutputHandler(&Text);
    Logger.RegisterOutputHandler(&Journal);
    Logger.OnOutput = [this](TObject*, const TQLXLoggerOutputInformation&) { ++EventCalls; };
  }

  TScratchDir Dir;
  TQLXLoggerTextOutputHandler Text{""};
  TIdJournal Journal;
  TQLXCustomLogger Logger;
  int EventCalls = 0;
  std::unique_ptr<TChildLockHolder> Holder;
};

using TErrorClassCheck = bool (*)(const std::exception&);
template <typename E>
bool IsA(const std::exception& AError) {
  return dynamic_cast<const E*>(&AError) != nullptr;
}

std::string CreateError(const std::string& AName, int AError) {
  return FormatMessage(messages::SFCreateErrorEx, {AName, SysErrorMessage(AError)});
}
std::string OpenError(const std::string& AName, int AError) {
  return FormatMessage(messages::SFOpenErrorEx, {AName, SysErrorMessage(AError)});
}
std::string WriteError(const std::string& AName, int AError) {
  return std::string(messages::SWriteError) + " \"" + AName + "\". " + SysErrorMessage(AError);
}

struct TFileFault {
  const char* Name;
  // Builds the fault and points the text handler at the file it spoils.
  std::function<void(TFaultScene&)> Arrange;
  TErrorClassCheck ExpectedClass;
  std::function<std::string(const TFaultScene&)> ExpectedMessage;
  // Removes the cause, as a user would.
  std::function<void(TFaultScene&)> Lift;
  // What the file held before the fault; it must still be there afterwards.
  std::string Earlier;
};

void PrintTo(const TFileFault& AFault, std::ostream* AStream) { *AStream << AFault.Name; }

const TFileFault kFaults[] = {
    {"DeviceFull", [](TFaultScene& s) { s.Text.SetFileName("/dev/full"); }, IsA<EWriteError>,
     [](const TFaultScene&) { return WriteError("/dev/full", ENOSPC); },
     [](TFaultScene& s) { s.Text.SetFileName(s.Dir.File("out.log")); }, ""},
    {"MissingFolder", [](TFaultScene& s) { s.Text.SetFileName(s.Dir.File("missing/out.log")); }, IsA<EFCreateError>,
     [](const TFaultScene& s) { return CreateError(s.Dir.File("missing/out.log"), ENOENT); },
     [](TFaultScene& s) { std::filesystem::create_directory(s.Dir.File("missing")); }, ""},
    {"ParentIsARegularFile",
     [](TFaultScene& s) {
       WriteFileBytes(s.Dir.File("plain"), "not a folder");
       s.Text.SetFileName(s.Dir.File("plain/out.log"));
     },
     IsA<EFCreateError>, [](const TFaultScene& s) { return CreateError(s.Dir.File("plain/out.log"), ENOTDIR); },
     [](TFaultScene& s) {
       std::filesystem::remove(s.Dir.File("plain"));
       std::filesystem::create_directory(s.Dir.File("plain"));
     },
     ""},
    {"HeldExclusivelyByAnotherProcess",
     [](TFaultScene& s) {
       WriteFileBytes(s.Dir.File("out.log"), "theirs\r\n");
       s.Text.SetFileName(s.Dir.File("out.log"));
       s.Holder = std::make_unique<TChildLockHolder>(s.Dir.File("out.log"), /*AExclusive=*/true);
     },
     IsA<EFOpenError>, [](const TFaultScene& s) { return OpenError(s.Dir.File("out.log"), EWOULDBLOCK); },
     [](TFaultScene& s) { s.Holder.reset(); }, "theirs\r\n"},
};

class FileFaults : public ::testing::TestWithParam<TFileFault> {};

TEST_P(FileFaults, TheCallRaisesStopsDispatchTakesNoIdAndTheNextEntryIsWrittenOnceLifted) {
  const TFileFault& fault = GetParam();
  TFaultScene scene;
  fault.Arrange(scene);

  try {
    scene.Logger.Debug("lost");
    FAIL() << "the fault was reported as success";
  } catch (const std::exception& e) {
    EXPECT_TRUE(fault.ExpectedClass(e)) << "wrong class for: " << e.what();
    EXPECT_EQ(e.what(), fault.ExpectedMessage(scene));
  }
  EXPECT_TRUE(scene.Journal.Ids.empty()) << "a later handler saw the failed entry";
  EXPECT_EQ(scene.EventCalls, 0);

  fault.Lift(scene);
  scene.Logger.Debug("kept");
  EXPECT_EQ(scene.Journal.Ids, std::vector<std::string>{"0"}) << "the failed call took an ID";
  EXPECT_EQ(scene.EventCalls, 1);
  EXPECT_EQ(ReadFileBytes(scene.Text.FileName()), fault.Earlier + "[Value: kept]\r\n");
}

INSTANTIATE_TEST_SUITE_P(TextHandler, FileFaults, ::testing::ValuesIn(kFaults),
                         [](const auto& AInfo) { return std::string(AInfo.param.Name); });

// The file-size limit lets the kernel take only the start of the entry and refuse the
// rest; the call must fail like any other write error rather than count as logged, and
// take that start back, or the next entry would continue its line.
TEST(FileFaultsShortWrite, APartlyWrittenEntryIsAnErrorAndLeavesNothingOfItself) {
  TScratchDir dir;
  const std::string name = dir.File("out.log");
  const std::string earlier = "earlier\r\n";
  constexpr rlim_t kLimit = 16;
  WriteFileBytes(name, earlier);

  enum : int { kRaised = 0, kReportedSuccess = 1, kOtherError = 2, kDispatchedOn = 3 };
  const pid_t child = ::fork();
  ASSERT_GE(child, 0);
  if (child == 0) {
    ::signal(SIGXFSZ, SIG_IGN);
    const rlimit limit{kLimit, kLimit};
    ::setrlimit(RLIMIT_FSIZE, &limit);
    TFaultScene scene;
    scene.Text.SetFileName(name);
    int code = kReportedSuccess;
    try {
      scene.Logger.Debug("a value longer than the room left");
    } catch (const EWriteError&) {
      code = scene.Journal.Ids.empty() && scene.EventCalls == 0 ? kRaised : kDispatchedOn;
    } catch (...) {
      code = kOtherError;
    }
    ::_exit(code);
  }
  int status = 0;
  ASSERT_EQ(::waitpid(child, &status, 0), child);
  ASSERT_TRUE(WIFEXITED(status));
  EXPECT_EQ(WEXITSTATUS(status), kRaised) << "1: reported success, 2: wrong error, 3: dispatch went on";
  EXPECT_EQ(ReadFileBytes(name), earlier);
}

}  // namespace
}  // namespace didu
