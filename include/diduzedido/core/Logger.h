// TQLXCustomLogger: the logger. It takes any value at a level, builds one entry record per
// value (members of objects, records and arrays one by one), renders the entry's pieces
// through its output formats and hands the record to its handlers and OnOutput.
//
// Any number of threads may log through one logger at once, and change its settings while
// others log: each thread keeps its own indent depth, walk guard and time bookkeeping in
// the logger, the root counter and the settings are shared atomically, and the handlers
// serialise their own output. See docs/logger.md, "Threads".
#pragma once

#include <atomic>
#include <cstdint>
#include <deque>
#include <exception>
#include <functional>
#include <memory>
#include <mutex>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include <diduzedido/core/OutputFormats.h>
#include <diduzedido/core/TextArgument.h>
#include <diduzedido/core/Validation.h>
#include <diduzedido/handlers/BaseOutputHandler.h>
#include <diduzedido/rtl/Classes.h>
#include <diduzedido/rtl/SourceLocation.h>
#include <diduzedido/rtl/SyncObjs.h>
#include <diduzedido/rtl/TypeInfo.h>
#include <diduzedido/rtl/Values.h>
#include <diduzedido/tags/FormatLanguage.h>
#include <diduzedido/utils/LogTypes.h>
#include <diduzedido/utils/OutputInformation.h>

namespace didu {

class TQLXCustomLogger;
// A checked "{}" format (rtl/BraceFormat.h, included with the definitions the "{}" shapes
// need by core/BraceLogging.h and DIDUzedidoCore.h): the logger's own sources do without {fmt}.
template <class... Args>
class TFormatString;
// The library's own: a logger's state per thread and its dispatch lists.
enum class TPieceFormat : uint8_t;
struct TInternalStopwatch;
struct TRenderFormats;
struct TLoggerThreadState;
struct TLateThreadState;
class THandlerRegistration;
struct TDispatchList;

using TQLXLoggerCustomFormatEvent =
    std::function<void(TObject* Sender, const TValue& AValue, std::string_view AFormat, std::string& AResult)>;
using TQLXLoggerOutputEvent =
    std::function<void(TObject* Sender, const TQLXLoggerOutputInformation& AOutputInformation)>;
using TQLXLoggerHandleExceptionEvent =
    std::function<void(TObject* Sender, const std::exception& AException, bool& AOutput)>;

using TQLXLoggerOutputHandlers = std::vector<TQLXLoggerBaseOutputHandler*>;
using TQLXLoggerManagedOutputHandlers = std::vector<std::unique_ptr<TQLXLoggerBaseOutputHandler>>;

// The seven level entry points in their six shapes. Short forms use the level's own output
// parameters and call the full forms through the virtual call. A text argument goes to the
// value shapes through the virtual call too, in a value the logger reuses. Each takes its
// caller's source location as a defaulted last parameter (an override passes it on); every
// entry the call makes, an object's members included, carries it. Beside them the
// "{}"-formatted shapes, Debug("{} took {:.1f} ms", n, x), checked at compile time
// (rtl/BraceFormat.h): templates, which cannot be overridden.
#define DIDU_DECLARE_LEVEL_ENTRY_POINTS(Level)                                                                         \
  virtual void Level(const TValue& AValue, const TQLXLoggerStringArray& APropertyNames = {},                           \
                     const TQLXLoggerBaseValidationArray& AValidations = {},                                           \
                     const TSourceLocation& ALocation = TSourceLocation::current());                                   \
  virtual void Level(const TValue& AValue, const TQLXLoggerOutputParameters& AOutputParameters,                        \
                     const TQLXLoggerStringArray& APropertyNames = {},                                                 \
                     const TQLXLoggerBaseValidationArray& AValidations = {},                                           \
                     const TSourceLocation& ALocation = TSourceLocation::current());                                   \
  template <class T>                                                                                                   \
    requires detail::IsStringLike<T>                                                                                   \
  void Level(const T& AText, const TQLXLoggerStringArray& APropertyNames = {},                                         \
             const TQLXLoggerBaseValidationArray& AValidations = {},                                                   \
             const TSourceLocation& ALocation = TSourceLocation::current()) {                                          \
    const TTextArgument text(KeptText(), detail::TextOf(AText));                                                       \
    Level(text.Value(), APropertyNames, AValidations, ALocation);                                                      \
  }                                                                                                                    \
  template <class T>                                                                                                   \
    requires detail::IsStringLike<T>                                                                                   \
  void Level(const T& AText, const TQLXLoggerOutputParameters& AOutputParameters,                                      \
             const TQLXLoggerStringArray& APropertyNames = {}, const TQLXLoggerBaseValidationArray& AValidations = {}, \
             const TSourceLocation& ALocation = TSourceLocation::current()) {                                          \
    const TTextArgument text(KeptText(), detail::TextOf(AText));                                                       \
    Level(text.Value(), AOutputParameters, APropertyNames, AValidations, ALocation);                                   \
  }                                                                                                                    \
  virtual void Level##Values(const TQLXLoggerValueArray& AValues, const TQLXLoggerOutputParameters& AOutputParameters, \
                             const TQLXLoggerStringArray& APropertyNames = {},                                         \
                             const TQLXLoggerBaseValidationArray& AValidations = {},                                   \
                             const TSourceLocation& ALocation = TSourceLocation::current());                           \
  virtual void Level##Values(const TQLXLoggerValueArray& AValues, const TQLXLoggerStringArray& APropertyNames = {},    \
                             const TQLXLoggerBaseValidationArray& AValidations = {},                                   \
                             const TSourceLocation& ALocation = TSourceLocation::current());                           \
  virtual void Level##Format(std::string_view AFormat, const TQLXLoggerValueArray& AValues,                            \
                             const TQLXLoggerOutputParameters& AOutputParameters,                                      \
                             const TQLXLoggerBaseValidationArray& AValidations = {},                                   \
                             const TSourceLocation& ALocation = TSourceLocation::current());                           \
  template <class... Args>                                                                                             \
    requires(sizeof...(Args) > 0)                                                                                      \
  void Level(TFormatString<std::type_identity_t<Args>...> AFormat, const Args&... AArguments) {                        \
    LogBraceFormat(TQLXLoggerLogLevel::Level, TQLXLoggerOutputParameters::Level(), AFormat, AArguments...);            \
  }                                                                                                                    \
  template <class... Args>                                                                                             \
    requires(sizeof...(Args) > 0)                                                                                      \
  void Level(const TQLXLoggerOutputParameters& AOutputParameters,                                                      \
             TFormatString<std::type_identity_t<Args>...> AFormat, const Args&... AArguments) {                        \
    LogBraceFormat(TQLXLoggerLogLevel::Level, AOutputParameters, AFormat, AArguments...);                              \
  }                                                                                                                    \
  virtual void Level##Format(std::string_view AFormat, const TQLXLoggerValueArray& AValues = {},                       \
                             const TQLXLoggerBaseValidationArray& AValidations = {},                                   \
                             const TSourceLocation& ALocation = TSourceLocation::current())

