#include "rtl/DatagramSend.h"

#include <sys/time.h>
#include <time.h>
#include <unistd.h>

#include <cerrno>

namespace didu {
namespace {

int64_t SteadyNanoseconds() noexcept {
  timespec now{};
  ::clock_gettime(CLOCK_MONOTONIC, &now);
  return int64_t{now.tv_sec} * 1'000'000'000 + now.tv_nsec;
}

bool IsFull(int AError) { return AError == EAGAIN || AError == EWOULDBLOCK; }

}  // namespace

int MakeDatagramSocket() noexcept {
  const int made = ::socket(AF_UNIX, SOCK_DGRAM | SOCK_CLOEXEC, 0);
  if (made < 0) return -1;
  constexpr auto slice = std::chrono::duration_cast<std::chrono::microseconds>(SendWaitSlice).count();
  const timeval timeout{slice / 1'000'000, slice % 1'000'000};
  if (::setsockopt(made, SOL_SOCKET, SO_SNDTIMEO, &timeout, sizeof timeout) != 0) {
    const int error = errno;
    ::close(made);
    errno = error;
    return -1;
  }
  return made;
}

int SharedDatagramSocket(std::atomic<int>& ASlot) noexcept {
  int socket = ASlot.load(std::memory_order_acquire);
  if (socket >= 0) return socket;
  const int made = MakeDatagramSocket();
  if (made < 0) return -1;
  if (ASlot.compare_exchange_strong(socket, made, std::memory_order_acq_rel)) return made;
  ::close(made);  // another thread was quicker; its socket is the one
  return socket;
}

TSendResult SendWithin(int ASocket, const msghdr& AMessage, TReceiverState& AReceiver, TSendBudget& ABudget) {
  // The first try never blocks: it is all a stalled receiver gets.
  ssize_t sent;
  while ((sent = ::sendmsg(ASocket, &AMessage, MSG_DONTWAIT | MSG_NOSIGNAL)) < 0 && errno == EINTR) {
  }
  if (sent < 0 && !IsFull(errno)) return TSendResult::Failed;
  if (sent < 0 && AReceiver.Stalled()) return TSendResult::Dropped;
  // Then blocking sends, a slice each: the kernel queues the waiting senders and wakes one
  // each time the receiver takes a datagram, so a busy receiver serves them in turn.
  const uint64_t takenBefore = AReceiver.Taken();
  while (sent < 0) {
    if (ABudget.Left(SteadyNanoseconds()) <= 0) {
      // Nobody got a datagram through during the whole wait: the receiver has stalled.
      if (AReceiver.Taken() == takenBefore) AReceiver.SetStalled();
      return TSendResult::Dropped;
    }
    sent = ::sendmsg(ASocket, &AMessage, MSG_NOSIGNAL);
    if (sent < 0 && errno != EINTR && !IsFull(errno)) return TSendResult::Failed;
  }
  AReceiver.Took();
  return TSendResult::Sent;
}

}  // namespace didu
