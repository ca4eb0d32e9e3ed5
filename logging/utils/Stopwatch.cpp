/*
 * Runs the process-wide stopwatch. StartTimer records a reading of the installed clock, GetTimer
 * adds the ticks since that reading to Elapsed and converts the sum to the requested unit, and
 * StopTimer reports that value and then clears every field. The clock is an atomically held
 * function pointer, CLOCK_MONOTONIC nanoseconds by default. GetTimer and StopTimer return 0 unless
 * StartTimer has run since the last stop.
 */
#include "utils/Stopwatch.h"

#include <time.h>

#include <atomic>

#include <diduzedido/utils/LoggerUtils.h>

namespace didu {
namespace {

constexpr int64_t HundredNanosecondsPerSecond = 10'000'000;
static_assert(StopwatchTicksPerSecond % HundredNanosecondsPerSecond == 0,
              "ticks convert to 100-ns units by one exact division");
// 1,000,000,000 / 10,000,000 = 100. So 2,500,000 ticks become 25,000 hundred-nanosecond units,
// which is 2,500 microseconds or 2 milliseconds after truncation.
constexpr int64_t TicksPerHundredNanoseconds = StopwatchTicksPerSecond / HundredNanosecondsPerSecond;

std::atomic<TStopwatchClock> gClock{&MonotonicNanoseconds};

// One stopwatch per process without a lock: concurrent callers interfere by design (a
// start on one thread restarts another's measurement), but each field is an atomic so
// doing so is never undefined behaviour.
struct TStopwatchState {
  std::atomic<int64_t> Elapsed{0};
  std::atomic<bool> Running{false};
  std::atomic<int64_t> StartStamp{0};
};
TStopwatchState FStopwatch;

int64_t CounterNow() noexcept { return gClock.load(std::memory_order_relaxed)(); }

constexpr auto Relaxed = std::memory_order_relaxed;

}  // namespace

int64_t MonotonicNanoseconds() noexcept {
  timespec now{};
  clock_gettime(CLOCK_MONOTONIC, &now);
  // Seconds are scaled to nanoseconds before the nanosecond part is added. An int64 holds about
  // 292 years of them.
  return static_cast<int64_t>(now.tv_sec) * StopwatchTicksPerSecond + now.tv_nsec;
}

int64_t WallClockNanoseconds() noexcept {
  timespec now{};
  clock_gettime(CLOCK_REALTIME, &now);
  return static_cast<int64_t>(now.tv_sec) * StopwatchTicksPerSecond + now.tv_nsec;
}

int64_t TicksToTimerUnits(int64_t ATicks, TQLXLoggerTimerMode AMode) noexcept {
  switch (AMode) {
    case TQLXLoggerTimerMode::lsmTicks: return ATicks;
    case TQLXLoggerTimerMode::lsmMicroseconds: return ATicks / TicksPerHundredNanoseconds / 10;
    case TQLXLoggerTimerMode::lsmMilliseconds: return ATicks / TicksPerHundredNanoseconds / 10'000;
  }
  // Reached only for a mode value outside the three enumerators.
  return 0;
}

TStopwatchClock SetStopwatchClock(TStopwatchClock AClock) noexcept {
  // nullptr is mapped back to the default, so CounterNow never calls through a null pointer.
  return gClock.exchange(AClock != nullptr ? AClock : &MonotonicNanoseconds);
}

void TQLXLoggerUtils::StartTimer() {
  // The timer is marked stopped while the old state is reset. Running is set true only after the
  // new start stamp is stored.
  FStopwatch.Running.store(false, Relaxed);
  FStopwatch.Elapsed.store(0, Relaxed);
  FStopwatch.StartStamp.store(CounterNow(), Relaxed);
  FStopwatch.Running.store(true, Relaxed);
}

bool TQLXLoggerUtils::IsTimerRunning() { return FStopwatch.Running.load(Relaxed); }

int64_t TQLXLoggerUtils::GetTimer(TQLXLoggerTimerMode AMode) {
  if (!FStopwatch.Running.load(Relaxed)) return 0;
  int64_t ticks = FStopwatch.Elapsed.load(Relaxed) + (CounterNow() - FStopwatch.StartStamp.load(Relaxed));
  return TicksToTimerUnits(ticks, AMode);
}

int64_t TQLXLoggerUtils::StopTimer(TQLXLoggerTimerMode AMode) {
  // The reading is taken before the fields are cleared. A timer that was not running reports 0.
  int64_t result = GetTimer(AMode);
  FStopwatch.Running.store(false, Relaxed);
  FStopwatch.Elapsed.store(0, Relaxed);
  FStopwatch.StartStamp.store(0, Relaxed);
  return result;
}

}  // namespace didu
