// The logger's two handler lists and the dispatch of one entry.
#include <algorithm>

#include <diduzedido/core/Logger.h>
#include <diduzedido/rtl/Exceptions.h>

namespace didu {

// Each nesting depth has its own snapshot vector, and a handler that logs through this logger
// starts a nested dispatch. The vectors are kept between calls so their buffers are reused, and a
// depth deeper than any seen before adds one.
void TQLXCustomLogger::LogOutputInformation(const TQLXLoggerOutputInformation& AOutputInformation) {
  // Handlers get the record read-only, so it needs no copy.
  if (FDispatchSnapshots.size() <= static_cast<size_t>(FDispatchDepth)) FDispatchSnapshots.emplace_back();
  // This is the slot for the current depth. A nested dispatch uses the next slot, so it does not
  // overwrite the list the outer walk is still iterating.
  TQLXLoggerOutputHandlers& handlers = FDispatchSnapshots[static_cast<size_t>(FDispatchDepth)];
  // Copies the handlers in and raises the depth; until EndDispatch, releasing a managed handler
  // only retires it.
  BeginDispatch(handlers);
  // Lowers the depth again even when a handler throws. Without it the depth would stay raised and
  // retired handlers would never be freed.
  struct TEnd {
    TQLXCustomLogger& Logger;
    ~TEnd() { Logger.EndDispatch(); }
  } end{*this};
  // Taken after the snapshot. The registering and releasing calls raise it, so a mismatch means
  // the lists changed during this walk.
  const uint64_t version = FHandlerListVersion;
  for (TQLXLoggerBaseOutputHandler* handler : handlers) {
    // The lookup is paid only after a change. A handler removed meanwhile is skipped; a managed
    // one still lives in FRetiredOutputHandlers, so its pointer is still valid to compare.
    // Handlers added meanwhile are not in the snapshot and miss this entry.
    if (FHandlerListVersion != version && !IsStillRegistered(handler)) continue;
    // Only a handler that took the entry uses its ID up: one whose gate refused it, or
    // whose writing failed, leaves nothing written.
    if (handler->Log(AOutputInformation)) ++FDispatchedEntries;
  }
  // OnOutput runs after all handlers and counts as one more entry taken.
  if (OnOutput) {
    OnOutput(this, AOutputInformation);
    ++FDispatchedEntries;
  }
}

// Raw handlers come first, in registration order, then managed ones. assign replaces whatever an
// earlier dispatch at this depth left.
void TQLXCustomLogger::BeginDispatch(TQLXLoggerOutputHandlers& ASnapshot) {
  ASnapshot.assign(FOutputHandlers.begin(), FOutputHandlers.end());
  for (const auto& handler : FManagedOutputHandlers) ASnapshot.push_back(handler.get());
  ++FDispatchDepth;
}

void TQLXCustomLogger::EndDispatch() noexcept {
  // Nested dispatches only lower the depth; the outermost one, reaching zero, frees what was
  // retired.
  if (--FDispatchDepth > 0 || FRetiredOutputHandlers.empty()) return;
  // Frees what was unregistered during the dispatch, first to last.
  TQLXLoggerManagedOutputHandlers retired = std::move(FRetiredOutputHandlers);
  FRetiredOutputHandlers.clear();
  for (auto& handler : retired) handler.reset();
}

// Linear in both lists; called only once a walk sees the version changed.
bool TQLXCustomLogger::IsStillRegistered(TQLXLoggerBaseOutputHandler* AHandler) const noexcept {
  if (std::find(FOutputHandlers.begin(), FOutputHandlers.end(), AHandler) != FOutputHandlers.end()) return true;
  return std::any_of(FManagedOutputHandlers.begin(), FManagedOutputHandlers.end(),
                     [&](const auto& AOwned) { return AOwned.get() == AHandler; });
}

// During a dispatch a snapshot may still hold this pointer, so destruction waits for the outermost
// EndDispatch; otherwise the handler is destroyed here. The version rises either way, so a running
// walk checks before calling it.
void TQLXCustomLogger::ReleaseManagedOutputHandler(std::unique_ptr<TQLXLoggerBaseOutputHandler> AHandler) {
  ++FHandlerListVersion;
  if (FDispatchDepth > 0)
    FRetiredOutputHandlers.push_back(std::move(AHandler));
  else
    AHandler.reset();
}

void TQLXCustomLogger::ReleaseAllManagedOutputHandlers() {
  TQLXLoggerManagedOutputHandlers managed = std::move(FManagedOutputHandlers);
  FManagedOutputHandlers.clear();
  // Each handler goes through ReleaseManagedOutputHandler, so during a dispatch all are deferred
  // and the version rises once per handler.
  for (auto& handler : managed) ReleaseManagedOutputHandler(std::move(handler));  // first to last
}

// The caller keeps ownership. Duplicates are not checked: a pointer registered twice is called
// twice per entry, and each UnregisterOutputHandler call removes one occurrence.
void TQLXCustomLogger::RegisterOutputHandler(TQLXLoggerBaseOutputHandler* AOutputHandler) {
  if (!AOutputHandler) throw EArgumentNilException("RegisterOutputHandler needs a handler");
  FOutputHandlers.push_back(AOutputHandler);
  ++FHandlerListVersion;
}

void TQLXCustomLogger::RegisterOutputHandlers(std::span<TQLXLoggerBaseOutputHandler* const> AOutputHandlers) {
  // A null in the span throws after the handlers before it have already been registered.
  for (TQLXLoggerBaseOutputHandler* handler : AOutputHandlers) RegisterOutputHandler(handler);
}

TQLXLoggerBaseOutputHandler* TQLXCustomLogger::RegisterManagedOutputHandler(
    std::unique_ptr<TQLXLoggerBaseOutputHandler> AOutputHandler) {
  if (!AOutputHandler) throw EArgumentNilException("RegisterManagedOutputHandler needs a handler");
  FManagedOutputHandlers.push_back(std::move(AOutputHandler));
  ++FHandlerListVersion;
  // The pointer stays valid until the handler is unregistered and released; vector growth moves
  // the unique_ptr but not the object.
  return FManagedOutputHandlers.back().get();
}

TQLXLoggerBaseOutputHandler* TQLXCustomLogger::RegisterOutputHandlerClass(
    TQLXLoggerBaseOutputHandlerClass AOutputHandlerClass, const TQLXLoggerValueArray& AParameters) {
  // A null class registers nothing.
  if (!AOutputHandlerClass) return nullptr;
  for (const TRttiConstructor* constructor : AOutputHandlerClass->GetConstructors()) {
    // A C++ constructor makes only its own class, so an ancestor's cannot make this one.
    if (constructor->DeclaringType() != AOutputHandlerClass) continue;
    // Only the count is compared, and only the first constructor of this exact class with that
    // count is tried. For example, with constructors () and (x) and one parameter given, (x) is
    // invoked.
    if (constructor->ParameterCount() != AParameters.size()) continue;
    std::unique_ptr<TObject> made = constructor->Invoke(AParameters);
    auto* handler = dynamic_cast<TQLXLoggerBaseOutputHandler*>(made.get());
    // An object that is not a handler is destroyed by made, and nothing is registered.
    if (!handler) return nullptr;
    // Ownership passes from made to the registry, with no second delete.
    made.release();
    return RegisterManagedOutputHandler(std::unique_ptr<TQLXLoggerBaseOutputHandler>(handler));
  }
  // With no matching constructor the result is nullptr and the lists are unchanged.
  return nullptr;
}

void TQLXCustomLogger::UnregisterOutputHandler(TQLXLoggerBaseOutputHandler* AOutputHandler) {
  // A pointer found in neither list, null included, changes nothing.
  auto registered = std::find(FOutputHandlers.begin(), FOutputHandlers.end(), AOutputHandler);
  if (registered != FOutputHandlers.end()) {
    FOutputHandlers.erase(registered);
    ++FHandlerListVersion;
    // What an asynchronous handler accepted is written before the caller takes it back.
    AOutputHandler->Flush();
  }
  auto managed = std::find_if(FManagedOutputHandlers.begin(), FManagedOutputHandlers.end(),
                              [&](const auto& AOwned) { return AOwned.get() == AOutputHandler; });
  if (managed == FManagedOutputHandlers.end()) return;
  // Moved out before the erase so the handler outlives its slot and its release can be deferred.
  std::unique_ptr<TQLXLoggerBaseOutputHandler> handler = std::move(*managed);
  FManagedOutputHandlers.erase(managed);
  ReleaseManagedOutputHandler(std::move(handler));
}

void TQLXCustomLogger::UnregisterOutputHandler(TQLXLoggerBaseOutputHandlerClass AOutputHandlerClass) {
  if (!AOutputHandlerClass) return;
  // Walks backward so erasing index i shifts only entries already checked. Only managed handlers
  // are matched; raw ones of that class stay registered.
  for (size_t i = FManagedOutputHandlers.size(); i-- > 0;) {
    if (!AOutputHandlerClass->IsInstance(FManagedOutputHandlers[i].get())) continue;
    std::unique_ptr<TQLXLoggerBaseOutputHandler> handler = std::move(FManagedOutputHandlers[i]);
    FManagedOutputHandlers.erase(FManagedOutputHandlers.begin() + static_cast<std::ptrdiff_t>(i));
    ReleaseManagedOutputHandler(std::move(handler));
  }
}

void TQLXCustomLogger::UnregisterOutputHandlers(std::span<TQLXLoggerBaseOutputHandler* const> AOutputHandlers) {
  // Only the raw list is searched. A managed handler in the span stays registered, unlike with the
  // single-pointer overload.
  for (TQLXLoggerBaseOutputHandler* handler : AOutputHandlers) {
    auto registered = std::find(FOutputHandlers.begin(), FOutputHandlers.end(), handler);
    if (registered == FOutputHandlers.end()) continue;
    FOutputHandlers.erase(registered);
    ++FHandlerListVersion;
    handler->Flush();
  }
}

void TQLXCustomLogger::UnregisterAllOutputHandlers() {
  // Raw handlers are flushed before the list is dropped; managed ones are released, deferred
  // during a dispatch.
  for (TQLXLoggerBaseOutputHandler* handler : FOutputHandlers) handler->Flush();
  FOutputHandlers.clear();
  ReleaseAllManagedOutputHandlers();
}

void TQLXCustomLogger::ActivateAllOutputHandlers() {
  // Changes only the handlers, not the logger's own Active state or OnOutput.
  for (TQLXLoggerBaseOutputHandler* handler : FOutputHandlers) handler->SetActive(true);
  for (const auto& handler : FManagedOutputHandlers) handler->SetActive(true);
}

void TQLXCustomLogger::DeactivateAllOutputHandlers() {
  for (TQLXLoggerBaseOutputHandler* handler : FOutputHandlers) handler->SetActive(false);
  for (const auto& handler : FManagedOutputHandlers) handler->SetActive(false);
}

void TQLXCustomLogger::Clear() {
  // The next level call takes ID 0 again, so IDs repeat after a Clear.
  FRootID = 0;
  for (TQLXLoggerBaseOutputHandler* handler : FOutputHandlers) handler->Clear();
  for (const auto& handler : FManagedOutputHandlers) handler->Clear();
}

}  // namespace didu
