#include "LogTypes.h"

namespace didu {

std::string_view ToString(TQLXLoggerLogLevel ALevel) noexcept {
  static constexpr std::string_view kNames[] = {"Trace", "Debug", "Info", "Warning",
                                                "Error", "Exception", "All", "Custom"};
  const auto ordinal = static_cast<unsigned>(ALevel);
  return ordinal < 8 ? kNames[ordinal] : std::string_view{};
}

}  // namespace didu
