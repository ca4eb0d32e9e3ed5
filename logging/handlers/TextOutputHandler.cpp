/*
 * Turns log entries into text lines that end in CR LF for a file handler. Each constructor records
 * the object's vtable in GTextHandlerVtable. AppendOutputText uses that record to tell whether a
 * subclass replaces GetOutputText. If one does, its result is appended; otherwise AppendLine
 * writes straight into the caller's buffer, with no temporary string.
 */
#include <cstddef>
#include <utility>

#include <diduzedido/handlers/TextOutputHandler.h>
#include <diduzedido/rtl/Reflection.h>
#include <diduzedido/utils/LoggerUtils.h>

#include "rtl/BuiltInTypes.h"
#include "rtl/VirtualOverride.h"

namespace didu {

namespace {

// Tells a subclass's own GetOutputText.
TOwnVtable GTextHandlerVtable;

}  // namespace

TQLXLoggerTextOutputHandler::TQLXLoggerTextOutputHandler() {
  GTextHandlerVtable.Remember(this);
  SetStripHtml(true);
}

TQLXLoggerTextOutputHandler::TQLXLoggerTextOutputHandler(std::string AFileName)
    : TQLXLoggerCustomFileOutputHandler(std::move(AFileName)) {
  GTextHandlerVtable.Remember(this);
}

std::string TQLXLoggerTextOutputHandler::GetOutputText(const TQLXLoggerOutputInformation& AOutputInformation) {
  std::string text;
  AppendLine(text, AOutputInformation);
  return text;
}

void TQLXLoggerTextOutputHandler::AppendOutputText(std::string& AText,
                                                   const TQLXLoggerOutputInformation& AOutputInformation) {
  // The slot is worked out once, on the first call, and then shared by every instance.
  static const std::ptrdiff_t slot = VirtualSlotOf(&TQLXLoggerTextOutputHandler::GetOutputText);
  if (GTextHandlerVtable.ReplacedIn(this, slot))
    AText += GetOutputText(AOutputInformation);
  else
    AppendLine(AText, AOutputInformation);
}

void TQLXLoggerTextOutputHandler::AppendLine(std::string& AText, const TQLXLoggerOutputInformation& AEntry) {
  TQLXLoggerUtils::AssembleLogLine(FLine, AEntry, true, u'\0');
  // FLine and FStripped are members reused from entry to entry, not new buffers for each line.
  AText += StrippedLine(FLine, FStripped);
  AText += "\r\n";
}

}  // namespace didu

DIDU_REFLECT_BUILT_IN(TextOutputHandler) {
  using namespace didu;
  using THandler = TQLXLoggerTextOutputHandler;
  ReflectClass<THandler, TQLXLoggerCustomFileOutputHandler>("TQLXLoggerTextOutputHandler")
      .Constructor<>()
      .Constructor<std::string>();
  RegisterClass(TypeInfoOf<THandler>());
}
