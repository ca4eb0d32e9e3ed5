// The update scopes open on this thread, each bound to one file and to the process that
// opened it: INI files and registry stores keep theirs here. A file is matched by its
// identity (every spelling of its path gives the same), and a child forked inside a scope
// is not part of it.
#pragma once

#include <unistd.h>

#include <string>
#include <vector>

#include "rtl/PosixFile.h"
#include "rtl/ThreadLocalSlot.h"

namespace didu {

// TState has `std::string Identity` (FileIdentity of its file) and `pid_t Owner`.
template <class TState>
class TThreadFileScopes {
 public:
  // The open scope on AFileName, or nullptr.
  static TState* Find(const std::string& AFileName) {
    const std::vector<TState*>* open = TOpenSlot::Get();
    if (!open || open->empty()) return nullptr;
    const std::string identity = FileIdentity(AFileName);
    const pid_t process = ::getpid();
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