class TQLXCustomLogger : public TPersistent, protected TFormatHost {
 public:
  TQLXCustomLogger();
  ~TQLXCustomLogger() override;
  TQLXCustomLogger(const TQLXCustomLogger&) = delete;
  TQLXCustomLogger& operator=(const TQLXCustomLogger&) = delete;

  // ---- Properties. Each may be read and set on any thread while others log; an entry
  // sees a setting's old or new value, never a mix of the two.
  bool Active() const noexcept { return FActive.load(std::memory_order_relaxed); }
  void SetActive(bool AValue) noexcept { FActive.store(AValue, std::memory_order_relaxed); }
  TQLXLoggerOutputs Outputs() const noexcept { return FOutputs.load(std::memory_order_relaxed); }
  void SetOutputs(TQLXLoggerOutputs AValue) noexcept { FOutputs.store(AValue, std::memory_order_relaxed); }
  TQLXLoggerFilters Filters() const noexcept { return FFilters.load(std::memory_order_relaxed); }
  void SetFilters(TQLXLoggerFilters AValue) noexcept { FFilters.store(AValue, std::memory_order_relaxed); }
  TQLXLoggerLogLevelFilters LogLevelFilters() const noexcept {
    return FLogLevelFilters.load(std::memory_order_relaxed);
  }
  void SetLogLevelFilters(TQLXLoggerLogLevelFilters AValue) noexcept {
    FLogLevelFilters.store(AValue, std::memory_order_relaxed);
  }
  TQLXLoggerOutputFormats* OutputFormats() const noexcept { return FOutputFormats.get(); }
  // Copies the eight formats; the logger keeps its own object. No object raises the
  // assignment error and changes nothing.
  void SetOutputFormats(const TQLXLoggerOutputFormats* AValue);
  TQLXLoggerTimeStampOutputMode TimeStampOutputMode() const noexcept {
    return FTimeStampOutputMode.load(std::memory_order_relaxed);
  }
  // A new mode replaces the time-stamp format with the mode's own; the same mode again
  // changes nothing.
  void SetTimeStampOutputMode(TQLXLoggerTimeStampOutputMode AValue);
  bool ExceptionHandling() const noexcept { return FExceptionHandling.load(std::memory_order_relaxed); }
  void SetExceptionHandling(bool AValue);
  int32_t CustomLogLevel() const noexcept { return FCustomLogLevel.load(std::memory_order_relaxed); }
  void SetCustomLogLevel(int32_t AValue) noexcept { FCustomLogLevel.store(AValue, std::memory_order_relaxed); }
  bool UtcTimeStamp() const noexcept { return FUtcTimeStamp.load(std::memory_order_relaxed); }
  void SetUtcTimeStamp(bool AValue) noexcept { FUtcTimeStamp.store(AValue, std::memory_order_relaxed); }
  // The ID the next top-level entry takes, whichever thread makes it.
  int32_t RootID() const noexcept {
    const int64_t next = FRootID.load(std::memory_order_relaxed);
    return next < INT32_MAX ? static_cast<int32_t>(next) : INT32_MAX;
  }
  void SetRootID(int32_t AValue) noexcept { FRootID.store(AValue, std::memory_order_relaxed); }
  // The calling thread's indent depth.
  int32_t IndentDepth() const;

