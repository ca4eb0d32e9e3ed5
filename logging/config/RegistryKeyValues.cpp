/*
 * Reads registry strings up to kMaxRegistryStringBytes and opens the logger's key for saving,
 * reporting either failure as an ERegistryException.
 */
#include "config/RegistryKeyValues.h"

#include <string>

#include <diduzedido/rtl/Exceptions.h>

namespace didu {

std::string ReadRegistryString(TRegistry& ARegistry, std::string_view AName) {
  std::string text = ARegistry.ReadString(AName);
  if (text.size() > kMaxRegistryStringBytes)
    throw ERegistryException(
        FormatMessage(messages::SRegStringTooLong, {AName, std::to_string(kMaxRegistryStringBytes)}));
  return text;
}

void OpenRegistryKeyForSaving(TRegistry& ARegistry, const std::string& AKeyPath) {
  if (ARegistry.OpenKey(AKeyPath, true)) return;
  std::string message = FormatMessage(messages::SRegCreateFailed, {AKeyPath});
  // The registry's reason is appended only when it gives one, so the message never ends in a bare
  // separator.
  if (!ARegistry.LastErrorMsg().empty()) message.append(". ").append(ARegistry.LastErrorMsg());
  throw ERegistryException(message);
}

}  // namespace didu
