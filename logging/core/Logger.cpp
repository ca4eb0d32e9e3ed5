// The logger's life, properties, indentation and level entry points.
#include <algorithm>
#include <array>
#include <cstdint>
#include <exception>
#include <iterator>

#include <diduzedido/Version.h>
#include <diduzedido/core/Logger.h>
#include <diduzedido/handlers/ConsoleOutputHandler.h>
#include <diduzedido/rtl/DateTime.h>
#include <diduzedido/rtl/Reflection.h>
#include <diduzedido/utils/LoggerUtils.h>

#include "core/EntryScratch.h"
#include "core/LoggerThreadState.h"
#include "rtl/BuiltInTypes.h"
#include "rtl/Checked.h"
#include "rtl/Immortal.h"
#include "rtl/ThreadLocalSlot.h"
#include "rtl/VirtualOverride.h"

namespace didu {

namespace {
// The five outputs a new logger writes; the rest stay off until SetOutputs changes them.
constexpr TQLXLoggerOutputs kDefaultOutputs{TQLXLoggerOutput::loTimeStamp, TQLXLoggerOutput::loLogLevel,
                                            TQLXLoggerOutput::loName, TQLXLoggerOutput::loValue,
                                            TQLXLoggerOutput::loType};
constexpr auto kAllFilters = TQLXLoggerFilters::FromBits(15);

// Tells a subclass's replacements of the logger's virtual functions.
TOwnVtable GLoggerVtable;
// The class vtable last found to keep all the time hooks, so the question costs one comparison
// per call. Only a keeping class is remembered: a class's vtable never changes, an object's does
// while it is constructed.
std::atomic<const void* const*> GTimeHooksKeptBy{nullptr};
}  // namespace

// A new logger accepts every filter and every log level and writes the default outputs.
TQLXCustomLogger::TQLXCustomLogger()
    : FIPAddress(TQLXLoggerUtils::GetIPAddress()),
      FSerial(detail::NewLoggerSerial()),
      FLateThreadState(std::make_shared<TLateThreadState>()),
      FOutputs(kDefaultOutputs),
      FOutputFormats(std::make_unique<TQLXLoggerOutputFormats>()),
      FFilters(kAllFilters),
      FLogLevelFilters(AllLogLevels),
      FDispatchList(std::make_shared<TDispatchList>()) {
  // Runs in the base constructor, before any subclass constructor, while the object's dynamic type
  // is still TQLXCustomLogger.
  GLoggerVtable.Remember(this);
  // Each logger thus starts with a console handler it owns. If the console class has no
  // constructor matching the parameters given, the call returns nullptr and nothing is registered.
  RegisterOutputHandlerClass(TypeInfoOf<TQLXLoggerConsoleOutputHandler>());
}

bool TQLXCustomLogger::ReplacesFormatLanguage() const noexcept {
  // The slot is computed once per process, on the first call from any logger.
  static const std::ptrdiff_t slot = VirtualSlotOf(&TQLXCustomLogger::ParseOutputFormat);
  return GLoggerVtable.ReplacedIn(this, slot);
}

// The time spent inside calls is only ever subtracted from a counter stamp, which reads the
// shared stopwatch: with the date-time stamp and that stopwatch at rest nothing can show it,
// and a level call skips SaveTime and SaveTimeCall, which saves it two of its three clock
// readings (its stopwatch starts from the third, the entry's time stamp). A subclass that replaced any of the time
// hooks is always timed.
bool TQLXCustomLogger::TimeBookkeepingMatters() const noexcept {
  // With the date-time mode, the shared stopwatch stopped and no hook replaced, this is false and
  // a level call takes the untimed path. Switching to any other stamp mode makes it true.
  return TimeStampOutputMode() != TQLXLoggerTimeStampOutputMode::tsomDateTime || TQLXLoggerUtils::IsTimerRunning() ||
         ReplacesTimeHooks();
}

bool TQLXCustomLogger::ReplacesTimeHooks() const noexcept {
  const void* const* vtable = VtableOf(this);
  // Fast path for the class last found to keep all five hooks. With two such classes alternating,
  // each miss reruns the full check below and the cache swaps to the other class.
  if (vtable == GTimeHooksKeptBy.load(std::memory_order_relaxed)) return false;
  static const std::array<std::ptrdiff_t, 5> hooks{
      VirtualSlotOf(&TQLXCustomLogger::SaveTime), VirtualSlotOf(&TQLXCustomLogger::SaveTimeCall),
      VirtualSlotOf(&TQLXCustomLogger::GetTimer), VirtualSlotOf(&TQLXCustomLogger::StartInternalTimer),
      VirtualSlotOf(&TQLXCustomLogger::GetInternalTime)};
  // Asks, for each of the five hooks, whether this object's class replaced it.
  const bool replaced = std::any_of(hooks.begin(), hooks.end(),
                                    [this](std::ptrdiff_t ASlot) { return GLoggerVtable.ReplacedIn(this, ASlot); });
  // Relaxed order suffices: a stale or lost store only costs a repeated full check, and any stored
  // value is a vtable that keeps all hooks.
  if (!replaced) GTimeHooksKeptBy.store(vtable, std::memory_order_relaxed);
  return replaced;
}

TQLXCustomLogger::~TQLXCustomLogger() {
  // Application events go first, then every managed handler is unregistered, then this thread's
  // state for the logger is freed. Other threads drop theirs when that thread ends, or when it
  // next adds a state and finds this logger's shared late state gone.
  DestroyApplicationEvents();
  UnregisterManagedWhere([](const TQLXLoggerBaseOutputHandler*) { return true; });
  detail::ForgetThreadState(FSerial);
}

TCriticalSection& detail::SingletonLock() {
  // Made on first use and shared by every caller.
  static TImmortal<TCriticalSection> lock;
  return *lock;
}

std::string TQLXCustomLogger::GetVersion() const { return DIDU_VERSION_STRING; }

// UtcTimeStamp chooses between the UTC clock and local time.
TDateTime TQLXCustomLogger::GetNow() const { return UtcTimeStamp() ? NowUTC() : Now(); }

// One per thread, shared by every logger used on that thread.
detail::TKeptText* TQLXCustomLogger::KeptText() noexcept { return TThreadLocalSlot<detail::TKeptText>::Get(); }

// Read through the calling thread's own state, so each thread keeps its own depth.
int32_t TQLXCustomLogger::IndentDepth() const { return ThreadState()->Indent; }

std::vector<std::string>& TQLXCustomLogger::PropList() const { return ThreadState()->PropList; }

void TQLXCustomLogger::Indent() {
  // An inactive logger neither raises nor lowers the depth.
  if (!Active()) return;
  const TThreadStateLease state = ThreadState();
  // Checked rather than wrapping: raising the depth past INT32_MAX raises an error instead of
  // turning negative.
  state->Indent = CheckedAdd(state->Indent, 1);
}

void TQLXCustomLogger::Unindent() {
  if (!Active()) return;
  const TThreadStateLease state = ThreadState();
  // The depth stays at 0 on extra Unindent calls.
  if (state->Indent > 0) --state->Indent;
}

// ---- Level entry points

// Past the top of its range every call takes the top, where UseID raises the overflow error.
TQLXCustomLogger::TLevelCallGuard::TLevelCallGuard(TQLXCustomLogger& ALogger, TLoggerThreadState& AState,
                                                   const TSourceLocation& ALocation)
    : FLogger(ALogger),
      FState(AState),
      FOuterLocation(AState.Location),
      FTaken(ALogger.FRootID.fetch_add(1, std::memory_order_relaxed)),
      FID(FTaken < INT32_MAX ? static_cast<int32_t>(FTaken) : INT32_MAX),
      FIndent(AState.Indent),
      FDispatchedEntries(AState.DispatchedEntries) {
  // Computed once per call and shared by every entry it makes. At the top of the range, e.g.
  // FTaken 2147483650, both FID and this text are INT32_MAX.
  FIDText = std::to_string(FID);
  // A level call nested inside a handler replaces the location; the destructor puts the outer one
  // back.
  AState.Location = &ALocation;
}

void TQLXCustomLogger::TLevelCallGuard::UseID() {
  FIDUsed = true;
  // Raises only at the top, after the entries were made. FIDUsed is set first, so the destructor
  // keeps the ID.
  if (FID == INT32_MAX) (void)CheckedAdd(FID, 1);
}

TQLXCustomLogger::TLevelCallGuard::~TLevelCallGuard() {
  // Restored after success and failure alike.
  FState.Location = FOuterLocation;
  if (FCompleted) return;
  // A failed call puts the indent back, so an Indent left unbalanced by a throw does not carry
  // over.
  FState.Indent = FIndent;
  // The ID is kept when it was used, or when any handler or OnOutput took an entry on this thread
  // during the call.
  if (FIDUsed || FState.DispatchedEntries != FDispatchedEntries) return;
  // Given back only while no other call has taken the next one; otherwise the ID stays unused.
  int64_t next = FTaken + 1;
  // For example, with 7 taken, a root of 8 goes back to 7. If another call took 8, the root is 9,
  // the exchange fails and 7 stays skipped.
  FLogger.FRootID.compare_exchange_strong(next, FTaken, std::memory_order_relaxed);
}

// Untimed, the call still restarts the thread's stopwatch, as SaveTime would, from the
// clock reading its first entry takes for the time stamp.
bool TQLXCustomLogger::BeginCallTime(TLoggerThreadState& AState) {
  // Decided once at the start; EndCallTime asks again at the end.
  const bool timed = TimeBookkeepingMatters();
  if (timed)
    SaveTime();
  else
    AState.StopWatch = TInternalStopwatch{0, true, 0, true};
  return timed;
}

void TQLXCustomLogger::EndCallTime(bool ATimed) {
  // A timer started or a stamp mode chosen during the call counts at once.
  if (ATimed || TimeBookkeepingMatters()) SaveTimeCall();
}

// The work every level call shares around its entries: gate passed, the thread's state, the
// ID, the time bookkeeping, the ID used up.
template <class F>
void TQLXCustomLogger::InLevelCall(const TSourceLocation& ALocation, F&& AMakeEntries) {
  // Taken first so that, with destruction in reverse order, the guard's rollback writes the state
  // while a late caller's lock is still held.
  const TThreadStateLease state = ThreadState();
  TLevelCallGuard call(*this, *state, ALocation);
  const bool timed = BeginCallTime(*state);
  // Receives the ID as text; all entries of one call share it.
  AMakeEntries(call.ID());
  // Reached only if making the entries did not throw; raises at the top of the ID range.
  call.UseID();
  EndCallTime(timed);
  // Only a call that gets here skips the guard's rollback of indent and ID.
  call.Completed();
}

void TQLXCustomLogger::LogLevelCall(const TValue& AValue, TQLXLoggerLogLevel ALogLevel,
                                    const TQLXLoggerOutputParameters& AOutputParameters,
                                    const TQLXLoggerStringArray& APropertyNames,
                                    const TQLXLoggerBaseValidationArray& AValidations,
                                    const TSourceLocation& ALocation) {
  // Filtered before any thread state or ID is taken, so a refused call uses no ID.
  if (!PassesGate(ALogLevel)) return;
  InLevelCall(ALocation, [&](const std::string& AID) {
    // One entry, with an empty name.
    LogInternal(AValue, std::string(), ALogLevel, AOutputParameters, APropertyNames, AValidations, AID);
  });
}

void TQLXCustomLogger::LogLevelFormatCall(std::string_view AFormat, const TQLXLoggerValueArray& AValues,
                                          TQLXLoggerLogLevel ALogLevel,
                                          const TQLXLoggerOutputParameters& AOutputParameters,
                                          const TQLXLoggerBaseValidationArray& AValidations,
                                          const TSourceLocation& ALocation) {
  if (!PassesGate(ALogLevel)) return;
  InLevelCall(ALocation, [&](const std::string& AID) {
    LogInternalFormat(AFormat, AValues, ALogLevel, AOutputParameters, AValidations, AID);
  });
}

void TQLXCustomLogger::LogBraceFormatCall(std::string_view AFormat, std::string_view AText, std::span<TValue> AValues,
                                          TQLXLoggerLogLevel ALogLevel,
                                          const TQLXLoggerOutputParameters& AOutputParameters,
                                          const TSourceLocation& ALocation) {
  InLevelCall(ALocation, [&](const std::string& AID) {
    // A scratch entry reused on this thread; every field set here overwrites what an earlier entry
    // left.
    const TEntryScratch entry;
    // The values are moved out, leaving the caller's span elements moved-from.
    entry->Values.assign(std::make_move_iterator(AValues.begin()), std::make_move_iterator(AValues.end()));
    // Brace entries carry no value names, so none may remain from an earlier use.
    entry->ValueNames.clear();
    entry->Format = AFormat;
    entry->FormatSyntax = TQLXLoggerFormatSyntax::fsBraces;
    // The text arrives already formatted; Format keeps the pattern it was made from.
    entry->FormattedText = AText;
    FillEntry(*entry, AOutputParameters, AID, ALogLevel);
    RenderAndDispatch(*entry);
  });
}

// Each level gets six entry points. The overloads without output parameters use that level's
// TQLXLoggerOutputParameters. The Values forms make one level call per value, so each value gets
// its own ID, and an empty array logs nothing.
#define DIDU_DEFINE_LEVEL_ENTRY_POINTS(Level)                                                                         \
  void TQLXCustomLogger::Level(const TValue& AValue, const TQLXLoggerStringArray& APropertyNames,                     \
                               const TQLXLoggerBaseValidationArray& AValidations, const TSourceLocation& ALocation) { \
    Level(AValue, TQLXLoggerOutputParameters::Level(), APropertyNames, AValidations, ALocation);                      \
  }                                                                                                                   \
  void TQLXCustomLogger::Level(const TValue& AValue, const TQLXLoggerOutputParameters& AOutputParameters,             \
                               const TQLXLoggerStringArray& APropertyNames,                                           \
                               const TQLXLoggerBaseValidationArray& AValidations, const TSourceLocation& ALocation) { \
    LogLevelCall(AValue, TQLXLoggerLogLevel::Level, AOutputParameters, APropertyNames, AValidations, ALocation);      \
  }                                                                                                                   \
  void TQLXCustomLogger::Level##Values(                                                                               \
      const TQLXLoggerValueArray& AValues, const TQLXLoggerOutputParameters& AOutputParameters,                       \
      const TQLXLoggerStringArray& APropertyNames, const TQLXLoggerBaseValidationArray& AValidations,                 \
      const TSourceLocation& ALocation) {                                                                             \
    for (const TValue& value : AValues) Level(value, AOutputParameters, APropertyNames, AValidations, ALocation);     \
  }                                                                                                                   \
  void TQLXCustomLogger::Level##Values(                                                                               \
      const TQLXLoggerValueArray& AValues, const TQLXLoggerStringArray& APropertyNames,                               \
      const TQLXLoggerBaseValidationArray& AValidations, const TSourceLocation& ALocation) {                          \
    Level##Values(AValues, TQLXLoggerOutputParameters::Level(), APropertyNames, AValidations, ALocation);             \
  }                                                                                                                   \
  void TQLXCustomLogger::Level##Format(std::string_view AFormat, const TQLXLoggerValueArray& AValues,                 \
                                       const TQLXLoggerOutputParameters& AOutputParameters,                           \
                                       const TQLXLoggerBaseValidationArray& AValidations,                             \
                                       const TSourceLocation& ALocation) {                                            \
    LogLevelFormatCall(AFormat, AValues, TQLXLoggerLogLevel::Level, AOutputParameters, AValidations, ALocation);      \
  }                                                                                                                   \
  void TQLXCustomLogger::Level##Format(std::string_view AFormat, const TQLXLoggerValueArray& AValues,                 \
                                       const TQLXLoggerBaseValidationArray& AValidations,                             \
                                       const TSourceLocation& ALocation) {                                            \
    Level##Format(AFormat, AValues, TQLXLoggerOutputParameters::Level(), AValidations, ALocation);                    \
  }

