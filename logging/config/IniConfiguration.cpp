// The logger's configuration in an INI file: section "General" for the logger's own
// settings and one section per handler, named after the handler's list, position, class
// and name.
#include <string>
#include <string_view>

#include <diduzedido/core/Logger.h>
#include <diduzedido/utils/LoggerUtils.h>

#include "config/HandlerSections.h"
#include "config/IniSectionValues.h"
#include "config/LoggerSettings.h"

namespace didu {

namespace {

constexpr std::string_view kConfigurationExtension = ".config";

}  // namespace

// The handlers open the file themselves; the update scope gathers their keys and the
// logger's into one replacement of the file, so the file never holds half a save. The load
// compares section names exactly, so the save spells them exactly, also where the file has
// them in another case ("[general]"), which it would otherwise write into and never read.
void TQLXCustomLogger::SaveConfigurationToFile(const std::string& AFile) {
  TIniUpdateScope update(ConfigurationFileName(AFile, kConfigurationExtension));
  TIniFile iniFile(update.FileName());
  iniFile.SetExactNames(true);
  TIniSectionValues general(iniFile, kGeneralSection);
  SaveLoggerSettings(*this, general);
  SaveHandlerSections(*this, [&](TQLXLoggerBaseOutputHandler& AHandler, const std::string& AHandlerKey) {
    AHandler.SaveConfigurationToFile(iniFile.FileName(), AHandlerKey);
  });
  update.Commit();
}

// Under an update scope every read, the handlers' included, sees the file as it was at the
// first one, so a save by another process in the middle cannot mix two configurations.
void TQLXCustomLogger::LoadConfigurationFromFile(TComponent* AOwner, const std::string& AFile) {
  TIniUpdateScope snapshot(ConfigurationFileName(AFile, kConfigurationExtension));
  TIniFile iniFile(snapshot.FileName());
  const THandlerConfigurationCall loadHandler = [&](TQLXLoggerBaseOutputHandler& AHandler,
                                                    const std::string& AHandlerKey) {
    AHandler.LoadConfigurationFromFile(iniFile.FileName(), AHandlerKey);
  };
  // Sections act in file order, so a "General" below a handler section applies after it.
  for (const std::string& section : iniFile.ReadSections()) {
    if (section == kGeneralSection)
      LoadLoggerSettings(*this, TIniSectionValues(iniFile, section));
    else
      LoadHandlerSection(*this, AOwner, section, loadHandler);
  }
  snapshot.Commit();
}

}  // namespace didu
