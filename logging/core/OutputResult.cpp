// Rendering an entry's pieces, and the time bookkeeping behind its time stamp.
#include "core/Logger.h"
#include "utils/LoggerUtils.h"
#include "utils/Stopwatch.h"

namespace didu {

namespace {

bool IsDeltaMode(TQLXLoggerTimeStampOutputMode AMode) noexcept {
  return AMode == TQLXLoggerTimeStampOutputMode::tsomMillisecondsDelta ||
         AMode == TQLXLoggerTimeStampOutputMode::tsomMicrosecondsDelta ||
         AMode == TQLXLoggerTimeStampOutputMode::tsomTicksDelta;
}

const char* TimeStampFormatOf(TQLXLoggerTimeStampOutputMode AMode) noexcept {
  switch (AMode) {
    case TQLXLoggerTimeStampOutputMode::tsomDateTime:
      return "[{%dt}]";
    case TQLXLoggerTimeStampOutputMode::tsomMilliseconds:
    case TQLXLoggerTimeStampOutputMode::tsomMillisecondsDelta:
      return "[{%d} ms]";
    case TQLXLoggerTimeStampOutputMode::tsomMicroseconds:
    case TQLXLoggerTimeStampOutputMode::tsomMicrosecondsDelta:
      return "[{%d} \u00B5s]";
    case TQLXLoggerTimeStampOutputMode::tsomTicks:
    case TQLXLoggerTimeStampOutputMode::tsomTicksDelta:
      return "[{%d} ticks]";
  }
  return "[{%dt}]";
}

}  // namespace

// ---- Rendering

std::string TQLXCustomLogger::ParseOutputFormat(std::string_view AFormat, std::span<const TValue> AValues) {
  return RenderOutputFormat(AFormat, AValues, *this);
}

std::string TQLXCustomLogger::RenderPiece(const std::string& AFormat, const TValue& AValue) {
  return ParseOutputFormat(AFormat, std::span<const TValue>(&AValue, 1));
}

void TQLXCustomLogger::ParseOutputResult(TQLXLoggerOutputInformation& AOutputInformation) {
  auto& entry = AOutputInformation;
  const TQLXLoggerOutputFormats& formats = *FOutputFormats;
  if (FOutputs.Contains(TQLXLoggerOutput::loTimeStamp)) {
    const TValue stamp = FTimeStampOutputMode == TQLXLoggerTimeStampOutputMode::tsomDateTime ? TValue(entry.TimeStamp)
                                                                                              : TValue(FTime);
    entry.TimeStampOutput = RenderPiece(formats.TimeStampFormat(), stamp);
  }
  if (FOutputs.Contains(TQLXLoggerOutput::loProcessID))
    entry.ProcessIDOutput = RenderPiece(formats.ProcessIDFormat(), TValue(entry.ProcessID));
  if (FOutputs.Contains(TQLXLoggerOutput::loThreadID))
    entry.ThreadIDOutput = RenderPiece(formats.ThreadIDFormat(), TValue(entry.ThreadID));
  if (FOutputs.Contains(TQLXLoggerOutput::loMemoryUsage))
    entry.MemoryUsageOutput = RenderPiece(formats.MemoryUsageFormat(), TValue(entry.MemoryUsage));
  if (FOutputs.Contains(TQLXLoggerOutput::loLogLevel) && entry.LogLevel != TQLXLoggerLogLevel::All)
    entry.LogLevelOutput = RenderPiece(formats.LogLevelFormat(), TValue(ToString(entry.LogLevel)));

  const bool withValues = FOutputs.Contains(TQLXLoggerOutput::loValue);
  for (size_t i = 0; i < entry.Values.size(); ++i) {
    const TValue& value = entry.Values[i];
    const std::string& name = i < entry.ValueNames.size() ? entry.ValueNames[i] : std::string();
    if (FOutputs.Contains(TQLXLoggerOutput::loName) && !name.empty())
      entry.NameOutput += RenderPiece(formats.NameFormat(), TValue(name));
    if (withValues && entry.Format.empty()) {
      const auto* exception = value.IsObject() ? dynamic_cast<const didu::Exception*>(value.AsObject()) : nullptr;
      const std::string text = exception ? exception->Message() : value.ToString();
      if (exception || !text.empty()) entry.ValueOutput += RenderPiece(formats.ValueFormat(), TValue(text));
    }
    if (FOutputs.Contains(TQLXLoggerOutput::loType)) {
      const std::string typeName = value.TypeName();
      if (!typeName.empty()) entry.TypeOutput += RenderPiece(formats.TypeFormat(), TValue(typeName));
    }
  }
  if (withValues && !entry.Format.empty())
    entry.ValueOutput = RenderPiece(formats.ValueFormat(), TValue(ParseOutputFormat(entry.Format, entry.Values)));
}

// ---- Pictures and custom tags: the core logger knows no pictures

bool TQLXCustomLogger::IsPicture(const TValue&) { return false; }

std::unique_ptr<TStream> TQLXCustomLogger::GetPictureAsStream(const TValue&) { return nullptr; }

std::string TQLXCustomLogger::GetPictureAsString(const TValue&) { return {}; }

void TQLXCustomLogger::FormatCustomTag(const TValue& AValue, std::string_view AFormat, std::string& AResult) {
  if (OnCustomFormat) OnCustomFormat(this, AValue, AFormat, AResult);
}

// ---- Formats and the time-stamp mode

void TQLXCustomLogger::SetOutputFormats(const TQLXLoggerOutputFormats* AValue) { FOutputFormats->Assign(AValue); }

void TQLXCustomLogger::SetTimeStampOutputMode(TQLXLoggerTimeStampOutputMode AValue) {
  if (AValue == FTimeStampOutputMode) return;
  FTimeStampOutputMode = AValue;
  SaveTime();
  FOutputFormats->SetTimeStampFormat(TimeStampFormatOf(AValue));
  SaveTimeCall();
}

// ---- Time bookkeeping

TQLXLoggerTimerMode TQLXCustomLogger::TimeStampTimerMode() const noexcept {
  switch (FTimeStampOutputMode) {
    case TQLXLoggerTimeStampOutputMode::tsomMilliseconds:
    case TQLXLoggerTimeStampOutputMode::tsomMillisecondsDelta:
      return TQLXLoggerTimerMode::lsmMilliseconds;
    case TQLXLoggerTimeStampOutputMode::tsomMicroseconds:
    case TQLXLoggerTimeStampOutputMode::tsomMicrosecondsDelta:
      return TQLXLoggerTimerMode::lsmMicroseconds;
    default:
      return TQLXLoggerTimerMode::lsmTicks;
  }
}

void TQLXCustomLogger::SaveTime() {
  FTime = GetTimer(false, TimeStampTimerMode(), {});
  FTime -= FTimeCall;
  if (IsDeltaMode(FTimeStampOutputMode)) StartTimer();
  StartInternalTimer();
}

void TQLXCustomLogger::SaveTimeCall() { FTimeCall += GetInternalTime(TimeStampTimerMode()); }

int64_t TQLXCustomLogger::GetInternalTime(TQLXLoggerTimerMode AMode) {
  if (!FStopWatch.Running) return 0;
  const int64_t ticks = FStopWatch.Elapsed + (MonotonicNanoseconds() - FStopWatch.StartStamp);
  return TicksToTimerUnits(ticks, AMode);
}

void TQLXCustomLogger::StartInternalTimer() {
  FStopWatch = TInternalStopwatch{0, true, MonotonicNanoseconds()};
}

void TQLXCustomLogger::StopInternalTimer() {
  if (!FStopWatch.Running) return;
  FStopWatch.Elapsed += MonotonicNanoseconds() - FStopWatch.StartStamp;
  FStopWatch.Running = false;
}

}  // namespace didu
