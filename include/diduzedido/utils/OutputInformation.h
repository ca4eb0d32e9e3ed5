// The record of one log entry and the presentation parameters that travel with it.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include <diduzedido/rtl/DateTime.h>
#include <diduzedido/rtl/SourceLocation.h>
#include <diduzedido/rtl/Values.h>
#include <diduzedido/utils/LogTypes.h>

namespace didu {

using TQLXLoggerValueArray = std::vector<TValue>;
using TQLXLoggerStringArray = std::vector<std::string>;

// The entry's colour as $AARRGGBB (red in bits 16-23, blue in the lowest byte); 0 means no
// colour. It is never converted to the window system's native layout.
struct TQLXLoggerOutputParameters {
  uint32_t Color;

  // Explicit and without a default, so that "{}" in a logging call always means an empty
  // name or validation list, never a colour.
  constexpr explicit TQLXLoggerOutputParameters(uint32_t AColor) noexcept : Color(AColor) {}

  static constexpr TQLXLoggerOutputParameters Create(uint32_t AColor) noexcept {
    return TQLXLoggerOutputParameters(AColor);
  }
  static constexpr TQLXLoggerOutputParameters Default() noexcept { return TQLXLoggerOutputParameters(0x00000000); }
  static constexpr TQLXLoggerOutputParameters Trace() noexcept { return TQLXLoggerOutputParameters(0xFF0000FF); }
  static constexpr TQLXLoggerOutputParameters Debug() noexcept { return TQLXLoggerOutputParameters(0xFF2E8B57); }
  static constexpr TQLXLoggerOutputParameters Info() noexcept { return TQLXLoggerOutputParameters(0x00000000); }
  static constexpr TQLXLoggerOutputParameters Warning() noexcept { return TQLXLoggerOutputParameters(0xFFFFA500); }
  static constexpr TQLXLoggerOutputParameters Error() noexcept { return TQLXLoggerOutputParameters(0xFFFF0000); }
  static constexpr TQLXLoggerOutputParameters Exception() noexcept { return TQLXLoggerOutputParameters(0xFF8B008B); }
  static constexpr TQLXLoggerOutputParameters Custom() noexcept { return TQLXLoggerOutputParameters(0xFFF0F8FF); }

  constexpr bool operator==(const TQLXLoggerOutputParameters&) const noexcept = default;
};

// The language of an entry's Format: the tag language of the "...Format" entry points, or
// the "{}" syntax of the checked formatted ones, whose text is rendered at the call.
enum class TQLXLoggerFormatSyntax : uint8_t { fsTags, fsBraces };

// One log entry on its way from the logger to the handlers. Fields in declared order.
struct TQLXLoggerOutputInformation {
  TQLXLoggerValueArray Values;
  TQLXLoggerLogLevel LogLevel = TQLXLoggerLogLevel::All;
  int32_t Indent = 0;
  TQLXLoggerStringArray ValueNames;
  TQLXLoggerOutputParameters OutputParameters = TQLXLoggerOutputParameters::Default();
  std::string TimeStampOutput;
  std::string ProcessIDOutput;
  std::string MemoryUsageOutput;
  std::string ThreadIDOutput;
  std::string ValueOutput;
  std::string TypeOutput;
  std::string NameOutput;
  std::string LogLevelOutput;
  TDateTime TimeStamp;
  uint32_t ProcessID = 0;
  uint32_t MemoryUsage = 0;
  uint32_t ThreadID = 0;
  std::string Format;
  TQLXLoggerOutputs Outputs;
  std::string ID;
  std::string Host;  // Where the call that made the entry was written; unknown for a record built by hand.
  TSourceLocation Location;
  // With fsBraces, FormattedText is the text Format rendered with the values.
  TQLXLoggerFormatSyntax FormatSyntax = TQLXLoggerFormatSyntax::fsTags;
  std::string FormattedText;
  // Sets the thirteen fields of the same names; the rendered-text fields stay as they were.
  static TQLXLoggerOutputInformation Create(TQLXLoggerValueArray AValues, TQLXLoggerStringArray AValueNames,
                                            TQLXLoggerOutputParameters AOutputParameters, std::string AFormat,
                                            TQLXLoggerOutputs AOutputs, int32_t AIndent, TDateTime ATimeStamp,
                                            uint32_t AProcessID, uint32_t AThreadID, uint32_t AMemoryUsage,
                                            std::string AID, std::string AHost, TQLXLoggerLogLevel ALogLevel);
  // Empty, level All, time stamp = the current local date and time.
  static TQLXLoggerOutputInformation Default();
};

}  // namespace didu