  // The lists as registered; read them on a thread that no other thread registers or
  // unregisters handlers against meanwhile.
  const TQLXLoggerOutputHandlers& OutputHandlers() const noexcept { return FOutputHandlers; }
  const TQLXLoggerManagedOutputHandlers& ManagedOutputHandlers() const noexcept { return FManagedOutputHandlers; }

  TQLXLoggerCustomFormatEvent OnCustomFormat;
  TQLXLoggerOutputEvent OnOutput;
  TQLXLoggerHandleExceptionEvent OnHandleException;

  std::string Version() const { return GetVersion(); }
  std::string GetVersion() const;
  // The moment an entry is stamped with: local time, or universal time with UtcTimeStamp.
  TDateTime GetNow() const;

  // ---- Indentation
  virtual void Indent();
  virtual void Unindent();

  // ---- Level entry points
  DIDU_DECLARE_LEVEL_ENTRY_POINTS(Info);
  DIDU_DECLARE_LEVEL_ENTRY_POINTS(Error);
  DIDU_DECLARE_LEVEL_ENTRY_POINTS(Warning);
  DIDU_DECLARE_LEVEL_ENTRY_POINTS(Trace);
  DIDU_DECLARE_LEVEL_ENTRY_POINTS(Debug);
  DIDU_DECLARE_LEVEL_ENTRY_POINTS(Exception);
  DIDU_DECLARE_LEVEL_ENTRY_POINTS(Custom);

  // ---- Handlers
  virtual void Clear();
  virtual void UnregisterAllOutputHandlers();
  virtual void UnregisterOutputHandler(TQLXLoggerBaseOutputHandler* AOutputHandler);
  virtual void UnregisterOutputHandlers(std::span<TQLXLoggerBaseOutputHandler* const> AOutputHandlers);
  virtual void RegisterOutputHandler(TQLXLoggerBaseOutputHandler* AOutputHandler);
  virtual void RegisterOutputHandlers(std::span<TQLXLoggerBaseOutputHandler* const> AOutputHandlers);
  // The logger takes ownership.
  virtual TQLXLoggerBaseOutputHandler* RegisterManagedOutputHandler(
      std::unique_ptr<TQLXLoggerBaseOutputHandler> AOutputHandler);
  // Frees every managed handler of the class or a descendant.
  virtual void UnregisterOutputHandler(TQLXLoggerBaseOutputHandlerClass AOutputHandlerClass);
  virtual void DeactivateAllOutputHandlers();
  virtual void ActivateAllOutputHandlers();
  // Creates a managed handler through the class's first registered constructor whose
  // parameter count matches; nullptr when there is none.
  virtual TQLXLoggerBaseOutputHandler* RegisterOutputHandlerClass(TQLXLoggerBaseOutputHandlerClass AOutputHandlerClass,
                                                                  const TQLXLoggerValueArray& AParameters = {});

