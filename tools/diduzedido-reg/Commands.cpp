/*
 * Carries out the four commands against a TRegistry and turns their outcome into exit codes: list
 * prints one key's subkeys and values, export writes a whole tree in the registry text format,
 * import parses a text in full before writing it, and delete removes a key tree. Reading and
 * writing keys and the text format itself come from the included helpers; this file reads input,
 * reports values the text cannot carry and picks the exit code.
 */
#include "Commands.h"

#include <cerrno>
#include <cstring>
#include <fstream>
#include <iostream>
#include <iterator>
#include <stdexcept>

#include "KeyTree.h"
#include "RegText.h"

namespace didu::regtool {

namespace {

constexpr int kExitOk = 0;
constexpr int kExitError = 1;

std::string ReadAll(std::istream& AIn) {
  // Reads every byte unchanged up to the end of the input.
  return {std::istreambuf_iterator<char>(AIn), std::istreambuf_iterator<char>()};
}

std::string ReadInput(const std::string& AFile, std::istream& AIn) {
  if (AFile == "-") {
    std::string text = ReadAll(AIn);
    // Only bad() is treated as a read failure here.
    if (AIn.bad()) throw std::runtime_error("cannot read standard input");
    return text;
  }
  // Binary mode hands the file to the parser byte for byte.
  std::ifstream file(AFile, std::ios::binary);
  if (!file) throw std::runtime_error("cannot open " + AFile + ": " + std::strerror(errno));
  std::string text = ReadAll(file);
  if (file.bad()) throw std::runtime_error("cannot read " + AFile);
  return text;
}

void ReportUnsupported(const std::vector<TUnsupportedValue>& AValues, std::ostream& AErr) {
  for (const TUnsupportedValue& value : AValues) {
    AErr << "diduzedido-reg: not exported: " << DisplayPath(value.Path) << " value " << FormatValueName(value.Name)
         << " of type " << TypeName(value.Type) << "\n";
  }
}

}  // namespace

int ListKey(TRegistry& ARegistry, const std::vector<std::string>& APath, std::ostream& AOut) {
  const TKeyContent content = ReadKey(ARegistry, APath);
  for (const std::string& name : content.SubKeys) AOut << EscapeKeyName(name) << "\\\n";
  for (const TRegTextValue& value : content.Values) AOut << FormatValueLine(value) << "\n";
  for (const TUnsupportedValue& value : content.Unsupported)
    AOut << FormatValueName(value.Name) << " (" << TypeName(value.Type) << ", not shown)\n";
  return kExitOk;
}

int ExportKey(TRegistry& ARegistry, const std::vector<std::string>& APath, std::ostream& AOut, std::ostream& AErr) {
  const TKeyTree tree = ReadKeyTree(ARegistry, APath);
  AOut << FormatRegText(tree.Keys);
  // Warnings go to AErr after the whole text is written, so AOut holds only the export.
  ReportUnsupported(tree.Unsupported, AErr);
  return tree.Unsupported.empty() ? kExitOk : kExitError;
}

int ImportText(TRegistry& ARegistry, const std::string& AFile, std::istream& AIn) {
  const std::string text = ReadInput(AFile, AIn);
  std::vector<TRegTextKey> keys;
  try {
    // Parsing the whole text before WriteKeys means a syntax error anywhere leaves the registry
    // untouched; the message names the file or standard input.
    keys = ParseRegText(text);
  } catch (const ERegTextError& error) {
    throw std::runtime_error((AFile == "-" ? std::string("standard input") : AFile) + ", " + error.what() +
                             "; nothing was imported");
  }
  WriteKeys(ARegistry, keys);
  return kExitOk;
}

int DeleteKey(TRegistry& ARegistry, const std::vector<std::string>& APath) {
  DeleteKeyTree(ARegistry, APath);
  return kExitOk;
}

}  // namespace didu::regtool
