// Rendering an entry's pieces, and the time bookkeeping behind its time stamp.
#include <algorithm>
#include <array>
#include <chrono>

#include <diduzedido/core/Logger.h>
#include <diduzedido/utils/LoggerUtils.h>

#include "core/PieceFormats.h"
#include "rtl/Immortal.h"
#include "rtl/VirtualOverride.h"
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
    case TQLXLoggerTimeStampOutputMode::tsomDateTime: return "[{%dt}]";
    case TQLXLoggerTimeStampOutputMode::tsomMilliseconds:
    case TQLXLoggerTimeStampOutputMode::tsomMillisecondsDelta: return "[{%d} ms]";
    case TQLXLoggerTimeStampOutputMode::tsomMicroseconds:
    case TQLXLoggerTimeStampOutputMode::tsomMicrosecondsDelta: return "[{%d} \u00B5s]";
    case TQLXLoggerTimeStampOutputMode::tsomTicks:
    case TQLXLoggerTimeStampOutputMode::tsomTicksDelta: return "[{%d} ticks]";
  }
  return "[{%dt}]";
}

const std::string& FormatOf(const TQLXLoggerOutputFormats& AFormats, TPieceFormat APiece) noexcept {
  switch (APiece) {
    case TPieceFormat::TimeStamp: return AFormats.TimeStampFormat();
    case TPieceFormat::ProcessID: return AFormats.ProcessIDFormat();
    case TPieceFormat::ThreadID: return AFormats.ThreadIDFormat();
    case TPieceFormat::MemoryUsage: return AFormats.MemoryUsageFormat();
    case TPieceFormat::LogLevel: return AFormats.LogLevelFormat();
    case TPieceFormat::Name: return AFormats.NameFormat();
    case TPieceFormat::Value: return AFormats.ValueFormat();
    case TPieceFormat::Type: return AFormats.TypeFormat();
  }
  return AFormats.ValueFormat();
}

constexpr size_t kLevels = static_cast<size_t>(TQLXLoggerLogLevel::Custom) + 1;
using TLevelValues = std::array<TValue, kLevels>;

// Every entry renders its level's name: each is made into a value once.
const TLevelValues& LevelValues() {
  static TImmortal<const TLevelValues> values([] {
    TLevelValues made;
    for (size_t ordinal = 0; ordinal < kLevels; ++ordinal)
      made[ordinal] = TValue(ToString(static_cast<TQLXLoggerLogLevel>(ordinal)));
    return made;
  }());
  return *values;
}

}  // namespace

// ---- Rendering

std::string TQLXCustomLogger::ParseOutputFormat(std::string_view AFormat, std::span<const TValue> AValues) {
  return RenderOutputFormat(AFormat, AValues, *this);
}

void TQLXCustomLogger::RenderPiece(std::string& ATarget, TPieceFormat APiece, const TValue& AValue) {
  const std::string& format = FormatOf(*FOutputFormats, APiece);
  const std::span<const TValue> values(&AValue, 1);
  if (ReplacesFormatLanguage())
    ATarget += ParseOutputFormat(format, values);
  else
    FPieceFormats->Append(ATarget, APiece, format, FOutputFormats->Generation(), values, *this);
}

bool TQLXCustomLogger::AppendBareTextPiece(std::string& ATarget, TPieceFormat APiece, std::string_view AText,
                                           const void* AKey) {
  const size_t start = ATarget.size();
  const uint64_t generation = FOutputFormats->Generation();
  if (!FPieceFormats->AppendBareText(ATarget, APiece, FormatOf(*FOutputFormats, APiece), generation, AText))
    return false;
  if (AKey) FPieceFormats->Remember(APiece, AKey, generation, std::string_view(ATarget).substr(start));
  return true;
}

bool TQLXCustomLogger::AppendRememberedPiece(std::string& ATarget, TPieceFormat APiece, const void* AKey) {
  return FPieceFormats->AppendRemembered(ATarget, APiece, AKey, FOutputFormats->Generation());
}

bool TQLXCustomLogger::AppendDateTimePiece(std::string& ATarget, TDateTime AMoment) {
  return FPieceFormats->AppendSoleDateTime(ATarget, TPieceFormat::TimeStamp, FOutputFormats->TimeStampFormat(),
                                           FOutputFormats->Generation(), AMoment);
}