  // ---- Timers and diagnostic entries
  virtual void StartTimer();
  bool IsTimerRunning() const;
  virtual int64_t GetTimer(bool ALogResult = true, TQLXLoggerTimerMode AMode = TQLXLoggerTimerMode::lsmMilliseconds,
                           std::string_view AFormat = {},
                           const TSourceLocation& ALocation = TSourceLocation::current());
  virtual int64_t StopTimer(bool ALogResult = true, TQLXLoggerTimerMode AMode = TQLXLoggerTimerMode::lsmMilliseconds,
                            std::string_view AFormat = {},
                            const TSourceLocation& ALocation = TSourceLocation::current());
  virtual void LogCurrentDateTime(std::string_view AFormat = {},
                                  const TSourceLocation& ALocation = TSourceLocation::current());
  virtual void LogSystemInformation(std::string_view AFormat = {},
                                    const TSourceLocation& ALocation = TSourceLocation::current());
  virtual void LogCurrentLocale(std::string_view AFormat = {},
                                const TSourceLocation& ALocation = TSourceLocation::current());
  virtual void LogMemoryUsage(std::string_view AFormat = {},
                              const TSourceLocation& ALocation = TSourceLocation::current());
  virtual void LogThreadID(std::string_view AFormat = {},
                           const TSourceLocation& ALocation = TSourceLocation::current());
  virtual void LogProcessID(std::string_view AFormat = {},
                            const TSourceLocation& ALocation = TSourceLocation::current());
  virtual void LogSeparator(const TSourceLocation& ALocation = TSourceLocation::current());
  virtual uint32_t LogMemoryUsageDifference(bool ALogResult = true, std::string_view AFormat = {},
                                            const TSourceLocation& ALocation = TSourceLocation::current());

  // ---- Configuration file (INI). An empty AFile means the default configuration file:
  // the default output file name followed by ".config".
  // Writes key by key into the file as it is; what this save does not write stays.
  virtual void SaveConfigurationToFile(const std::string& AFile);
  // Applies the file's sections in file order; handler sections configure registered
  // handlers by name and add managed ones, never removing any. AOwner is passed only to
  // handler classes whose constructor takes an owner. A missing file changes nothing.
  virtual void LoadConfigurationFromFile(TComponent* AOwner, const std::string& AFile);

  // ---- Component stream: the logger's record, then a class record and a handler record
  // for each handler (registered ones first). Every published property is written except
  // those holding their defaults.
  // Writes at the stream's current position; neither rewinds nor truncates.
  virtual void SaveConfigurationToStream(TStream& AStream);
  // Reads from the first byte to the end. An error in the logger's record reaches the
  // caller; errors in a handler pair are swallowed and reading goes on. An empty stream
  // changes nothing.
  virtual void LoadConfigurationFromStream(TComponent* AOwner, TStream& AStream);
  // An empty AFile means the default output file name followed by ".stream.config".
  virtual void SaveConfigurationToFileStream(const std::string& AFile);
  virtual void LoadConfigurationFromFileStream(TComponent* AOwner, const std::string& AFile);

  // ---- Registry: the key "\SOFTWARE\" AKey "\" of the current user, or for an empty AKey
  // "\SOFTWARE\zezederovod\diduzedido\" followed by the executable's file name; one
  // subkey per handler. Loading from a key that does not exist changes nothing; saving to a
  // key that cannot be created raises ERegistryException "Failed to create key <path>".
  virtual void SaveConfigurationToRegistry(const std::string& AKey);
  virtual void LoadConfigurationFromRegistry(TComponent* AOwner, const std::string& AKey);

 protected:
  // ---- Pictures (the window-system logger knows them)
  bool IsPicture(const TValue& AValue) override;
  std::unique_ptr<TStream> GetPictureAsStream(const TValue& AValue) override;
  std::string GetPictureAsString(const TValue& AValue) override;

