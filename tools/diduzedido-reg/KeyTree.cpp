/*
 * Moves keys between a TRegistry and the text form's TRegTextKey and TRegTextValue records, and
 * deletes subtrees. Paths are vectors of key names below the root. StorePath gives the registry's
 * backslash form and DisplayPath the form used in messages. ReadKeyTree calls ReadKey once per
 * key, and each call opens its key by full path. Values the text form cannot hold are collected,
 * not treated as errors. Store failures become std::runtime_error, with the registry's own reason
 * when it gives one.
 */
#include "KeyTree.h"

#include <optional>
#include <stdexcept>
#include <utility>

namespace didu::regtool {

namespace {

// A separator goes before and after each name: {"A","B"} gives "\A\B\", and the empty path gives
// "\".
std::string StorePath(const std::vector<std::string>& APath) {
  std::string path = "\\";
  for (const std::string& name : APath) path.append(name).append("\\");
  return path;
}

// The reason is added only when the registry reports one, giving e.g. "cannot open key X
// (reason)".
std::string WithReason(std::string AMessage, const TRegistry& ARegistry) {
  if (!ARegistry.LastErrorMsg().empty()) AMessage.append(" (").append(ARegistry.LastErrorMsg()).append(")");
  return AMessage;
}

void OpenExisting(TRegistry& ARegistry, const std::vector<std::string>& APath) {
  if (!ARegistry.OpenKeyReadOnly(StorePath(APath)))
    throw std::runtime_error(WithReason("cannot open key " + DisplayPath(APath), ARegistry));
}

// The open key's value of that name in the text form's terms, if it has one.
std::optional<TRegTextValue> ReadValue(TRegistry& ARegistry, const std::string& AName) {
  // Only REG_SZ and REG_DWORD map to the text form. Every other type, expand strings included,
  // gives nothing, and ReadKey records it as unsupported.
  switch (ARegistry.GetDataType(AName)) {
    case TRegDataType::rdString: return TRegTextValue{AName, TRegTextValueKind::String, ARegistry.ReadString(AName), 0};
    case TRegDataType::rdInteger:
      // The signed integer is read back as unsigned, so -1 becomes 0xFFFFFFFF, which undoes the
      // cast in WriteKeys.
      return TRegTextValue{AName, TRegTextValueKind::Dword, {}, static_cast<uint32_t>(ARegistry.ReadInteger(AName))};
    default: return std::nullopt;
  }
}

}  // namespace

std::string DisplayPath(const std::vector<std::string>& APath) {
  const std::string line = FormatKeyLine(APath);
  // Strips the brackets from the key line: "[HKEY_CURRENT_USER\A]" becomes "HKEY_CURRENT_USER\A".
  return line.substr(1, line.size() - 2);
}

std::string TypeName(TRegDataType AType) {
  switch (AType) {
    case TRegDataType::rdString: return "REG_SZ";
    case TRegDataType::rdExpandString: return "REG_EXPAND_SZ";
    case TRegDataType::rdInteger: return "REG_DWORD";
    case TRegDataType::rdBinary: return "REG_BINARY";
    default: return "an unknown type";
  }
}

TKeyContent ReadKey(TRegistry& ARegistry, const std::vector<std::string>& APath) {
  OpenExisting(ARegistry, APath);
  TKeyContent content;
  for (const std::string& name : ARegistry.GetValueNames()) {
    if (std::optional<TRegTextValue> value = ReadValue(ARegistry, name))
      content.Values.push_back(std::move(*value));
    else
      content.Unsupported.push_back({APath, name, ARegistry.GetDataType(name)});
  }
  content.SubKeys = ARegistry.GetKeyNames();
  return content;
}

// Depth first with a stack of its own, so a deep tree cannot exhaust the call stack.
TKeyTree ReadKeyTree(TRegistry& ARegistry, const std::vector<std::string>& APath) {
  TKeyTree tree;
  std::vector<std::vector<std::string>> pending{APath};
  while (!pending.empty()) {
    std::vector<std::string> path = std::move(pending.back());
    pending.pop_back();
    TKeyContent content = ReadKey(ARegistry, path);
    // Subkeys are pushed in reverse so that the first one is popped next. With subkeys X and Y the
    // order is the key, then X and its whole subtree, then Y.
    for (auto name = content.SubKeys.rbegin(); name != content.SubKeys.rend(); ++name) {
      pending.push_back(path);
      pending.back().push_back(*name);
    }
    tree.Unsupported.insert(tree.Unsupported.end(), content.Unsupported.begin(), content.Unsupported.end());
    tree.Keys.push_back({std::move(path), std::move(content.Values)});
  }
  return tree;
}

void WriteKeys(TRegistry& ARegistry, const std::vector<TRegTextKey>& AKeys) {
  for (const TRegTextKey& key : AKeys) {
    if (!ARegistry.OpenKey(StorePath(key.Path), true))
      throw std::runtime_error(WithReason("cannot create key " + DisplayPath(key.Path), ARegistry));
    for (const TRegTextValue& value : key.Values) {
      // Values above 0x7FFFFFFF become negative int32_t values with the same bits; 0xFFFFFFFF is
      // written as -1.
      if (value.Kind == TRegTextValueKind::Dword)
        ARegistry.WriteInteger(value.Name, static_cast<int32_t>(value.Dword));
      else
        ARegistry.WriteString(value.Name, value.Text);
    }
  }
}

void DeleteKeyTree(TRegistry& ARegistry, const std::vector<std::string>& APath) {
  // This check runs before the store is touched.
  if (APath.empty()) throw std::runtime_error("the root key cannot be deleted");
  if (!ARegistry.DeleteKey(StorePath(APath)))
    throw std::runtime_error(WithReason("cannot delete key " + DisplayPath(APath), ARegistry));
}

}  // namespace didu::regtool
