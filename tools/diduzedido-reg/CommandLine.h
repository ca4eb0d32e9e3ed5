// The command line of diduzedido-reg: one command, its argument and the store to use.
#pragma once

#include <optional>
#include <span>
#include <stdexcept>
#include <string>
#include <string_view>
#include <vector>

namespace didu::regtool {

enum class TCommandKind { Help, List, Export, Import, Delete };

struct TCommand {
  TCommandKind Kind = TCommandKind::Help;
  std::optional<std::string> StorePath;  // --store; otherwise TRegistry's own choice
  std::vector<std::string> KeyPath;      // list, export, delete
  std::string File;                      // import; "-" is standard input
};

// A command line the tool does not understand; the tool answers with exit code 2.
class EUsageError : public std::runtime_error {
 public:
  using std::runtime_error::runtime_error;
};

// AArgs without the program name.
TCommand ParseCommandLine(std::span<const std::string_view> AArgs);

// The --help text.
std::string_view UsageText();

}  // namespace didu::regtool
