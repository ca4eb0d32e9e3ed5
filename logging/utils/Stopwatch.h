// The process-wide stopwatch behind TQLXLoggerUtils::StartTimer and friends counts
// CLOCK_MONOTONIC nanoseconds. These are its building blocks, exposed so the unit
// arithmetic and the state machine can be checked against a clock the caller controls.
#pragma once

#include <cstdint>

#include <diduzedido/utils/LogTypes.h>

namespace didu {

// Counter frequency of the stopwatch: one tick is one nanosecond.
inline constexpr int64_t StopwatchTicksPerSecond = 1'000'000'000;

// CLOCK_MONOTONIC in nanoseconds.
int64_t MonotonicNanoseconds() noexcept;

// CLOCK_REALTIME in nanoseconds since the epoch.
int64_t WallClockNanoseconds() noexcept;

// Raw ticks in the unit of AMode: ticks for lsmTicks; whole 100-nanosecond units
// divided by 10 for lsmMicroseconds and by 10,000 for lsmMilliseconds (every division
// truncates toward zero); 0 for any other mode value.
int64_t TicksToTimerUnits(int64_t ATicks, TQLXLoggerTimerMode AMode) noexcept;

// The counter the stopwatch reads. SetStopwatchClock installs another one and returns
// the previous; nullptr restores MonotonicNanoseconds.
using TStopwatchClock = int64_t (*)() noexcept;
TStopwatchClock SetStopwatchClock(TStopwatchClock AClock) noexcept;

}  // namespace didu
