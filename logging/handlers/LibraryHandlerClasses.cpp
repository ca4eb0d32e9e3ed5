/*
 * Tells whether a runtime class is exactly one of five built-in handler classes, by comparing type
 * identities.
 */
#include "handlers/LibraryHandlerClasses.h"

#include <diduzedido/handlers/ConsoleOutputHandler.h>
#include <diduzedido/handlers/HtmlOutputHandler.h>
#include <diduzedido/handlers/JsonOutputHandler.h>
#include <diduzedido/handlers/TerminalOutputHandler.h>
#include <diduzedido/handlers/TextOutputHandler.h>

namespace didu {

bool IsLibraryHandlerClass(const std::type_info& AClass) noexcept {
  // Equality of typeid is exact, so a subclass of any of these classes gives false.
  return AClass == typeid(TQLXLoggerTextOutputHandler) || AClass == typeid(TQLXLoggerJsonOutputHandler) ||
         AClass == typeid(TQLXLoggerHtmlOutputHandler) || AClass == typeid(TQLXLoggerTerminalOutputHandler) ||
         AClass == typeid(TQLXLoggerConsoleOutputHandler);
}

}  // namespace didu
