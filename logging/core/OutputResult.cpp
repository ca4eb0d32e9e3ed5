// Rendering an entry's pieces, and the time bookkeeping behind its time stamp.
#include <algorithm>
#include <array>
#include <chrono>
#include <thread>

#include <diduzedido/core/Logger.h>
#include <diduzedido/utils/LoggerUtils.h>

#include "core/LoggerThreadState.h"
#include "rtl/Immortal.h"
#include "rtl/VirtualOverride.h"
#include "tags/PieceFormats.h"
#include "utils/Stopwatch.h"

namespace didu {

namespace {

// Delta modes restart the user timer on every saved time, so each stamp counts from the previous
// one.
bool IsDeltaMode(TQLXLoggerTimeStampOutputMode AMode) noexcept {
  return AMode == TQLXLoggerTimeStampOutputMode::tsomMillisecondsDelta ||
         AMode == TQLXLoggerTimeStampOutputMode::tsomMicrosecondsDelta ||
         AMode == TQLXLoggerTimeStampOutputMode::tsomTicksDelta;
}

// The time-stamp format installed when the mode changes. A value outside the listed modes falls
// back to the date-time format.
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

// The format object publishes its formats in the order of the pieces.
static_assert(static_cast<size_t>(TPieceFormat::Type) + 1 == TQLXLoggerOutputFormats::Count);

const std::string& FormatOf(const TRenderFormats& AFormats, TPieceFormat APiece) noexcept {
  return AFormats.Texts[static_cast<size_t>(APiece)];
}

// One slot per level ordinal up to Custom; larger ordinals are rendered without this cache in
// ParseOutputResult.
constexpr size_t kLevels = static_cast<size_t>(TQLXLoggerLogLevel::Custom) + 1;
using TLevelValues = std::array<TValue, kLevels>;

// Every entry renders its level's name: each is made into a value once.
const TLevelValues& LevelValues() {
  // Built once and static, so each level's value keeps one address, which ParseOutputResult uses
  // as the key of its remembered level piece.
  static TImmortal<const TLevelValues> values([] {
    TLevelValues made;
    for (size_t ordinal = 0; ordinal < kLevels; ++ordinal)
      made[ordinal] = TValue(ToString(static_cast<TQLXLoggerLogLevel>(ordinal)));
    return made;
  }());
  return *values;
}

// Lends the entry's location to the location tags for as long as its pieces render.
class TRenderedLocationScope {
 public:
  // Saves the location already lent and restores it on destruction. A log call made while pieces
  // render thus gets its own location, and the outer entry's comes back afterwards.
  TRenderedLocationScope(TLoggerThreadState& AState, const TSourceLocation& ALocation) noexcept
      : FState(AState), FOuter(AState.RenderedLocation) {
    AState.RenderedLocation = &ALocation;
  }
  ~TRenderedLocationScope() { FState.RenderedLocation = FOuter; }
  TRenderedLocationScope(const TRenderedLocationScope&) = delete;
  TRenderedLocationScope& operator=(const TRenderedLocationScope&) = delete;

