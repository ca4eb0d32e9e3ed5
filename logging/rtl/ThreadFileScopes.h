// The update scopes open on this thread, each bound to one file and to the process that
// opened it: INI files and registry stores keep theirs here. A file is matched by its
// identity (every spelling of its path gives the same), and a child forked inside a scope
// is not part of it.
#pragma once

#include <unistd.h>

#include <string>
#include <vector>

#include "rtl/PosixFile.h"

namespace didu {

// TState has `std::string Identity` (FileIdentity of its file) and `pid_t Owner`.
template <class TState>
class TThreadFileScopes {
 public:
  // The open scope on AFileName, or nullptr.
  static TState* Find(const std::string& AFileName) {
    if (FOpen.empty()) return nullptr;
    const std::string identity = FileIdentity(AFileName);
    const pid_t process = ::getpid();
    for (TState* scope : FOpen)
      if (scope->Identity == identity && scope->Owner == process) return scope;
    return nullptr;
  }
  static void Open(TState* AScope) { FOpen.push_back(AScope); }
  static void Close(TState* AScope) { std::erase(FOpen, AScope); }

 private:
  // In the order they were opened.
  static inline thread_local std::vector<TState*> FOpen;
};

}  // namespace didu
