// One datagram to a local daemon (journald, the syslog daemon) without holding the caller
// for long: a daemon that stops reading fills its socket's queue, and a plain blocking send
// would then wait for as long as the daemon sleeps. The first try is non-blocking; a full
// queue is then waited for in the kernel in slices of SendWaitSlice (the socket's
// SO_SNDTIMEO), each sender woken in turn as the daemon reads, until the entry's budget is
// spent, and then the entry is dropped. A daemon that took nothing from anybody for that
// whole wait is known to be stalled: the entries after it are not waited for at all, each
// only tries one non-blocking send, until one passes.
//
// No locks: every piece of state is an atomic, so a child forked while another thread was
// sending goes on sending.
#pragma once

#include <sys/socket.h>

#include <atomic>
#include <chrono>
#include <cstdint>

namespace didu {

enum class TSendResult {
  Sent,
  Dropped,  // the receiver's queue stayed full for the budget, or it is known to be stalled
  Failed,   // any other error, errno telling which: nobody listens, too large, ...
};

// The longest one blocking send waits before the budget is looked at again; a call may
// overrun its budget by two slices at most (the kernel may wait once for the socket's own
// buffer and once for the receiver's queue).
inline constexpr std::chrono::milliseconds SendWaitSlice{5};

// A datagram socket of the library's (AF_UNIX, SOCK_DGRAM, close-on-exec) whose blocking
// sends wait SendWaitSlice at most; -1 with errno set when none can be made.
int MakeDatagramSocket() noexcept;
// The process's one such socket kept in ASlot, made on first use and never closed: threads
// share it without a lock (a datagram is sent whole or not at all), and a forked child goes
// on using it. -1 with errno set when none can be made.
int SharedDatagramSocket(std::atomic<int>& ASlot) noexcept;

// The time one call of the channel may spend waiting, spent by all its sends together.
// The clock starts at the first full queue, so a send that passes at once reads no clock.
class TSendBudget {
 public:
  explicit TSendBudget(std::chrono::nanoseconds ALimit) : FLimit(ALimit.count()) {}
  // Nanoseconds left at ANow (CLOCK_MONOTONIC), starting the clock if it has not started.
  int64_t Left(int64_t ANow) noexcept {
    if (FDeadline == 0) FDeadline = ANow + FLimit;
    return FDeadline - ANow;
  }

 private:
  int64_t FLimit;
  int64_t FDeadline = 0;
};

// What is known of the daemon behind one socket: how many datagrams it took (so that a
// sender that waited in vain can tell a stalled daemon from a busy one that served the
// others), and whether it was found stalled and has not taken a datagram since.
class TReceiverState {
 public:
  bool Stalled() const noexcept { return FStalled.load(std::memory_order_relaxed); }
  uint64_t Taken() const noexcept { return FTaken.load(std::memory_order_relaxed); }
  void SetStalled() noexcept { FStalled.store(true, std::memory_order_relaxed); }
  void Took() noexcept {
    FTaken.fetch_add(1, std::memory_order_relaxed);
    // Written only when it changes: many threads sending at once share the flag.
    if (FStalled.load(std::memory_order_relaxed)) FStalled.store(false, std::memory_order_relaxed);
  }

 private:
  std::atomic<uint64_t> FTaken{0};
  std::atomic<bool> FStalled{false};
};

// Sends AMessage, whose msg_name names the daemon's socket, on ASocket (made by
// MakeDatagramSocket, never closed while in use), with MSG_NOSIGNAL. Naming the address on
// every send follows a path that now leads to another socket at once.
TSendResult SendWithin(int ASocket, const msghdr& AMessage, TReceiverState& AReceiver, TSendBudget& ABudget);

}  // namespace didu
