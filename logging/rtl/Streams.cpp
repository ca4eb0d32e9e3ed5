/*
 * Implements the stream classes. TStream's size, whole-buffer, copy and read-all helpers are built
 * on the virtual Read, Write and Seek. The file also has a growable memory stream, a string stream
 * that encodes text on the way in and decodes it on the way out, and a file stream over a POSIX
 * descriptor with flock-style locks. ReadBuffer and WriteBuffer loop until the count is met and
 * treat an answer of zero as failure, while Read and Write may return fewer bytes.
 */
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <functional>

#include <diduzedido/rtl/CodePage.h>
#include <diduzedido/rtl/Exceptions.h>
#include <diduzedido/rtl/Streams.h>

#include "rtl/Checked.h"
#include "rtl/PosixFile.h"
#include "rtl/Utf16.h"

namespace didu {

namespace {

// Copies move in blocks of at most 1 MiB, so a large copy needs only one buffer of that size.
constexpr int64_t kCopyBlockSize = 1 << 20;

[[noreturn]] void RaiseReadError() { throw EReadError(std::string(messages::SReadError)); }
[[noreturn]] void RaiseWriteError() { throw EWriteError(std::string(messages::SWriteError)); }
[[noreturn]] void RaiseOutOfRange() { throw EArgumentOutOfRangeException(std::string(messages::SArgumentOutOfRange)); }
[[noreturn]] void RaiseSystemStreamError(int AErrorCode) { throw EStreamError(SysErrorMessage(AErrorCode)); }

}  // namespace

// ---- TStream ----

int64_t TStream::Size() {
  // Measures by seeking to the end and back, so the position is unchanged afterwards.
  const int64_t position = Seek(0, TSeekOrigin::soCurrent);
  const int64_t size = Seek(0, TSeekOrigin::soEnd);
  Seek(position, TSeekOrigin::soBeginning);
  return size;
}

void TStream::ReadBuffer(void* ABuffer, int64_t ACount) {
  if (ACount < 0) RaiseOutOfRange();
  auto* target = static_cast<uint8_t*>(ABuffer);
  while (ACount > 0) {
    const int64_t got = Read(target, ACount);
    // A partial answer is retried for the rest; zero or negative means the data ran out.
    if (got <= 0) RaiseReadError();
    target += got;
    ACount -= got;
  }
}

void TStream::WriteBuffer(const void* ABuffer, int64_t ACount) {
  if (ACount < 0) RaiseOutOfRange();
  const auto* source = static_cast<const uint8_t*>(ABuffer);
  while (ACount > 0) {
    const int64_t written = Write(source, ACount);
    if (written <= 0) RaiseWriteError();
    source += written;
    ACount -= written;
  }
}

int64_t TStream::CopyFrom(TStream& ASource, int64_t ACount) {
  if (ACount < 0) RaiseOutOfRange();
  // A count of 0 means the whole source. It is rewound, and its full size is copied and returned.
  if (ACount == 0) {
    ASource.SetPosition(0);
    ACount = ASource.Size();
  }
  // Sized to the smaller of the count and the block: 300 bytes copy through a 300-byte buffer, 3
  // MiB through 1 MiB in three passes.
  std::vector<uint8_t> block(static_cast<size_t>(std::min(ACount, kCopyBlockSize)));
  int64_t remaining = ACount;
  while (remaining > 0) {
    const int64_t chunk = std::min(remaining, kCopyBlockSize);
    ASource.ReadBuffer(block.data(), chunk);
    WriteBuffer(block.data(), chunk);
    remaining -= chunk;
  }
  return ACount;
}

std::vector<uint8_t> TStream::ReadAllBytes() {
  const int64_t position = Position();
  const int64_t size = Size();
  std::vector<uint8_t> bytes(static_cast<size_t>(size));
  // Reads from the start whatever the position was; the old position is restored on success and on
  // failure alike.
  SetPosition(0);
  try {
    ReadBuffer(bytes.data(), size);
  } catch (...) {
    SetPosition(position);
    throw;
  }
  SetPosition(position);
  return bytes;
}

// ---- TMemoryStream ----

int64_t TStream::ReadFromMemory(std::span<const uint8_t> AData, int64_t& APosition, void* ABuffer, int64_t ACount) {
  const int64_t available = static_cast<int64_t>(AData.size()) - APosition;
  // Example: with 10 bytes, position 8 and count 5, available is 2 and two bytes are copied. A
  // position at or past the end reads nothing.
  if (ACount <= 0 || available <= 0) return 0;
  const int64_t count = std::min(ACount, available);
  std::memcpy(ABuffer, AData.data() + APosition, static_cast<size_t>(count));
  APosition += count;
  return count;
}

int64_t TMemoryStream::Read(void* ABuffer, int64_t ACount) { return ReadFromMemory(FData, FPosition, ABuffer, ACount); }

int64_t TMemoryStream::Write(const void* ABuffer, int64_t ACount) {
  if (ACount <= 0) return 0;
  const int64_t end = CheckedAdd(FPosition, ACount);
  // Writing the stream's own bytes into itself must survive the buffer moving as it grows.
  const auto* source = static_cast<const uint8_t*>(ABuffer);
  // std::less orders any two pointers, which plain < does not promise for unrelated arrays.
  const std::less<const uint8_t*> before;
  const bool ownBytes = !before(source, FData.data()) && before(source, FData.data() + FData.size());
  // An offset is kept because SetSize may reallocate FData; the source pointer is rebuilt from it
  // after growing.
  const size_t sourceOffset = ownBytes ? static_cast<size_t>(source - FData.data()) : 0;
  // Growing zero-fills any gap left by a position beyond the old end.
  if (end > Size()) SetSize(end);
  if (ownBytes) source = FData.data() + sourceOffset;
  // memmove, because the source may overlap the destination.
  std::memmove(FData.data() + FPosition, source, static_cast<size_t>(ACount));
  FPosition = end;
  return ACount;
}

int64_t TStream::SeekTarget(int64_t AOffset, TSeekOrigin AOrigin, int64_t ACurrent) {
  int64_t base = 0;
  switch (AOrigin) {
    case TSeekOrigin::soBeginning: base = 0; break;
    case TSeekOrigin::soCurrent: base = ACurrent; break;
    case TSeekOrigin::soEnd: base = Size(); break;
  }
  const int64_t position = CheckedAdd(base, AOffset);
  // Only a negative target throws; positions past the end stay allowed.
  if (position < 0) RaiseOutOfRange();
  return position;
}

int64_t TMemoryStream::Seek(int64_t AOffset, TSeekOrigin AOrigin) {
  // Beyond the end is allowed: the next write fills the gap with zeros.
  FPosition = SeekTarget(AOffset, AOrigin, FPosition);
  return FPosition;
}

void TMemoryStream::SetSize(int64_t ANewSize) {
  if (ANewSize < 0) RaiseOutOfRange();
  FData.resize(static_cast<size_t>(ANewSize));
  // Shrinking pulls the position back to the new end.
  FPosition = std::min(FPosition, ANewSize);
}

void TMemoryStream::Clear() {
  FData.clear();
  // clear alone keeps the capacity; shrink_to_fit asks for it to be released too.
  FData.shrink_to_fit();
  FPosition = 0;
}

// ---- TStringStream ----

namespace {

std::string Encode(std::string_view AText, TEncoding AEncoding) {
  std::string bytes(AText);
  EncodeInPlace(bytes, AEncoding);
  return bytes;
}

bool IsWellFormedUtf8(std::string_view ABytes) {
  for (size_t pos = 0; pos < ABytes.size();) {
    const size_t start = pos;
    // A malformed byte decodes to U+FFFD and is skipped alone; U+FFFD itself takes three.
    if (DecodeUtf8(ABytes, pos) == 0xFFFD && pos - start == 1) return false;
  }
  return true;
}

// Decoding turns each malformed byte into U+FFFD, so DataString always returns
// well-formed text; well-formed bytes, the usual case, come back as they stand.
std::string DecodeUtf8Text(std::string_view ABytes) {
  // Well-formed input is returned as it is, without decoding.
  if (IsWellFormedUtf8(ABytes)) return std::string(ABytes);
  std::string text;
  text.reserve(ABytes.size() + 8);
  // Each malformed byte becomes a three-byte U+FFFD, so the text can grow well beyond the small
  // reserve.
  for (size_t pos = 0; pos < ABytes.size();) AppendUtf8(text, DecodeUtf8(ABytes, pos));
  return text;
}

}  // namespace

void EncodeInPlace(std::string& AText, TEncoding AEncoding) {
  // Only ANSI is converted; every other encoding keeps the UTF-8 bytes.
  if (AEncoding == TEncoding::ANSI) Utf8ToAnsiInPlace(AText);
}

TStringStream::TStringStream(std::string_view AText, TEncoding AEncoding) : FEncoding(AEncoding) {
  const std::string bytes = Encode(AText, AEncoding);
  FData.assign(bytes.begin(), bytes.end());
}

std::string TStringStream::DataString() const {
  const std::string_view bytes(reinterpret_cast<const char*>(FData.data()), FData.size());
  // ANSI bytes are converted back to UTF-8; any other data is only repaired where it is not
  // well-formed UTF-8.
  return FEncoding == TEncoding::ANSI ? AnsiToUtf8(bytes) : DecodeUtf8Text(bytes);
}

void TStringStream::WriteString(std::string_view AText) {
  const std::string bytes = Encode(AText, FEncoding);
  WriteBuffer(bytes.data(), static_cast<int64_t>(bytes.size()));
}

// ---- TFileStream ----

namespace {

// All of fmCreate's bits must be set, not just some of them.
bool IsCreateMode(uint16_t AMode) { return (AMode & fm::fmCreate) == fm::fmCreate; }

int AccessFlags(uint16_t AMode) {
  // The low two bits choose the access; any other value gives -1, which OpenExistingFile reports
  // as EINVAL.
  switch (AMode & 0x0003) {
    case fm::fmOpenRead: return O_RDONLY;
    case fm::fmOpenWrite: return O_WRONLY;
    case fm::fmOpenReadWrite: return O_RDWR;
    default: return -1;
  }
}

// flock knows only shared and exclusive, so every share mode that forbids something to
// other openers takes the exclusive lock; compatibility and deny-none share.
TShareLock LockFor(uint16_t AMode) {
  switch (AMode & 0x00F0) {
    case fm::fmShareExclusive:
    case fm::fmShareDenyWrite:
    case fm::fmShareDenyRead: return TShareLock::Exclusive;
    default: return TShareLock::Shared;
  }
}

TUniqueFd CreateFileExclusively(const std::string& AFileName, uint16_t AMode) {
  // Truncating only after the lock is ours keeps a file that someone else holds intact.
  TUniqueFd fd = OpenFile(AFileName, O_RDWR | O_CREAT);
  if (!fd.Valid()) RaiseCreateError(AFileName, errno);
  // Only deny-none shares. Every other mode, compatibility included, locks exclusively, unlike
  // LockFor.
  const TShareLock lock = (AMode & 0x00F0) == fm::fmShareDenyNone ? TShareLock::Shared : TShareLock::Exclusive;
  // A nonzero answer from TryLockFile is raised as a create error before the file is touched.
  if (const int error = TryLockFile(fd.Get(), lock)) RaiseCreateError(AFileName, error);
  if (::ftruncate(fd.Get(), 0) != 0) RaiseCreateError(AFileName, errno);
  return fd;
}

TUniqueFd OpenExistingFile(const std::string& AFileName, uint16_t AMode) {
  const int access = AccessFlags(AMode);
  if (access < 0) RaiseOpenError(AFileName, EINVAL);
  TUniqueFd fd = OpenFile(AFileName, access);
  if (!fd.Valid()) RaiseOpenError(AFileName, errno);
  if (const int error = TryLockFile(fd.Get(), LockFor(AMode))) RaiseOpenError(AFileName, error);
  return fd;
}

}  // namespace

TFileStream::TFileStream(const std::string& AFileName, uint16_t AMode) : FFileName(AFileName) {
  // The descriptor moves into FHandle only after opening and locking succeed; a throw before that
  // closes it through TUniqueFd.
  TUniqueFd fd = IsCreateMode(AMode) ? CreateFileExclusively(AFileName, AMode) : OpenExistingFile(AFileName, AMode);
  FHandle = fd.Release();
}

TFileStream::~TFileStream() {
  // Closing the descriptor also releases its lock.
  TUniqueFd closer(FHandle);
}

int64_t TFileStream::Read(void* ABuffer, int64_t ACount) {
  auto* target = static_cast<char*>(ABuffer);
  int64_t total = 0;
  while (total < ACount) {
    // Loops until ACount bytes arrive, retrying when a signal interrupts the read.
    const ssize_t got = ::read(FHandle, target + total, static_cast<size_t>(ACount - total));
    if (got < 0) {
      if (errno == EINTR) continue;
      RaiseReadError();
    }
    // End of file ends the loop and returns the shorter total.
    if (got == 0) break;
    total += got;
  }
  return total;
}

int64_t TFileStream::Write(const void* ABuffer, int64_t ACount) {
  if (ACount <= 0) return 0;
  // Any nonzero answer from WriteAll raises the write error; otherwise the whole count is
  // reported.
  if (WriteAll(FHandle, ABuffer, static_cast<size_t>(ACount)) != 0) RaiseWriteError();
  return ACount;
}

int64_t TFileStream::Seek(int64_t AOffset, TSeekOrigin AOrigin) {
  int whence = SEEK_SET;
  switch (AOrigin) {
    case TSeekOrigin::soBeginning: whence = SEEK_SET; break;
    case TSeekOrigin::soCurrent: whence = SEEK_CUR; break;
    case TSeekOrigin::soEnd: whence = SEEK_END; break;
  }
  const off_t position = ::lseek(FHandle, AOffset, whence);
  if (position < 0) {
    // EINVAL, which lseek gives for a negative resulting offset, becomes the range error; other
    // errors keep the system message.
    if (errno == EINVAL) RaiseOutOfRange();
    RaiseSystemStreamError(errno);
  }
  return position;
}

int64_t TFileStream::Size() {
  struct stat info;
  if (::fstat(FHandle, &info) != 0) RaiseSystemStreamError(errno);
  // fstat gives the size without moving the position, unlike TStream::Size.
  return info.st_size;
}

void TFileStream::SetSize(int64_t ANewSize) {
  if (ANewSize < 0) RaiseOutOfRange();
  if (::ftruncate(FHandle, ANewSize) != 0) RaiseSystemStreamError(errno);
  // As in the memory stream, truncating below the position pulls the position back to the new end.
  if (Position() > ANewSize) SetPosition(ANewSize);
}

}  // namespace didu
