#include "PosixFile.h"

#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <filesystem>

#include "Exceptions.h"

namespace didu {

TUniqueFd& TUniqueFd::operator=(TUniqueFd&& AOther) noexcept {
  if (this != &AOther) {
    Reset();
    FFd = AOther.Release();
  }
  return *this;
}

int TUniqueFd::Release() noexcept {
  const int fd = FFd;
  FFd = -1;
  return fd;
}

void TUniqueFd::Reset() noexcept {
  // close(2) must not be retried on EINTR on Linux: the descriptor is gone either way.
  if (FFd >= 0) ::close(FFd);
  FFd = -1;
}

TUniqueFd OpenFile(const std::string& AFileName, int AFlags, unsigned AMode) {
  int fd;
  do {
    fd = ::open(AFileName.c_str(), AFlags | O_CLOEXEC | O_NOCTTY, AMode);
  } while (fd < 0 && errno == EINTR);
  TUniqueFd result(fd);
  // Opening a directory for writing fails with EISDIR by itself; only a read-only open
  // needs the check, which costs a system call on every entry of a log file otherwise.
  if (!result.Valid() || (AFlags & O_ACCMODE) != O_RDONLY) return result;
  struct stat info;
  if (::fstat(fd, &info) == 0 && S_ISDIR(info.st_mode)) {
    result.Reset();
    errno = EISDIR;
  }
  return result;
}

int TryLockFile(int AFd, TShareLock ALock) noexcept {
  const int operation = (ALock == TShareLock::Exclusive ? LOCK_EX : LOCK_SH) | LOCK_NB;
  int rc;
  do {
    rc = ::flock(AFd, operation);
  } while (rc != 0 && errno == EINTR);
  if (rc == 0) return 0;
  // A file system without flock support cannot take part in the sharing rules; it behaves
  // like one where every opener allows everything, rather than making files unusable.
  if (errno == ENOLCK || errno == EOPNOTSUPP || errno == EINVAL) return 0;
  return errno;
}

int WriteAll(int AFd, const void* AData, size_t ASize) noexcept {
  const auto* bytes = static_cast<const char*>(AData);
  while (ASize > 0) {
    const ssize_t written = ::write(AFd, bytes, ASize);
    if (written < 0) {
      if (errno == EINTR) continue;
      return errno;
    }
    if (written == 0) return ENOSPC;
    bytes += written;
    ASize -= static_cast<size_t>(written);
  }
  return 0;
}

std::string ExpandFileName(std::string_view AFileName) {
  std::error_code ignored;
  std::filesystem::path path(AFileName);
  // absolute() only fails when the working directory is gone; the name as given is then
  // still the most useful thing to show.
  std::filesystem::path absolute = std::filesystem::absolute(path, ignored);
  if (absolute.empty()) return std::string(AFileName);
  return absolute.lexically_normal().string();
}

void RaiseCreateError(std::string_view AFileName, int AErrorCode) {
  throw EFCreateError(
      FormatMessage(messages::SFCreateErrorEx, {ExpandFileName(AFileName), SysErrorMessage(AErrorCode)}));
}

void RaiseOpenError(std::string_view AFileName, int AErrorCode) {
  throw EFOpenError(
      FormatMessage(messages::SFOpenErrorEx, {ExpandFileName(AFileName), SysErrorMessage(AErrorCode)}));
}

}  // namespace didu
