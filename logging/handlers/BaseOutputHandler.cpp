#include <mutex>

#include <diduzedido/handlers/BaseOutputHandler.h>
#include <diduzedido/rtl/Reflection.h>
#include <diduzedido/utils/LoggerUtils.h>

#include "rtl/BuiltInTypes.h"

namespace didu {

namespace {

constexpr unsigned kHighestLevelOrdinal = static_cast<unsigned>(TQLXLoggerLogLevel::Custom);

}  // namespace

TQLXLoggerBaseOutputHandler::TQLXLoggerBaseOutputHandler() = default;

TQLXLoggerBaseOutputHandler::~TQLXLoggerBaseOutputHandler() = default;

void TQLXLoggerBaseOutputHandler::Log(const TQLXLoggerOutputInformation& AOutputInformation) {
  if (!Active()) return;
  // The set keeps eight bits only, so an ordinal past the last level must be refused
  // before the set is asked: it would otherwise alias a real level's bit.
  const TQLXLoggerLogLevel level = AOutputInformation.LogLevel;
  if (static_cast<unsigned>(level) > kHighestLevelOrdinal || !LogLevelFilters().Contains(level)) return;

  std::lock_guard lock(FCriticalSection);
  LogOutput(AOutputInformation);
}

void TQLXLoggerBaseOutputHandler::Clear() {}

void TQLXLoggerBaseOutputHandler::SetActive(bool AValue) { FActive.store(AValue, std::memory_order_relaxed); }

std::string TQLXLoggerBaseOutputHandler::DoStripHtml(std::string_view AValue) const {
  return StripHtml() ? TQLXLoggerUtils::StripHTML(AValue) : std::string(AValue);
}

}  // namespace didu

// The abstract base is described for the component stream but never registered by name:
// a configuration cannot create a handler that has no LogOutput.
DIDU_REFLECT_BUILT_IN(BaseOutputHandler) {
  using namespace didu;
  using THandler = TQLXLoggerBaseOutputHandler;
  ReflectClass<THandler, TPersistent>("TQLXLoggerBaseOutputHandler")
      .Published("Active", &THandler::Active, &THandler::SetActive)
      .Published("ApplyOutputParameters", &THandler::ApplyOutputParameters, &THandler::SetApplyOutputParameters)
      .Published("Name", &THandler::Name, &THandler::SetName)
      .Published("StripHtml", &THandler::StripHtml, &THandler::SetStripHtml)
      .Default(false);
}
