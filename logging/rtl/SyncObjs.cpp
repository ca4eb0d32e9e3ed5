#include <pthread.h>

#include <mutex>
#include <new>

#include <diduzedido/rtl/SyncObjs.h>

#include "rtl/Immortal.h"

namespace didu::detail {

// The list of live renewable locks. Its own lock is taken around fork() (so the child
// never sees the list half changed) by the forking thread, which lets go of it in the
// child as in the parent.
class TForkRenewables {
 public:
  static TForkRenewables& Instance() {
    static TImmortal<TForkRenewables> instance;
    return *instance;
  }

  void Link(TForkRenewable& ALock) {
    std::lock_guard guard(FListLock);
    ALock.FNext = FFirst;
    if (FFirst) FFirst->FPrevious = &ALock;
    FFirst = &ALock;
  }

  void Unlink(TForkRenewable& ALock) noexcept {
    std::lock_guard guard(FListLock);
    if (ALock.FPrevious) ALock.FPrevious->FNext = ALock.FNext;
    if (ALock.FNext) ALock.FNext->FPrevious = ALock.FPrevious;
    if (FFirst == &ALock) FFirst = ALock.FNext;
  }

 private:
  friend class TImmortal<TForkRenewables>;
  TForkRenewables() { pthread_atfork(&BeforeFork, &AfterForkInParent, &AfterForkInChild); }

  static void BeforeFork() noexcept { Instance().FListLock.lock(); }
  static void AfterForkInParent() noexcept { Instance().FListLock.unlock(); }
  static void AfterForkInChild() noexcept {
    TForkRenewables& self = Instance();
    for (TForkRenewable* lock = self.FFirst; lock; lock = lock->FNext) lock->RenewInChild();
    self.FListLock.unlock();
  }

  std::mutex FListLock;
  TForkRenewable* FFirst = nullptr;
};

TForkRenewable::TForkRenewable() { TForkRenewables::Instance().Link(*this); }

TForkRenewable::~TForkRenewable() { TForkRenewables::Instance().Unlink(*this); }

}  // namespace didu::detail

namespace didu {

void TCriticalSection::RenewInChild() noexcept { ::new (static_cast<void*>(&FMutex)) std::recursive_mutex; }

}  // namespace didu
