// Runs the same work in several forked processes at once, for tests of stores that more
// than one process writes.
#pragma once

#include <sys/wait.h>
#include <unistd.h>

#include <functional>
#include <vector>

namespace didu::test_support {

// Forks ACount children that each run AChild(index) and end; meanwhile this process runs
// AMeanwhile. Answers each child's exit code: 0 when AChild returned true, 1 when it
// returned false, 2 when it threw, -1 when the child died from a signal or could not be
// forked (so a caller comparing with ACount zeros sees every failure).
inline std::vector<int> RunForkedChildren(int ACount, const std::function<bool(int AIndex)>& AChild,
                                          const std::function<void()>& AMeanwhile = {}) {
  std::vector<pid_t> children;
  for (int index = 0; index < ACount; ++index) {
    const pid_t pid = ::fork();
    if (pid == 0) {
      int code = 2;
      try {
        code = AChild(index) ? 0 : 1;
      } catch (...) {
      }
      ::_exit(code);
    }
    children.push_back(pid);
  }
  if (AMeanwhile) AMeanwhile();
  std::vector<int> codes;
  for (const pid_t pid : children) {
    int status = 0;
    const bool ended = pid > 0 && ::waitpid(pid, &status, 0) == pid && WIFEXITED(status);
    codes.push_back(ended ? WEXITSTATUS(status) : -1);
  }
  return codes;
}

}  // namespace didu::test_support
