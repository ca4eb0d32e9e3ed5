#include <cstddef>
#include <exception>
#include <mutex>
#include <string>
#include <typeinfo>

#include <diduzedido/handlers/BaseOutputHandler.h>
#include <diduzedido/handlers/HandlerSetting.h>
#include <diduzedido/rtl/Exceptions.h>
#include <diduzedido/rtl/Reflection.h>
#include <diduzedido/utils/LoggerUtils.h>

#include "handlers/AsynchronousWriter.h"
#include "handlers/LibraryHandlerClasses.h"
#include "rtl/BuiltInTypes.h"
#include "rtl/DebugOutput.h"
#include "rtl/VirtualOverride.h"

namespace didu {

namespace {

constexpr unsigned kHighestLevelOrdinal = static_cast<unsigned>(TQLXLoggerLogLevel::Custom);

// Tells a subclass's own DoStripHtml.
TOwnVtable GBaseHandlerVtable;

// The block the last handler new of this thread allocated, for the constructor to find itself in.
thread_local const char* tNewBlock = nullptr;
thread_local size_t tNewBlockSize = 0;

}  // namespace

void* TQLXLoggerBaseOutputHandler::operator new(size_t ASize) {
  void* block = ::operator new(ASize);
  tNewBlock = static_cast<const char*>(block);
  tNewBlockSize = ASize;
  return block;
}

void TQLXLoggerBaseOutputHandler::operator delete(TQLXLoggerBaseOutputHandler* AHandler, std::destroying_delete_t) {
  AHandler->FinishAsynchronousWriting();
  void* block = dynamic_cast<void*>(AHandler);
  AHandler->~TQLXLoggerBaseOutputHandler();
  ::operator delete(block);
}

TQLXLoggerBaseOutputHandler::TQLXLoggerBaseOutputHandler()
    : FWriter(
          std::make_unique<TAsynchronousWriter>([this](TQLXLoggerEntryBatch ABatch) { WriteQueuedBatch(ABatch); },
                                                [this](const std::exception& AError) { ReportWriteError(AError); })) {
  const auto* self = reinterpret_cast<const char*>(this);
  FCreatedByNew = tNewBlock != nullptr && self >= tNewBlock && self < tNewBlock + tNewBlockSize;
  tNewBlock = nullptr;
  GBaseHandlerVtable.Remember(this);
}

// Every class of the library has finished writing by now. One that did not cannot have its
// entries written any more (its part of the object is gone): they are reported, not lost
// without a word.
TQLXLoggerBaseOutputHandler::~TQLXLoggerBaseOutputHandler() {
  FSubclassGone.store(true, std::memory_order_release);
  FinishAsynchronousWriting();
}

bool TQLXLoggerBaseOutputHandler::Log(const TQLXLoggerOutputInformation& AOutputInformation) {
  if (!Active()) return false;
  // The set keeps eight bits only, so an ordinal past the last level must be refused
  // before the set is asked: it would otherwise alias a real level's bit.
  const TQLXLoggerLogLevel level = AOutputInformation.LogLevel;
  if (static_cast<unsigned>(level) > kHighestLevelOrdinal || !LogLevelFilters().Contains(level)) return false;

  if (Asynchronous()) {
    Enqueue(AOutputInformation);
    return true;
  }
  WriteQueuedEntriesFirst();
  std::lock_guard lock(FCriticalSection);
  LogOutput(AOutputInformation);
  return true;
}

void TQLXLoggerBaseOutputHandler::Enqueue(const TQLXLoggerOutputInformation& AOutputInformation) {
  // Checked here rather than when the switch is set, so that loading a configuration into
  // such a handler still works; its first entry tells what is wrong.
  if (!FMayQueue.load(std::memory_order_relaxed)) {
    if (!FCreatedByNew && !IsLibraryHandlerClass(typeid(*this)))
      throw EInvalidOperation(ClassName() +
                              " writes asynchronously only when created with new (or std::make_unique): a handler "
                              "destroyed another way would lose its queued entries to a half-destroyed object");
    FMayQueue.store(true, std::memory_order_relaxed);
  }
  FWriter->Push(AOutputInformation);
}

// The asynchronous switch may be turned off by another thread while this one had entries
// queued: they go out before its next synchronous one, so each thread's entries keep their order.
void TQLXLoggerBaseOutputHandler::WriteQueuedEntriesFirst() {
  if (FWriter->HasPending()) FWriter->Flush();
}

void TQLXLoggerBaseOutputHandler::WriteQueuedBatch(TQLXLoggerEntryBatch ABatch) {
  if (FSubclassGone.load(std::memory_order_acquire))
    throw Exception(std::to_string(ABatch.size()) +
                    " entries were still queued when the handler was freed: its class did not "
                    "finish asynchronous writing in its destructor");
  const std::lock_guard lock(FCriticalSection);
  FWritingQueued = true;
  try {
    LogOutputBatch(ABatch);
  } catch (...) {
    FWritingQueued = false;
    throw;
  }
  FWritingQueued = false;
}

void TQLXLoggerBaseOutputHandler::LogOutputBatch(TQLXLoggerEntryBatch AEntries) {
  for (const TQLXLoggerOutputInformation& entry : AEntries) WriteOrReport(1, [&] { LogOutput(entry); });
}

void TQLXLoggerBaseOutputHandler::ReportLostEntries(std::exception_ptr AError, uint64_t AEntries) noexcept {
  try {
    std::rethrow_exception(std::move(AError));
  } catch (const std::exception& error) {
    FWriter->ReportLost(error, AEntries);
  } catch (...) {
    FWriter->ReportLost(Exception(ClassName() + " raised something that is not a std::exception"), AEntries);
  }
}

void TQLXLoggerBaseOutputHandler::SetAsynchronous(bool AValue) {
  FAsynchronous.store(AValue, std::memory_order_release);
  // Entries queued before the switch are written before the caller's next synchronous one.
  if (!AValue) Flush();
}

int32_t TQLXLoggerBaseOutputHandler::QueueCapacity() const { return static_cast<int32_t>(FWriter->Capacity()); }

void TQLXLoggerBaseOutputHandler::SetQueueCapacity(int32_t AValue) { FWriter->SetCapacity(AValue); }

TQLXLoggerQueueFullPolicy TQLXLoggerBaseOutputHandler::QueueFullPolicy() const {
  return FWriter->Overflow() == TAsynchronousOverflow::Drop ? TQLXLoggerQueueFullPolicy::qfpDrop
                                                            : TQLXLoggerQueueFullPolicy::qfpWait;
}

void TQLXLoggerBaseOutputHandler::SetQueueFullPolicy(TQLXLoggerQueueFullPolicy AValue) {
  FWriter->SetOverflow(AValue == TQLXLoggerQueueFullPolicy::qfpDrop ? TAsynchronousOverflow::Drop
                                                                    : TAsynchronousOverflow::Wait);
}

void TQLXLoggerBaseOutputHandler::Flush() { FWriter->Flush(); }

uint64_t TQLXLoggerBaseOutputHandler::DroppedEntries() const noexcept { return FWriter->Dropped(); }

uint64_t TQLXLoggerBaseOutputHandler::WriteErrors() const noexcept { return FWriter->Errors(); }

void TQLXLoggerBaseOutputHandler::FinishAsynchronousWriting() noexcept {
  FAsynchronous.store(false, std::memory_order_release);
  try {
    FWriter->Stop();
  } catch (...) {
    // Only a failed join can end up here, and a destructor has nobody to tell.
  }
}

// Nobody is left to hear an error that OnError does not take, so the debug channel gets
// it rather than nobody. What OnError throws is counted by the writer as an error too.
void TQLXLoggerBaseOutputHandler::ReportWriteError(const std::exception& AError) {
  if (OnError) return OnError(this, AError);
  OutputDebugString(ClassName() + ": " + AError.what());
}

void TQLXLoggerBaseOutputHandler::Clear() {}

void TQLXLoggerBaseOutputHandler::SetActive(bool AValue) { FActive.store(AValue, std::memory_order_relaxed); }

std::string TQLXLoggerBaseOutputHandler::DoStripHtml(std::string_view AValue) const {
  return StripHtml() ? TQLXLoggerUtils::StripHTML(AValue) : std::string(AValue);
}

std::string_view TQLXLoggerBaseOutputHandler::StrippedLine(std::string_view ALine, std::string& ABuffer) const {
  static const std::ptrdiff_t slot = VirtualSlotOf(&TQLXLoggerBaseOutputHandler::DoStripHtml);
  if (GBaseHandlerVtable.ReplacedIn(this, slot)) {
    ABuffer = DoStripHtml(ALine);
    return ABuffer;
  }
  if (!StripHtml()) return ALine;
  TQLXLoggerUtils::StripHTMLInto(ALine, ABuffer);
  return ABuffer;
}

}  // namespace didu

