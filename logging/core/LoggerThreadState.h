// What a logger keeps for each thread that logs through it: the indent depth, the walk
// guard, the time bookkeeping, the compiled piece formats and the handler list a dispatch
// walks. Everything here is read and written by its own thread alone, so a logger shared
// by many threads needs no lock on the entry path; what the threads share (settings, the
// root counter, the handler lists) lives in the logger itself.
#pragma once

#include <cstdint>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

#include <diduzedido/core/Logger.h>

#include "core/DispatchList.h"
#include "rtl/ThreadLocalSlot.h"
#include "tags/PieceFormats.h"

namespace didu {

// The logger's own stopwatch, which measures the time spent inside one level call.
struct TInternalStopwatch {
  int64_t Elapsed = 0;
  bool Running = false;
  int64_t StartStamp = 0;
  // Started by a level call that reads no clock of its own: StartStamp is the system
  // clock's reading (nanoseconds since the epoch) for the call's first entry, 0 until then.
  bool FromEntryStamp = false;
};

// The formats an entry is rendered with: one consistent reading of the logger's format
// object and time-stamp mode, taken again whenever either changes.
struct TRenderFormats {
  uint64_t Generation = 0;  // of the format object; no object has generation 0
  uint32_t ModeChanges = 0;
  TQLXLoggerTimeStampOutputMode Mode = TQLXLoggerTimeStampOutputMode::tsomDateTime;
  TQLXLoggerOutputFormats::TTexts Texts;
  TPieceFormats Pieces;
};

struct TLoggerThreadState {
  int32_t Indent = 0;
  // Where the level call under way was made; its entries carry it.
  const TSourceLocation* Location = nullptr;
  // The location of the entry whose pieces are being rendered, for the location tags.
  const TSourceLocation* RenderedLocation = nullptr;
  // The class names of the objects being walked, outermost first.
  std::vector<std::string> PropList;

  int64_t Time = 0;
  int64_t TimeCall = 0;
  // The logger's count of timer starts TimeCall was summed since.
  uint64_t TimeCallStarts = 0;
  TInternalStopwatch StopWatch;

  TRenderFormats Render;

  // The handler list this thread dispatches to, as of HandlersVersion. A dispatch under way
  // keeps walking the list it began with; lists replaced meanwhile are kept until the
  // thread's outermost dispatch ends.
  std::shared_ptr<const TDispatchList> Handlers;
  uint64_t HandlersVersion = 0;
  std::vector<std::shared_ptr<const TDispatchList>> OutgrownHandlers;
  // The registrations whose handler this thread is calling at the moment, innermost last.
  std::vector<const THandlerRegistration*> HandlerCalls;
  int DispatchDepth = 0;
  // Entries the handlers and OnOutput took on this thread: a failed call compares it.
  uint64_t DispatchedEntries = 0;
  // Managed handlers unregistered during a dispatch on this thread, freed once it is over
  // and other threads' calls into them (counted in their registrations) have ended.
  TQLXLoggerManagedOutputHandlers RetiredHandlers;
  std::vector<std::shared_ptr<const THandlerRegistration>> RetiredRegistrations;
};

// The state kept for callers whose thread-local storage is gone: a thread_local destructor
// of the user's, a static destructor or an atexit handler that logs. They share it, one
// level call at a time.
struct TLateThreadState {
  TCriticalSection Lock;
  TLoggerThreadState State;
};

// The calling thread's state in one logger. A late caller's lease holds the shared state's
// lock; the lease a level call takes first holds it for the whole call.
class TQLXCustomLogger::TThreadStateLease {
 public:
  explicit TThreadStateLease(TLoggerThreadState& AState) noexcept : FState(&AState) {}
  explicit TThreadStateLease(TLateThreadState& ALate) : FState(&ALate.State), FLock(ALate.Lock) {}

  TLoggerThreadState& operator*() const noexcept { return *FState; }
  TLoggerThreadState* operator->() const noexcept { return FState; }

 private:
  TLoggerThreadState* FState;
  std::unique_lock<TCriticalSection> FLock;
};

namespace detail {
// The calling thread's state for the logger with ASerial, made on its first use; ALife is
// the logger's, so that states of loggers since destroyed can be told and freed. nullptr
// once the thread's storage is gone.
TLoggerThreadState* ThreadStateOf(uint64_t ASerial, const std::shared_ptr<TLateThreadState>& ALife);
// Frees the calling thread's state for the logger with ASerial (its destructor's thread).
void ForgetThreadState(uint64_t ASerial) noexcept;
// How many calls into ARegistration's handler the calling thread is making; takes no lock.
uint32_t CallsOfThisThread(const THandlerRegistration* ARegistration) noexcept;
// A number no other logger of the process has had.
uint64_t NewLoggerSerial() noexcept;

// The last state looked up on this thread, so that a thread logging through one logger
// finds its state with one comparison.
struct TLastThreadState {
  uint64_t Serial = 0;
  TLoggerThreadState* State = nullptr;
};
DIDU_ENTRY_PATH_TLS inline thread_local constinit TLastThreadState tLastThreadState;
}  // namespace detail

inline TQLXCustomLogger::TThreadStateLease TQLXCustomLogger::ThreadState() const {
  const detail::TLastThreadState& last = detail::tLastThreadState;
  if (last.Serial == FSerial) [[likely]]
    return TThreadStateLease(*last.State);
  if (TLoggerThreadState* state = detail::ThreadStateOf(FSerial, FLateThreadState)) return TThreadStateLease(*state);
  return TThreadStateLease(*FLateThreadState);
}

}  // namespace didu
