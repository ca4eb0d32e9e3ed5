#include <utility>

#include <diduzedido/handlers/TextOutputHandler.h>
#include <diduzedido/rtl/Reflection.h>
#include <diduzedido/utils/LoggerUtils.h>

#include "rtl/BuiltInTypes.h"

namespace didu {

TQLXLoggerTextOutputHandler::TQLXLoggerTextOutputHandler() { SetStripHtml(true); }

TQLXLoggerTextOutputHandler::TQLXLoggerTextOutputHandler(std::string AFileName)
    : TQLXLoggerCustomFileOutputHandler(std::move(AFileName)) {}

std::string TQLXLoggerTextOutputHandler::GetOutputText(const TQLXLoggerOutputInformation& AOutputInformation) {
  std::string text = DoStripHtml(TQLXLoggerUtils::GetConcatenatedLogMessage(AOutputInformation, true, u'\0'));
  text += "\r\n";
  return text;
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
