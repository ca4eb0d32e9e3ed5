// TCriticalSection: a re-entrant lock. The thread that holds it may enter again; it is
// free once every Enter has been matched by a Leave. Usable with std::lock_guard.
#pragma once

#include <mutex>

namespace didu {

class TCriticalSection {
 public:
  void Enter() { FMutex.lock(); }
  void Leave() { FMutex.unlock(); }
  bool TryEnter() { return FMutex.try_lock(); }
  void Acquire() { Enter(); }
  void Release() { Leave(); }

  // BasicLockable, for std::lock_guard and std::scoped_lock.
  void lock() { Enter(); }
  void unlock() { Leave(); }
  bool try_lock() { return TryEnter(); }

 private:
  std::recursive_mutex FMutex;
};

}  // namespace didu
