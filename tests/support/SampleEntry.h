// Entries built by hand, with their pieces already rendered, as the logger hands them to
// its handlers.
#pragma once

#include <cstdint>
#include <string>
#include <utility>

#include <diduzedido/utils/OutputInformation.h>

namespace didu::test_support {

// A top-level entry with the default outputs (time stamp, level, name, value, type) and
// fixed rendered pieces, so a handler's line is known exactly:
//   [2024-05-06 07:08:09][Debug][Value: <AValueText>][Type: string]
inline TQLXLoggerOutputInformation SampleEntry(std::string AValueText,
                                               TQLXLoggerLogLevel ALevel = TQLXLoggerLogLevel::Debug,
                                               int32_t AIndent = 0) {
  TQLXLoggerOutputInformation entry;
  entry.LogLevel = ALevel;
  entry.Indent = AIndent;
  entry.Outputs = TQLXLoggerOutputs::FromBits(241);
  entry.TimeStampOutput = "[2024-05-06 07:08:09]";
  entry.ProcessIDOutput = "[PID: 42]";
  entry.ThreadIDOutput = "[TID: 43]";
  entry.MemoryUsageOutput = "[Memory: 1000]";
  entry.LogLevelOutput = "[Debug]";
  entry.ValueOutput = "[Value: " + AValueText + "]";
  entry.TypeOutput = "[Type: string]";
  return entry;
}

// A Debug entry whose pieces name themselves, [D] [P] [T] [M] [Debug], with no name and
// the type [Type: string], so a line or a row shows which piece went where and whether
// unselected pieces stay out.
inline TQLXLoggerOutputInformation TaggedPiecesEntry(TQLXLoggerOutputs AOutputs, int32_t AIndent,
                                                     std::string AValueOutput) {
  TQLXLoggerOutputInformation entry;
  entry.LogLevel = TQLXLoggerLogLevel::Debug;
  entry.Outputs = AOutputs;
  entry.Indent = AIndent;
  entry.TimeStampOutput = "[D]";
  entry.ProcessIDOutput = "[P]";
  entry.ThreadIDOutput = "[T]";
  entry.MemoryUsageOutput = "[M]";
  entry.LogLevelOutput = "[Debug]";
  entry.ValueOutput = std::move(AValueOutput);
  entry.TypeOutput = "[Type: string]";
  return entry;
}

// The line SampleEntry(AValueText) gives at depth 0, without a line end.
inline std::string SampleLine(const std::string& AValueText) {
  return "[2024-05-06 07:08:09][Debug][Value: " + AValueText + "][Type: string]";
}

}  // namespace didu::test_support
