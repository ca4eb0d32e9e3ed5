// TQLXLoggerBaseOutputHandler: the abstract base of every output handler. It owns the
// gate (active switch and level filter) and the lock, so concrete handlers only write.
#pragma once

#include <atomic>
#include <cstdint>
#include <exception>
#include <functional>
#include <memory>
#include <new>
#include <string>
#include <string_view>

#include <diduzedido/rtl/Classes.h>
#include <diduzedido/utils/EntryBatch.h>
#include <diduzedido/utils/LogTypes.h>
#include <diduzedido/utils/OutputInformation.h>

namespace didu {

class TIniFile;
class TRegistry;
class TStream;
class TAsynchronousWriter;

// What the gate of an asynchronous handler does with an entry when its queue is full:
// wait for room (nothing is lost) or drop the entry and count it.
enum class TQLXLoggerQueueFullPolicy : uint8_t { qfpWait, qfpDrop };

// An error of an asynchronous handler's writing, which can no longer reach the logging
// call; ASender is the handler. Called on the handler's writing thread.
using TQLXLoggerHandlerErrorEvent = std::function<void(TObject* ASender, const std::exception& AError)>;

class TQLXLoggerBaseOutputHandler : public TPersistent {
 public:
  TQLXLoggerBaseOutputHandler();
  ~TQLXLoggerBaseOutputHandler() override;
  TQLXLoggerBaseOutputHandler(const TQLXLoggerBaseOutputHandler&) = delete;
  TQLXLoggerBaseOutputHandler& operator=(const TQLXLoggerBaseOutputHandler&) = delete;

  // A handler deleted (by delete, std::unique_ptr or the logger that manages it) writes what
  // it has queued and ends its writing thread before any part of it is destroyed, whatever
  // its class: the writing thread never meets a half-destroyed handler.
  void operator delete(TQLXLoggerBaseOutputHandler* AHandler, std::destroying_delete_t);
  // Tells the handler it lives on the heap, where its end comes through the delete above.
  static void* operator new(size_t ASize);
  static void* operator new(size_t, void* APlace) noexcept { return APlace; }

  // The gate, called by the logger's dispatch for each entry: writes the entry through
  // LogOutput under the handler's lock when the handler is active and accepts the level.
  // Errors of LogOutput pass on after the lock is released. An asynchronous handler
  // queues a copy of the entry instead and returns. Answers whether the entry was written
  // (or queued, or dropped from a full queue): false when the gate refused it.
  bool Log(const TQLXLoggerOutputInformation& AOutputInformation);

  // Asynchronous writing: the gate queues a copy of each entry it accepts and one
  // background thread of the handler writes what has queued up in batches (a file handler
  // appends a whole batch with one write). Errors go to OnError and are counted; without
  // OnError they go to the debug channel. Switching it off writes what is queued first.
  bool Asynchronous() const noexcept { return FAsynchronous.load(std::memory_order_acquire); }
  void SetAsynchronous(bool AValue);
  // The most entries the queue holds (at least 1; EArgumentOutOfRangeException otherwise)
  // and what a full queue does to the next entry.
  int32_t QueueCapacity() const;
  void SetQueueCapacity(int32_t AValue);
  TQLXLoggerQueueFullPolicy QueueFullPolicy() const;
  void SetQueueFullPolicy(TQLXLoggerQueueFullPolicy AValue);
  // Returns once every entry queued before the call is written (or its error reported).
  // Nothing to wait for when the handler writes synchronously.
  void Flush();
  // Entries dropped from a full queue (qfpDrop), and errors of asynchronous writing.
  uint64_t DroppedEntries() const noexcept;
  uint64_t WriteErrors() const noexcept;
  // Set it before entries are logged asynchronously: it is read on the writing thread.
  TQLXLoggerHandlerErrorEvent OnError;

  // Discards what the handler has written so far; the base has nothing to discard.
  virtual void Clear();

  // The switches may be flipped on any thread while others log through the handler; each
  // is read on its own, so relaxed atomics suffice.
  bool Active() const noexcept { return FActive.load(std::memory_order_relaxed); }
  virtual void SetActive(bool AValue);
  const std::string& Name() const noexcept { return FName; }
  void SetName(const std::string& AValue) { FName = AValue; }
  bool ApplyOutputParameters() const noexcept { return FApplyOutputParameters.load(std::memory_order_relaxed); }
  void SetApplyOutputParameters(bool AValue) noexcept {
    FApplyOutputParameters.store(AValue, std::memory_order_relaxed);
  }
  bool StripHtml() const noexcept { return FStripHtml.load(std::memory_order_relaxed); }
  void SetStripHtml(bool AValue) noexcept { FStripHtml.store(AValue, std::memory_order_relaxed); }
  TQLXLoggerLogLevelFilters LogLevelFilters() const noexcept {
    return FLogLevelFilters.load(std::memory_order_relaxed);
  }
  void SetLogLevelFilters(TQLXLoggerLogLevelFilters AValue) noexcept {
    FLogLevelFilters.store(AValue, std::memory_order_relaxed);
  }

  // The handler's settings in the INI file AFile, in the section ASection "." class name,
  // followed by "." Name when the name is not empty.
  void SaveConfigurationToFile(const std::string& AFile, const std::string& ASection);
  void LoadConfigurationFromFile(const std::string& AFile, const std::string& ASection);

