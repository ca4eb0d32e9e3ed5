// The open key of a registry as a store of typed values, and the rules the configuration
// keeps for registry keys. The registry has its own rules for missing values: a missing
// number stops the load, a missing string reads as empty; the defaults passed in are the
// INI file's and are ignored.
#pragma once

#include <cstddef>
#include <string>
#include <string_view>

#include "config/ConfigurationValues.h"
#include "rtl/Registry.h"

namespace didu {

// Configuration text is short; a longer registry string is refused rather than handed on.
inline constexpr size_t kMaxRegistryStringBytes = 65536;

// The string value AName of the open key ("" when missing), refused with
// ERegistryException "Value '<name>' is longer than 65536 bytes" beyond the limit.
std::string ReadRegistryString(TRegistry& ARegistry, std::string_view AName);

// Opens AKeyPath for writing, creating it when missing. A key that cannot be created raises
// ERegistryException "Failed to create key <path>. <reason>" instead of skipping the save:
// the caller asked for the configuration to be kept and must learn that it was not, and why.
void OpenRegistryKeyForSaving(TRegistry& ARegistry, const std::string& AKeyPath);

class TRegistryKeyValues final : public TConfigurationValues {
 public:
  explicit TRegistryKeyValues(TRegistry& ARegistry) : FRegistry(ARegistry) {}

  bool ValueExists(std::string_view AName) const override { return FRegistry.ValueExists(AName); }
  bool ReadBool(std::string_view AName, bool) const override { return FRegistry.ReadBool(AName); }
  int32_t ReadInteger(std::string_view AName, int32_t) const override { return FRegistry.ReadInteger(AName); }
  std::string ReadString(std::string_view AName, std::string_view) const override {
    return ReadRegistryString(FRegistry, AName);
  }
  void WriteBool(std::string_view AName, bool AValue) override { FRegistry.WriteBool(AName, AValue); }
  void WriteInteger(std::string_view AName, int32_t AValue) override { FRegistry.WriteInteger(AName, AValue); }
  void WriteString(std::string_view AName, std::string_view AValue) override { FRegistry.WriteString(AName, AValue); }

 private:
  TRegistry& FRegistry;
};

}  // namespace didu
