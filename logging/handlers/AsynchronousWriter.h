// TAsynchronousWriter: the queue and the background thread behind an asynchronous output
// handler. The handler's gate pushes a copy of each entry and returns at once; the writer's
// thread lets entries gather for a moment (a few milliseconds, or until a Flush) and hands
// everything queued to the batch writer in one call, so that a file handler opens, writes and
// closes its file once per batch, not once per entry.
//
// Order: batches go out one at a time, entries in the order they were queued, so the
// entries of one producer thread keep their order. The batch writer is never called twice
// at once.
//
// Errors: an exception out of the batch writer goes to the error reporter (on the writing
// thread) and every entry of that batch is counted in Errors(); the next batch goes on. A
// batch writer that can tell which of its entries failed reports them itself through
// ReportLost and raises nothing. The reporter gets the exception itself rather than its
// text, so that a handler can tell a file it could not open from a write that failed, as its
// synchronous path does; something thrown that is no std::exception arrives as an Exception
// saying so. An exception out of the reporter is caught: it has nobody left to go to.
//
// Lifetime and the edges of the process:
// - Constructing a writer starts nothing: the thread starts at the first Push. Stop ends it,
//   the destructor stops, and a Push after Stop starts a new thread.
// - exit() (and so the end of main) writes what every live writer had accepted and ends its
//   thread. From then on the thread running exit() may still push (a static destructor that
//   logs), and its entry is written on that thread, since nobody would flush it any more;
//   other threads' pushes are dropped and counted, so threads that keep logging cannot keep
//   the exit writing for ever.
// - A forked child starts with an empty queue (what the parent had queued is the parent's to
//   write) and no thread; its first Push starts one.
// - _exit, a fatal signal or SIGKILL lose what was still queued; what a Flush had returned
//   for is written.
//
// Rules for the callbacks and the caller: Push may wait (policy Wait), so it must not be
// called while holding a lock the batch writer takes. The batch writer may push into its own
// writer (such an entry never waits: with policy Wait it goes beyond the capacity, with Drop
// it is dropped when the queue is full) and may call Flush or Stop (both return at once
// there), but must not fork, nor destroy its own writer.
#pragma once

#include <atomic>
#include <condition_variable>
#include <cstdint>
#include <exception>
#include <functional>
#include <memory>
#include <mutex>
#include <thread>
#include <vector>

#include <diduzedido/utils/EntryBatch.h>

namespace didu {

// What Push does when the queue is full.
enum class TAsynchronousOverflow {
  Wait,  // the pushing thread waits until the writer has made room: nothing is lost
  Drop,  // the entry is dropped and counted in Dropped(): the caller never waits
};

class TAsynchronousWriter {
 public:
  using TBatchWriter = std::function<void(TQLXLoggerEntryBatch)>;
  using TErrorReporter = std::function<void(const std::exception&)>;

  static constexpr int64_t kDefaultCapacity = 8192;

  // AWriteBatch is required (EArgumentNilException without it); AReportError may be empty,
  // errors are counted all the same.
  TAsynchronousWriter(TBatchWriter AWriteBatch, TErrorReporter AReportError);
  ~TAsynchronousWriter();
  TAsynchronousWriter(const TAsynchronousWriter&) = delete;
  TAsynchronousWriter& operator=(const TAsynchronousWriter&) = delete;

  // Queues a copy of the entry, its values detached from the caller's objects
  // (TValue::Detach), and returns; starts the thread when none runs. Raises
  // EOSError when the thread cannot be started, and the entry is not queued then.
  void Push(const TQLXLoggerOutputInformation& AEntry);
  // Returns once every entry queued before the call has been handed to the batch writer and
  // that call has returned. At once on the writer's own thread.
  void Flush();
  // Flushes, then ends the thread. Idempotent; at once on the writer's own thread.
  void Stop();