 private:
  TLoggerThreadState& FState;
  const TSourceLocation* FOuter;
};

}  // namespace

// ---- Rendering

std::string TQLXCustomLogger::ParseOutputFormat(std::string_view AFormat, std::span<const TValue> AValues) {
  return RenderOutputFormat(AFormat, AValues, *this);
}

// The thread's cached formats are reused while both the format object's generation and the
// mode-change counter match what was copied. A change to either makes this thread copy again.
TRenderFormats& TQLXCustomLogger::CurrentFormats(TLoggerThreadState& AState) const {
  TRenderFormats& formats = AState.Render;
  if (FOutputFormats->Generation() == formats.Generation &&
      FModeChanges.load(std::memory_order_acquire) == formats.ModeChanges) [[likely]]
    return formats;
  // Read again if a change of the time-stamp mode ran meanwhile: the mode and its format
  // are taken from the same moment.
  for (;;) {
    const uint32_t changes = FModeChanges.load(std::memory_order_acquire);
    // An odd counter means a mode change sits between its two increments, so this waits. Example:
    // 4 is read, a change bumps it to 5 and then 6 during the copy; the check below sees 6, not 4,
    // and the copy is repeated.
    if (changes % 2 != 0) {
      std::this_thread::yield();
      continue;
    }
    formats.Mode = TimeStampOutputMode();
    formats.Generation = FOutputFormats->CopyFormats(formats.Texts);
    formats.ModeChanges = changes;
    if (FModeChanges.load(std::memory_order_acquire) == changes) return formats;
  }
}

void TQLXCustomLogger::RenderPiece(TRenderFormats& AFormats, std::string& ATarget, TPieceFormat APiece,
                                   const TValue& AValue) {
  const std::string& format = FormatOf(AFormats, APiece);
  const std::span<const TValue> values(&AValue, 1);
  // A class that replaced the format language parses the text on each render; otherwise the cached
  // pieces render it, keyed by the format generation.
  if (ReplacesFormatLanguage())
    ATarget += ParseOutputFormat(format, values);
  else
    AFormats.Pieces.Append(ATarget, APiece, format, AFormats.Generation, values, *this);
}

bool TQLXCustomLogger::AppendBareTextPiece(TRenderFormats& AFormats, std::string& ATarget, TPieceFormat APiece,
                                           std::string_view AText, const void* AKey) {
  const size_t start = ATarget.size();
  // On false nothing is remembered and callers fall back to RenderPiece.
  if (!AFormats.Pieces.AppendBareText(ATarget, APiece, FormatOf(AFormats, APiece), AFormats.Generation, AText))
    return false;
  // With a key, the text just appended (from start onward) is kept under that key and the current
  // generation, for AppendRememberedPiece to replay on later entries.
  if (AKey) AFormats.Pieces.Remember(APiece, AKey, AFormats.Generation, std::string_view(ATarget).substr(start));
  return true;
}

bool TQLXCustomLogger::AppendRememberedPiece(TRenderFormats& AFormats, std::string& ATarget, TPieceFormat APiece,
                                             const void* AKey) {
  return AFormats.Pieces.AppendRemembered(ATarget, APiece, AKey, AFormats.Generation);
}

bool TQLXCustomLogger::AppendDateTimePiece(TRenderFormats& AFormats, std::string& ATarget, TDateTime AMoment) {
  return AFormats.Pieces.AppendSoleDateTime(ATarget, TPieceFormat::TimeStamp,
                                            FormatOf(AFormats, TPieceFormat::TimeStamp), AFormats.Generation, AMoment);
}

void TQLXCustomLogger::ParseOutputResult(TQLXLoggerOutputInformation& AOutputInformation) {
  auto& entry = AOutputInformation;
  // Five pieces are replaced, three appended to, as the record may come with text in them.
  for (std::string* piece : {&entry.TimeStampOutput, &entry.ProcessIDOutput, &entry.ThreadIDOutput,
                             &entry.MemoryUsageOutput, &entry.LogLevelOutput})
    piece->clear();
  // The location scope restores a pointer inside the leased state, so it is declared after the
  // lease and destroyed before it.
  const TThreadStateLease state = ThreadState();
  const TRenderedLocationScope rendered(*state, entry.Location);
  TRenderFormats& formats = CurrentFormats(*state);
  // Read once, so that the entry's pieces follow one value of the setting.
  const TQLXLoggerOutputs outputs = Outputs();
  // The shortcuts render as the built-in language does, so a class that replaced it takes none.
  const bool shortcuts = !ReplacesFormatLanguage();
  if (outputs.Contains(TQLXLoggerOutput::loTimeStamp)) {
    // In number modes the piece shows the thread's saved time in the mode's unit. Date-time mode
    // tries the date-time shortcut first and renders in full when shortcuts are off or it
    // declines.
    if (formats.Mode != TQLXLoggerTimeStampOutputMode::tsomDateTime)
      RenderPiece(formats, entry.TimeStampOutput, TPieceFormat::TimeStamp, TValue(state->Time));
    else if (!shortcuts || !AppendDateTimePiece(formats, entry.TimeStampOutput, entry.TimeStamp))
      RenderPiece(formats, entry.TimeStampOutput, TPieceFormat::TimeStamp, TValue(entry.TimeStamp));
  }
  if (outputs.Contains(TQLXLoggerOutput::loProcessID))
    RenderPiece(formats, entry.ProcessIDOutput, TPieceFormat::ProcessID, TValue(entry.ProcessID));
  if (outputs.Contains(TQLXLoggerOutput::loThreadID))
    RenderPiece(formats, entry.ThreadIDOutput, TPieceFormat::ThreadID, TValue(entry.ThreadID));
  if (outputs.Contains(TQLXLoggerOutput::loMemoryUsage))
    RenderPiece(formats, entry.MemoryUsageOutput, TPieceFormat::MemoryUsage, TValue(entry.MemoryUsage));
  if (outputs.Contains(TQLXLoggerOutput::loLogLevel) && entry.LogLevel != TQLXLoggerLogLevel::All) {
    const auto ordinal = static_cast<size_t>(entry.LogLevel);
    if (ordinal < kLevels) {
      const TValue& name = LevelValues()[ordinal];
      // Tried in order: the text remembered for this level under the current formats, then the
      // bare-text shortcut, which remembers its result under the level value's address, then a
      // full render. The first Info entry after a format change renders and remembers; later ones
      // replay.
      if (!shortcuts ||
          (!AppendRememberedPiece(formats, entry.LogLevelOutput, TPieceFormat::LogLevel, &name) &&
           !AppendBareTextPiece(formats, entry.LogLevelOutput, TPieceFormat::LogLevel, *name.HeldString(), &name)))
        RenderPiece(formats, entry.LogLevelOutput, TPieceFormat::LogLevel, name);
    } else
      RenderPiece(formats, entry.LogLevelOutput, TPieceFormat::LogLevel, TValue(ToString(entry.LogLevel)));
  }

  const bool withValues = outputs.Contains(TQLXLoggerOutput::loValue);
  for (size_t i = 0; i < entry.Values.size(); ++i) {
    const TValue& value = entry.Values[i];
    // ValueNames may be shorter than Values; values past its end or with an empty name get no name
    // piece.
    if (outputs.Contains(TQLXLoggerOutput::loName) && i < entry.ValueNames.size() && !entry.ValueNames[i].empty()) {
      const std::string& name = entry.ValueNames[i];
      if (!shortcuts || !AppendBareTextPiece(formats, entry.NameOutput, TPieceFormat::Name, name))
        RenderPiece(formats, entry.NameOutput, TPieceFormat::Name, TValue(name));
    }
    // With a format on the entry, per-value text is skipped here; the formatted whole is rendered
    // once after the loop.
    if (withValues && entry.Format.empty()) RenderValuePiece(formats, entry.ValueOutput, value, shortcuts);
    // A type's name never changes, so its piece is rendered once per format.
    const TRttiType* type = value.TypeInfo();
    // The remembered type piece is keyed by the type's address. On a miss the bare-text shortcut
    // stores one for the next entry, and a type with an empty name renders nothing.
    if (outputs.Contains(TQLXLoggerOutput::loType) && type &&
        !(shortcuts && AppendRememberedPiece(formats, entry.TypeOutput, TPieceFormat::Type, type))) {
      std::string typeName = value.TypeName();
      if (!typeName.empty() &&
          !(shortcuts && AppendBareTextPiece(formats, entry.TypeOutput, TPieceFormat::Type, typeName, type)))
        RenderPiece(formats, entry.TypeOutput, TPieceFormat::Type, TValue(std::move(typeName)));
    }
  }
  if (withValues && !entry.Format.empty()) {
    entry.ValueOutput.clear();
    // Tag syntax renders the entry's format against all its values and wraps the result in the
    // value format; other syntaxes use FormattedText as it stands.
    if (entry.FormatSyntax == TQLXLoggerFormatSyntax::fsTags)
      RenderPiece(formats, entry.ValueOutput, TPieceFormat::Value,
                  TValue(ParseOutputFormat(entry.Format, entry.Values)));
    else if (!shortcuts || !AppendBareTextPiece(formats, entry.ValueOutput, TPieceFormat::Value, entry.FormattedText))
      RenderPiece(formats, entry.ValueOutput, TPieceFormat::Value, TValue(entry.FormattedText));
  }
}

void TQLXCustomLogger::RenderValuePiece(TRenderFormats& AFormats, std::string& ATarget, const TValue& AValue,
                                        bool AShortcuts) {
  // An exception value shows its message rather than its default text.
  const auto* exception = AValue.IsObject() ? dynamic_cast<const didu::Exception*>(AValue.AsObject()) : nullptr;
  if (exception) return RenderPiece(AFormats, ATarget, TPieceFormat::Value, TValue(exception->Message()));
  // A string value is its own text, so it is rendered as it is rather than copied.
  if (const std::string* text = AValue.HeldString(); text && AValue.TypeInfo() == TypeInfoOf<std::string>()) {
    if (!text->empty() && !(AShortcuts && AppendBareTextPiece(AFormats, ATarget, TPieceFormat::Value, *text)))
      RenderPiece(AFormats, ATarget, TPieceFormat::Value, AValue);
    return;
  }
  std::string text = AValue.ToString();
  // A value whose default text is empty appends nothing.
  if (!text.empty()) RenderPiece(AFormats, ATarget, TPieceFormat::Value, TValue(std::move(text)));
}

// ---- Pictures and custom tags: the core logger knows no pictures

bool TQLXCustomLogger::IsPicture(const TValue&) { return false; }

std::unique_ptr<TStream> TQLXCustomLogger::GetPictureAsStream(const TValue&) { return nullptr; }

std::string TQLXCustomLogger::GetPictureAsString(const TValue&) { return {}; }

TSourceLocation TQLXCustomLogger::EntryLocation() {
  const TSourceLocation* rendered = ThreadState()->RenderedLocation;
  // Outside a render no location is lent, so a default location is returned.
  return rendered ? *rendered : TSourceLocation();
}

void TQLXCustomLogger::FormatCustomTag(const TValue& AValue, std::string_view AFormat, std::string& AResult) {
  // Without a handler AResult is left as it came.
  if (OnCustomFormat) OnCustomFormat(this, AValue, AFormat, AResult);
}

// ---- Formats and the time-stamp mode

void TQLXCustomLogger::SetOutputFormats(const TQLXLoggerOutputFormats* AValue) { FOutputFormats->Assign(AValue); }

void TQLXCustomLogger::SetTimeStampOutputMode(TQLXLoggerTimeStampOutputMode AValue) {
  {
    // The lock serialises writers, so the increments come in pairs and CurrentFormats sees the
    // counter odd only while one change is in progress.
    const std::lock_guard lock(FModeChangeLock);
    // Setting the current mode again changes nothing: neither the counter nor the thread's timers
    // are touched.
    if (AValue == TimeStampOutputMode()) return;
    // Odd while the mode and its format disagree: nothing of the user's runs meanwhile.
    FModeChanges.fetch_add(1, std::memory_order_acq_rel);
    FTimeStampOutputMode.store(AValue, std::memory_order_relaxed);
    FOutputFormats->SetTimeStampFormat(TimeStampFormatOf(AValue));
    FModeChanges.fetch_add(1, std::memory_order_release);
  }
  // Both calls read the new mode, so the calling thread's bookkeeping continues in the new mode's
  // unit.
  SaveTime();
  SaveTimeCall();
}

// ---- Time bookkeeping: the calling thread's

TQLXLoggerTimerMode TQLXCustomLogger::TimeStampTimerMode() const noexcept {
  // Date-time and tick modes both measure in ticks.
  switch (TimeStampOutputMode()) {
    case TQLXLoggerTimeStampOutputMode::tsomMilliseconds:
    case TQLXLoggerTimeStampOutputMode::tsomMillisecondsDelta: return TQLXLoggerTimerMode::lsmMilliseconds;
    case TQLXLoggerTimeStampOutputMode::tsomMicroseconds:
    case TQLXLoggerTimeStampOutputMode::tsomMicrosecondsDelta: return TQLXLoggerTimerMode::lsmMicroseconds;
    default: return TQLXLoggerTimerMode::lsmTicks;
  }
}

// A thread's accumulated call time belongs to one start of the timer. When FTimerStarts has moved
// since the thread last looked, the time is zeroed before use.
int64_t& TQLXCustomLogger::TimeCallOf(TLoggerThreadState& AState) const noexcept {
  const uint64_t starts = FTimerStarts.load(std::memory_order_relaxed);
  if (AState.TimeCallStarts != starts) {
    AState.TimeCallStarts = starts;
    AState.TimeCall = 0;
  }
  return AState.TimeCall;
}

void TQLXCustomLogger::SaveTime() {
  // The stamp excludes time spent inside logger calls since the timer started: a timer reading of
  // 1500 with 200 accumulated gives 1300.
  const int64_t time = GetTimer(false, TimeStampTimerMode(), {});
  {
    const TThreadStateLease state = ThreadState();
    state->Time = time - TimeCallOf(*state);
  }
  if (IsDeltaMode(TimeStampOutputMode())) StartTimer();
  // The internal stopwatch then measures this call until SaveTimeCall adds it to the thread's call
  // time.
  StartInternalTimer();
}

void TQLXCustomLogger::SaveTimeCall() {
  const int64_t inside = GetInternalTime(TimeStampTimerMode());
  const TThreadStateLease state = ThreadState();
  TimeCallOf(*state) += inside;
}

int64_t TQLXCustomLogger::StopwatchRunTime(const TInternalStopwatch& AStopWatch) noexcept {
  // Monotonic stamps give plain elapsed time; entry stamps are system-clock nanoseconds since the
  // epoch.
  if (!AStopWatch.FromEntryStamp) return MonotonicNanoseconds() - AStopWatch.StartStamp;
  if (AStopWatch.StartStamp == 0) return 0;  // the call has made no entry yet
  const int64_t now =
      std::chrono::duration_cast<std::chrono::nanoseconds>(std::chrono::system_clock::now().time_since_epoch()).count();
  return std::max<int64_t>(now - AStopWatch.StartStamp, 0);  // the system clock may be set back
}

int64_t TQLXCustomLogger::GetInternalTime(TQLXLoggerTimerMode AMode) {
  const TThreadStateLease state = ThreadState();
  const TInternalStopwatch& stopWatch = state->StopWatch;
  if (!stopWatch.Running) return 0;
  // The total is the folded Elapsed plus the current run, converted to the mode's unit.
  return TicksToTimerUnits(stopWatch.Elapsed + StopwatchRunTime(stopWatch), AMode);
}

void TQLXCustomLogger::StartInternalTimer() {
  // Starting discards earlier elapsed time and stamps from the monotonic clock.
  ThreadState()->StopWatch = TInternalStopwatch{0, true, MonotonicNanoseconds()};
}

void TQLXCustomLogger::StopInternalTimer() {
  const TThreadStateLease state = ThreadState();
  TInternalStopwatch& stopWatch = state->StopWatch;
  // A second stop returns at once, so run time is folded into Elapsed only once.
  if (!stopWatch.Running) return;
  stopWatch.Elapsed += StopwatchRunTime(stopWatch);
  stopWatch.Running = false;
}

}  // namespace didu
