#include "handlers/AsynchronousWriter.h"

#include <pthread.h>

#include <algorithm>
#include <chrono>
#include <cstddef>
#include <cstdlib>
#include <memory>
#include <new>
#include <string>
#include <system_error>
#include <utility>

#include <diduzedido/rtl/Exceptions.h>

#include "rtl/Immortal.h"
#include "rtl/PosixFile.h"
#include "rtl/ThreadLocalSlot.h"
#include "utils/RecordTexts.h"

namespace didu {

namespace {

// The writers whose batches this thread is writing now, innermost first: a background
// thread's own, and any writer a thread writes for in place of its thread (one batch writer
// may log through another asynchronous handler). Pushes from there must never wait for
// room, nor for the writing they are part of.
struct TWritingFor {
  const TAsynchronousWriter* Writer;
  const TWritingFor* Outer;
};
thread_local const TWritingFor* tWritingFor = nullptr;

// Set on the thread that runs exit(): its own entries from then on (a static destructor that
// logs) are still written, in place; other threads' are refused.
thread_local bool tRunsExit = false;

// Lists a writer as written for by this thread while it lives.
class TWritingScope {
 public:
  explicit TWritingScope(const TAsynchronousWriter* AWriter) noexcept : FFrame{AWriter, tWritingFor} {
    tWritingFor = &FFrame;
  }
  ~TWritingScope() { tWritingFor = FFrame.Outer; }
  TWritingScope(const TWritingScope&) = delete;
  TWritingScope& operator=(const TWritingScope&) = delete;

 private:
  TWritingFor FFrame;
};

constexpr char kThreadName[] = "didu-async";

// Once woken for a first entry, the thread lets more gather before it writes, until this many
// are queued or kGatherTime has passed: a file then opens, locks and closes once for many
// entries, and a producer wakes the thread once per batch instead of once per entry. The
// wait ends at once for a Flush or a Stop, so only an entry nobody waits for is held back.
// The size was measured: smaller batches pay the file's system calls more often, larger
// ones make the queue's records (reused in turn) fall out of the caches between uses.
constexpr size_t kWakeBatch = 2048;
constexpr auto kGatherTime = std::chrono::milliseconds(2);

// The record a thread copies its entries into before it queues them.
struct TStaging {
  std::unique_ptr<TQLXLoggerOutputInformation> Record;
};
using TStagingSlot = TThreadLocalSlot<TStaging>;

// The record a thread gets back from the queue was last read by the writer's thread, most
// likely on another core, and copying the next entry into it would stall on every line of
// it. Its lines are asked for as soon as it is taken, so that they arrive while the thread
// makes its next entry.
void PrefetchLineForWriting(const void* AAddress) noexcept {
#if defined(__GNUC__) && defined(__x86_64__)
  // Asked for in the state a write needs, so the other core gives its copy up now too.
  // __builtin_prefetch says this only when the build names a CPU that has the instruction;
  // every x86-64 runs it (older ones as a no-op).
  asm volatile("prefetchw %0" : : "m"(*static_cast<const char*>(AAddress)));
#elif defined(__GNUC__)
  __builtin_prefetch(AAddress, 1);
#else
  (void)AAddress;
#endif
}

void PrefetchForWriting(const TQLXLoggerOutputInformation& ARecord) noexcept {
  constexpr size_t kLine = 64;
  const auto* bytes = reinterpret_cast<const char*>(&ARecord);
  for (size_t offset = 0; offset < sizeof ARecord; offset += kLine) PrefetchLineForWriting(bytes + offset);
  for (const std::string* text : TextFieldsOf(ARecord)) PrefetchLineForWriting(text->data());
  for (const TValue& value : ARecord.Values) {
    PrefetchLineForWriting(&value);
    if (const std::string* text = value.HeldString()) PrefetchLineForWriting(text->data());
  }
}

}  // namespace

// Every live writer, for the two moments a writer cannot see coming: exit(), which must
// write what is still queued, and fork(), whose child must get every writer back usable.
class TAsynchronousWriters {
 public:
  static TAsynchronousWriters& Instance() {
    static TImmortal<TAsynchronousWriters> instance;
    return *instance;
  }

  static bool Exiting() noexcept { return FExiting.load(std::memory_order_acquire); }
  // Once exit() has begun, only the exiting thread and threads that write a batch may
  // still queue: what other threads go on logging would keep the exit writing for ever.
  static bool RefusesEntriesOfThisThread() noexcept { return Exiting() && !tRunsExit && tWritingFor == nullptr; }

