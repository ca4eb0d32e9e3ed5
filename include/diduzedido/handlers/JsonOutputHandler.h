// TQLXLoggerJsonOutputHandler: appends one JSON object per entry to a JSON Lines file
// (UTF-8, each object on one line ended by LF), for log readers and tools such as jq.
//
// Members of every object, in this order: "time" (ISO 8601 local time with microseconds
// and the UTC offset), "level", "id", "parent" (the ID up to its last full stop; null at
// the top level), "indent", "name" (null when empty), "type" (null when unknown), "value"
// (a number, boolean or string as the value's type says; an array for an entry of several
// values; a picture as base64 with "picture": true beside it; NaN and infinities as the
// strings "NaN", "Infinity", "-Infinity"), "format" (only for formatted entries), "message"
// (the rendered line, without HTML while StripHtml is on), "pid", "tid", "memory", "host"
// and "color" ("#RRGGBB", only when the entry has a colour and ApplyOutputParameters is on).
// Ill-formed UTF-8 becomes U+FFFD and control characters are escaped, so every line parses.
#pragma once

#include <string>
#include <string_view>

#include <diduzedido/handlers/CustomFileOutputHandler.h>

namespace didu {

class TQLXLoggerJsonOutputHandler : public TQLXLoggerCustomFileOutputHandler {
 public:
  // Writes <documents folder>/<executable name>.jsonl.
  TQLXLoggerJsonOutputHandler();
  // Writes to exactly AFileName.
  explicit TQLXLoggerJsonOutputHandler(std::string AFileName);
  // Queued entries are written while the whole handler still exists.
  ~TQLXLoggerJsonOutputHandler() override { FinishAsynchronousWriting(); }

 protected:
  // The entry's JSON object followed by LF.
  std::string GetOutputText(const TQLXLoggerOutputInformation& AOutputInformation) override;
  std::string GetOutputExtension() const override;
  TEncoding GetOutputEncoding() const override;

 private:
  void WriteObject(const TQLXLoggerOutputInformation& AEntry, std::string_view AMessage, std::string& ALine) const;

  // The rendered line of the entry being written and its stripped form, reused from entry
  // to entry: entries are written one at a time, under the handler's lock.
  std::string FMessage;
  std::string FStripped;
};

}  // namespace didu
