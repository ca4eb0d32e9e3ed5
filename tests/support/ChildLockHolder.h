// Another process that holds a file open with an flock until the test lets it go, to
// check how opens in this process meet a lock they do not own.
#pragma once

#include <fcntl.h>
#include <sys/file.h>
#include <sys/wait.h>
#include <unistd.h>

#include <stdexcept>
#include <string>

namespace didu::test_support {

class TChildLockHolder {
 public:
  TChildLockHolder(const std::string& AFileName, bool AExclusive) {
    int ready[2];
    int release[2];
    if (::pipe(ready) != 0 || ::pipe(release) != 0) throw std::runtime_error("pipe failed");
    FPid = ::fork();
    if (FPid < 0) throw std::runtime_error("fork failed");
    if (FPid == 0) {
      // The child must not keep the write end of its own release pipe, or it never sees EOF.
      ::close(ready[0]);
      ::close(release[1]);
      HoldLock(AFileName, AExclusive, ready[1], release[0]);
    }
    ::close(ready[1]);
    ::close(release[0]);
    FRelease = release[1];
    char status = 0;
    const bool locked = ::read(ready[0], &status, 1) == 1 && status == 'L';
    ::close(ready[0]);
    if (!locked) {
      Release();
      throw std::runtime_error("the child could not lock " + AFileName);
    }
  }
  ~TChildLockHolder() { Release(); }
  TChildLockHolder(const TChildLockHolder&) = delete;
  TChildLockHolder& operator=(const TChildLockHolder&) = delete;

  // Ends the child, which drops its lock.
  void Release() {
    if (FPid <= 0) return;
    ::close(FRelease);
    int status;
    ::waitpid(FPid, &status, 0);
    FPid = -1;
  }

 private:
  [[noreturn]] static void HoldLock(const std::string& AFileName, bool AExclusive, int AReady, int ARelease) {
    const int fd = ::open(AFileName.c_str(), O_RDWR | O_CREAT, 0666);
    const bool locked = fd >= 0 && ::flock(fd, AExclusive ? LOCK_EX : LOCK_SH) == 0;
    const char status = locked ? 'L' : 'F';
    if (::write(AReady, &status, 1) != 1) ::_exit(2);
    char ignored;
    while (::read(ARelease, &ignored, 1) > 0) {
    }
    ::_exit(locked ? 0 : 1);
  }

  pid_t FPid = -1;
  int FRelease = -1;
};

}  // namespace didu::test_support
