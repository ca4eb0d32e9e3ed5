#include "rtl/ForkSafeMutex.h"

#include <pthread.h>

#include <atomic>

namespace didu {

// The locks in the order they were made; the fork takes them in that order.
class TForkSafeMutexes {
 public:
  static void Add(TForkSafeMutex& AMutex) {
    static const bool hooked = (pthread_atfork(&LockAll, &UnlockAll, &RenewAll), true);
    (void)hooked;
    std::lock_guard guard(ListLock());
    TForkSafeMutex** last = &FFirst;
    while (*last) last = &(*last)->FNext;
    *last = &AMutex;
  }

 private:
  // Taken by the fork first, so the list does not change while it is walked.
  static std::mutex& ListLock() {
    static constinit std::mutex lock;
    return lock;
  }
  static void LockAll() noexcept {
    ListLock().lock();
    for (TForkSafeMutex* mutex = FFirst; mutex; mutex = mutex->FNext) mutex->FMutex.lock();
  }
  static void UnlockAll() noexcept {
    for (TForkSafeMutex* mutex = FFirst; mutex; mutex = mutex->FNext) mutex->FMutex.unlock();
    ListLock().unlock();
  }
  // The child's single thread is the one that took them all, and a plain mutex lets it
  // unlock them there. (Made anew instead, they would still count as held for a checker
  // such as ThreadSanitizer, which then sees the next lock order as inverted.)
  static void RenewAll() noexcept { UnlockAll(); }

  static inline constinit TForkSafeMutex* FFirst = nullptr;
};

TForkSafeMutex::TForkSafeMutex() { TForkSafeMutexes::Add(*this); }

}  // namespace didu
