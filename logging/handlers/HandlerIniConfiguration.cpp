// The handlers' own keys in an INI configuration file.
#include "config/HandlerSections.h"
#include "handlers/BaseOutputHandler.h"
#include "handlers/CustomFileOutputHandler.h"
#include "rtl/IniFiles.h"

namespace didu {

namespace {

constexpr std::string_view kActiveKey = "Active";
constexpr std::string_view kApplyOutputParametersKey = "ApplyOutputParameters";
constexpr std::string_view kFileNameKey = "FileName";

}  // namespace

void TQLXLoggerBaseOutputHandler::SaveConfigurationToFile(const std::string& AFile, const std::string& ASection) {
  TIniFile iniFile(AFile);
  WriteValuesToFile(iniFile, HandlerOwnSectionName(ASection, *this));
}

void TQLXLoggerBaseOutputHandler::LoadConfigurationFromFile(const std::string& AFile, const std::string& ASection) {
  TIniFile iniFile(AFile);
  ReadValuesFromFile(iniFile, HandlerOwnSectionName(ASection, *this));
}

void TQLXLoggerBaseOutputHandler::WriteValuesToFile(TIniFile& AIniFile, const std::string& ASection) {
  AIniFile.WriteBool(ASection, kActiveKey, Active());
  AIniFile.WriteBool(ASection, kApplyOutputParametersKey, ApplyOutputParameters());
}

void TQLXLoggerBaseOutputHandler::ReadValuesFromFile(TIniFile& AIniFile, const std::string& ASection) {
  SetActive(AIniFile.ReadBool(ASection, kActiveKey, true));
  SetApplyOutputParameters(AIniFile.ReadBool(ASection, kApplyOutputParametersKey, true));
}

void TQLXLoggerCustomFileOutputHandler::WriteValuesToFile(TIniFile& AIniFile, const std::string& ASection) {
  TQLXLoggerBaseOutputHandler::WriteValuesToFile(AIniFile, ASection);
  AIniFile.WriteString(ASection, kFileNameKey, FileName());
}

void TQLXLoggerCustomFileOutputHandler::ReadValuesFromFile(TIniFile& AIniFile, const std::string& ASection) {
  TQLXLoggerBaseOutputHandler::ReadValuesFromFile(AIniFile, ASection);
  SetFileName(AIniFile.ReadString(ASection, kFileNameKey, ""));
}

}  // namespace didu
