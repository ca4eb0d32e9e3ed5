#include <diduzedido/handlers/ConsoleOutputHandler.h>
#include <diduzedido/rtl/Reflection.h>
#include <diduzedido/utils/LoggerUtils.h>

namespace didu {

TQLXLoggerConsoleOutputHandler::TQLXLoggerConsoleOutputHandler() { SetStripHtml(true); }

void TQLXLoggerConsoleOutputHandler::LogString(std::string_view AValue) { TQLXLoggerUtils::LogToConsole(AValue); }

void TQLXLoggerConsoleOutputHandler::LogOutput(const TQLXLoggerOutputInformation& AOutputInformation) {
  // One entry is one message of the channel, so no line end is added.
  LogString(DoStripHtml(TQLXLoggerUtils::GetConcatenatedLogMessage(AOutputInformation, true, u'\0')));
}

}  // namespace didu

DIDU_DEFINE_LINK_ANCHOR(ConsoleOutputHandler);

DIDU_REFLECT(TQLXLoggerConsoleOutputHandler) {
  using namespace didu;
  ReflectClass<TQLXLoggerConsoleOutputHandler, TQLXLoggerBaseOutputHandler>("TQLXLoggerConsoleOutputHandler")
      .Constructor<>();
  RegisterClass(TypeInfoOf<TQLXLoggerConsoleOutputHandler>());
}
