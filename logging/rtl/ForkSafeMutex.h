// A process-wide lock of the library's that fork() never finds held. A child of a
// multi-threaded program goes on with the forking thread alone, so a lock another thread
// held at the fork would stay held there for good, and so would the C library's own locks
// inside the calls it guards (the time-zone lock of localtime_r, the locale lock of
// newlocale). Every such lock is therefore taken before fork() and let go after it, in the
// parent and in the child: the fork waits until no thread is inside.
//
// Only for leaf locks (nothing else is locked while one is held) that live as long as the
// process (TImmortal), since they stay listed for good.
#pragma once

#include <mutex>

namespace didu {

class TForkSafeMutex {
 public:
  TForkSafeMutex();
  TForkSafeMutex(const TForkSafeMutex&) = delete;
  TForkSafeMutex& operator=(const TForkSafeMutex&) = delete;

  void lock() { FMutex.lock(); }
  void unlock() { FMutex.unlock(); }
  bool try_lock() { return FMutex.try_lock(); }

 private:
  friend class TForkSafeMutexes;
  std::mutex FMutex;
  TForkSafeMutex* FNext = nullptr;
};

}  // namespace didu