// The abstract base is described for the component stream but never registered by name:
// a configuration cannot create a handler that has no LogOutput.
DIDU_REFLECT_BUILT_IN(BaseOutputHandler) {
  using namespace didu;
  using THandler = TQLXLoggerBaseOutputHandler;
  using TRules = TQLXLoggerHandlerSettingRules;
  constexpr auto kDefaultQueueCapacity = static_cast<int32_t>(TAsynchronousWriter::kDefaultCapacity);
  ReflectEnum<TQLXLoggerQueueFullPolicy>("TQLXLoggerQueueFullPolicy", {"qfpWait", "qfpDrop"});
  ReflectClass<THandler, TPersistent>("TQLXLoggerBaseOutputHandler")
      .Published("Active", &THandler::Active, &THandler::SetActive)
      .StoredAs<TQLXLoggerHandlerSetting>(TRules{.Missing = TValue(true), .RequiredInRegistry = true})
      .Published("ApplyOutputParameters", &THandler::ApplyOutputParameters, &THandler::SetApplyOutputParameters)
      .StoredAs<TQLXLoggerHandlerSetting>(TRules{.Missing = TValue(true), .RequiredInRegistry = true})
      .Published("Name", &THandler::Name, &THandler::SetName)
      .Published("StripHtml", &THandler::StripHtml, &THandler::SetStripHtml)
      .Default(false)
      // Asynchronous writing starts once the queue has its size and policy. The three are
      // saved only when changed, so sections of synchronous handlers stay as they were.
      .Published("Asynchronous", &THandler::Asynchronous, &THandler::SetAsynchronous)
      .Default(false)
      .StoredAs<TQLXLoggerHandlerSetting>(TRules{.SavedWhenChanged = true, .AppliedLast = true})
      .Published("QueueCapacity", &THandler::QueueCapacity, &THandler::SetQueueCapacity)
      .Default(TValue(kDefaultQueueCapacity))
      .StoredAs<TQLXLoggerHandlerSetting>(TRules{.Minimum = 1, .SavedWhenChanged = true})
      .Published("QueueFullPolicy", &THandler::QueueFullPolicy, &THandler::SetQueueFullPolicy)
      .Default(TValue(TQLXLoggerQueueFullPolicy::qfpWait))
      .StoredAs<TQLXLoggerHandlerSetting>(TRules{.SavedWhenChanged = true});
}