  // The handler's settings in the registry key AKey "." class name, followed by "." Name
  // when the name is not empty. Loading skips a key that does not exist; saving to a key
  // that cannot be created raises ERegistryException "Failed to create key <path>".
  void SaveConfigurationToRegistry(const std::string& AKey);
  void LoadConfigurationFromRegistry(const std::string& AKey);

  // The handler's published properties as one component record at the stream's current
  // position. Loading an empty stream changes nothing.
  void SaveConfigurationToStream(TStream& AStream);
  void LoadConfigurationFromStream(TStream& AStream);
  // A file holding this handler's record alone.
  void SaveConfigurationToFileStream(const std::string& AFile);
  void LoadConfigurationFromFileStream(const std::string& AFile);

 protected:
  // The handler's keys in one INI section: the settings its class and its ancestors
  // declare (see HandlerSetting.h), "Active" and "ApplyOutputParameters" first. A class
  // may override them to keep more; overrides call the base version first and then add
  // their own keys.
  virtual void WriteValuesToFile(TIniFile& AIniFile, const std::string& ASection);
  virtual void ReadValuesFromFile(TIniFile& AIniFile, const std::string& ASection);
  // The handler's values in the registry's open key; the same settings and rule.
  virtual void WriteValuesToRegistry(TRegistry& ARegistry);
  virtual void ReadValuesFromRegistry(TRegistry& ARegistry);
  // The finished line without HTML mark-up when StripHtml is on, else unchanged.
  virtual std::string DoStripHtml(std::string_view AValue) const;
  // DoStripHtml's text of ALine, built in ABuffer (or ALine itself when nothing is stripped)
  // unless a subclass replaced DoStripHtml: the per-entry path without a new string.
  std::string_view StrippedLine(std::string_view ALine, std::string& ABuffer) const;
  // Writes one entry; called only from Log, with the handler's lock held.
  virtual void LogOutput(const TQLXLoggerOutputInformation& AOutputInformation) = 0;
  // Writes entries an asynchronous gate queued, in order, with the handler's lock held;
  // the base writes each through LogOutput, and an entry that fails is reported alone
  // (WriteOrReport) while the others are written.
  virtual void LogOutputBatch(TQLXLoggerEntryBatch AEntries);
  // Runs AWrite, which writes AEntries entries, and answers whether it succeeded. Called
  // synchronously, its error passes on to the logging call. On the writing thread of an
  // asynchronous handler the error goes to OnError instead and the entries count in
  // WriteErrors, so that a batch goes on with its other entries.
  template <class F>
  bool WriteOrReport(uint64_t AEntries, F&& AWrite);
  // Writes what is queued and ends the writing thread. A handler that is deleted needs no
  // call; the library's own classes call it first in their destructors, so that they may
  // also live on the stack or inside another object. A class of yours that overrides how
  // entries are written and is destroyed other than by delete must do the same, and the
  // base refuses its asynchronous entries unless it was created with new.
  void FinishAsynchronousWriting() noexcept;
  // The lock Log holds around LogOutput. Subclasses take it to change what LogOutput
  // reads (a file name, say) while other threads may be writing.
  TCriticalSection& CriticalSection() const noexcept { return FCriticalSection; }

 private:
  // The gate's switches, read by every entry of every thread, and the lock, written by the
  // thread writing an entry, on cache lines apart: threads whose entries this handler
  // refuses then never wait for the line the writing thread holds.
  alignas(64) mutable TCriticalSection FCriticalSection;
  alignas(64) std::atomic<bool> FActive{true};
  std::string FName;
  std::atomic<bool> FApplyOutputParameters{true};
  std::atomic<TQLXLoggerLogLevelFilters> FLogLevelFilters{AllLogLevels};
  std::atomic<bool> FStripHtml{false};

  void ReportWriteError(const std::exception& AError);
  void ReportLostEntries(std::exception_ptr AError, uint64_t AEntries) noexcept;
  void WriteQueuedBatch(TQLXLoggerEntryBatch ABatch);
  void Enqueue(const TQLXLoggerOutputInformation& AOutputInformation);
  void WriteQueuedEntriesFirst();

  std::atomic<bool> FAsynchronous{false};
  // LogOutputBatch runs for the writing thread: errors are reported, not raised. Guarded
  // by the handler's lock.
  bool FWritingQueued = false;
  // Created by new: its deletion finishes the writing (see operator delete).
  bool FCreatedByNew = false;
  // The class and the way the handler was created let it queue entries; asked once.
  std::atomic<bool> FMayQueue{false};
  // Set by the base's destructor: what the writer still finds can no longer be written.
  std::atomic<bool> FSubclassGone{false};
  // The queue and thread of asynchronous writing; no thread runs before the first entry
  // is queued.
  std::unique_ptr<TAsynchronousWriter> FWriter;
};

template <class F>
bool TQLXLoggerBaseOutputHandler::WriteOrReport(uint64_t AEntries, F&& AWrite) {
  if (!FWritingQueued) {
    AWrite();
    return true;
  }
  try {
    AWrite();
    return true;
  } catch (...) {
    ReportLostEntries(std::current_exception(), AEntries);
    return false;
  }
}

using TQLXLoggerBaseOutputHandlerClass = TClass;

}  // namespace didu
