// TCriticalSection: a re-entrant lock. The thread that holds it may enter again; it is
// free once every Enter has been matched by a Leave. Usable with std::lock_guard.
#pragma once

#include <mutex>

namespace didu {

namespace detail {

// A lock that a forked child gets back free. After fork() only the forking thread goes on
// in the child, so a lock that another thread of the parent held at that moment would
// stay held for good and the child would hang at its next entry. Every such lock is
// listed while it lives, and the child re-creates each one unlocked before fork()
// returns there.
class TForkRenewable {
 public:
  TForkRenewable(const TForkRenewable&) = delete;
  TForkRenewable& operator=(const TForkRenewable&) = delete;

  // Called in the child, which has a single thread then; must not lock anything.
  virtual void RenewInChild() noexcept = 0;

 protected:
  TForkRenewable();
  ~TForkRenewable();

 private:
  friend class TForkRenewables;
  TForkRenewable* FPrevious = nullptr;
  TForkRenewable* FNext = nullptr;
};

}  // namespace detail

class TCriticalSection : private detail::TForkRenewable {
 public:
  TCriticalSection() = default;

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
  void RenewInChild() noexcept override;

  std::recursive_mutex FMutex;
};

}  // namespace didu
