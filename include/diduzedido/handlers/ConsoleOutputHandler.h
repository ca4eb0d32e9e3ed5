// TQLXLoggerConsoleOutputHandler: hands every accepted entry, as one line without a line
// end, to the debug-output channel: the system journal on this platform, with the entry's
// level as its priority and its ID, level, name, value, type, indent and thread ID as
// fields of their own (/dev/log when there is no journal).
#pragma once

#include <string_view>

#include <diduzedido/handlers/BaseOutputHandler.h>

namespace didu {

class TQLXLoggerConsoleOutputHandler : public TQLXLoggerBaseOutputHandler {
 public:
  // Strips HTML mark-up by default: a debug monitor shows plain text.
  TQLXLoggerConsoleOutputHandler();
  // Queued entries are written while the whole handler still exists.
  ~TQLXLoggerConsoleOutputHandler() override { FinishAsynchronousWriting(); }

  // Hands one finished line to the debug-output channel, at the debug priority and
  // without the entry's fields. Override it to send the line elsewhere while keeping the
  // line building: LogOutput then passes every line to the override (and nothing to the
  // channel unless the override calls this base version).
  virtual void LogString(std::string_view AValue);

 protected:
  // Sends the entry with its level and pieces while LogString is not overridden.
  void LogOutput(const TQLXLoggerOutputInformation& AOutputInformation) override;
};

}  // namespace didu
