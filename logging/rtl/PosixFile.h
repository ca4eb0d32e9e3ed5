// The thin POSIX file layer that file streams and the file utilities share: an owning
// descriptor, non-blocking share locks, whole-buffer I/O and the errors that name a file.
#pragma once

#include <sys/stat.h>
#include <sys/types.h>

#include <cerrno>
#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

namespace didu {

// Owns a file descriptor and closes it exactly once.
class TUniqueFd {
 public:
  TUniqueFd() = default;
  explicit TUniqueFd(int AFd) noexcept : FFd(AFd) {}
  TUniqueFd(TUniqueFd&& AOther) noexcept : FFd(AOther.Release()) {}
  TUniqueFd& operator=(TUniqueFd&& AOther) noexcept;
  TUniqueFd(const TUniqueFd&) = delete;
  TUniqueFd& operator=(const TUniqueFd&) = delete;
  ~TUniqueFd() { Reset(); }

  int Get() const noexcept { return FFd; }
  bool Valid() const noexcept { return FFd >= 0; }
  int Release() noexcept;
  void Reset() noexcept;

 private:
  int FFd = -1;
};

// The error of a path that does not exist: no such entry, or a part of it that is no folder.
inline bool IsMissingPathError(int AErrorCode) noexcept { return AErrorCode == ENOENT || AErrorCode == ENOTDIR; }

// Opens with O_CLOEXEC added and EINTR retried; returns an invalid descriptor and leaves
// errno set on failure. A directory is refused with EISDIR even for read-only opens, since
// it is never a file a stream can work on.
TUniqueFd OpenFile(const std::string& AFileName, int AFlags, unsigned AMode = 0666);

enum class TShareLock : uint8_t { Shared, Exclusive };

// Takes an advisory flock without waiting; returns 0 or the errno of the failure
// (EWOULDBLOCK when another open holds a conflicting lock).
int TryLockFile(int AFd, TShareLock ALock) noexcept;

// Writes all ASize bytes, continuing after short writes and writes a signal interrupted;
// returns 0 or the errno of the failure. A write that makes no progress counts as ENOSPC
// rather than spinning. AWritten, when given, receives how many bytes went out (all of
// them, or those before the failure). The first write(2) is of the whole buffer, so an
// appender's entry goes in one piece whenever the kernel takes it at once.
// Every write(2) of the library goes through here, and none raises SIGPIPE: a pipe, FIFO
// or socket whose reader has gone answers EPIPE, not the end of the process, whatever the
// program's disposition of the signal. SIGPIPE is blocked for the calling thread during
// the writes (its mask is as before afterwards), and the SIGPIPE the failed write raised
// is taken back, unless one was pending already. (Datagrams to the system log go with
// MSG_NOSIGNAL instead.) Changing the mask costs two system calls, so a caller that knows
// its descriptor is no pipe, FIFO or socket (MayRaiseSigPipe) says so with
// TSigPipe::Impossible, and a thread that blocks SIGPIPE for good (BlockSigPipeForGood)
// skips them.
enum class TSigPipe : uint8_t { Possible, Impossible };
int WriteAll(int AFd, const void* AData, size_t ASize, size_t* AWritten = nullptr,
             TSigPipe ASigPipe = TSigPipe::Possible) noexcept;
// Whether a write to AFd can raise SIGPIPE: a pipe, FIFO or socket (or a descriptor that
// cannot be asked).
bool MayRaiseSigPipe(int AFd) noexcept;
// For the library's own threads: SIGPIPE stays blocked on the calling thread, so its
// writes need no mask changes.
void BlockSigPipeForGood() noexcept;

// ---- Replacing a whole file so that a crash never leaves a torn one

// A path split at its last "/": the folder ("." when there is none, "/" for the root) and
// the name in it (empty when the path ends with "/").
struct TFolderAndName {
  std::string Folder;
  std::string Name;
};
TFolderAndName SplitPath(const std::string& APath);

// Follows symbolic links (at most 40) to the name they finally lead to, so that replacing
// the file behind a link keeps the link a link. Any other name comes back unchanged.
std::string ResolveLinks(std::string APath);

// One name for every spelling of a path: links followed, absolute and normalised. The file
// itself need not exist.
std::string FileIdentity(const std::string& AFileName);

// Writes ABytes to a new file next to AName in the open folder ADirectory, flushes it to
// the disk and renames it over AName: at every moment the name leads to the complete old
// or the complete new file, whenever the process dies. The new file takes the permission
// bits AMode when given, else those of a new file. AWritten, when given, receives the new
// file's status. Returns 0 or the errno of the failure; a failure leaves no temporary file.
// Temporary files of AName that writers killed half way left behind are removed first,
// those of processes that still exist never.
int ReplaceFileAt(int ADirectory, const std::string& AName, std::string_view ABytes,
                  std::optional<mode_t> AMode = std::nullopt, struct stat* AWritten = nullptr);

// Removes the temporary files of AName in ADirectory that killed writers left behind (what
// ReplaceFileAt does first): for a writer that finds the file needs no replacing.
void RemoveStaleTemporaries(int ADirectory, std::string_view AName);

// Replaces the content of the file AFileName with ABytes through ReplaceFileAt, creating
// the file when it is missing. Links are followed and an existing file keeps its
// permissions. An existing file that may not be written, or that is no regular file, is
// refused although a rename could replace it. Raises EFCreateError "Cannot create file
// "%s". %s" on any failure; the file is then as it was.
void ReplaceFileContent(const std::string& AFileName, std::string_view ABytes);

// The absolute, lexically normalised form of a file name, as error messages show it.
std::string ExpandFileName(std::string_view AFileName);

// Raise EFCreateError / EFOpenError with the expanded file name and the text of AErrorCode.
[[noreturn]] void RaiseCreateError(std::string_view AFileName, int AErrorCode);
[[noreturn]] void RaiseOpenError(std::string_view AFileName, int AErrorCode);

}  // namespace didu
