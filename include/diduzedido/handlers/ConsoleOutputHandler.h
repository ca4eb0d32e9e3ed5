// TQLXLoggerConsoleOutputHandler: hands every accepted entry, as one line without a line
// end, to the debug-output channel (the system log on this platform).
#pragma once

#include <string_view>

#include <diduzedido/handlers/BaseOutputHandler.h>

namespace didu {

class TQLXLoggerConsoleOutputHandler : public TQLXLoggerBaseOutputHandler {
 public:
  // Strips HTML mark-up by default: a debug monitor shows plain text.
  TQLXLoggerConsoleOutputHandler();

  // Hands one finished line to the debug-output channel. Override it to send the line
  // elsewhere while keeping the line building.
  virtual void LogString(std::string_view AValue);

 protected:
  void LogOutput(const TQLXLoggerOutputInformation& AOutputInformation) override;
};

}  // namespace didu
