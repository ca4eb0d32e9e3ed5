#include "rtl/IniDiskFile.h"

#include <fcntl.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <optional>
#include <string_view>
#include <thread>

#include <diduzedido/rtl/Exceptions.h>

#include "rtl/PosixFile.h"

namespace didu {

namespace {

// A configuration file is a few kilobytes; anything beyond this is refused before it is
// read into memory.
constexpr off_t kMaxFileBytes = off_t{16} << 20;

constexpr std::string_view kIniReadError = "Unable to read %s. %s";

// Serialises read-modify-write cycles on files of the folder across processes. Whoever can
// open the folder can take this lock and keep it, so the wait is bounded: false when the
// lock stayed taken for AWait. A file system without flock on folders only loses the
// protection.
bool LockFolder(int AFolder, std::chrono::milliseconds AWait) {
  constexpr std::chrono::milliseconds kLongestPause{50};
  const auto deadline = std::chrono::steady_clock::now() + AWait;
  std::chrono::milliseconds pause{1};
  for (;;) {
    if (TryLockFile(AFolder, TShareLock::Exclusive) != EWOULDBLOCK) return true;
    const auto now = std::chrono::steady_clock::now();
    if (now >= deadline) return false;
    std::this_thread::sleep_for(std::min<std::chrono::steady_clock::duration>(pause, deadline - now));
    pause = std::min(pause * 2, kLongestPause);
  }
}

}  // namespace

int StampIniFile(const std::string& AFileName, TIniFileStamp& AStamp) {
  AStamp = {};
  struct stat status {};
  if (::stat(AFileName.c_str(), &status) == 0) {
    AStamp = TIniFileStamp::Of(status);
    return 0;
  }
  return IsMissingPathError(errno) ? 0 : errno;
}

// O_NONBLOCK keeps a FIFO in the file's place from blocking the open.
int ReadIniFileAt(int ADirectory, const std::string& AName, TIniFileContent& AContent) {
  AContent = {};
  TUniqueFd file(::openat(ADirectory, AName.c_str(), O_RDONLY | O_CLOEXEC | O_NOCTTY | O_NONBLOCK));
  if (!file.Valid()) return IsMissingPathError(errno) ? 0 : errno;
  struct stat status {};
  if (::fstat(file.Get(), &status) != 0) return errno;
  if (!S_ISREG(status.st_mode)) return EINVAL;
  if (status.st_size > kMaxFileBytes) return EFBIG;
  AContent.Stamp = TIniFileStamp::Of(status);
  AContent.Mode = status.st_mode & 07777;
  AContent.Bytes.reserve(static_cast<size_t>(status.st_size));
  char buffer[65536];
  for (;;) {
    const ssize_t count = ::read(file.Get(), buffer, sizeof buffer);
    if (count == 0) return 0;
    if (count < 0) {
      if (errno == EINTR) continue;
      return errno;
    }
    AContent.Bytes.append(buffer, static_cast<size_t>(count));
    if (AContent.Bytes.size() > static_cast<size_t>(kMaxFileBytes)) return EFBIG;  // grew while read
  }
}

std::shared_ptr<TIniDocument> ParseIniContent(const TIniFileContent& AContent) {
  return std::make_shared<TIniDocument>(TIniDocument::Parse(AContent.Bytes));
}

void RaiseIniReadError(const std::string& AFileName, int AErrorCode) {
  throw EIniFileException(FormatMessage(kIniReadError, {AFileName, SysErrorMessage(AErrorCode)}));
}

void RaiseIniWriteError(const std::string& AFileName) {
  throw EIniFileException(FormatMessage(messages::SIniFileWriteError, {AFileName}));
}

TIniRewritten RewriteIniFileLocked(const std::string& AFileName, std::chrono::milliseconds ALockWait,
                                   const TIniRewrite& ARewrite) {
  const TFolderAndName path = SplitPath(ResolveLinks(AFileName));
  if (path.Name.empty()) RaiseIniWriteError(AFileName);
  TUniqueFd folder(::open(path.Folder.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC));
  if (!folder.Valid() || !LockFolder(folder.Get(), ALockWait)) RaiseIniWriteError(AFileName);
  TIniFileContent content;
  if (ReadIniFileAt(folder.Get(), path.Name, content) != 0) RaiseIniWriteError(AFileName);
  // A read-only file is a refusal to be changed, although renaming over it would work; a
  // file without any write permission bit counts as read-only even for root.
  if (content.Stamp.Exists &&
      (::faccessat(folder.Get(), path.Name.c_str(), W_OK, AT_EACCESS) != 0 || (content.Mode & 0222) == 0))
    RaiseIniWriteError(AFileName);
  TIniRewritten result;
  if (!ARewrite(content, result.Document)) {
    // Nothing to replace, but what killed savers left behind still goes.
    RemoveStaleTemporaries(folder.Get(), path.Name);
    result.Stamp = content.Stamp;
    return result;
  }
  std::optional<mode_t> mode;
  if (content.Stamp.Exists) mode = content.Mode;
  struct stat written {};
  if (ReplaceFileAt(folder.Get(), path.Name, result.Document->Serialize(), mode, &written) != 0)
    RaiseIniWriteError(AFileName);
  result.Stamp = TIniFileStamp::Of(written);
  return result;
}

}  // namespace didu
