#include <atomic>
#include <string>

#include <diduzedido/handlers/ConsoleOutputHandler.h>
#include <diduzedido/rtl/Reflection.h>
#include <diduzedido/utils/LoggerUtils.h>

#include "rtl/BuiltInTypes.h"
#include "rtl/DebugOutput.h"
#include "rtl/VirtualOverride.h"

namespace didu {
namespace {

// The handler's own vtable, taken in its constructor, to tell whether a subclass replaced
// LogString.
std::atomic<const void* const*> gConsoleHandlerVtable{nullptr};

int PriorityOf(TQLXLoggerLogLevel ALevel) noexcept {
  switch (ALevel) {
    case TQLXLoggerLogLevel::Info: return DebugPriorityInfo;
    case TQLXLoggerLogLevel::Custom: return DebugPriorityNotice;
    case TQLXLoggerLogLevel::Warning: return DebugPriorityWarning;
    case TQLXLoggerLogLevel::Error:
    case TQLXLoggerLogLevel::Exception: return DebugPriorityError;
    default: return DebugPriorityDebug;  // Trace, Debug and All
  }
}

}  // namespace

TQLXLoggerConsoleOutputHandler::TQLXLoggerConsoleOutputHandler() {
  gConsoleHandlerVtable.store(VtableOf(this), std::memory_order_relaxed);
  SetStripHtml(true);
}

void TQLXLoggerConsoleOutputHandler::LogString(std::string_view AValue) { TQLXLoggerUtils::LogToConsole(AValue); }

void TQLXLoggerConsoleOutputHandler::LogOutput(const TQLXLoggerOutputInformation& AOutputInformation) {
  // One entry is one message of the channel, so no line end is added.
  const std::string line = DoStripHtml(TQLXLoggerUtils::GetConcatenatedLogMessage(AOutputInformation, true, u'\0'));
  static const std::ptrdiff_t slot = VirtualSlotOf(&TQLXLoggerConsoleOutputHandler::LogString);
  if (ReplacesVirtual(this, gConsoleHandlerVtable.load(std::memory_order_relaxed), slot)) return LogString(line);
  // LogString is the channel's own, which takes the line alone: the entry goes with its
  // level and pieces instead, so the journal can filter and query them.
  const std::string name = DoStripHtml(AOutputInformation.NameOutput);
  const std::string value = DoStripHtml(AOutputInformation.ValueOutput);
  const std::string type = DoStripHtml(AOutputInformation.TypeOutput);
  OutputDebugEntry({.Message = line,
                    .Priority = PriorityOf(AOutputInformation.LogLevel),
                    .Fields = TDebugEntryFields{.Id = AOutputInformation.ID,
                                                .Level = ToString(AOutputInformation.LogLevel),
                                                .Name = name,
                                                .Value = value,
                                                .Type = type,
                                                .Indent = AOutputInformation.Indent,
                                                .ThreadId = AOutputInformation.ThreadID,
                                                .CodeFile = AOutputInformation.Location.file_name(),
                                                .CodeLine = AOutputInformation.Location.line(),
                                                .CodeFunction = AOutputInformation.Location.function_name()}});
}

}  // namespace didu

DIDU_REFLECT_BUILT_IN(ConsoleOutputHandler) {
  using namespace didu;
  ReflectClass<TQLXLoggerConsoleOutputHandler, TQLXLoggerBaseOutputHandler>("TQLXLoggerConsoleOutputHandler")
      .Constructor<>();
  RegisterClass(TypeInfoOf<TQLXLoggerConsoleOutputHandler>());
}
