// The logger's two handler lists and the dispatch of one entry.
#include <algorithm>

#include <diduzedido/core/Logger.h>

namespace didu {

void TQLXCustomLogger::LogOutputInformation(const TQLXLoggerOutputInformation& AOutputInformation) {
  // Handlers get the record read-only, so it needs no copy. The counts are fixed when each
  // loop starts, as handlers must not change the lists while an entry is dispatched.
  const size_t registered = FOutputHandlers.size();
  for (size_t i = 0; i < registered; ++i) FOutputHandlers[i]->Log(AOutputInformation);
  const size_t managed = FManagedOutputHandlers.size();
  for (size_t i = 0; i < managed; ++i) FManagedOutputHandlers[i]->Log(AOutputInformation);
  if (OnOutput) OnOutput(this, AOutputInformation);
}

void TQLXCustomLogger::RegisterOutputHandler(TQLXLoggerBaseOutputHandler* AOutputHandler) {
  FOutputHandlers.push_back(AOutputHandler);
}

void TQLXCustomLogger::RegisterOutputHandlers(std::span<TQLXLoggerBaseOutputHandler* const> AOutputHandlers) {
  for (TQLXLoggerBaseOutputHandler* handler : AOutputHandlers) RegisterOutputHandler(handler);
}

TQLXLoggerBaseOutputHandler* TQLXCustomLogger::RegisterManagedOutputHandler(
    std::unique_ptr<TQLXLoggerBaseOutputHandler> AOutputHandler) {
  FManagedOutputHandlers.push_back(std::move(AOutputHandler));
  return FManagedOutputHandlers.back().get();
}

TQLXLoggerBaseOutputHandler* TQLXCustomLogger::RegisterOutputHandlerClass(
    TQLXLoggerBaseOutputHandlerClass AOutputHandlerClass, const TQLXLoggerValueArray& AParameters) {
  if (!AOutputHandlerClass) return nullptr;
  for (const TRttiConstructor* constructor : AOutputHandlerClass->GetConstructors()) {
    // A C++ constructor makes only its own class, so an ancestor's cannot make this one.
    if (constructor->DeclaringType() != AOutputHandlerClass) continue;
    if (constructor->ParameterCount() != AParameters.size()) continue;
    std::unique_ptr<TObject> made = constructor->Invoke(AParameters);
    auto* handler = dynamic_cast<TQLXLoggerBaseOutputHandler*>(made.get());
    if (!handler) return nullptr;
    made.release();
    return RegisterManagedOutputHandler(std::unique_ptr<TQLXLoggerBaseOutputHandler>(handler));
  }
  return nullptr;
}

void TQLXCustomLogger::UnregisterOutputHandler(TQLXLoggerBaseOutputHandler* AOutputHandler) {
  auto registered = std::find(FOutputHandlers.begin(), FOutputHandlers.end(), AOutputHandler);
  if (registered != FOutputHandlers.end()) FOutputHandlers.erase(registered);
  auto managed = std::find_if(FManagedOutputHandlers.begin(), FManagedOutputHandlers.end(),
                              [&](const auto& AOwned) { return AOwned.get() == AOutputHandler; });
  if (managed != FManagedOutputHandlers.end()) FManagedOutputHandlers.erase(managed);
}

void TQLXCustomLogger::UnregisterOutputHandler(TQLXLoggerBaseOutputHandlerClass AOutputHandlerClass) {
  if (!AOutputHandlerClass) return;
  for (size_t i = FManagedOutputHandlers.size(); i-- > 0;)
    if (AOutputHandlerClass->IsInstance(FManagedOutputHandlers[i].get()))
      FManagedOutputHandlers.erase(FManagedOutputHandlers.begin() + static_cast<std::ptrdiff_t>(i));
}

void TQLXCustomLogger::UnregisterOutputHandlers(std::span<TQLXLoggerBaseOutputHandler* const> AOutputHandlers) {
  for (TQLXLoggerBaseOutputHandler* handler : AOutputHandlers) {
    auto registered = std::find(FOutputHandlers.begin(), FOutputHandlers.end(), handler);
    if (registered != FOutputHandlers.end()) FOutputHandlers.erase(registered);
  }
}

void TQLXCustomLogger::UnregisterAllOutputHandlers() {
  FOutputHandlers.clear();
  for (auto& handler : FManagedOutputHandlers) handler.reset();  // first to last
  FManagedOutputHandlers.clear();
}

void TQLXCustomLogger::ActivateAllOutputHandlers() {
  for (TQLXLoggerBaseOutputHandler* handler : FOutputHandlers) handler->SetActive(true);
  for (const auto& handler : FManagedOutputHandlers) handler->SetActive(true);
}

void TQLXCustomLogger::DeactivateAllOutputHandlers() {
  for (TQLXLoggerBaseOutputHandler* handler : FOutputHandlers) handler->SetActive(false);
  for (const auto& handler : FManagedOutputHandlers) handler->SetActive(false);
}

void TQLXCustomLogger::Clear() {
  FRootID = 0;
  for (TQLXLoggerBaseOutputHandler* handler : FOutputHandlers) handler->Clear();
  for (const auto& handler : FManagedOutputHandlers) handler->Clear();
}

}  // namespace didu