// Seven levels, each with the same six functions.
DIDU_DEFINE_LEVEL_ENTRY_POINTS(Info)
DIDU_DEFINE_LEVEL_ENTRY_POINTS(Error)
DIDU_DEFINE_LEVEL_ENTRY_POINTS(Warning)
DIDU_DEFINE_LEVEL_ENTRY_POINTS(Trace)
DIDU_DEFINE_LEVEL_ENTRY_POINTS(Debug)
DIDU_DEFINE_LEVEL_ENTRY_POINTS(Exception)
DIDU_DEFINE_LEVEL_ENTRY_POINTS(Custom)

#undef DIDU_DEFINE_LEVEL_ENTRY_POINTS

}  // namespace didu

// Published in the order a component stream writes them.
DIDU_REFLECT_BUILT_IN(Logger) {
  using namespace didu;
  using L = TQLXCustomLogger;
  // UtcTimeStamp is registered as public, apart from the published list. Constructor<> lets
  // reflection make a logger with no arguments.
  ReflectClass<L, TPersistent>("TQLXCustomLogger")
      .Published("Active", &L::Active, &L::SetActive)
      .Published("Outputs", &L::Outputs, &L::SetOutputs)
      .Published("Filters", &L::Filters, &L::SetFilters)
      .Published("LogLevelFilters", &L::LogLevelFilters, &L::SetLogLevelFilters)
      .Published("OutputFormats", &L::OutputFormats,
                 [](L& ALogger, TQLXLoggerOutputFormats* AFormats) { ALogger.SetOutputFormats(AFormats); })
      .Published("TimeStampOutputMode", &L::TimeStampOutputMode, &L::SetTimeStampOutputMode)
      .Published("ExceptionHandling", &L::ExceptionHandling, &L::SetExceptionHandling)
      .Published("CustomLogLevel", &L::CustomLogLevel, &L::SetCustomLogLevel)
      .Default(int32_t{0})
      .Public("UtcTimeStamp", &L::UtcTimeStamp, &L::SetUtcTimeStamp)
      .Constructor<>();
}
