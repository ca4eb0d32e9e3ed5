/*
 * Builds output records: Create sets every field from its arguments, and Default leaves all fields
 * at their member defaults except the time stamp, which it sets to the current time.
 */
#include <diduzedido/utils/OutputInformation.h>

namespace didu {

TQLXLoggerOutputInformation TQLXLoggerOutputInformation::Create(
    TQLXLoggerValueArray AValues, TQLXLoggerStringArray AValueNames, TQLXLoggerOutputParameters AOutputParameters,
    std::string AFormat, TQLXLoggerOutputs AOutputs, int32_t AIndent, TDateTime ATimeStamp, uint32_t AProcessID,
    uint32_t AThreadID, uint32_t AMemoryUsage, std::string AID, std::string AHost, TQLXLoggerLogLevel ALogLevel) {
  TQLXLoggerOutputInformation result;
  // Parameters are taken by value and moved into place, so a caller passing temporaries pays no
  // copy.
  result.Values = std::move(AValues);
  result.ValueNames = std::move(AValueNames);
  result.OutputParameters = AOutputParameters;
  result.Format = std::move(AFormat);
  result.Outputs = AOutputs;
  result.Indent = AIndent;
  result.TimeStamp = ATimeStamp;
  result.ProcessID = AProcessID;
  result.ThreadID = AThreadID;
  result.MemoryUsage = AMemoryUsage;
  result.ID = std::move(AID);
  result.Host = std::move(AHost);
  result.LogLevel = ALogLevel;
  return result;
}

TQLXLoggerOutputInformation TQLXLoggerOutputInformation::Default() {
  TQLXLoggerOutputInformation result;
  result.TimeStamp = Now();
  return result;
}

}  // namespace didu
