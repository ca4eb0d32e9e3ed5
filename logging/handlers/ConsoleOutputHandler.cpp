#include <diduzedido/handlers/ConsoleOutputHandler.h>
#include <diduzedido/rtl/Reflection.h>
#include <diduzedido/utils/LoggerUtils.h>

#include "rtl/BuiltInTypes.h"

namespace didu {

TQLXLoggerConsoleOutputHandler::TQLXLoggerConsoleOutputHandler() { SetStripHtml(true); }

void TQLXLoggerConsoleOutputHandler::LogString(std::string_view AValue) { TQLXLoggerUtils::LogToConsole(AValue); }

void TQLXLoggerConsoleOutputHandler::LogOutput(const TQLXLoggerOutputInformation& AOutputInformation) {
  // One entry is one message of the channel, so no line end is added.
  LogString(DoStripHtml(TQLXLoggerUtils::GetConcatenatedLogMessage(AOutputInformation, true, u'\0')));
}

}  // namespace didu

DIDU_REFLECT_BUILT_IN(ConsoleOutputHandler) {
  using namespace didu;
  ReflectClass<TQLXLoggerConsoleOutputHandler, TQLXLoggerBaseOutputHandler>("TQLXLoggerConsoleOutputHandler")
      .Constructor<>();
  RegisterClass(TypeInfoOf<TQLXLoggerConsoleOutputHandler>());
}