  void Add(TAsynchronousWriter& AWriter) {
    std::lock_guard guard(FLock);
    FWriters.push_back(&AWriter);
  }

  // Waits while the exit pass is stopping this writer, so it never outlives its visit.
  void Remove(TAsynchronousWriter& AWriter) noexcept {
    std::unique_lock lock(FLock);
    FVisitDone.wait(lock, [&] { return FVisiting != &AWriter; });
    std::erase(FWriters, &AWriter);
  }

 private:
  friend class TImmortal<TAsynchronousWriters>;
  TAsynchronousWriters() {
    pthread_atfork(&BeforeFork, &AfterForkInParent, &AfterForkInChild);
    std::atexit(&StopAllAtExit);
  }

  // Runs once every static object made after the first writer is gone; those made before
  // (handlers among them) are destroyed after it and stop their own writers then. The
  // registry's lock is not held while a writer stops, since its batch writer may create or
  // destroy writers of its own; each writer is kept alive through its visit instead.
  static void StopAllAtExit() noexcept {
    tRunsExit = true;
    FExiting.store(true, std::memory_order_release);
    TAsynchronousWriters& self = Instance();
    std::vector<TAsynchronousWriter*> writers;
    {
      std::lock_guard guard(self.FLock);
      writers = self.FWriters;
    }
    for (TAsynchronousWriter* writer : writers) {
      {
        std::lock_guard guard(self.FLock);
        if (std::find(self.FWriters.begin(), self.FWriters.end(), writer) == self.FWriters.end()) continue;
        self.FVisiting = writer;
      }
      try {
        writer->Stop();
      } catch (...) {
        // A lock or join that failed at exit: the other writers are still worth stopping.
      }
      {
        std::lock_guard guard(self.FLock);
        self.FVisiting = nullptr;
      }
      self.FVisitDone.notify_all();
    }
  }

  // The fork waits until no writer's queue is half changed; a batch being written does not
  // hold it up (that write may be waiting for something of the parent's). Only the thread
  // that forks takes these locks, so it can let go of them in the child as in the parent.
  static void BeforeFork() noexcept {
    TAsynchronousWriters& self = Instance();
    self.FLock.lock();
    for (TAsynchronousWriter* writer : self.FWriters) writer->LockForFork();
  }
  static void AfterForkInParent() noexcept {
    TAsynchronousWriters& self = Instance();
    for (TAsynchronousWriter* writer : self.FWriters) writer->UnlockAfterFork();
    self.FLock.unlock();
  }
  // The forking thread goes on in the child and lets go of what it took for the fork.
  static void AfterForkInChild() noexcept {
    TAsynchronousWriters& self = Instance();
    for (TAsynchronousWriter* writer : self.FWriters) writer->RenewInChild();
    self.FVisiting = nullptr;
    ::new (static_cast<void*>(&self.FVisitDone)) std::condition_variable;
    self.FLock.unlock();
  }

