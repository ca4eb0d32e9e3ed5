// One section of an INI file as a store of typed values, with the file's own rules for
// missing and unreadable values: the default stands in.
#pragma once

#include <string>
#include <string_view>

#include "config/ConfigurationValues.h"
#include "rtl/IniFiles.h"

namespace didu {

class TIniSectionValues final : public TConfigurationValues {
 public:
  TIniSectionValues(TIniFile& AIniFile, std::string_view ASection) : FIniFile(AIniFile), FSection(ASection) {}

  bool ValueExists(std::string_view AName) const override { return FIniFile.ValueExists(FSection, AName); }
  bool ReadBool(std::string_view AName, bool ADefault) const override {
    return FIniFile.ReadBool(FSection, AName, ADefault);
  }
  int32_t ReadInteger(std::string_view AName, int32_t ADefault) const override {
    return FIniFile.ReadInteger(FSection, AName, ADefault);
  }
  std::string ReadString(std::string_view AName, std::string_view ADefault) const override {
    return FIniFile.ReadString(FSection, AName, ADefault);
  }
  void WriteBool(std::string_view AName, bool AValue) override { FIniFile.WriteBool(FSection, AName, AValue); }
  void WriteInteger(std::string_view AName, int32_t AValue) override { FIniFile.WriteInteger(FSection, AName, AValue); }
  void WriteString(std::string_view AName, std::string_view AValue) override {
    FIniFile.WriteString(FSection, AName, AValue);
  }

 private:
  TIniFile& FIniFile;
  std::string FSection;
};

}  // namespace didu
