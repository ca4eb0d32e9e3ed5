// diduzedido-reg: lists, exports, imports and deletes keys of DIDUzedido's per-user
// registry store. docs/registry-tool.md describes its use.
#include <iostream>
#include <memory>
#include <string_view>
#include <vector>

#include "CommandLine.h"
#include "Commands.h"
#include "rtl/Registry.h"

namespace {

using namespace didu;
using namespace didu::regtool;

constexpr std::string_view kProgram = "diduzedido-reg";
constexpr int kExitError = 1;
constexpr int kExitUsage = 2;

// Opens the store at the given path when one was passed, and the default store otherwise. Each
// command's return value becomes the exit code. Help falls through to print the usage text and
// return 0.
int Run(const TCommand& ACommand) {
  const std::unique_ptr<TRegistry> registry =
      ACommand.StorePath ? std::make_unique<TRegistry>(*ACommand.StorePath) : std::make_unique<TRegistry>();
  switch (ACommand.Kind) {
    case TCommandKind::List: return ListKey(*registry, ACommand.KeyPath, std::cout);
    case TCommandKind::Export: return ExportKey(*registry, ACommand.KeyPath, std::cout, std::cerr);
    case TCommandKind::Import: return ImportText(*registry, ACommand.File, std::cin);
    case TCommandKind::Delete: return DeleteKey(*registry, ACommand.KeyPath);
    case TCommandKind::Help: break;
  }
  std::cout << UsageText();
  return 0;
}

}  // namespace

int main(int argc, char** argv) {
  // Skips argv[0], the program's own name.
  const std::vector<std::string_view> args(argv + 1, argv + argc);
  TCommand command;
  try {
    command = ParseCommandLine(args);
  } catch (const EUsageError& error) {
    std::cerr << kProgram << ": " << error.what() << "\nTry '" << kProgram << " --help'.\n";
    return kExitUsage;
  }
  int exitCode = kExitError;
  try {
    exitCode = Run(command);
  } catch (const std::exception& error) {
    std::cerr << kProgram << ": " << error.what() << "\n";
    return kExitError;
  }
  // Output that never arrived (a full disk, a closed pipe) is a failure too.
  if (!std::cout.flush()) {
    std::cerr << kProgram << ": cannot write the output\n";
    return kExitError;
  }
  return exitCode;
}
