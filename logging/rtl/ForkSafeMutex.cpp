#include "rtl/ForkSafeMutex.h"

#include <pthread.h>

#include <atomic>
#include <new>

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
  // The child's single thread holds them all, under the forking thread's old identity.
  static void RenewAll() noexcept {
    for (TForkSafeMutex* mutex = FFirst; mutex; mutex = mutex->FNext)
      ::new (static_cast<void*>(&mutex->FMutex)) std::mutex;
    ::new (static_cast<void*>(&ListLock())) std::mutex;
  }

  static inline constinit TForkSafeMutex* FFirst = nullptr;
};

TForkSafeMutex::TForkSafeMutex() { TForkSafeMutexes::Add(*this); }

}  // namespace didu