  // ---- Object walking
  virtual bool IsUnsupportedPropertyName(std::string_view APropertyName);
  virtual bool CanLogField(const TRttiField* AField, bool AUseFilters, TQLXLoggerFilters AFilters);
  virtual bool CanLogProperty(const TRttiProperty* AProperty, bool AUseFilters, TQLXLoggerFilters AFilters);

  // ---- The pipeline
  virtual bool ValidateValue(const TValue& AValue, TQLXLoggerLogLevel ALogLevel,
                             const QLXLoggerBaseValidation* AValidation);
  virtual std::string ParseOutputFormat(std::string_view AFormat, std::span<const TValue> AValues);
  virtual bool LogFormatter(const TValue& AValue, TQLXLoggerLogLevel ALogLevel,
                            const TQLXLoggerOutputParameters& AOutputParameters,
                            const TQLXLoggerBaseValidationArray& AValidations, const std::string& AID,
                            const TAttributes& AAttributes, bool& ALogValue, bool& AUseFilters,
                            TQLXLoggerFilters& AFilters);
  virtual int64_t GetInternalTime(TQLXLoggerTimerMode AMode);
  virtual void LogInternalValue(const TValue& AValue, const std::string& AValueName, TQLXLoggerLogLevel ALogLevel,
                                const TQLXLoggerOutputParameters& AOutputParameters,
                                const TQLXLoggerStringArray& APropertyNames,
                                const TQLXLoggerBaseValidationArray& AValidations, const TAttributes& AAttributes,
                                const std::string& AID);
  virtual void LogObject(TObject* AObject, const std::string& AValueName, TQLXLoggerLogLevel ALogLevel,
                         const TQLXLoggerOutputParameters& AOutputParameters,
                         const TQLXLoggerStringArray& APropertyNames, const TQLXLoggerBaseValidationArray& AValidations,
                         const std::string& AID);
  virtual void LogRecord(const TValue& AValue, const std::string& AValueName, TQLXLoggerLogLevel ALogLevel,
                         const TQLXLoggerOutputParameters& AOutputParameters,
                         const TQLXLoggerStringArray& APropertyNames, const TQLXLoggerBaseValidationArray& AValidations,
                         const std::string& AID);
  virtual void LogArray(const TValue& AValue, const std::string& AValueName, TQLXLoggerLogLevel ALogLevel,
                        const TQLXLoggerOutputParameters& AOutputParameters,
                        const TQLXLoggerStringArray& APropertyNames, const TQLXLoggerBaseValidationArray& AValidations,
                        const std::string& AID);
  virtual void LogValue(const TValue& AValue, const std::string& AValueName, TQLXLoggerLogLevel ALogLevel,
                        const TQLXLoggerOutputParameters& AOutputParameters,
                        const TQLXLoggerBaseValidationArray& AValidations, const std::string& AID);
  virtual void LogInternalFormat(std::string_view AFormat, const TQLXLoggerValueArray& AValues,
                                 TQLXLoggerLogLevel ALogLevel, const TQLXLoggerOutputParameters& AOutputParameters,
                                 const TQLXLoggerBaseValidationArray& AValidations, const std::string& AID);
  virtual void ParseOutputResult(TQLXLoggerOutputInformation& AOutputInformation);
  virtual void LogOutputInformation(const TQLXLoggerOutputInformation& AOutputInformation);
  virtual void SaveTime();
  virtual void SaveTimeCall();
  virtual void StartInternalTimer();
  virtual void StopInternalTimer();
  // Attach to and detach from the application's exception hook; both are called on every
  // assignment of ExceptionHandling, so overrides must tolerate repeated calls. The core
  // logger has no application to attach to.
  virtual void CreateApplicationEvents();
  virtual void DestroyApplicationEvents();

 public:
  // The hook's handler for an exception that escaped to the application: logged as one
  // Exception entry unless ExceptionHandling is off or OnHandleException vetoes it. An
  // exception of another family than Exception is logged as an Exception with its text.
  virtual void DoApplicationException(TObject* ASender, const std::exception& AException);

