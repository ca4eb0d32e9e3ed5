#include "rtl/DebugOutput.h"

#include <time.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <cstdint>
#include <string>

#include "rtl/DatagramSend.h"
#include "rtl/JournalChannel.h"
#include "rtl/Paths.h"
#include "rtl/SystemLogSocket.h"

namespace didu {
namespace {

std::atomic<const TDebugOutputSink*> gInstalledSink{nullptr};

// The executable's name, read once. Made without a lock (the loser of a race throws its
// copy away), so a child forked in the middle never waits for it; kept for the process's
// whole life, for entries logged by static destructors too.
std::string_view ProgramIdentifier() {
  static std::atomic<const std::string*> cached{nullptr};
  const std::string* name = cached.load(std::memory_order_acquire);
  if (name == nullptr) {
    const std::string* made = new std::string(ExecutableName());
    if (cached.compare_exchange_strong(name, made, std::memory_order_acq_rel))
      name = made;
    else
      delete made;
  }
  return *name;
}

int64_t CoarseMonotonicNanoseconds() noexcept {
  timespec now{};
  ::clock_gettime(CLOCK_MONOTONIC_COARSE, &now);
  return int64_t{now.tv_sec} * 1'000'000'000 + now.tv_nsec;
}

// Whether entries go to the journal. The socket's presence is looked at again at most once
// a second, so a journald that starts, stops or restarts is followed without a stat per
// entry; a refused entry turns to /dev/log until the next look.
class TJournalRoute {
 public:
  bool Open() noexcept {
    const int64_t now = CoarseMonotonicNanoseconds();
    if (now < FNextLook.load(std::memory_order_acquire)) return FOpen.load(std::memory_order_relaxed);
    const bool open = JournalSocketExists();
    Remember(open, now);
    return open;
  }
  void Refused() noexcept { Remember(false, CoarseMonotonicNanoseconds()); }

 private:
  static constexpr int64_t kLookInterval = 1'000'000'000;

  void Remember(bool AOpen, int64_t ANow) noexcept {
    FOpen.store(AOpen, std::memory_order_relaxed);
    FNextLook.store(ANow + kLookInterval, std::memory_order_release);
  }

  std::atomic<bool> FOpen{false};
  std::atomic<int64_t> FNextLook{0};
};

constinit TJournalRoute gJournalRoute;

// The entries this process dropped while the channel was blocked and has not reported yet.
// The count is kept beside the process ID it belongs to, in one atomic word: a child forked
// meanwhile starts from nothing instead of reporting its parent's drops as its own, and
// needs no fork hook for it.
class TDroppedEntries {
 public:
  void Add(uint64_t ACount) noexcept {
    const uint64_t owner = static_cast<uint32_t>(::getpid());
    uint64_t state = FState.load(std::memory_order_relaxed);
    for (;;) {
      const uint64_t count = std::min((state >> 32 == owner ? state & kCountMask : 0) + ACount, kCountMask);
      if (FState.compare_exchange_weak(state, owner << 32 | count, std::memory_order_relaxed)) return;
    }
  }
  // This process's count, which is reset; 0 at once (no system call) while nothing was dropped.
  uint64_t Take() noexcept {
    uint64_t state = FState.load(std::memory_order_relaxed);
    if (state == 0) return 0;
    const uint64_t owner = static_cast<uint32_t>(::getpid());
    while (!FState.compare_exchange_weak(state, 0, std::memory_order_relaxed)) {
    }
    return state >> 32 == owner ? state & kCountMask : 0;
  }

 private:
  static constexpr uint64_t kCountMask = 0xFFFF'FFFF;
  std::atomic<uint64_t> FState{0};
};

constinit TDroppedEntries gDropped;

// The journal where its socket is there (an entry it refuses turns to /dev/log), else
// /dev/log; Failed when nobody took the entry. ADropped marks the channel's own report.
TSendResult Deliver(const TDebugEntry& AEntry, std::string_view AIdentifier, uint64_t ADropped, TSendBudget& ABudget) {
  if (gJournalRoute.Open()) {
    const TSendResult result = SendToJournal(AEntry, AIdentifier, ADropped, ABudget);
    if (result != TSendResult::Failed) return result;
    gJournalRoute.Refused();
  }
  return SendToSystemLog(AEntry.Priority, AIdentifier, AEntry.Message, ABudget);
}

std::string DropReport(uint64_t ACount) {
  return std::to_string(ACount) + (ACount == 1 ? " debug-channel entry was" : " debug-channel entries were") +
         " dropped while the channel was blocked";
}

void WriteToSystem(const TDebugEntry& AEntry) {
  const std::string_view identifier = ProgramIdentifier();
  // One budget for the whole call, the report included.
  TSendBudget budget(DebugOutputWaitLimit);
  // Entries were dropped before: they are reported first, in their place before this one.
  // The report is the probe of a stalled channel; should it not pass, its count is kept.
  if (const uint64_t dropped = gDropped.Take(); dropped != 0) {
    const std::string report = DropReport(dropped);
    const TDebugEntry entry{.Message = report, .Priority = DebugPriorityWarning, .Fields = std::nullopt};
    if (Deliver(entry, identifier, dropped, budget) != TSendResult::Sent) gDropped.Add(dropped);
  }
  // Failed: nobody at /dev/log either, and a debug channel without a listener drops the
  // entry without counting it.
  if (Deliver(AEntry, identifier, 0, budget) == TSendResult::Dropped) gDropped.Add(1);
}

}  // namespace

void OutputDebugEntry(const TDebugEntry& AEntry) {
  if (const TDebugOutputSink* sink = gInstalledSink.load(std::memory_order_acquire)) {
    if (*sink) (*sink)(AEntry.Message);
    return;
  }
  TDebugEntry entry = AEntry;
  entry.Priority = std::clamp(entry.Priority, 0, DebugPriorityDebug);
  WriteToSystem(entry);
}

void OutputDebugString(std::string_view AMessage) {
  OutputDebugEntry({.Message = AMessage, .Priority = DebugPriorityDebug, .Fields = std::nullopt});
}

TScopedDebugOutputSink::TScopedDebugOutputSink(TDebugOutputSink ASink)
    : FSink(std::move(ASink)), FPrevious(gInstalledSink.exchange(&FSink, std::memory_order_acq_rel)) {}

TScopedDebugOutputSink::~TScopedDebugOutputSink() { gInstalledSink.store(FPrevious, std::memory_order_release); }

}  // namespace didu
