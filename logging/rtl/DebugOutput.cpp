#include "rtl/DebugOutput.h"

#include <time.h>

#include <algorithm>
#include <atomic>
#include <cstdint>
#include <string>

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

void WriteToSystem(const TDebugEntry& AEntry) {
  const std::string_view identifier = ProgramIdentifier();
  if (gJournalRoute.Open()) {
    if (SendToJournal(AEntry, identifier)) return;
    gJournalRoute.Refused();
  }
  // Nobody at /dev/log either: a debug channel without a listener drops the entry.
  SendToSystemLog(AEntry.Priority, identifier, AEntry.Message);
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
