// The handlers' own values in a registry key below the logger's key.
#include <diduzedido/handlers/BaseOutputHandler.h>
#include <diduzedido/handlers/CustomFileOutputHandler.h>

#include "config/HandlerSections.h"
#include "rtl/Registry.h"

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
  ARegistry.WriteBool(kHandlerActiveName, Active());
  ARegistry.WriteBool(kHandlerApplyOutputParametersName, ApplyOutputParameters());
  WriteAsynchronousSettings(
      *this, [&](std::string_view AName) { return ARegistry.ValueExists(AName); },
      [&](std::string_view AName, int32_t AValue) { ARegistry.WriteInteger(AName, AValue); });
}

// Both numbers must be there: a missing one stops the load after what came before. The
// settings of asynchronous writing may be missing (keys saved before they existed).
void TQLXLoggerBaseOutputHandler::ReadValuesFromRegistry(TRegistry& ARegistry) {
  SetActive(ARegistry.ReadBool(kHandlerActiveName));
  SetApplyOutputParameters(ARegistry.ReadBool(kHandlerApplyOutputParametersName));
  const auto read = [&](std::string_view AName, int32_t ADefault) {
    return ARegistry.ValueExists(AName) ? ARegistry.ReadInteger(AName) : ADefault;
  };
  ApplyAsynchronousSettings(
      *this, {read(kHandlerAsynchronousName, 0) != 0, read(kHandlerQueueCapacityName, kDefaultQueueCapacity),
              read(kHandlerQueueFullPolicyName, 0)});
}

void TQLXLoggerCustomFileOutputHandler::WriteValuesToRegistry(TRegistry& ARegistry) {
  TQLXLoggerBaseOutputHandler::WriteValuesToRegistry(ARegistry);
  ARegistry.WriteString(kHandlerFileNameName, FileName());
}

void TQLXLoggerCustomFileOutputHandler::ReadValuesFromRegistry(TRegistry& ARegistry) {
  TQLXLoggerBaseOutputHandler::ReadValuesFromRegistry(ARegistry);
  SetFileName(ReadRegistryString(ARegistry, kHandlerFileNameName));
}

}  // namespace didu
