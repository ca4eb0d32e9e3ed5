// Timers and the diagnostic entries of level All: process, thread, memory, system,
// locale, date-time and separator.
#include <diduzedido/core/Logger.h>
#include <diduzedido/utils/LoggerUtils.h>

#include "core/LoggerThreadState.h"
#include "rtl/Checked.h"
#include "utils/MemoryProbe.h"

namespace didu {

namespace {
constexpr std::string_view kSeparator = "-----------------------------------------";

// Microseconds get a text of the same pattern as the other units: without one the
// entry would take an ID and show nothing.
std::string_view DefaultTimerFormat(TQLXLoggerTimerMode AMode) {
  switch (AMode) {
    case TQLXLoggerTimerMode::lsmTicks: return "Elapsed ticks: {%d}";
    case TQLXLoggerTimerMode::lsmMicroseconds: return "Elapsed time: {%d} \u00B5s";
    case TQLXLoggerTimerMode::lsmMilliseconds: return "Elapsed time: {%d} ms";
  }
  return {};
}
}  // namespace

void TQLXCustomLogger::LogDiagnostic(bool ALogResult, std::string_view AFormat, std::string_view ADefaultFormat,
                                     const TQLXLoggerValueArray& AValues, const TSourceLocation& ALocation) {
  if (!ALogResult || !PassesGate(TQLXLoggerLogLevel::All)) return;
  const TThreadStateLease state = ThreadState();
  TLevelCallGuard call(*this, *state, ALocation);
  LogInternalFormat(AFormat.empty() ? ADefaultFormat : AFormat, AValues, TQLXLoggerLogLevel::All,
                    TQLXLoggerOutputParameters::Default(), {}, call.ID());
  call.UseID();
  call.Completed();
}

void TQLXCustomLogger::StartTimer() {
  TQLXLoggerUtils::StartTimer();
  // Every thread's sum of time inside calls begins anew (TimeCallOf).
  const TThreadStateLease state = ThreadState();
  state->TimeCallStarts = FTimerStarts.fetch_add(1, std::memory_order_relaxed) + 1;
  state->TimeCall = 0;
  StartInternalTimer();
}

bool TQLXCustomLogger::IsTimerRunning() const { return TQLXLoggerUtils::IsTimerRunning(); }

int64_t TQLXCustomLogger::GetTimer(bool ALogResult, TQLXLoggerTimerMode AMode, std::string_view AFormat,
                                   const TSourceLocation& ALocation) {
  const int64_t value = TQLXLoggerUtils::GetTimer(AMode);
  // Every entry reads the timer without logging it: that path must not build a value array.
  if (ALogResult) LogDiagnostic(true, AFormat, DefaultTimerFormat(AMode), {TValue(value)}, ALocation);
  return value;
}

int64_t TQLXCustomLogger::StopTimer(bool ALogResult, TQLXLoggerTimerMode AMode, std::string_view AFormat,
                                    const TSourceLocation& ALocation) {
  const int64_t value = TQLXLoggerUtils::StopTimer(AMode);
  StopInternalTimer();
  LogDiagnostic(ALogResult, AFormat, DefaultTimerFormat(AMode), {TValue(value)}, ALocation);
  return value;
}

void TQLXCustomLogger::LogProbe(std::string_view AFormat, std::string_view ADefaultFormat,
                                const std::function<TValue()>& AProbe, const TSourceLocation& ALocation) {
  // The probe is read only once the gate has passed.
  if (!PassesGate(TQLXLoggerLogLevel::All)) return;
  LogDiagnostic(true, AFormat, ADefaultFormat, {AProbe()}, ALocation);
}

void TQLXCustomLogger::LogProcessID(std::string_view AFormat, const TSourceLocation& ALocation) {
  LogProbe(
      AFormat, "{%s}", [] { return TValue(TQLXLoggerUtils::GetProcessID()); }, ALocation);
}

void TQLXCustomLogger::LogThreadID(std::string_view AFormat, const TSourceLocation& ALocation) {
  LogProbe(
      AFormat, "{%s}", [] { return TValue(TQLXLoggerUtils::GetThreadID()); }, ALocation);
}

void TQLXCustomLogger::LogMemoryUsage(std::string_view AFormat, const TSourceLocation& ALocation) {
  // A call refused by the gate leaves the reference point as it was.
  LogProbe(
      AFormat, "Memory usage: {%bt}",
      [this] {
        const uint32_t usage = MemoryUsageNow();
        FMemoryUsage.store(usage, std::memory_order_relaxed);
        return TValue(usage);
      },
      ALocation);
}

uint32_t TQLXCustomLogger::LogMemoryUsageDifference(bool ALogResult, std::string_view AFormat,
                                                    const TSourceLocation& ALocation) {
  const uint32_t difference = CheckedSub(MemoryUsageNow(), FMemoryUsage.load(std::memory_order_relaxed));
  LogDiagnostic(ALogResult, AFormat, "Memory usage: {%bt}", {TValue(difference)}, ALocation);
  return difference;
}

void TQLXCustomLogger::LogSystemInformation(std::string_view AFormat, const TSourceLocation& ALocation) {
  LogProbe(
      AFormat, "{%s}", [] { return TValue(TQLXLoggerUtils::GetSystemInformation()); }, ALocation);
}

void TQLXCustomLogger::LogCurrentLocale(std::string_view AFormat, const TSourceLocation& ALocation) {
  LogProbe(
      AFormat, "{%s}", [] { return TValue(TQLXLoggerUtils::GetCurrentLangID()); }, ALocation);
}

void TQLXCustomLogger::LogCurrentDateTime(std::string_view AFormat, const TSourceLocation& ALocation) {
  LogProbe(
      AFormat, "{%dt}", [this] { return TValue(GetNow()); }, ALocation);
}

void TQLXCustomLogger::LogSeparator(const TSourceLocation& ALocation) {
  LogDiagnostic(true, {}, kSeparator, {}, ALocation);
}

}  // namespace didu
