// A logger through the whole life of a process, as a consumer's program lives it: defined
// at namespace scope and used before main, in main, from a thread_local destructor as
// main's thread ends, from an atexit handler and from static destructors after main; the
// shared logger from the same places. The destructor that runs last checks that every
// entry arrived, in order, and prints "lifetime OK".
#include <unistd.h>

#include <cstdlib>
#include <string>
#include <vector>

#include <diduzedido/DIDUzedidoCore.h>

namespace {

using didu::TQLXCustomLogger;
using TShared = didu::TQLXSingletonHelper<TQLXCustomLogger>;

// Never destroyed: entries keep arriving until the very end.
std::vector<std::string>& Journal() {
  static auto* journal = new std::vector<std::string>;
  return *journal;
}

void Attach(TQLXCustomLogger& ALogger, const std::string& ALabel) {
  ALogger.OnOutput = [ALabel](didu::TObject*, const didu::TQLXLoggerOutputInformation& AEntry) {
    Journal().push_back(ALabel + " " + AEntry.ID + " " + AEntry.ValueOutput);
  };
}

void Print(const std::string& AText) { (void)!::write(STDOUT_FILENO, AText.data(), AText.size()); }

// Defined first, so destroyed last.
struct TVerdict {
  ~TVerdict() {
    const std::vector<std::string> expected = {
        "console handlers: 1",
        "early 0 [Value: before main]",
        "early 1 [Value: in main]",
        "shared 0 [Value: in main]",
        "early 2 [Value: main thread ends]",
        "early 3 [Value: atexit]",
        "shared 1 [Value: atexit]",
        "early 4 [Value: static destructor]",
        "early 5.0 ",  // a member of the library's own described class
        "shared 2 [Value: static destructor]",
    };
    size_t next = 0;
    for (const std::string& line : Journal())
      if (next < expected.size() && line.starts_with(expected[next])) ++next;
    if (next == expected.size()) {
      Print("lifetime OK\n");
      return;
    }
    Print("lifetime FAILED: missing \"" + expected[next] + "\"; the entries were:\n");
    for (const std::string& line : Journal()) Print("  " + line + "\n");
    ::_exit(1);
  }
} gVerdict;

// Made before main, in a static build possibly before the library's own start-up code.
TQLXCustomLogger gEarlyLogger;

struct TBeforeAndAfterMain {
  TBeforeAndAfterMain() {
    Journal().push_back("console handlers: " + std::to_string(gEarlyLogger.ManagedOutputHandlers().size()));
    Attach(gEarlyLogger, "early");
    gEarlyLogger.Debug("before main");
  }
  ~TBeforeAndAfterMain() {
    gEarlyLogger.Debug("static destructor");
    gEarlyLogger.Debug(didu::TValue::FromObject(gEarlyLogger.OutputFormats()));
    TShared::GetInstance()->Debug("static destructor");
  }
} gBeforeAndAfterMain;

struct TLogsWhenMainsThreadEnds {
  bool Touched = false;
  ~TLogsWhenMainsThreadEnds() { gEarlyLogger.Debug("main thread ends"); }
};
thread_local TLogsWhenMainsThreadEnds tLogsWhenMainsThreadEnds;

void LogAtExit() {
  gEarlyLogger.Debug("atexit");
  TShared::GetInstance()->Debug("atexit");
}

}  // namespace

int main() {
  // Made before the thread's first entry, so destroyed after the library's per-thread data.
  tLogsWhenMainsThreadEnds.Touched = true;
  std::atexit(&LogAtExit);
  gEarlyLogger.Debug("in main");
  Attach(*TShared::GetInstance(), "shared");
  TShared::GetInstance()->Debug("in main");
  return 0;
}
