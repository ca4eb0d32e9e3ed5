// A handler's own section of an INI configuration file.
#include <diduzedido/handlers/BaseOutputHandler.h>

#include "config/HandlerSections.h"
#include "config/HandlerSettings.h"
#include "config/IniSectionValues.h"

namespace didu {

// All keys in one replacement of the file; within the logger's save this joins the
// logger's update. The section takes the exact spelling the logger's load looks for.
void TQLXLoggerBaseOutputHandler::SaveConfigurationToFile(const std::string& AFile, const std::string& ASection) {
  TIniUpdateScope update(AFile);
  TIniFile iniFile(AFile);
  iniFile.SetExactNames(true);
  WriteValuesToFile(iniFile, HandlerOwnSectionName(ASection, *this));
  update.Commit();
}

void TQLXLoggerBaseOutputHandler::LoadConfigurationFromFile(const std::string& AFile, const std::string& ASection) {
  TIniFile iniFile(AFile);
  ReadValuesFromFile(iniFile, HandlerOwnSectionName(ASection, *this));
}

void TQLXLoggerBaseOutputHandler::WriteValuesToFile(TIniFile& AIniFile, const std::string& ASection) {
  TIniSectionValues values(AIniFile, ASection);
  WriteHandlerSettings(*this, values);
}

void TQLXLoggerBaseOutputHandler::ReadValuesFromFile(TIniFile& AIniFile, const std::string& ASection) {
  ReadHandlerSettings(*this, TIniSectionValues(AIniFile, ASection));
}

}  // namespace didu