 protected:
  // Not overridable: the dispatch of a value by its kind.
  void LogInternal(const TValue& AValue, const std::string& AValueName, TQLXLoggerLogLevel ALogLevel,
                   const TQLXLoggerOutputParameters& AOutputParameters, const TQLXLoggerStringArray& APropertyNames,
                   const TQLXLoggerBaseValidationArray& AValidations, const std::string& AID);
  // The index of AName in APropertyNames compared in upper case, or -1.
  static int FindPropertyName(const TQLXLoggerStringArray& APropertyNames, std::string_view AName);

  // The class names of the objects the calling thread is walking, outermost first.
  std::vector<std::string>& PropList() const;

 private:
  class TThreadStateLease;
  // The calling thread's state in this logger (core/LoggerThreadState.h).
  TThreadStateLease ThreadState() const;
  // The value a text argument is held in, lent to one call at a time on the calling thread;
  // nullptr once the thread's storage is gone.
  static detail::TKeptText* KeptText() noexcept;
  // Nanoseconds the calling thread's stopwatch has run since its start.
  static int64_t StopwatchRunTime(const TInternalStopwatch& AStopWatch) noexcept;

  void FormatCustomTag(const TValue& AValue, std::string_view AFormat, std::string& AResult) override;
  // The location of the entry ParseOutputResult renders on the calling thread.
  TSourceLocation EntryLocation() override;
  // The entry points' common work: gate, time bookkeeping, ID, the value or format, counter.
  bool PassesGate(TQLXLoggerLogLevel ALogLevel) const noexcept {
    return Active() && LogLevelFilters().Contains(ALogLevel);
  }
  template <class F>
  void InLevelCall(const TSourceLocation& ALocation, F&& AMakeEntries);
  void LogLevelCall(const TValue& AValue, TQLXLoggerLogLevel ALogLevel,
                    const TQLXLoggerOutputParameters& AOutputParameters, const TQLXLoggerStringArray& APropertyNames,
                    const TQLXLoggerBaseValidationArray& AValidations, const TSourceLocation& ALocation);
  void LogLevelFormatCall(std::string_view AFormat, const TQLXLoggerValueArray& AValues, TQLXLoggerLogLevel ALogLevel,
                          const TQLXLoggerOutputParameters& AOutputParameters,
                          const TQLXLoggerBaseValidationArray& AValidations, const TSourceLocation& ALocation);
  // A "{}"-formatted call (defined in core/BraceLogging.h): renders its text in the caller's code, where each
  // argument's formatter is known, and hands the text and the arguments as values on.
  template <class TFormat, class... Args>
  void LogBraceFormat(TQLXLoggerLogLevel ALogLevel, const TQLXLoggerOutputParameters& AOutputParameters,
                      const TFormat& AFormat, const Args&... AArguments);
  // Takes the values over.
  void LogBraceFormatCall(std::string_view AFormat, std::string_view AText, std::span<TValue> AValues,
                          TQLXLoggerLogLevel ALogLevel, const TQLXLoggerOutputParameters& AOutputParameters,
                          const TSourceLocation& ALocation);
  // One diagnostic entry of level All, when the logger is active and All passes.
  void LogDiagnostic(bool ALogResult, std::string_view AFormat, std::string_view ADefaultFormat,
                     const TQLXLoggerValueArray& AValues, const TSourceLocation& ALocation);
  // A diagnostic entry of a probe's value, read only when the entry passes the gate.
  void LogProbe(std::string_view AFormat, std::string_view ADefaultFormat, const std::function<TValue()>& AProbe,
                const TSourceLocation& ALocation);
  // Sets the record's raw fields other than its values, names and format: the time stamp
  // first, then the probes.
  void FillEntry(TQLXLoggerOutputInformation& AEntry, const TQLXLoggerOutputParameters& AOutputParameters,
                 const std::string& AID, TQLXLoggerLogLevel ALogLevel);
  // Renders the record's pieces and hands it to the handlers.
  void RenderAndDispatch(TQLXLoggerOutputInformation& AEntry);
  // The calling thread's reading of the formats, taken again if they changed since.
  TRenderFormats& CurrentFormats(TLoggerThreadState& AState) const;
  // Appends one piece to ATarget: the piece's format with AValue as its only value.
  void RenderPiece(TRenderFormats& AFormats, std::string& ATarget, TPieceFormat APiece, const TValue& AValue);
  // The shortcuts to RenderPiece, for a logger whose class keeps the built-in format language.
  // Appends a string value's piece when the piece's format is one bare "%s" tag between
  // literals, which gives the same text as RenderPiece without making a value; answers false
  // and appends nothing otherwise. The piece of a text that AKey (when given) always stands
  // for is remembered, for AppendRememberedPiece.
  static bool AppendBareTextPiece(TRenderFormats& AFormats, std::string& ATarget, TPieceFormat APiece,
                                  std::string_view AText, const void* AKey = nullptr);
  // Appends the piece AppendBareTextPiece rendered last for AKey, while the format is unchanged.
  static bool AppendRememberedPiece(TRenderFormats& AFormats, std::string& ATarget, TPieceFormat APiece,
                                    const void* AKey);
  // The same for the time stamp's date and time, when its format is one date-time tag.
  static bool AppendDateTimePiece(TRenderFormats& AFormats, std::string& ATarget, TDateTime AMoment);
  // Appends the value piece of one value: its text rendered through the value format, by a
  // shortcut when AShortcuts allows.
  void RenderValuePiece(TRenderFormats& AFormats, std::string& ATarget, const TValue& AValue, bool AShortcuts);
  // Whether this logger's class replaced ParseOutputFormat; if not, pieces are rendered
  // straight into the record instead of through a returned string.
  bool ReplacesFormatLanguage() const noexcept;
  // Whether a call's time bookkeeping (SaveTime, SaveTimeCall, the time inside the logger)
  // can change anything a stamp shows, so it must be kept.
  bool TimeBookkeepingMatters() const noexcept;
  // Whether this logger's class replaced any of the five time hooks.
  bool ReplacesTimeHooks() const noexcept;
  TQLXLoggerTimerMode TimeStampTimerMode() const noexcept;
  // The calling thread's sum of time inside calls, begun anew since the logger's timer started.
  int64_t& TimeCallOf(TLoggerThreadState& AState) const noexcept;
  // The time bookkeeping around one level call: BeginCallTime before its entries (answering
  // whether it ran SaveTime), EndCallTime with that answer after them.
  bool BeginCallTime(TLoggerThreadState& AState);
  void EndCallTime(bool ATimed);
  // Held for one top-level call: takes the call's ID from the shared counter, whose next call
  // on any thread takes the next one. When the call fails (leaves before Completed) it puts
  // the thread's indent depth back as it was (the walk unwinds itself), and gives the ID back
  // unless one of its entries reached an output or another call took an ID since. Its
  // entries carry ALocation; a call made inside it (a handler or getter that logs) carries
  // its own, and the outer call's is back once it returns.
  class TLevelCallGuard {
   public:
    TLevelCallGuard(TQLXCustomLogger& ALogger, TLoggerThreadState& AState, const TSourceLocation& ALocation);
    ~TLevelCallGuard();
    TLevelCallGuard(const TLevelCallGuard&) = delete;
    TLevelCallGuard& operator=(const TLevelCallGuard&) = delete;
    const std::string& ID() const noexcept { return FIDText; }
    // The call has made its entries: the ID is used up. At the top of the int32 range, where
    // every later call stands too, raises the overflow error.
    void UseID();
    void Completed() noexcept { FCompleted = true; }

