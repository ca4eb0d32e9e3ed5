#include "rtl/CreateWithContent.h"

#include <fcntl.h>
#include <unistd.h>

#include <atomic>
#include <cerrno>
#include <cstdio>
#include <optional>

#include "rtl/PosixFile.h"

namespace didu {
namespace {

using TOutcome = TCreation::TOutcome;

constexpr unsigned kNewFileMode = 0666;

TCreation Failed(int AError, bool AWriting = false) { return {TOutcome::Failed, AError, AWriting}; }

// Link and rename report an existing name as EEXIST; everything else is a failure.
TCreation Published(int AError) {
  if (AError == 0) return {TOutcome::Created};
  if (AError == EEXIST) return {TOutcome::Exists};
  return Failed(AError);
}

std::string InFolder(const std::string& AFolder, const std::string& AName) {
  return (AFolder == "/" ? std::string() : AFolder) + "/" + AName;
}

// An unnamed file is linked through /proc: linkat with AT_EMPTY_PATH would need a
// privilege a logging process does not have.
int LinkUnnamed(int AFd, const std::string& ATarget) {
  const std::string self = "/proc/self/fd/" + std::to_string(AFd);
  return ::linkat(AT_FDCWD, self.c_str(), AT_FDCWD, ATarget.c_str(), AT_SYMLINK_FOLLOW) == 0 ? 0 : errno;
}

// An unnamed file vanishes with its descriptor, so not even a crash leaves it behind.
// nullopt where unnamed files are not to be had (old kernels, file systems without them,
// no /proc): the caller goes the named way, which then reports any real failure.
std::optional<TCreation> CreateThroughUnnamedFile(const std::string& AFolder, const std::string& ATarget,
                                                  std::span<const uint8_t> ABytes) {
  const TUniqueFd file = OpenFile(AFolder, O_TMPFILE | O_WRONLY, kNewFileMode);
  if (!file.Valid()) {
    if (errno == EOPNOTSUPP || errno == EISDIR || errno == EINVAL) return std::nullopt;
    return Failed(errno);
  }
  if (const int error = WriteAll(file.Get(), ABytes.data(), ABytes.size())) return Failed(error, true);
  const int error = LinkUnnamed(file.Get(), ATarget);
  if (error == 0 || error == EEXIST) return Published(error);
  return std::nullopt;
}

std::string TemporaryName(const std::string& AName) {
  static std::atomic<uint64_t> counter{0};
  // Stay well inside NAME_MAX whatever the length of the file's own name.
  std::string name(1, '.');
  name.append(AName.substr(0, 200));
  return name + "." + std::to_string(::getpid()) + "." +
         std::to_string(counter.fetch_add(1, std::memory_order_relaxed)) + ".new";
}

// Hard links where the file system has them; a rename that refuses to replace elsewhere
// (FAT). ARenamed tells whether the temporary name is gone.
int Publish(const std::string& ATemporary, const std::string& ATarget, bool& ARenamed) {
  if (::link(ATemporary.c_str(), ATarget.c_str()) == 0) return 0;
  if (errno != EPERM && errno != EOPNOTSUPP) return errno;
  ARenamed = ::renameat2(AT_FDCWD, ATemporary.c_str(), AT_FDCWD, ATarget.c_str(), RENAME_NOREPLACE) == 0;
  return ARenamed ? 0 : errno;
}

TCreation CreateThroughNamedFile(const std::string& AFolder, const std::string& AName, const std::string& ATarget,
                                 std::span<const uint8_t> ABytes) {
  constexpr int kAttempts = 100;
  std::string temporary;
  TUniqueFd file;
  for (int attempt = 0; attempt < kAttempts && !file.Valid(); ++attempt) {
    temporary = InFolder(AFolder, TemporaryName(AName));
    file = OpenFile(temporary, O_WRONLY | O_CREAT | O_EXCL, kNewFileMode);
    if (!file.Valid() && errno != EEXIST) return Failed(errno);
  }
  if (!file.Valid()) return Failed(EEXIST);
  bool renamed = false;
  const int writeError = WriteAll(file.Get(), ABytes.data(), ABytes.size());
  const TCreation result = writeError != 0 ? Failed(writeError, true) : Published(Publish(temporary, ATarget, renamed));
  if (!renamed) ::unlink(temporary.c_str());
  return result;
}

}  // namespace

TCreation CreateWithContent(const std::string& AFileName, std::span<const uint8_t> ABytes) {
  const std::string target = ResolveLinks(AFileName);
  const TFolderAndName path = SplitPath(target);
  if (path.Name.empty()) return Failed(EISDIR);
  if (std::optional<TCreation> created = CreateThroughUnnamedFile(path.Folder, target, ABytes)) return *created;
  return CreateThroughNamedFile(path.Folder, path.Name, target, ABytes);
}

}  // namespace didu
