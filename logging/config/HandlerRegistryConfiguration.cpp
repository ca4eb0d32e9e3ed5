// A handler's own key below the logger's key in the registry.
#include <diduzedido/handlers/BaseOutputHandler.h>

#include "config/HandlerSections.h"
#include "config/HandlerSettings.h"
#include "config/RegistryKeyValues.h"

namespace didu {

// All values in one transaction; within the logger's save this joins the logger's. The
// subkey and the values take the exact spelling the logger's load looks for.
void TQLXLoggerBaseOutputHandler::SaveConfigurationToRegistry(const std::string& AKey) {
  TRegistry registry;
  registry.SetExactNames(true);
  TRegistryUpdateScope update(registry.StorePath());
  OpenRegistryKeyForSaving(registry, HandlerOwnSectionName(AKey, *this));
  WriteValuesToRegistry(registry);
  update.Commit();
}

// A handler without a key of its own keeps its settings: that is how a new managed
// handler, which has no name yet, meets a key saved with a name part. A store that cannot
// be read is an error all the same.
void TQLXLoggerBaseOutputHandler::LoadConfigurationFromRegistry(const std::string& AKey) {
  TRegistry registry;
  if (!registry.OpenKeyReadOnlyOrRaise(HandlerOwnSectionName(AKey, *this))) return;
  ReadValuesFromRegistry(registry);
}

void TQLXLoggerBaseOutputHandler::WriteValuesToRegistry(TRegistry& ARegistry) {
  TRegistryKeyValues values(ARegistry);
  WriteHandlerSettings(*this, values);
}

void TQLXLoggerBaseOutputHandler::ReadValuesFromRegistry(TRegistry& ARegistry) {
  ReadHandlerSettings(*this, TRegistryKeyValues(ARegistry));
}

}  // namespace didu
