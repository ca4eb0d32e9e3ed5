/*
 * Gives each log level its display name and registers the names of the logger's enumerations and
 * sets with reflection, so a component stream and object logging show members by name rather than
 * by ordinal.
 */
#include <diduzedido/rtl/Reflection.h>
#include <diduzedido/utils/LogTypes.h>

#include "rtl/BuiltInTypes.h"

namespace didu {

std::string_view ToString(TQLXLoggerLogLevel ALevel) noexcept {
  static constexpr std::string_view kNames[] = {"Trace", "Debug",     "Info", "Warning",
                                                "Error", "Exception", "All",  "Custom"};
  const auto ordinal = static_cast<unsigned>(ALevel);
  // The ordinal indexes the eight names in enumeration order; any ordinal from 8 up yields an
  // empty view instead of reading past the table.
  return ordinal < 8 ? kNames[ordinal] : std::string_view{};
}

}  // namespace didu

// The member names a component stream writes and object logging shows.
DIDU_REFLECT_BUILT_IN(LoggerEnumerationNames) {
  using namespace didu;
  // These level names repeat kNames above in the same order; a change to one list needs the same
  // change to the other.
  ReflectEnum<TQLXLoggerLogLevel>("TQLXLoggerLogLevel",
                                  {"Trace", "Debug", "Info", "Warning", "Error", "Exception", "All", "Custom"});
  ReflectEnum<TQLXLoggerOutput>("TQLXLoggerOutput", {"loTimeStamp", "loProcessID", "loThreadID", "loMemoryUsage",
                                                     "loLogLevel", "loName", "loValue", "loType"});
  ReflectEnum<TQLXLoggerFilter>("TQLXLoggerFilter",
                                {"lfPublic", "lfPublished", "lfPublicWithAttributes", "lfPublishedWithAttributes"});
  ReflectEnum<TQLXLoggerTimeStampOutputMode>("TQLXLoggerTimeStampOutputMode",
                                             {"tsomDateTime", "tsomMilliseconds", "tsomMicroseconds", "tsomTicks",
                                              "tsomMillisecondsDelta", "tsomMicrosecondsDelta", "tsomTicksDelta"});
  ReflectSet<TQLXLoggerLogLevelFilters>("TQLXLoggerLogLevelFilters");
  ReflectSet<TQLXLoggerOutputs>("TQLXLoggerOutputs");
  ReflectSet<TQLXLoggerFilters>("TQLXLoggerFilters");
}