  static inline std::atomic<bool> FExiting{false};
  std::mutex FLock;
  std::condition_variable FVisitDone;
  std::vector<TAsynchronousWriter*> FWriters;
  TAsynchronousWriter* FVisiting = nullptr;
};

TAsynchronousWriter::TAsynchronousWriter(TBatchWriter AWriteBatch, TErrorReporter AReportError)
    : FWriteBatch(std::move(AWriteBatch)), FReportError(std::move(AReportError)) {
  if (!FWriteBatch) throw EArgumentNilException("An asynchronous writer needs a batch writer");
  TAsynchronousWriters::Instance().Add(*this);
}

TAsynchronousWriter::~TAsynchronousWriter() {
  Stop();
  TAsynchronousWriters::Instance().Remove(*this);
}

void TAsynchronousWriter::Push(const TQLXLoggerOutputInformation& AEntry) {
  if (TAsynchronousWriters::RefusesEntriesOfThisThread()) {
    FDropped.fetch_add(1, std::memory_order_relaxed);
    return;
  }
  // The copy is made before the lock, into the thread's staging record; under the lock it
  // only trades places with a kept record of the queue, whose buffers the staging record
  // takes over for the thread's next entry.
  std::unique_ptr<TQLXLoggerOutputInformation> ownStaging;  // the thread is ending
  TStaging* threadStaging = TStagingSlot::Get();
  std::unique_ptr<TQLXLoggerOutputInformation>& staging = threadStaging ? threadStaging->Record : ownStaging;
  if (!staging) staging = std::make_unique<TQLXLoggerOutputInformation>();
  *staging = AEntry;
  // The caller's objects may be gone by the time the entry is written.
  for (TValue& value : staging->Values) value.Detach();
  const bool onWriterThread = OnWriterThread();
  bool writeHere = false;
  bool wakeWriter = false;
  {
    std::unique_lock lock(FLock);
    if (!MakeRoom(lock, onWriterThread)) {
      FDropped.fetch_add(1, std::memory_order_relaxed);
      return;
    }
    if (!FThreadStarted && !onWriterThread) {
      if (TAsynchronousWriters::Exiting())
        writeHere = true;
      else
        StartThread();
    }
    if (FQueued < FQueue.size())
      FQueue[FQueued].swap(staging);
    else
      FQueue.push_back(std::move(staging));
    ++FQueued;
    ++FAccepted;
    FPending.fetch_add(1, std::memory_order_relaxed);
    // The thread waits for the first entry, then for a batch's worth (or its time): only the
    // entries that reach either need to wake it.
    wakeWriter = FQueued == 1 || FQueued == WakeBatch();
  }
  if (threadStaging && staging) PrefetchForWriting(*staging);
  if (writeHere)
    WriteQueuedOnThisThread();
  else if (wakeWriter)
    FWork.notify_one();
}

void TAsynchronousWriter::Flush() {
  if (OnWriterThread()) return;
  std::unique_lock lock(FLock);
  const uint64_t target = FAccepted;
  if (FWritten >= target) return;
  ++FFlushers;
  FWork.notify_one();  // no gathering while somebody waits
  FBatchDone.wait(lock, [&] { return FWritten >= target; });
  --FFlushers;
}

void TAsynchronousWriter::Stop() {
  if (OnWriterThread()) return;
  std::unique_lock lock(FLock);
  FBatchDone.wait(lock, [this] { return !FStopping; });
  if (FThreadStarted) {
    FStopping = true;
    lock.unlock();
    FWork.notify_one();
    // The thread leaves only once it has found the queue empty.
    FThread.join();
    lock.lock();
    FThreadStarted = false;
    FStopping = false;
    lock.unlock();
    FRoom.notify_all();
    FBatchDone.notify_all();
  } else {
    lock.unlock();
  }
  // Pushes that came while the thread was ending found it still there and started none.
  WriteQueuedOnThisThread();
}

int64_t TAsynchronousWriter::Capacity() const {
  std::lock_guard guard(FLock);
  return static_cast<int64_t>(FCapacity);
}

void TAsynchronousWriter::SetCapacity(int64_t AValue) {
  if (AValue < 1)
    throw EArgumentOutOfRangeException("The capacity of an asynchronous output must be at least 1, not " +
                                       std::to_string(AValue));
  {
    std::lock_guard guard(FLock);
    FCapacity = static_cast<size_t>(AValue);
  }
  FRoom.notify_all();
}

TAsynchronousOverflow TAsynchronousWriter::Overflow() const {
  std::lock_guard guard(FLock);
  return FOverflow;
}

void TAsynchronousWriter::SetOverflow(TAsynchronousOverflow AValue) {
  {
    std::lock_guard guard(FLock);
    FOverflow = AValue;
  }
  FRoom.notify_all();
}

uint64_t TAsynchronousWriter::Pending() const {
  std::lock_guard guard(FLock);
  return FAccepted - FWritten;
}

bool TAsynchronousWriter::OnWriterThread() const noexcept {
  for (const TWritingFor* frame = tWritingFor; frame; frame = frame->Outer)
    if (frame->Writer == this) return true;
  return false;
}

// Answers false when the entry is to be dropped.
bool TAsynchronousWriter::MakeRoom(std::unique_lock<std::mutex>& ALock, bool AOnWriterThread) {
  const auto full = [this] { return FQueued >= FCapacity; };
  if (!full()) return true;
  if (FOverflow == TAsynchronousOverflow::Drop) return false;
  // The writing thread cannot wait for itself, and with no thread running nobody would make
  // room: the entry goes beyond the capacity, to be written by whoever is writing.
  if (AOnWriterThread || !FThreadStarted) return true;
  FWaits.fetch_add(1, std::memory_order_relaxed);
  FRoom.wait(ALock, [&] { return !full() || FOverflow == TAsynchronousOverflow::Drop || !FThreadStarted; });
  return !full() || FOverflow == TAsynchronousOverflow::Wait;
}

void TAsynchronousWriter::StartThread() {
  try {
    FThread = std::thread(&TAsynchronousWriter::Run, this);
  } catch (const std::system_error& error) {
    RaiseLastOSError(error.code().value());
  }
  FThreadStarted = true;
}

void TAsynchronousWriter::Run() noexcept {
  // Named for ps -L, top -H and debuggers.
  ::pthread_setname_np(::pthread_self(), kThreadName);
  // The thread is the library's own: its writes need not change the signal mask each time.
  BlockSigPipeForGood();
  const TWritingScope writing(this);
  for (;;) {
    {
      std::unique_lock lock(FLock);
      FWork.wait(lock, [this] { return FQueued > 0 || FStopping; });
      if (FQueued == 0) return;
      FWork.wait_for(lock, kGatherTime, [this] { return FQueued >= WakeBatch() || FStopping || FFlushers > 0; });
    }
    WriteQueuedBatch();
  }
}

// Half the capacity at most, so that producers wake the thread well before they would have
// to wait for room.
size_t TAsynchronousWriter::WakeBatch() const noexcept { return std::clamp<size_t>(FCapacity / 2, 1, kWakeBatch); }

// Takes everything queued as one batch and writes it; answers false when nothing was queued.
bool TAsynchronousWriter::WriteQueuedBatch() {
  TEntries batch;
  size_t count = 0;
  {
    std::unique_lock lock(FLock);
    FBatchDone.wait(lock, [this] { return !FWriting; });
    if (FQueued == 0) return false;
    FWriting = true;
    batch.swap(FQueue);
    FQueue.swap(FSpare);
    count = std::exchange(FQueued, 0);
  }
  FRoom.notify_all();
  {
    // Gone before the batch counts as written: a Flush returns then, and a fork the caller
    // makes next must not find memory held only by this thread's stack.
    std::vector<const TQLXLoggerOutputInformation*> entries(count);
    for (size_t i = 0; i < count; ++i) entries[i] = batch[i].get();
    WriteOrReport(std::span<const TQLXLoggerOutputInformation* const>(entries));
  }
  {
    std::lock_guard guard(FLock);
    // Records beyond the capacity come only from pushes past it (the writer's own, or a
    // capacity lowered since): they are not kept for next time.
    if (batch.size() > FCapacity) batch.resize(FCapacity);
    FWriting = false;
    FWritten += count;
    FPending.fetch_sub(count, std::memory_order_release);
    FSpare.swap(batch);
  }
  FBatchDone.notify_all();
  return true;
}

// In place of a thread: at exit, and for what came in while Stop ended the thread. Entries
// the batch writer pushes meanwhile are queued and written by this same loop.
void TAsynchronousWriter::WriteQueuedOnThisThread() {
  const TWritingScope writing(this);
  while (WriteQueuedBatch()) {
  }
}

// A batch writer that raises has written none of the batch as far as anybody can tell.
void TAsynchronousWriter::WriteOrReport(TQLXLoggerEntryBatch ABatch) noexcept {
  try {
    FWriteBatch(ABatch);
  } catch (const std::exception& error) {
    ReportLost(error, ABatch.size());
  } catch (...) {
    ReportLost(Exception("The batch writer of an asynchronous output threw something that is not a std::exception"),
               ABatch.size());
  }
}

// The reporter's own failure has nobody left to go to; it loses no entry, so it is not counted.
void TAsynchronousWriter::ReportLost(const std::exception& AError, uint64_t AEntries) noexcept {
  FErrors.fetch_add(AEntries, std::memory_order_relaxed);
  if (!FReportError) return;
  try {
    FReportError(AError);
  } catch (...) {
  }
}

// The child has the forking thread alone, which holds FLock (taken for the fork) and lets it
// go. The writer's thread stayed behind, and so did every wait on the condition variables:
// those are made anew rather than destroyed, since their state names threads that do not
// exist here, and the old thread's handle is dropped without a join. A batch the parent was
// writing lives on that thread's stack and is never seen again here.
void TAsynchronousWriter::RenewInChild() noexcept {
  ::new (static_cast<void*>(&FWork)) std::condition_variable;
  ::new (static_cast<void*>(&FRoom)) std::condition_variable;
  ::new (static_cast<void*>(&FBatchDone)) std::condition_variable;
  ::new (static_cast<void*>(&FThread)) std::thread;
  FThreadStarted = false;
  FStopping = false;
  FWriting = false;
  // What the parent had queued is the parent's to write.
  FQueue.clear();
  FQueued = 0;
  FWritten = FAccepted;
  FPending.store(0, std::memory_order_relaxed);
  FFlushers = 0;
  FLock.unlock();
}

}  // namespace didu
