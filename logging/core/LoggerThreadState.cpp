#include "core/LoggerThreadState.h"

#include <algorithm>
#include <atomic>

namespace didu {

namespace {

struct TThreadStateEntry {
  uint64_t Serial;
  std::weak_ptr<TLateThreadState> Life;
  std::unique_ptr<TLoggerThreadState> State;
};

// A thread's states, one per logger it has logged through.
struct TThreadStates {
  std::vector<TThreadStateEntry> Entries;

  ~TThreadStates() { detail::tLastThreadState = {}; }
  // Frees the states of loggers destroyed since, so that a long-lived thread does not keep
  // one for every logger it ever used.
  void ForgetDestroyedLoggers() {
    std::erase_if(Entries, [](const TThreadStateEntry& AEntry) { return AEntry.Life.expired(); });
  }
};

using TThreadStatesSlot = TThreadLocalSlot<TThreadStates>;

}  // namespace

uint64_t detail::NewLoggerSerial() noexcept {
  static std::atomic<uint64_t> serials{0};
  return serials.fetch_add(1, std::memory_order_relaxed) + 1;
}

TLoggerThreadState* detail::ThreadStateOf(uint64_t ASerial, const std::shared_ptr<TLateThreadState>& ALife) {
  TThreadStates* states = TThreadStatesSlot::Get();
  if (!states) return nullptr;
  auto found = std::find_if(states->Entries.begin(), states->Entries.end(),
                            [ASerial](const TThreadStateEntry& AEntry) { return AEntry.Serial == ASerial; });
  TLoggerThreadState* state = nullptr;
  if (found != states->Entries.end()) {
    state = found->State.get();
  } else {
    states->ForgetDestroyedLoggers();
    state = states->Entries.emplace_back(ASerial, ALife, std::make_unique<TLoggerThreadState>()).State.get();
  }
  tLastThreadState = {ASerial, state};
  return state;
}

uint32_t detail::CallsOfThisThread(const THandlerRegistration* ARegistration) noexcept {
  const TThreadStates* states = TThreadStatesSlot::Peek();
  if (!states) return 0;
  uint32_t calls = 0;
  for (const TThreadStateEntry& entry : states->Entries)
    calls += static_cast<uint32_t>(
        std::count(entry.State->HandlerCalls.begin(), entry.State->HandlerCalls.end(), ARegistration));
  return calls;
}

void THandlerRegistration::RenewInChild() noexcept {
  Calls.store(detail::CallsOfThisThread(this), std::memory_order_relaxed);
}

void detail::ForgetThreadState(uint64_t ASerial) noexcept {
  if (tLastThreadState.Serial == ASerial) tLastThreadState = {};
  if (TThreadStates* states = TThreadStatesSlot::Get())
    std::erase_if(states->Entries, [ASerial](const TThreadStateEntry& AEntry) { return AEntry.Serial == ASerial; });
}

}  // namespace didu
