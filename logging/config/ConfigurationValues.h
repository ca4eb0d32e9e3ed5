// One section of a configuration store (an INI section, a registry key) as a store of
// typed values: what the logger's and the handlers' settings are read from and written to.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>

namespace didu {

// The defaults passed in are what the INI rules give a missing or unreadable value; a
// store whose own rules differ (the registry fails on a missing number and empties a
// missing string) answers by those rules instead.
class TConfigurationValues {
 public:
  virtual ~TConfigurationValues() = default;
  virtual bool ValueExists(std::string_view AName) const = 0;
  virtual bool ReadBool(std::string_view AName, bool ADefault) const = 0;
  virtual int32_t ReadInteger(std::string_view AName, int32_t ADefault) const = 0;
  virtual std::string ReadString(std::string_view AName, std::string_view ADefault) const = 0;
  virtual void WriteBool(std::string_view AName, bool AValue) = 0;
  virtual void WriteInteger(std::string_view AName, int32_t AValue) = 0;
  virtual void WriteString(std::string_view AName, std::string_view AValue) = 0;
};

}  // namespace didu
