// Where log output goes by default: the pure part of
// TQLXLoggerUtils::GetDefaultOutputFileName.
#pragma once

#include <string>
#include <string_view>

namespace didu {

// AFileName with every occurrence of its own extension removed, case-sensitively:
// "Project1.exe" -> "Project1", "tool.exe.exe" -> "tool", "Tool.EXE" -> "Tool". The
// extension is the text from the last dot, dot included. A name without one is returned
// whole, and so is a name whose only dot leads it (".hidden"): on this platform that
// dot marks a hidden file, not an extension, and stripping it would leave nothing.
std::string RemoveOwnExtension(std::string_view AFileName);

}  // namespace didu
