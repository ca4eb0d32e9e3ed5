// The logger's two handler lists and the dispatch of one entry. Threads dispatch without a
// lock: each walks a published list and counts itself into a registration for the time it
// calls the registration's handler, so that unregistering can wait for such calls to end.
#include <algorithm>

#include <diduzedido/core/Logger.h>
#include <diduzedido/rtl/Exceptions.h>

#include "core/LoggerThreadState.h"

namespace didu {

// One call into a registration's handler on the calling thread, unless the handler was
// unregistered since the list was published. Counting in before looking at the version
// pairs with unregistering, which advances the version before it looks at the count: one
// of the two sees the other.
class TQLXCustomLogger::THandlerCall {
 public:
  THandlerCall(const TQLXCustomLogger& ALogger, TLoggerThreadState& AState, const THandlerRegistration& ARegistration,
               uint64_t AListVersion)
      : FState(AState), FRegistration(&ARegistration) {
    FRegistration->Enter();
    if (ALogger.FHandlerListVersion.load(std::memory_order_seq_cst) != AListVersion) {
      const THandlerRegistration* current = ALogger.EnterCurrentRegistration(ARegistration);
      if (current != FRegistration) {
        FRegistration->Leave();
        FRegistration = current;
      }
      if (!FRegistration) return;
    }
    FState.HandlerCalls.push_back(FRegistration);
  }
  ~THandlerCall() {
    if (!FRegistration) return;
    FState.HandlerCalls.pop_back();
    FRegistration->Leave();
  }
  THandlerCall(const THandlerCall&) = delete;
  THandlerCall& operator=(const THandlerCall&) = delete;

  // The handler to call, or nullptr when it is no longer registered.
  TQLXLoggerBaseOutputHandler* Handler() const noexcept { return FRegistration ? FRegistration->Handler : nullptr; }

 private:
  TLoggerThreadState& FState;
  const THandlerRegistration* FRegistration;
};

// A dispatch on the calling thread, from its first handler to OnOutput.
class TQLXCustomLogger::TDispatchScope {
 public:
  TDispatchScope(const TQLXCustomLogger& ALogger, TLoggerThreadState& AState) noexcept
      : FLogger(ALogger), FState(AState) {
    ++FState.DispatchDepth;
  }
  ~TDispatchScope() { FLogger.EndDispatch(FState); }
  TDispatchScope(const TDispatchScope&) = delete;
  TDispatchScope& operator=(const TDispatchScope&) = delete;

