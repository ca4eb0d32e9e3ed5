// The thin POSIX file layer that file streams and the file utilities share: an owning
// descriptor, non-blocking share locks, whole-buffer I/O and the errors that name a file.
#pragma once

#include <cstddef>
#include <cstdint>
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

// Opens with O_CLOEXEC added and EINTR retried; returns an invalid descriptor and leaves
// errno set on failure. A directory is refused with EISDIR even for read-only opens, since
// it is never a file a stream can work on.
TUniqueFd OpenFile(const std::string& AFileName, int AFlags, unsigned AMode = 0666);

enum class TShareLock : uint8_t { Shared, Exclusive };

// Takes an advisory flock without waiting; returns 0 or the errno of the failure
// (EWOULDBLOCK when another open holds a conflicting lock).
int TryLockFile(int AFd, TShareLock ALock) noexcept;

// Writes all ASize bytes, continuing after short writes; returns 0 or the errno of the
// failure. A write that makes no progress counts as ENOSPC rather than spinning.
int WriteAll(int AFd, const void* AData, size_t ASize) noexcept;

// The absolute, lexically normalised form of a file name, as error messages show it.
std::string ExpandFileName(std::string_view AFileName);

// Raise EFCreateError / EFOpenError with the expanded file name and the text of AErrorCode.
[[noreturn]] void RaiseCreateError(std::string_view AFileName, int AErrorCode);
[[noreturn]] void RaiseOpenError(std::string_view AFileName, int AErrorCode);

}  // namespace didu