   private:
    TQLXCustomLogger& FLogger;
    TLoggerThreadState& FState;
    const TSourceLocation* FOuterLocation;
    int64_t FTaken;  // what the counter held: FID unless past the top of the range
    int32_t FID;
    std::string FIDText;
    int32_t FIndent;
    uint64_t FDispatchedEntries;
    bool FIDUsed = false;
    bool FCompleted = false;
  };
  // Dispatch: the calling thread's list of handlers, and one call into a handler.
  const TDispatchList& CurrentHandlers(TLoggerThreadState& AState) const;
  class THandlerCall;
  void EndDispatch(TLoggerThreadState& AState) const noexcept;
  // ARegistration while it is still published; else the registration the same handler got
  // by being registered again (another object at the same address may have been), counted
  // for a call; nullptr when the handler is no longer registered.
  const THandlerRegistration* EnterCurrentRegistration(const THandlerRegistration& ARegistration) const;
  // Publishes the lists as they are now, for dispatches to come; answers the registrations
  // of handlers no longer in them. Called with FHandlersLock held.
  std::vector<std::shared_ptr<const THandlerRegistration>> PublishHandlers();
  // Returns once no thread is calling the handlers of ARemoved.
  void AwaitCallsEnded(const std::vector<std::shared_ptr<const THandlerRegistration>>& ARemoved) const noexcept;
  // Unregisters every managed handler that AMatches, first to last, flushing and freeing it.
  void UnregisterManagedWhere(const std::function<bool(const TQLXLoggerBaseOutputHandler*)>& AMatches);
  // Calls AVisit for each registered and managed handler, as in a dispatch; VisitHandlers
  // is a dispatch of its own.
  class TDispatchScope;
  template <class F>
  void ForEachHandler(TLoggerThreadState& AState, F&& AVisit);
  template <class F>
  void VisitHandlers(F&& AVisit);