  // The most entries the queue holds, at least 1 (EArgumentOutOfRangeException otherwise).
  // Lowering it below what is queued makes producers wait (or drop) until the queue drains.
  int64_t Capacity() const;
  void SetCapacity(int64_t AValue);
  TAsynchronousOverflow Overflow() const;
  void SetOverflow(TAsynchronousOverflow AValue);

  // Entries queued and not yet handed over (or being written right now).
  uint64_t Pending() const;
  // Pending() > 0, without the lock: a thread that queued an entry sees it at least until
  // the entry is written.
  bool HasPending() const noexcept { return FPending.load(std::memory_order_acquire) != 0; }
  // Entries refused because the queue was full (policy Drop).
  uint64_t Dropped() const noexcept { return FDropped.load(std::memory_order_relaxed); }
  // Pushes that had to wait for room (policy Wait): a sign the capacity is small for the load.
  uint64_t Waits() const noexcept { return FWaits.load(std::memory_order_relaxed); }
  // Entries that could not be written.
  uint64_t Errors() const noexcept { return FErrors.load(std::memory_order_relaxed); }
  // Reports AError to the error reporter and counts AEntries entries as not written; for a
  // batch writer that goes on with the rest of its batch.
  void ReportLost(const std::exception& AError, uint64_t AEntries) noexcept;

 private:
  friend class TAsynchronousWriters;
  using TEntries = std::vector<std::unique_ptr<TQLXLoggerOutputInformation>>;

  bool OnWriterThread() const noexcept;
  size_t WakeBatch() const noexcept;
  bool MakeRoom(std::unique_lock<std::mutex>& ALock, bool AOnWriterThread);
  void StartThread();
  void Run() noexcept;
  bool WriteQueuedBatch();
  void WriteQueuedOnThisThread();
  void WriteOrReport(TQLXLoggerEntryBatch ABatch) noexcept;

  // For the fork handlers of the registry of live writers.
  void LockForFork() { FLock.lock(); }
  void UnlockAfterFork() { FLock.unlock(); }
  void RenewInChild() noexcept;

  const TBatchWriter FWriteBatch;
  const TErrorReporter FReportError;

  // Guards the fields down to FFlushers; the only lock, and never held while a callback runs or the
  // thread is joined, so a fork can always take it and no thread the child lacks holds it.
  mutable std::mutex FLock;
  std::condition_variable FWork;       // the thread: something queued, or stop
  std::condition_variable FRoom;       // producers: room in the queue, or no thread to wait for
  std::condition_variable FBatchDone;  // flushers, writers and stoppers: a batch or a Stop ended
  std::thread FThread;
  bool FThreadStarted = false;  // FThread holds a thread not yet joined
  bool FStopping = false;       // a Stop waits for the thread to drain the queue and end
  // A batch is being written. Batches go out one at a time and in order, whichever thread
  // writes them (the background thread, or a caller in its place).
  bool FWriting = false;
  size_t FCapacity = kDefaultCapacity;
  TAsynchronousOverflow FOverflow = TAsynchronousOverflow::Wait;
  // The queued entries are FQueue's first FQueued. The records beyond them, and those of
  // FSpare (the last batch's, for the next swap), are kept with their buffers, up to the
  // capacity each: copying an entry into a kept record allocates nothing once the queue
  // has warmed up, even under a load that keeps it full. A producer trades records by
  // pointer, so the lock is held for no copy at all.
  TEntries FQueue;
  size_t FQueued = 0;
  TEntries FSpare;
  uint64_t FAccepted = 0;
  uint64_t FWritten = 0;
  uint32_t FFlushers = 0;  // threads waiting in Flush

  std::atomic<uint64_t> FPending{0};  // FAccepted - FWritten, changed under FLock
  std::atomic<uint64_t> FDropped{0};
  std::atomic<uint64_t> FWaits{0};
  std::atomic<uint64_t> FErrors{0};
};

}  // namespace didu