 private:
  const TQLXCustomLogger& FLogger;
  TLoggerThreadState& FState;
};

template <class F>
void TQLXCustomLogger::ForEachHandler(TLoggerThreadState& AState, F&& AVisit) {
  const TDispatchList& handlers = CurrentHandlers(AState);
  const uint64_t version = AState.HandlersVersion;
  for (const auto& registration : handlers.Registrations) {
    const THandlerCall call(*this, AState, *registration, version);
    if (call.Handler()) AVisit(*call.Handler());
  }
}

template <class F>
void TQLXCustomLogger::VisitHandlers(F&& AVisit) {
  const TThreadStateLease state = ThreadState();
  const TDispatchScope dispatch(*this, *state);
  ForEachHandler(*state, AVisit);
}

void TQLXCustomLogger::LogOutputInformation(const TQLXLoggerOutputInformation& AOutputInformation) {
  // Handlers get the record read-only, so it needs no copy.
  const TThreadStateLease state = ThreadState();
  const TDispatchScope dispatch(*this, *state);
  // Only a handler that took the entry uses its ID up: one whose gate refused it, or whose
  // writing failed, leaves nothing written.
  ForEachHandler(*state, [&](TQLXLoggerBaseOutputHandler& AHandler) {
    if (AHandler.Log(AOutputInformation)) ++state->DispatchedEntries;
  });
  if (OnOutput) {
    OnOutput(this, AOutputInformation);
    ++state->DispatchedEntries;
  }
}

const TDispatchList& TQLXCustomLogger::CurrentHandlers(TLoggerThreadState& AState) const {
  if (FHandlerListVersion.load(std::memory_order_acquire) != AState.HandlersVersion) {
    const std::lock_guard lock(FHandlersLock);
    // An outer dispatch of this thread may still be walking the list it began with.
    if (AState.DispatchDepth > 0) AState.OutgrownHandlers.push_back(std::move(AState.Handlers));
    AState.Handlers = FDispatchList;
    AState.HandlersVersion = FHandlerListVersion.load(std::memory_order_relaxed);
  }
  return *AState.Handlers;
}

void TQLXCustomLogger::EndDispatch(TLoggerThreadState& AState) const noexcept {
  if (--AState.DispatchDepth > 0) return;
  if (!AState.OutgrownHandlers.empty()) AState.OutgrownHandlers.clear();
  if (AState.RetiredHandlers.empty()) return;
  // Frees what was unregistered during the dispatch, first to last, once other threads'
  // calls into it are over.
  TQLXLoggerManagedOutputHandlers retired = std::move(AState.RetiredHandlers);
  AState.RetiredHandlers.clear();
  const auto registrations = std::move(AState.RetiredRegistrations);
  AState.RetiredRegistrations.clear();
  AwaitCallsEnded(registrations);
  for (auto& handler : retired) handler.reset();
}

const THandlerRegistration* TQLXCustomLogger::EnterCurrentRegistration(
    const THandlerRegistration& ARegistration) const {
  const std::lock_guard lock(FHandlersLock);
  const THandlerRegistration* reRegistered = nullptr;
  for (const auto& registration : FDispatchList->Registrations) {
    if (registration.get() == &ARegistration) return &ARegistration;
    if (!reRegistered && registration->Handler == ARegistration.Handler) reRegistered = registration.get();
  }
  // Counted before the lock is let go, so that no unregistering can miss it.
  if (reRegistered) reRegistered->Enter();
  return reRegistered;
}

std::vector<std::shared_ptr<const THandlerRegistration>> TQLXCustomLogger::PublishHandlers() {
  // A handler still listed keeps its registration, and with it the count of its calls.
  std::vector<std::shared_ptr<const THandlerRegistration>> previous = FDispatchList->Registrations;
  auto list = std::make_shared<TDispatchList>();
  auto keep = [&](TQLXLoggerBaseOutputHandler* AHandler) {
    auto kept = std::find_if(previous.begin(), previous.end(), [&](const auto& ARegistration) {
      return ARegistration && ARegistration->Handler == AHandler;
    });
    if (kept == previous.end())
      list->Registrations.push_back(std::make_shared<const THandlerRegistration>(AHandler));
    else
      list->Registrations.push_back(std::move(*kept));
  };
  for (TQLXLoggerBaseOutputHandler* handler : FOutputHandlers) keep(handler);
  for (const auto& handler : FManagedOutputHandlers) keep(handler.get());
  FDispatchList = std::move(list);
  FHandlerListVersion.fetch_add(1, std::memory_order_seq_cst);
  std::erase(previous, nullptr);
  return previous;
}

void TQLXCustomLogger::AwaitCallsEnded(
    const std::vector<std::shared_ptr<const THandlerRegistration>>& ARemoved) const noexcept {
  for (const auto& registration : ARemoved) registration->AwaitCallsEnded();
}

void TQLXCustomLogger::UnregisterManagedWhere(const std::function<bool(const TQLXLoggerBaseOutputHandler*)>& AMatches) {
  TQLXLoggerManagedOutputHandlers unregistered;
  std::vector<std::shared_ptr<const THandlerRegistration>> removed;
  {
    const std::lock_guard lock(FHandlersLock);
    for (auto& handler : FManagedOutputHandlers)
      if (AMatches(handler.get())) unregistered.push_back(std::move(handler));
    if (unregistered.empty()) return;
    std::erase(FManagedOutputHandlers, nullptr);
    removed = PublishHandlers();
  }
  const TThreadStateLease state = ThreadState();
  if (state->DispatchDepth > 0) {
    // Inside a dispatch of this thread (a handler or OnOutput that unregisters) waiting could
    // hold the thread up for good: another thread's call may be waiting for a handler's lock
    // this thread holds. The handlers are freed when the dispatch is over.
    for (auto& registration : removed) state->RetiredRegistrations.push_back(std::move(registration));
    for (auto& handler : unregistered) state->RetiredHandlers.push_back(std::move(handler));
    return;
  }
  AwaitCallsEnded(removed);
  for (auto& handler : unregistered) handler.reset();  // first to last
}

void TQLXCustomLogger::RegisterOutputHandler(TQLXLoggerBaseOutputHandler* AOutputHandler) {
  if (!AOutputHandler) throw EArgumentNilException("RegisterOutputHandler needs a handler");
  const std::lock_guard lock(FHandlersLock);
  FOutputHandlers.push_back(AOutputHandler);
  PublishHandlers();
}

void TQLXCustomLogger::RegisterOutputHandlers(std::span<TQLXLoggerBaseOutputHandler* const> AOutputHandlers) {
  for (TQLXLoggerBaseOutputHandler* handler : AOutputHandlers) RegisterOutputHandler(handler);
}

TQLXLoggerBaseOutputHandler* TQLXCustomLogger::RegisterManagedOutputHandler(
    std::unique_ptr<TQLXLoggerBaseOutputHandler> AOutputHandler) {
  if (!AOutputHandler) throw EArgumentNilException("RegisterManagedOutputHandler needs a handler");
  TQLXLoggerBaseOutputHandler* handler = AOutputHandler.get();
  const std::lock_guard lock(FHandlersLock);
  FManagedOutputHandlers.push_back(std::move(AOutputHandler));
  PublishHandlers();
  return handler;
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
  UnregisterOutputHandlers(std::span(&AOutputHandler, 1));
  UnregisterManagedWhere(
      [AOutputHandler](const TQLXLoggerBaseOutputHandler* AHandler) { return AHandler == AOutputHandler; });
}

void TQLXCustomLogger::UnregisterOutputHandler(TQLXLoggerBaseOutputHandlerClass AOutputHandlerClass) {
  if (!AOutputHandlerClass) return;
  UnregisterManagedWhere([AOutputHandlerClass](const TQLXLoggerBaseOutputHandler* AHandler) {
    return AOutputHandlerClass->IsInstance(AHandler);
  });
}

void TQLXCustomLogger::UnregisterOutputHandlers(std::span<TQLXLoggerBaseOutputHandler* const> AOutputHandlers) {
  TQLXLoggerOutputHandlers unregistered;
  std::vector<std::shared_ptr<const THandlerRegistration>> removed;
  {
    const std::lock_guard lock(FHandlersLock);
    for (TQLXLoggerBaseOutputHandler* handler : AOutputHandlers) {
      auto registered = std::find(FOutputHandlers.begin(), FOutputHandlers.end(), handler);
      if (registered == FOutputHandlers.end()) continue;
      FOutputHandlers.erase(registered);
      unregistered.push_back(handler);
    }
    if (unregistered.empty()) return;
    removed = PublishHandlers();
  }
  // Inside a dispatch of this thread the calls under way are not waited for (see
  // UnregisterManagedWhere); the dispatch itself calls the handler no more.
  if (ThreadState()->DispatchDepth == 0) AwaitCallsEnded(removed);
  // What an asynchronous handler accepted is written before the caller takes it back.
  for (TQLXLoggerBaseOutputHandler* handler : unregistered) handler->Flush();
}

void TQLXCustomLogger::UnregisterAllOutputHandlers() {
  TQLXLoggerOutputHandlers registered;
  {
    const std::lock_guard lock(FHandlersLock);
    registered = FOutputHandlers;
  }
  UnregisterOutputHandlers(registered);
  UnregisterManagedWhere([](const TQLXLoggerBaseOutputHandler*) { return true; });
}

void TQLXCustomLogger::ActivateAllOutputHandlers() {
  VisitHandlers([](TQLXLoggerBaseOutputHandler& AHandler) { AHandler.SetActive(true); });
}

void TQLXCustomLogger::DeactivateAllOutputHandlers() {
  VisitHandlers([](TQLXLoggerBaseOutputHandler& AHandler) { AHandler.SetActive(false); });
}

void TQLXCustomLogger::Clear() {
  SetRootID(0);
  VisitHandlers([](TQLXLoggerBaseOutputHandler& AHandler) { AHandler.Clear(); });
}

}  // namespace didu
