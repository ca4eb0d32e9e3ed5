// The handlers' own keys in an INI configuration file.
#include <diduzedido/handlers/BaseOutputHandler.h>
#include <diduzedido/handlers/CustomFileOutputHandler.h>

#include "config/HandlerSections.h"
#include "rtl/IniFiles.h"

namespace didu {

// All keys in one replacement of the file; within the logger's save this joins the
// logger's update. The section takes the exact spelling the logger's load looks for.
void TQLXLoggerBaseOutputHandler::SaveConfigurationToFile(const std::string& AFile, const std::string& ASection) {
  // Opened before the file is read; Commit comes last, so an exception from any write below skips
  // it.
  TIniUpdateScope update(AFile);
  TIniFile iniFile(AFile);
  iniFile.SetExactNames(true);
  // Load derives its section with the same call, so a saved section is the one read back.
  WriteValuesToFile(iniFile, HandlerOwnSectionName(ASection, *this));
  update.Commit();
}

// Only reads, so no update scope is opened.
void TQLXLoggerBaseOutputHandler::LoadConfigurationFromFile(const std::string& AFile, const std::string& ASection) {
  TIniFile iniFile(AFile);
  ReadValuesFromFile(iniFile, HandlerOwnSectionName(ASection, *this));
}

void TQLXLoggerBaseOutputHandler::WriteValuesToFile(TIniFile& AIniFile, const std::string& ASection) {
  AIniFile.WriteBool(ASection, kHandlerActiveName, Active());
  AIniFile.WriteBool(ASection, kHandlerApplyOutputParametersName, ApplyOutputParameters());
  // Asynchronous settings are handed over through a lookup and a writer, so one helper serves the
  // INI file and the registry.
  WriteAsynchronousSettings(
      *this, [&](std::string_view AName) { return AIniFile.ValueExists(ASection, AName); },
      [&](std::string_view AName, int32_t AValue) { AIniFile.WriteInteger(ASection, AName, AValue); });
}

void TQLXLoggerBaseOutputHandler::ReadValuesFromFile(TIniFile& AIniFile, const std::string& ASection) {
  // Missing keys default to true, matching the Missing values the reflection declares for both
  // settings.
  SetActive(AIniFile.ReadBool(ASection, kHandlerActiveName, true));
  SetApplyOutputParameters(AIniFile.ReadBool(ASection, kHandlerApplyOutputParametersName, true));
  // All three go in one call; missing keys mean synchronous, the default capacity and ordinal 0,
  // which is qfpWait.
  ApplyAsynchronousSettings(*this, {AIniFile.ReadBool(ASection, kHandlerAsynchronousName, false),
                                    AIniFile.ReadInteger(ASection, kHandlerQueueCapacityName, kDefaultQueueCapacity),
                                    AIniFile.ReadInteger(ASection, kHandlerQueueFullPolicyName, 0)});
}

void TQLXLoggerCustomFileOutputHandler::WriteValuesToFile(TIniFile& AIniFile, const std::string& ASection) {
  TQLXLoggerBaseOutputHandler::WriteValuesToFile(AIniFile, ASection);
  // FileName() settles the default name first, so a handler never given a name saves that default.
  AIniFile.WriteString(ASection, kHandlerFileNameName, FileName());
}

void TQLXLoggerCustomFileOutputHandler::ReadValuesFromFile(TIniFile& AIniFile, const std::string& ASection) {
  TQLXLoggerBaseOutputHandler::ReadValuesFromFile(AIniFile, ASection);
  // A missing key gives an empty name, which leaves the handler silent, and a default name can no
  // longer replace it.
  SetFileName(AIniFile.ReadString(ASection, kHandlerFileNameName, ""));
}

}  // namespace didu
