// TQLXLoggerJsonOutputHandler: appends one JSON object per entry to a JSON Lines file
// (UTF-8, each object on one line ended by LF), for log readers and tools such as jq.
//
// Members of every object, in this order: "time" (ISO 8601 local time with microseconds
// and the UTC offset), "level", "id", "parent" (the ID up to its last full stop; null at
// the top level), "indent", "name" (null when empty), "type" (null when unknown), "value"
// (a number, boolean or string as the value's type says; an array for an entry of several
// values; a picture as base64 with "picture": true beside it; NaN and infinities as the
// strings "NaN", "Infinity", "-Infinity"; a float as the double nearest to it that is still
// of its kind: a finite long double beyond double's range as 1.7976931348623157e+308 with
// its sign (DBL_MAX, never "Infinity"), a nonzero one below double's smallest denormal as
// 5e-324 with its sign (never 0), negative zero as -0.0), "format" (only for formatted
// entries), "message" (the rendered line, without HTML while StripHtml is on), "pid",
// "tid", "memory", "host" and "color" ("#RRGGBB", only when the entry has a colour and
// ApplyOutputParameters is on).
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
