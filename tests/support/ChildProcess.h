// Runs another program (often this very test binary, re-executed so that a test can
// observe behaviour in a fresh process or in private namespaces) and collects its output.
#pragma once

#include <fcntl.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <filesystem>
#include <string>
#include <vector>

extern char** environ;

namespace didu::test_support {

struct TChildResult {
  int ExitCode = -1;   // -1 when the child died from a signal
  std::string Output;  // standard output and standard error, interleaved as written
};

// This test binary, for re-executing it.
inline std::string SelfExecutable() { return std::filesystem::read_symlink("/proc/self/exe").string(); }

// Runs AArgs[0] (searched in PATH) with this process's environment plus AExtraEnv
// ("NAME=value" entries, which take precedence) and waits for it to end. A program that
// cannot be started yields exit code 127 and the reason as output, as a shell would.
inline TChildResult RunChild(const std::vector<std::string>& AArgs, const std::vector<std::string>& AExtraEnv = {}) {
  std::vector<char*> argv;
  for (const std::string& arg : AArgs) argv.push_back(const_cast<char*>(arg.c_str()));
  argv.push_back(nullptr);
  std::vector<char*> envp;
  for (const std::string& entry : AExtraEnv) envp.push_back(const_cast<char*>(entry.c_str()));
  for (char** entry = environ; *entry != nullptr; ++entry) envp.push_back(*entry);
  envp.push_back(nullptr);

  int pipeEnds[2];
  if (::pipe2(pipeEnds, O_CLOEXEC) != 0) return {127, "pipe failed"};
  posix_spawn_file_actions_t actions;
  posix_spawn_file_actions_init(&actions);
  posix_spawn_file_actions_adddup2(&actions, pipeEnds[1], STDOUT_FILENO);
  posix_spawn_file_actions_adddup2(&actions, pipeEnds[1], STDERR_FILENO);
  pid_t pid = -1;
  int error = posix_spawnp(&pid, argv[0], &actions, nullptr, argv.data(), envp.data());
  posix_spawn_file_actions_destroy(&actions);
  ::close(pipeEnds[1]);

  TChildResult result;
  if (error != 0) {
    ::close(pipeEnds[0]);
    return {127, AArgs[0] + ": " + std::strerror(error)};
  }
  char buffer[4096];
  for (ssize_t count; (count = ::read(pipeEnds[0], buffer, sizeof buffer)) != 0;) {
    if (count < 0 && errno == EINTR) continue;
    if (count < 0) break;
    result.Output.append(buffer, static_cast<size_t>(count));
  }
  ::close(pipeEnds[0]);
  int status = 0;
  while (::waitpid(pid, &status, 0) < 0 && errno == EINTR) {
  }
  result.ExitCode = WIFEXITED(status) ? WEXITSTATUS(status) : -1;
  return result;
}

// Whether this machine lets an unprivileged process create private user namespaces
// together with the other kinds named (e.g. "--mount", "--net").
inline TChildResult ProbeUnshare(const std::string& AKind) {
  return RunChild({"unshare", "--user", "--map-root-user", AKind, "true"});
}

}  // namespace didu::test_support
