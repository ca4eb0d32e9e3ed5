// The tool's work on the store: reading a key and everything below it in the text form's
// terms, writing parsed keys back, listing and deleting. Failures raise
// std::runtime_error with a message for the user.
#pragma once

#include <string>
#include <vector>

#include "RegText.h"
#include "rtl/Registry.h"

namespace didu::regtool {

// A value whose type the text form cannot carry (only a foreign tool writes one).
struct TUnsupportedValue {
  std::vector<std::string> Path;
  std::string Name;
  TRegDataType Type = TRegDataType::rdUnknown;
};

struct TKeyContent {
  std::vector<std::string> SubKeys;   // in the registry's order
  std::vector<TRegTextValue> Values;  // in the order they were first written
  std::vector<TUnsupportedValue> Unsupported;
};

struct TKeyTree {
  std::vector<TRegTextKey> Keys;  // the key first, then each subtree in the registry's order
  std::vector<TUnsupportedValue> Unsupported;
};

// "HKEY_CURRENT_USER\..." as a key line names it.
std::string DisplayPath(const std::vector<std::string>& APath);
// A short name of the type, e.g. "REG_BINARY".
std::string TypeName(TRegDataType AType);

TKeyContent ReadKey(TRegistry& ARegistry, const std::vector<std::string>& APath);
TKeyTree ReadKeyTree(TRegistry& ARegistry, const std::vector<std::string>& APath);
// Creates every key and writes its values in order; what the keys held before stays
// unless a value of the same name replaces it.
void WriteKeys(TRegistry& ARegistry, const std::vector<TRegTextKey>& AKeys);
void DeleteKeyTree(TRegistry& ARegistry, const std::vector<std::string>& APath);

}  // namespace didu::regtool
