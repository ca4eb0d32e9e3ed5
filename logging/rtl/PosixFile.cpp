#include "rtl/PosixFile.h"

#include <dirent.h>
#include <fcntl.h>
#include <signal.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <cerrno>
#include <charconv>
#include <filesystem>
#include <memory>
#include <vector>

#include <diduzedido/rtl/Exceptions.h>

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

namespace {

thread_local bool tSigPipeBlockedForGood = false;

// SIGPIPE blocked for the calling thread while it lives, the standard way for a library to
// keep a write into a closed pipe from ending the process whatever the program's
// disposition of the signal (MSG_NOSIGNAL is for sockets only). The signal such a write
// raises is directed at the writing thread, so it waits there, blocked, for TakeBack.
class TSigPipeBlock {
 public:
  TSigPipeBlock() noexcept {
    ::sigemptyset(&FPipe);
    ::sigaddset(&FPipe, SIGPIPE);
    if (tSigPipeBlockedForGood) {
      FWasBlocked = true;
      return;
    }
    sigset_t previous;
    ::pthread_sigmask(SIG_BLOCK, &FPipe, &previous);
    FWasBlocked = ::sigismember(&previous, SIGPIPE) == 1;
    // Only a blocked signal can be pending: an unblocked one was delivered.
    sigset_t pending;
    FWasPending = FWasBlocked && ::sigpending(&pending) == 0 && ::sigismember(&pending, SIGPIPE) == 1;
  }
  ~TSigPipeBlock() {
    if (!FWasBlocked) ::pthread_sigmask(SIG_UNBLOCK, &FPipe, nullptr);
  }
  TSigPipeBlock(const TSigPipeBlock&) = delete;
  TSigPipeBlock& operator=(const TSigPipeBlock&) = delete;

  // After a write failed with EPIPE: consumes the SIGPIPE it raised, without waiting. One
  // that was pending before is the program's own and stays (the two are one signal then).
  void TakeBack() noexcept {
    if (FWasPending) return;
    const timespec now{0, 0};
    while (::sigtimedwait(&FPipe, nullptr, &now) < 0 && errno == EINTR) {
    }
  }

 private:
  sigset_t FPipe;
  bool FWasBlocked = false;
  bool FWasPending = false;
};

// Returns 0 or the errno of the failure; ADone counts the bytes written.
int WriteLoop(int AFd, const char* ABytes, size_t ASize, size_t& ADone) noexcept {
  while (ADone < ASize) {
    const ssize_t written = ::write(AFd, ABytes + ADone, ASize - ADone);
    if (written > 0)
      ADone += static_cast<size_t>(written);
    else if (written == 0 || errno != EINTR)
      return written == 0 ? ENOSPC : errno;
  }
  return 0;
}

}  // namespace

int WriteAll(int AFd, const void* AData, size_t ASize, size_t* AWritten, TSigPipe ASigPipe) noexcept {
  const auto* bytes = static_cast<const char*>(AData);
  size_t done = 0;
  int error = 0;
  if (ASigPipe == TSigPipe::Impossible) {
    error = WriteLoop(AFd, bytes, ASize, done);
  } else if (ASize > 0) {
    TSigPipeBlock noSigPipe;
    error = WriteLoop(AFd, bytes, ASize, done);
    if (error == EPIPE) noSigPipe.TakeBack();
  }
  if (AWritten) *AWritten = done;
  return error;
}

bool MayRaiseSigPipe(int AFd) noexcept {
  struct stat status {};
  return ::fstat(AFd, &status) != 0 || S_ISFIFO(status.st_mode) || S_ISSOCK(status.st_mode);
}

void BlockSigPipeForGood() noexcept {
  sigset_t pipe;
  ::sigemptyset(&pipe);
  ::sigaddset(&pipe, SIGPIPE);
  tSigPipeBlockedForGood = ::pthread_sigmask(SIG_BLOCK, &pipe, nullptr) == 0;
}

