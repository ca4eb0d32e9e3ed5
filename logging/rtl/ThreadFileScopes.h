// The update scopes open on this thread, each bound to one file and to the process that
// opened it: INI files and registry stores keep theirs here. A file is matched by its
// identity (every spelling of its path gives the same), and a child forked inside a scope
// is not part of it.
#pragma once

#include <pthread.h>
#include <unistd.h>

#include <atomic>
#include <string>
#include <vector>

#include "rtl/PosixFile.h"
#include "rtl/ThreadLocalSlot.h"

namespace didu {

namespace scopes_detail {

// Every read inside a scope asks which process this is, and getpid is a system call: the
// answer is kept, and forgotten in a forked child.
inline std::atomic<pid_t> gProcess{0};

inline void ForgetProcessInChild() { gProcess.store(0, std::memory_order_relaxed); }

inline pid_t CurrentProcess() {
  static const bool hooked = (::pthread_atfork(nullptr, nullptr, &ForgetProcessInChild) == 0);
  (void)hooked;
  pid_t process = gProcess.load(std::memory_order_relaxed);
  if (process == 0) {
    process = ::getpid();
    gProcess.store(process, std::memory_order_relaxed);
  }
  return process;
}

}  // namespace scopes_detail

// TState has `std::string FileName` (the path the scope was opened with), `std::string
// Identity` (FileIdentity of that path) and `pid_t Owner`.
template <class TState>
class TThreadFileScopes {
 public:
  // The open scope on AFileName, or nullptr.
  static TState* Find(const std::string& AFileName) {
    const std::vector<TState*>* open = TOpenSlot::Get();
    if (!open || open->empty()) return nullptr;
    const pid_t process = scopes_detail::CurrentProcess();
    // Callers mostly name the file as the scope's opener did, and every read inside a scope
    // comes here: that spelling is matched without asking the file system.
    for (TState* scope : *open)
      if (scope->FileName == AFileName && scope->Owner == process) return scope;
    const std::string identity = FileIdentity(AFileName);
    for (TState* scope : *open)
      if (scope->Identity == identity && scope->Owner == process) return scope;
    return nullptr;
  }
  // Once the thread's list is gone (a scope opened while the thread or the process ends)
  // scopes are not shared: each works on its own.
  static void Open(TState* AScope) {
    if (std::vector<TState*>* open = TOpenSlot::Get()) open->push_back(AScope);
  }
  static void Close(TState* AScope) {
    if (std::vector<TState*>* open = TOpenSlot::Get()) std::erase(*open, AScope);
  }

 private:
  // In the order they were opened.
  using TOpenSlot = TThreadLocalSlot<std::vector<TState*>>;
};

}  // namespace didu
