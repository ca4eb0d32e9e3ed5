// The logger's configuration in the per-user registry: the logger's values in one key and
// one subkey per handler, named like the handler sections of the INI file. The registry
// has its own rules for missing values: a missing number stops the load, a missing string
// reads as empty.
#include <string>
#include <string_view>

#include <diduzedido/core/Logger.h>

#include "config/HandlerSections.h"
#include "config/LoggerSettings.h"
#include "config/RegistryKeyValues.h"
#include "rtl/Paths.h"

namespace didu {

namespace {

constexpr std::string_view kSoftwareKey = "\\SOFTWARE\\";
constexpr std::string_view kDefaultVendorKey = "zezederovod\\diduzedido\\";

// The executable's file name as it is; on Linux it usually carries no extension.
std::string LoggerKeyPath(const std::string& AKey) {
  std::string path(kSoftwareKey);
  if (AKey.empty())
    path.append(kDefaultVendorKey).append(ExecutableName());
  else
    path.append(AKey);
  return path + '\\';
}

}  // namespace

// The handlers open the store themselves; the update scope makes their writes and the
// logger's one transaction, so the store never holds half a save. The load compares subkey
// names exactly, so the save spells its keys and values exactly, also where the store has
// them in another case.
void TQLXCustomLogger::SaveConfigurationToRegistry(const std::string& AKey) {
  const std::string keyPath = LoggerKeyPath(AKey);
  TRegistry registry;
  registry.SetExactNames(true);
  TRegistryUpdateScope update(registry.StorePath());
  OpenRegistryKeyForSaving(registry, keyPath);
  TRegistryKeyValues values(registry);
  SaveLoggerSettings(*this, values);
  SaveHandlerSections(*this, [&](TQLXLoggerBaseOutputHandler& AHandler, const std::string& AHandlerKey) {
    AHandler.SaveConfigurationToRegistry(keyPath + AHandlerKey);
  });
  update.Commit();
}

// Every read, the handlers' included, sees one state of the store, so a save by another
// process in the middle cannot mix two configurations. A missing key is a configuration
// never saved; a store that cannot be read is an error, not an empty configuration.
void TQLXCustomLogger::LoadConfigurationFromRegistry(TComponent* AOwner, const std::string& AKey) {
  const std::string keyPath = LoggerKeyPath(AKey);
  TRegistry registry;
  TRegistryUpdateScope snapshot(registry.StorePath(), TRegistryScopeKind::Snapshot);
  if (!registry.OpenKeyReadOnlyOrRaise(keyPath)) return;
  LoadLoggerSettings(*this, TRegistryKeyValues(registry));
  const THandlerConfigurationCall loadHandler = [&](TQLXLoggerBaseOutputHandler& AHandler,
                                                    const std::string& AHandlerKey) {
    AHandler.LoadConfigurationFromRegistry(keyPath + AHandlerKey);
  };
  for (const std::string& subkey : registry.GetKeyNames()) LoadHandlerSection(*this, AOwner, subkey, loadHandler);
  snapshot.Commit();
}

}  // namespace didu
