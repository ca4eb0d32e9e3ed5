// The logger's own settings in one section of a configuration store ("General" in the INI
// file, the logger's key in the registry), and where the logger's configuration files lie
// by default.
#pragma once

#include <string>
#include <string_view>

#include "config/ConfigurationValues.h"

namespace didu {

class TQLXCustomLogger;

// The section that holds the logger's own settings; compared case-sensitively.
inline constexpr std::string_view kGeneralSection = "General";

// Writes the logger's eleven settings in their fixed order.
void SaveLoggerSettings(const TQLXCustomLogger& ALogger, TConfigurationValues& AValues);

// Applies the stored settings in the same order. A set element that is not an integer
// stops the load with that set holding the members read before it; what was applied
// earlier stays.
void LoadLoggerSettings(TQLXCustomLogger& ALogger, const TConfigurationValues& AValues);

// AFile, or when it is empty the default output file name followed by AExtension.
std::string ConfigurationFileName(const std::string& AFile, std::string_view AExtension);

}  // namespace didu