TFolderAndName SplitPath(const std::string& APath) {
  const size_t slash = APath.rfind('/');
  if (slash == std::string::npos) return {".", APath};
  return {slash == 0 ? "/" : APath.substr(0, slash), APath.substr(slash + 1)};
}

std::string ResolveLinks(std::string APath) {
  constexpr int kMaxLinks = 40;
  for (int hop = 0; hop < kMaxLinks; ++hop) {
    struct stat status {};
    if (::lstat(APath.c_str(), &status) != 0 || !S_ISLNK(status.st_mode)) return APath;
    std::string target(static_cast<size_t>(status.st_size > 0 ? status.st_size : 4096) + 1, '\0');
    const ssize_t length = ::readlink(APath.c_str(), target.data(), target.size());
    if (length < 0 || static_cast<size_t>(length) >= target.size()) return APath;
    target.resize(static_cast<size_t>(length));
    const size_t slash = APath.rfind('/');
    APath = target.starts_with('/') || slash == std::string::npos ? target : APath.substr(0, slash + 1) + target;
  }
  return APath;
}

std::string FileIdentity(const std::string& AFileName) {
  std::error_code error;
  const std::filesystem::path absolute = std::filesystem::absolute(ResolveLinks(AFileName), error);
  if (error) return AFileName;
  const std::filesystem::path canonical = std::filesystem::weakly_canonical(absolute, error);
  return (error ? absolute.lexically_normal() : canonical).string();
}

namespace {

// Temporary files are named "." + the file's name + "." + <writer's process ID> + "." +
// <counter> + ".tmp", hidden and telling which process writes them.
constexpr std::string_view kTemporarySuffix = ".tmp";

// Stays well inside NAME_MAX whatever the length of the file's own name.
std::string TemporaryPrefix(std::string_view AName) {
  // Built front to back: GCC 12 at -O3 reports a bogus -Wrestrict for a literal + a temporary.
  std::string prefix(1, '.');
  prefix.append(AName.substr(0, 200)).push_back('.');
  return prefix;
}

std::string TemporaryName(std::string_view AName) {
  static std::atomic<uint64_t> counter{0};
  return TemporaryPrefix(AName) + std::to_string(::getpid()) + "." +
         std::to_string(counter.fetch_add(1, std::memory_order_relaxed)) + std::string(kTemporarySuffix);
}

bool IsDecimal(std::string_view AText) {
  return !AText.empty() &&
         std::all_of(AText.begin(), AText.end(), [](char AChar) { return AChar >= '0' && AChar <= '9'; });
}

// The process that wrote AEntry, when AEntry is named as a temporary with APrefix.
std::optional<pid_t> TemporaryWriter(std::string_view AEntry, std::string_view APrefix) {
  if (!AEntry.starts_with(APrefix) || !AEntry.ends_with(kTemporarySuffix)) return std::nullopt;
  AEntry.remove_prefix(APrefix.size());
  AEntry.remove_suffix(kTemporarySuffix.size());
  const size_t dot = AEntry.find('.');
  if (dot == std::string_view::npos || !IsDecimal(AEntry.substr(0, dot)) || !IsDecimal(AEntry.substr(dot + 1)))
    return std::nullopt;
  pid_t writer = 0;
  const auto [end, error] = std::from_chars(AEntry.data(), AEntry.data() + dot, writer);
  if (error != std::errc() || writer <= 0) return std::nullopt;
  return writer;
}

}  // namespace

