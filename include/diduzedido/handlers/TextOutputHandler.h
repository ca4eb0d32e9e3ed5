// TQLXLoggerTextOutputHandler: appends one plain line per entry to a text file, in the
// system's ANSI code page (Windows-1252), each line ended by CR LF, without a byte-order
// mark.
#pragma once

#include <string>

#include <diduzedido/handlers/CustomFileOutputHandler.h>

namespace didu {

class TQLXLoggerTextOutputHandler : public TQLXLoggerCustomFileOutputHandler {
 public:
  // Writes <documents folder>/<executable name>.log and strips HTML mark-up.
  TQLXLoggerTextOutputHandler();
  // Writes to exactly AFileName and keeps HTML mark-up (StripHtml stays False).
  explicit TQLXLoggerTextOutputHandler(std::string AFileName);
  // Queued entries are written while the whole handler still exists.
  ~TQLXLoggerTextOutputHandler() override { FinishAsynchronousWriting(); }

 protected:
  // The entry's indented line, stripped when StripHtml is on, followed by CR LF.
  std::string GetOutputText(const TQLXLoggerOutputInformation& AOutputInformation) override;
  // The same text built in place, unless a subclass replaced GetOutputText.
  void AppendOutputText(std::string& AText, const TQLXLoggerOutputInformation& AOutputInformation) override;

 private:
  // Appends the entry's line, stripped as DoStripHtml says, and CR LF.
  void AppendLine(std::string& AText, const TQLXLoggerOutputInformation& AEntry);

  // The line of the entry being appended and its stripped form, reused from entry to entry
  // (entries are appended under the handler's lock).
  std::string FLine;
  std::string FStripped;
};

}  // namespace didu
