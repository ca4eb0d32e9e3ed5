/*
 * Turns the tool's arguments into a TCommand: options are read wherever they appear, the remaining
 * words are the command name and its arguments, and a table gives each command's name, kind and
 * allowed argument count. Every malformed line raises EUsageError with a message, and key
 * arguments go through ParseKeyPath with its errors rewrapped as usage errors. UsageText holds the
 * text shown for --help.
 */
#include "CommandLine.h"

#include <array>

#include "RegText.h"

namespace didu::regtool {

namespace {

constexpr std::string_view kStoreOption = "--store";

// MinArgs and MaxArgs bound the words after the command name: list and export take an optional
// key, import and delete exactly one argument.
struct TCommandSyntax {
  std::string_view Name;
  TCommandKind Kind;
  size_t MinArgs;
  size_t MaxArgs;
};

constexpr std::array<TCommandSyntax, 4> kCommands = {{
    {"list", TCommandKind::List, 0, 1},
    {"export", TCommandKind::Export, 0, 1},
    {"import", TCommandKind::Import, 1, 1},
    {"delete", TCommandKind::Delete, 1, 1},
}};

const TCommandSyntax& FindCommand(std::string_view AName) {
  for (const TCommandSyntax& syntax : kCommands)
    if (syntax.Name == AName) return syntax;
  throw EUsageError("unknown command '" + std::string(AName) + "'");
}

std::vector<std::string> KeyArgument(std::string_view AText) {
  try {
    return ParseKeyPath(AText);
  } catch (const std::invalid_argument& error) {
    throw EUsageError("bad key '" + std::string(AText) + "': " + error.what());
  }
}

}  // namespace

TCommand ParseCommandLine(std::span<const std::string_view> AArgs) {
  TCommand command;
  std::vector<std::string_view> positional;
  for (size_t i = 0; i < AArgs.size(); ++i) {
    const std::string_view arg = AArgs[i];
    // Help stops parsing at once and returns the default TCommand, whose Kind is Help, so later
    // arguments are never checked.
    if (arg == "--help" || arg == "-h") return TCommand{};
    if (arg == kStoreOption) {
      if (++i == AArgs.size()) throw EUsageError("--store needs a path");
      command.StorePath = std::string(AArgs[i]);
    } else if (arg.starts_with(kStoreOption) && arg.substr(kStoreOption.size()).starts_with('=')) {
      command.StorePath = std::string(arg.substr(kStoreOption.size() + 1));
    } else if (arg.starts_with("--") || (arg.starts_with('-') && arg != "-")) {
      throw EUsageError("unknown option '" + std::string(arg) + "'");
    } else {
      positional.push_back(arg);
    }
  }
  // Catches both "--store=" and an empty separate argument; a repeated --store keeps the last path
  // given.
  if (command.StorePath && command.StorePath->empty()) throw EUsageError("--store needs a path");
  if (positional.empty()) throw EUsageError("no command given");

  const TCommandSyntax& syntax = FindCommand(positional.front());
  // The words after the command name, e.g. "delete A\B" gives one argument.
  const std::span<const std::string_view> args = std::span(positional).subspan(1);
  if (args.size() < syntax.MinArgs) throw EUsageError(std::string(syntax.Name) + " needs an argument");
  if (args.size() > syntax.MaxArgs) throw EUsageError("too many arguments for " + std::string(syntax.Name));
  command.Kind = syntax.Kind;
  // Import takes its argument as a file name, not a key; for the other commands no argument leaves
  // KeyPath empty, meaning the root.
  if (syntax.Kind == TCommandKind::Import)
    command.File = std::string(args.front());
  else if (!args.empty())
    command.KeyPath = KeyArgument(args.front());
  // A key argument that parses to an empty path names the root, which delete refuses.
  if (syntax.Kind == TCommandKind::Delete && command.KeyPath.empty())
    throw EUsageError("delete needs a key below the root");
  return command;
}

std::string_view UsageText() {
  return R"(Usage: diduzedido-reg [--store PATH] COMMAND [ARGUMENT]

Works on the per-user registry store of DIDUzedido: the SQLite file named by
--store, else by DIDU_REGISTRY_PATH, else $XDG_CONFIG_HOME/diduzedido/registry.sqlite3
(~/.config/diduzedido/registry.sqlite3).

Commands:
  list [KEY]      the subkeys ("Name\") and the values of KEY
  export [KEY]    KEY and everything below it as text, on standard output
  import FILE     writes the keys and values of an exported text (FILE "-" is
                  standard input); the whole text is checked before anything
                  is written, and existing values not named in it are kept
  delete KEY      deletes KEY with all its subkeys and values
  --help          this text

KEY is a path such as SOFTWARE\Vendor\App, with or without a leading "\" or
"HKEY_CURRENT_USER\"; no KEY means the root. In names, "%" is written %25 and
control characters as %HH, exactly as export writes them.

Export format:
  DIDUzedido Registry 1

  [HKEY_CURRENT_USER\SOFTWARE\Vendor\App]
  "Name"="text"
  "Count"=dword:0000002a
  @="the value with the empty name"

Strings escape \\ \" \r \n \t, and other control bytes or bytes that are not
UTF-8 as \xHH. Blank lines and lines starting with ";" are ignored.

Exit status: 0 done, 1 error (message on standard error), 2 bad command line.
)";
}

}  // namespace didu::regtool