// A writer killed between creating its temporary and renaming it never removes the
// temporary, so the next writer does. Only temporaries of processes that no longer exist
// go, and only this user's own: a live writer's is never touched, and when its process ID
// has been reused the temporary stays until that process is gone as well.
void RemoveStaleTemporaries(int ADirectory, std::string_view AName) {
  TUniqueFd listing(::openat(ADirectory, ".", O_RDONLY | O_DIRECTORY | O_CLOEXEC));
  if (!listing.Valid()) return;
  const std::unique_ptr<DIR, int (*)(DIR*)> folder(::fdopendir(listing.Get()), &::closedir);
  if (!folder) return;
  (void)listing.Release();
  const std::string prefix = TemporaryPrefix(AName);
  std::vector<std::string> stale;
  while (const dirent* entry = ::readdir(folder.get())) {
    const std::optional<pid_t> writer = TemporaryWriter(entry->d_name, prefix);
    if (writer && *writer != ::getpid() && ::kill(*writer, 0) != 0 && errno == ESRCH) stale.emplace_back(entry->d_name);
  }
  for (const std::string& name : stale) {
    struct stat status {};
    if (::fstatat(ADirectory, name.c_str(), &status, AT_SYMLINK_NOFOLLOW) == 0 && S_ISREG(status.st_mode) &&
        status.st_uid == ::geteuid())
      ::unlinkat(ADirectory, name.c_str(), 0);
  }
}

namespace {

// Refuses what a plain create-and-truncate would refuse, so replacing by rename does not
// quietly overrule a file's read-only state. Returns 0 or an errno.
int CheckReplaceable(int ADirectory, const std::string& AName, std::optional<mode_t>& AMode) {
  struct stat status {};
  if (::fstatat(ADirectory, AName.c_str(), &status, 0) != 0) return errno == ENOENT ? 0 : errno;
  if (S_ISDIR(status.st_mode)) return EISDIR;
  if (!S_ISREG(status.st_mode)) return EINVAL;
  // A file without any write permission bit counts as read-only even for root.
  if (::faccessat(ADirectory, AName.c_str(), W_OK, AT_EACCESS) != 0 || (status.st_mode & 0222) == 0) return EACCES;
  AMode = status.st_mode & 07777;
  return 0;
}

}  // namespace

int ReplaceFileAt(int ADirectory, const std::string& AName, std::string_view ABytes, std::optional<mode_t> AMode,
                  struct stat* AWritten) {
  constexpr int kAttempts = 100;
  RemoveStaleTemporaries(ADirectory, AName);
  std::string temporary;
  TUniqueFd file;
  for (int attempt = 0; attempt < kAttempts && !file.Valid(); ++attempt) {
    temporary = TemporaryName(AName);
    file = TUniqueFd(::openat(ADirectory, temporary.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC | O_NOCTTY, 0666));
    if (!file.Valid() && errno != EEXIST) return errno;
  }
  if (!file.Valid()) return EEXIST;
  struct stat status {};
  int error = 0;
  if (AMode) ::fchmod(file.Get(), *AMode);  // keep the file's permissions; best effort
  if ((error = WriteAll(file.Get(), ABytes.data(), ABytes.size())) == 0 && ::fsync(file.Get()) != 0) error = errno;
  if (error == 0 && ::fstat(file.Get(), &status) != 0) error = errno;
  if (error == 0 && ::close(file.Release()) != 0) error = errno;
  if (error == 0 && ::renameat(ADirectory, temporary.c_str(), ADirectory, AName.c_str()) != 0) error = errno;
  if (error != 0) {
    ::unlinkat(ADirectory, temporary.c_str(), 0);
    return error;
  }
  ::fsync(ADirectory);  // make the rename itself durable; some file systems refuse, harmlessly
  if (AWritten) *AWritten = status;
  return 0;
}

void ReplaceFileContent(const std::string& AFileName, std::string_view ABytes) {
  const TFolderAndName path = SplitPath(ResolveLinks(AFileName));
  if (path.Name.empty()) RaiseCreateError(AFileName, EISDIR);
  TUniqueFd folder(::open(path.Folder.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC));
  if (!folder.Valid()) RaiseCreateError(AFileName, errno);
  std::optional<mode_t> mode;
  int error = CheckReplaceable(folder.Get(), path.Name, mode);
  if (error == 0) error = ReplaceFileAt(folder.Get(), path.Name, ABytes, mode);
  if (error != 0) RaiseCreateError(AFileName, error);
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
  throw EFOpenError(FormatMessage(messages::SFOpenErrorEx, {ExpandFileName(AFileName), SysErrorMessage(AErrorCode)}));
}

}  // namespace didu
