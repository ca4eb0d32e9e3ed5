#include <cstddef>
#include <utility>

#include <diduzedido/handlers/TextOutputHandler.h>
#include <diduzedido/rtl/Reflection.h>
#include <diduzedido/utils/LoggerUtils.h>

#include "rtl/BuiltInTypes.h"
#include "rtl/VirtualOverride.h"

namespace didu {

namespace {

// Tells a subclass's own GetOutputText or DoStripHtml.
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
  std::string text = DoStripHtml(TQLXLoggerUtils::GetConcatenatedLogMessage(AOutputInformation, true, u'\0'));
  text += "\r\n";
  return text;
}

void TQLXLoggerTextOutputHandler::AppendOutputText(std::string& AText,
                                                   const TQLXLoggerOutputInformation& AOutputInformation) {
  static const std::ptrdiff_t textSlot = VirtualSlotOf(&TQLXLoggerTextOutputHandler::GetOutputText);
  static const std::ptrdiff_t stripSlot = VirtualSlotOf(&TQLXLoggerTextOutputHandler::DoStripHtml);
  if (GTextHandlerVtable.ReplacedIn(this, textSlot) || GTextHandlerVtable.ReplacedIn(this, stripSlot)) {
    AText += GetOutputText(AOutputInformation);
    return;
  }
  TQLXLoggerUtils::AssembleLogLine(FLine, AOutputInformation, true, u'\0');
  if (StripHtml()) {
    TQLXLoggerUtils::StripHTMLInto(FLine, FStripped);
    AText += FStripped;
  } else {
    AText += FLine;
  }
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