void TQLXCustomLogger::ParseOutputResult(TQLXLoggerOutputInformation& AOutputInformation) {
  auto& entry = AOutputInformation;
  // Five pieces are replaced, three appended to, as the record may come with text in them.
  for (std::string* piece : {&entry.TimeStampOutput, &entry.ProcessIDOutput, &entry.ThreadIDOutput,
                             &entry.MemoryUsageOutput, &entry.LogLevelOutput})
    piece->clear();
  // The shortcuts render as the built-in language does, so a class that replaced it takes none.
  const bool shortcuts = !ReplacesFormatLanguage();
  if (FOutputs.Contains(TQLXLoggerOutput::loTimeStamp)) {
    if (FTimeStampOutputMode != TQLXLoggerTimeStampOutputMode::tsomDateTime)
      RenderPiece(entry.TimeStampOutput, TPieceFormat::TimeStamp, TValue(FTime));
    else if (!shortcuts || !AppendDateTimePiece(entry.TimeStampOutput, entry.TimeStamp))
      RenderPiece(entry.TimeStampOutput, TPieceFormat::TimeStamp, TValue(entry.TimeStamp));
  }
  if (FOutputs.Contains(TQLXLoggerOutput::loProcessID))
    RenderPiece(entry.ProcessIDOutput, TPieceFormat::ProcessID, TValue(entry.ProcessID));
  if (FOutputs.Contains(TQLXLoggerOutput::loThreadID))
    RenderPiece(entry.ThreadIDOutput, TPieceFormat::ThreadID, TValue(entry.ThreadID));
  if (FOutputs.Contains(TQLXLoggerOutput::loMemoryUsage))
    RenderPiece(entry.MemoryUsageOutput, TPieceFormat::MemoryUsage, TValue(entry.MemoryUsage));
  if (FOutputs.Contains(TQLXLoggerOutput::loLogLevel) && entry.LogLevel != TQLXLoggerLogLevel::All) {
    const auto ordinal = static_cast<size_t>(entry.LogLevel);
    if (ordinal < kLevels) {
      const TValue& name = LevelValues()[ordinal];
      if (!shortcuts || (!AppendRememberedPiece(entry.LogLevelOutput, TPieceFormat::LogLevel, &name) &&
                         !AppendBareTextPiece(entry.LogLevelOutput, TPieceFormat::LogLevel, *name.HeldString(), &name)))
        RenderPiece(entry.LogLevelOutput, TPieceFormat::LogLevel, name);
    } else
      RenderPiece(entry.LogLevelOutput, TPieceFormat::LogLevel, TValue(ToString(entry.LogLevel)));
  }

  const bool withValues = FOutputs.Contains(TQLXLoggerOutput::loValue);
  for (size_t i = 0; i < entry.Values.size(); ++i) {
    const TValue& value = entry.Values[i];
    if (FOutputs.Contains(TQLXLoggerOutput::loName) && i < entry.ValueNames.size() && !entry.ValueNames[i].empty()) {
      const std::string& name = entry.ValueNames[i];
      if (!shortcuts || !AppendBareTextPiece(entry.NameOutput, TPieceFormat::Name, name))
        RenderPiece(entry.NameOutput, TPieceFormat::Name, TValue(name));
    }
    if (withValues && entry.Format.empty()) RenderValuePiece(entry.ValueOutput, value, shortcuts);
    // A type's name never changes, so its piece is rendered once per format.
    const TRttiType* type = value.TypeInfo();
    if (FOutputs.Contains(TQLXLoggerOutput::loType) && type &&
        !(shortcuts && AppendRememberedPiece(entry.TypeOutput, TPieceFormat::Type, type))) {
      std::string typeName = value.TypeName();
      if (!typeName.empty() &&
          !(shortcuts && AppendBareTextPiece(entry.TypeOutput, TPieceFormat::Type, typeName, type)))
        RenderPiece(entry.TypeOutput, TPieceFormat::Type, TValue(std::move(typeName)));
    }
  }
  if (withValues && !entry.Format.empty()) {
    entry.ValueOutput.clear();
    RenderPiece(entry.ValueOutput, TPieceFormat::Value, TValue(ParseOutputFormat(entry.Format, entry.Values)));
  }
}

void TQLXCustomLogger::RenderValuePiece(std::string& ATarget, const TValue& AValue, bool AShortcuts) {
  const auto* exception = AValue.IsObject() ? dynamic_cast<const didu::Exception*>(AValue.AsObject()) : nullptr;
  if (exception) return RenderPiece(ATarget, TPieceFormat::Value, TValue(exception->Message()));
  // A string value is its own text, so it is rendered as it is rather than copied.
  if (const std::string* text = AValue.HeldString(); text && AValue.TypeInfo() == TypeInfoOf<std::string>()) {
    if (!text->empty() && !(AShortcuts && AppendBareTextPiece(ATarget, TPieceFormat::Value, *text)))
      RenderPiece(ATarget, TPieceFormat::Value, AValue);
    return;
  }
  std::string text = AValue.ToString();
  if (!text.empty()) RenderPiece(ATarget, TPieceFormat::Value, TValue(std::move(text)));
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
    case TQLXLoggerTimeStampOutputMode::tsomMillisecondsDelta: return TQLXLoggerTimerMode::lsmMilliseconds;
    case TQLXLoggerTimeStampOutputMode::tsomMicroseconds:
    case TQLXLoggerTimeStampOutputMode::tsomMicrosecondsDelta: return TQLXLoggerTimerMode::lsmMicroseconds;
    default: return TQLXLoggerTimerMode::lsmTicks;
  }
}

void TQLXCustomLogger::SaveTime() {
  FTime = GetTimer(false, TimeStampTimerMode(), {});
  FTime -= FTimeCall;
  if (IsDeltaMode(FTimeStampOutputMode)) StartTimer();
  StartInternalTimer();
}

void TQLXCustomLogger::SaveTimeCall() { FTimeCall += GetInternalTime(TimeStampTimerMode()); }

int64_t TQLXCustomLogger::StopwatchRunTime() noexcept {
  if (!FStopWatch.FromEntryStamp) return MonotonicNanoseconds() - FStopWatch.StartStamp;
  if (FStopWatch.StartStamp == 0) return 0;  // the call has made no entry yet
  const int64_t now =
      std::chrono::duration_cast<std::chrono::nanoseconds>(std::chrono::system_clock::now().time_since_epoch()).count();
  return std::max<int64_t>(now - FStopWatch.StartStamp, 0);  // the system clock may be set back
}

int64_t TQLXCustomLogger::GetInternalTime(TQLXLoggerTimerMode AMode) {
  if (!FStopWatch.Running) return 0;
  return TicksToTimerUnits(FStopWatch.Elapsed + StopwatchRunTime(), AMode);
}

void TQLXCustomLogger::StartInternalTimer() { FStopWatch = TInternalStopwatch{0, true, MonotonicNanoseconds()}; }

void TQLXCustomLogger::StopInternalTimer() {
  if (!FStopWatch.Running) return;
  FStopWatch.Elapsed += StopwatchRunTime();
  FStopWatch.Running = false;
}

}  // namespace didu