  // ---- Shared by every thread
  const std::string FIPAddress;
  const uint64_t FSerial;
  std::shared_ptr<TLateThreadState> FLateThreadState;
  std::atomic<uint32_t> FMemoryUsage{0};
  // Written by every top-level entry: on a cache line of its own, so that the settings every
  // entry reads stay in each core's cache while other threads take IDs.
  // Counted in 64 bits so that a call takes its ID with one addition: past the top of the
  // int32 range every call stands at its top.
  alignas(64) std::atomic<int64_t> FRootID{0};
  alignas(64) std::atomic<bool> FActive{true};
  std::atomic<TQLXLoggerOutputs> FOutputs;
  std::unique_ptr<TQLXLoggerOutputFormats> FOutputFormats;
  std::atomic<TQLXLoggerFilters> FFilters;
  std::atomic<TQLXLoggerTimeStampOutputMode> FTimeStampOutputMode{TQLXLoggerTimeStampOutputMode::tsomDateTime};
  // The time-stamp mode and its format change together: odd while they do, so that a
  // thread reading the formats takes both before or both after.
  std::atomic<uint32_t> FModeChanges{0};
  TCriticalSection FModeChangeLock;
  std::atomic<uint64_t> FTimerStarts{0};
  std::atomic<TQLXLoggerLogLevelFilters> FLogLevelFilters;
  std::atomic<bool> FExceptionHandling{false};
  std::atomic<int32_t> FCustomLogLevel{0};
  std::atomic<bool> FUtcTimeStamp{false};
  // The handler lists change under FHandlersLock; each change publishes a new dispatch list
  // and advances the version, by which a dispatch learns that its list is out of date.
  mutable TCriticalSection FHandlersLock;
  TQLXLoggerOutputHandlers FOutputHandlers;
  TQLXLoggerManagedOutputHandlers FManagedOutputHandlers;
  std::shared_ptr<const TDispatchList> FDispatchList;
  std::atomic<uint64_t> FHandlerListVersion{1};
};

#undef DIDU_DECLARE_LEVEL_ENTRY_POINTS

namespace detail {
// Guards the making of every shared logger. Re-entrant, since a logger's constructor may
// ask for another one, and never destroyed, like the loggers it guards.
TCriticalSection& SingletonLock();
}  // namespace detail

// One shared instance of a logger class, made on first use by whichever thread asks first.
// It is kept to the very end of the process, so static destructors, atexit handlers and
// threads still running then log through it; only ReleaseInstance frees it.
template <class T>
class TQLXSingletonHelper {
 public:
  static T* GetInstance() {
    if (T* instance = Instance().load(std::memory_order_acquire)) return instance;
    std::lock_guard lock(detail::SingletonLock());
    if (T* instance = Instance().load(std::memory_order_relaxed)) return instance;
    T* made = new T();
    Instance().store(made, std::memory_order_release);
    return made;
  }
  // The next GetInstance makes a new instance.
  static void ReleaseInstance() {
    T* released = nullptr;
    {
      std::lock_guard lock(detail::SingletonLock());
      released = Instance().exchange(nullptr, std::memory_order_acq_rel);
    }
    delete released;
  }

 private:
  // Trivially destructible: still readable while static objects are being destroyed.
  static std::atomic<T*>& Instance() {
    static constinit std::atomic<T*> instance{nullptr};
    return instance;
  }
};

}  // namespace didu
