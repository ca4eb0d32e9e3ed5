#include "core/LoggerThreadState.h"

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cstdint>
#include <thread>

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
    state = states->Entries.emplace_back(TThreadStateEntry{ASerial, ALife, std::make_unique<TLoggerThreadState>()})
                .State.get();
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

namespace {
// The shard of a registration's count a thread's calls go to: threads take them in turn.
DIDU_ENTRY_PATH_TLS thread_local constinit size_t tCallShard = SIZE_MAX;
}  // namespace

THandlerRegistration::TShard& THandlerRegistration::ThisThreadsShard() const noexcept {
  if (tCallShard == SIZE_MAX) [[unlikely]] {
    static std::atomic<size_t> threads{0};
    tCallShard = threads.fetch_add(1, std::memory_order_relaxed) % kShards;
  }
  return FShards[tCallShard];
}

// A shard found empty once after the list changed holds no call that began before: a call
// that begins later finds the new list and no longer counts here for long.
void THandlerRegistration::AwaitCallsEnded() const noexcept {
  for (const TShard& shard : FShards) {
    // Calls into a handler are short and unregistering is rare: waiting by polling keeps the
    // dispatch free of any wake-up.
    for (int polls = 0; shard.Calls.load(std::memory_order_seq_cst) != 0; ++polls) {
      if (polls < 64)
        std::this_thread::yield();
      else
        std::this_thread::sleep_for(std::chrono::microseconds(100));
    }
  }
}

void THandlerRegistration::RenewInChild() noexcept {
  for (TShard& shard : FShards) shard.Calls.store(0, std::memory_order_relaxed);
  ThisThreadsShard().Calls.store(detail::CallsOfThisThread(this), std::memory_order_relaxed);
}

void detail::ForgetThreadState(uint64_t ASerial) noexcept {
  if (tLastThreadState.Serial == ASerial) tLastThreadState = {};
  if (TThreadStates* states = TThreadStatesSlot::Peek())
    std::erase_if(states->Entries, [ASerial](const TThreadStateEntry& AEntry) { return AEntry.Serial == ASerial; });
}

}  // namespace didu
