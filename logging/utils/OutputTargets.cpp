/*
 * Derives the default log file path, the documents folder joined with the executable's name minus
 * its own extension, and routes console output to the debug output.
 */
#include "utils/OutputTargets.h"

#include <diduzedido/utils/LoggerUtils.h>

#include "rtl/DebugOutput.h"
#include "rtl/Paths.h"

namespace didu {

std::string RemoveOwnExtension(std::string_view AFileName) {
  size_t dot = AFileName.rfind('.');
  if (dot == std::string_view::npos || dot == 0) return std::string(AFileName);
  std::string_view extension = AFileName.substr(dot);
  std::string result;
  result.reserve(AFileName.size());
  for (size_t position = 0; position < AFileName.size();) {
    if (AFileName.compare(position, extension.size(), extension) == 0) {
      position += extension.size();
    } else {
      result += AFileName[position++];
    }
  }
  return result;
}

std::string TQLXLoggerUtils::GetDefaultOutputFileName() {
  std::string folder = EnsureDocumentsFolder();
  // The root folder already ends in a slash, so adding one would give "//".
  if (folder != "/") folder += '/';
  return folder + RemoveOwnExtension(ExecutableName());
}

void TQLXLoggerUtils::LogToConsole(std::string_view AValue) { OutputDebugString(AValue); }

}  // namespace didu
