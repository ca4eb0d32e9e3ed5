#include <diduzedido/utils/OutputInformation.h>

namespace didu {

TQLXLoggerOutputInformation TQLXLoggerOutputInformation::Create(
    TQLXLoggerValueArray AValues, TQLXLoggerStringArray AValueNames, TQLXLoggerOutputParameters AOutputParameters,
    std::string AFormat, TQLXLoggerOutputs AOutputs, int32_t AIndent, TDateTime ATimeStamp, uint32_t AProcessID,
    uint32_t AThreadID, uint32_t AMemoryUsage, std::string AID, std::string AHost, TQLXLoggerLogLevel ALogLevel) {
  TQLXLoggerOutputInformation result;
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

// A field added to the record must be swapped too: the size the usual toolchain gives reminds.
#if defined(__GLIBCXX__) && !defined(_GLIBCXX_DEBUG) && defined(__x86_64__)
static_assert(sizeof(TQLXLoggerOutputInformation) == 448, "swap every field of the record");
#endif

void swap(TQLXLoggerOutputInformation& ALeft, TQLXLoggerOutputInformation& ARight) noexcept {
  using std::swap;
  swap(ALeft.Values, ARight.Values);
  swap(ALeft.LogLevel, ARight.LogLevel);
  swap(ALeft.Indent, ARight.Indent);
  swap(ALeft.ValueNames, ARight.ValueNames);
  swap(ALeft.OutputParameters, ARight.OutputParameters);
  swap(ALeft.TimeStampOutput, ARight.TimeStampOutput);
  swap(ALeft.ProcessIDOutput, ARight.ProcessIDOutput);
  swap(ALeft.MemoryUsageOutput, ARight.MemoryUsageOutput);
  swap(ALeft.ThreadIDOutput, ARight.ThreadIDOutput);
  swap(ALeft.ValueOutput, ARight.ValueOutput);
  swap(ALeft.TypeOutput, ARight.TypeOutput);
  swap(ALeft.NameOutput, ARight.NameOutput);
  swap(ALeft.LogLevelOutput, ARight.LogLevelOutput);
  swap(ALeft.TimeStamp, ARight.TimeStamp);
  swap(ALeft.ProcessID, ARight.ProcessID);
  swap(ALeft.MemoryUsage, ARight.MemoryUsage);
  swap(ALeft.ThreadID, ARight.ThreadID);
  swap(ALeft.Format, ARight.Format);
  swap(ALeft.Outputs, ARight.Outputs);
  swap(ALeft.ID, ARight.ID);
  swap(ALeft.Host, ARight.Host);
}

}  // namespace didu
