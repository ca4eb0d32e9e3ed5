// File utilities of TQLXLoggerUtils: appending an entry to a log file, folder names and
// in-place text replacement that keeps a file's encoding.
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <chrono>
#include <span>
#include <string>
#include <thread>
#include <vector>

#include <diduzedido/rtl/CodePage.h>
#include <diduzedido/rtl/Exceptions.h>
#include <diduzedido/utils/LoggerUtils.h>

#include "rtl/CreateWithContent.h"
#include "rtl/PosixFile.h"
#include "rtl/ReplaceAll.h"
#include "rtl/Utf16.h"
#include "utils/AppendEntry.h"

namespace didu {

// ---- AppendStream ----

namespace {

constexpr int kAppendFlags = O_WRONLY | O_APPEND;

[[noreturn]] void RaiseWriteError(const std::string& AFileName, int AError) {
  const std::string message = std::string(messages::SWriteError) + " \"%s\". %s";
  throw EWriteError(FormatMessage(message, {ExpandFileName(AFileName), SysErrorMessage(AError)}));
}

// Whether the name leads (through links) to something other than a folder: only then
// did opening fail on an existing file. A name whose folder part is no folder, or one
// that is a folder, would have failed to be created in the same way.
bool NamesExistingFile(const std::string& AFileName) {
  struct stat status {};
  return ::stat(AFileName.c_str(), &status) == 0 && !S_ISDIR(status.st_mode);
}

[[noreturn]] void RaiseOpenFailure(const std::string& AFileName, int AError) {
  if (NamesExistingFile(AFileName)) RaiseOpenError(AFileName, AError);
  RaiseCreateError(AFileName, AError);
}

// Other appenders hold their shared locks for one write each, so the exclusive lock
// comes soon unless someone else keeps the file open; then it is not waited for.
bool LockExclusivelySoon(int AFd) {
  constexpr int kAttempts = 50;
  for (int attempt = 0; attempt < kAttempts; ++attempt) {
    const int error = TryLockFile(AFd, TShareLock::Exclusive);
    if (error != EWOULDBLOCK) return error == 0;
    std::this_thread::sleep_for(std::chrono::milliseconds(1));
  }
  return false;
}

// Cuts the start of an entry that could not be finished off the end of the file, so the
// next entry does not continue its line. Only while no appender is inside its write
// (they all hold shared locks for it) and nothing follows those bytes: what others
// wrote is never cut. Otherwise the piece stays.
bool TakeBackTail(int AFd, size_t ACount) {
  // O_APPEND leaves the offset just past the bytes this descriptor wrote last.
  const off_t end = ::lseek(AFd, 0, SEEK_CUR);
  if (end < static_cast<off_t>(ACount) || !LockExclusivelySoon(AFd)) return false;
  struct stat status {};
  return ::fstat(AFd, &status) == 0 && status.st_size == end && ::ftruncate(AFd, end - static_cast<off_t>(ACount)) == 0;
}

// An existing file is shared with other openers. One write(2) of the whole entry keeps
// concurrent appenders from interleaving inside it, and is all the normal case costs.
// WriteAll continues an append the kernel cut short, as it does when the disk runs full;
// when the rest cannot be written, the part already in the file is taken back before the
// error is raised. A FIFO whose reader has gone answers EPIPE, never SIGPIPE.
void AppendToFile(TUniqueFd AFile, const std::string& AFileName, std::span<const uint8_t> ABytes) {
  if (const int error = TryLockFile(AFile.Get(), TShareLock::Shared)) RaiseOpenError(AFileName, error);
  size_t written = 0;
  if (const int error = WriteAll(AFile.Get(), ABytes.data(), ABytes.size(), &written)) {
    if (written > 0) TakeBackTail(AFile.Get(), written);
    RaiseWriteError(AFileName, error);
  }
  // Network file systems may report a failed write only when the file is closed. EINTR
  // says nothing about the data, and the descriptor is gone either way on Linux.
  if (::close(AFile.Release()) != 0 && errno != EINTR) RaiseWriteError(AFileName, errno);
}

}  // namespace

// A missing file is not created empty and then locked for its first entry, which would
// refuse every writer meeting it there: it appears under its name with that entry
// already in it. A writer that finds it created meanwhile appends to it instead.
void AppendEntry(const std::string& AFileName, std::span<const uint8_t> AEntry, const TFileHeadSource& AHead) {
  constexpr int kAttempts = 3;
  std::vector<uint8_t> firstContent;
  for (int attempt = 0; attempt < kAttempts; ++attempt) {
    TUniqueFd file = OpenFile(AFileName, kAppendFlags);
    if (file.Valid()) return AppendToFile(std::move(file), AFileName, AEntry);
    if (errno != ENOENT) RaiseOpenFailure(AFileName, errno);
    if (AHead && firstContent.empty()) {
      firstContent = AHead();
      firstContent.insert(firstContent.end(), AEntry.begin(), AEntry.end());
    }
    const TCreation created = CreateWithContent(AFileName, AHead ? std::span<const uint8_t>(firstContent) : AEntry);
    if (created.Outcome == TCreation::TOutcome::Created) return;
    if (created.Outcome == TCreation::TOutcome::Failed) {
      if (created.Writing) RaiseWriteError(AFileName, created.Error);
      RaiseCreateError(AFileName, created.Error);
    }
  }
  // Created and removed again by others each time round.
  RaiseOpenError(AFileName, ENOENT);
}

void TQLXLoggerUtils::AppendStream(const std::string& AFileName, TStringStream& AStream) {
  AppendEntry(AFileName, AStream.Bytes());
}

// ---- AddBackslash ----

std::string TQLXLoggerUtils::AddBackslash(std::string_view AValue) {
  // The folder separator of this platform is "/"; a name that already ends in either
  // separator is taken as a folder name as it stands.
  if (AValue.empty() || AValue.back() == '/' || AValue.back() == '\\') return std::string(AValue);
  std::string result(AValue);
  result += '/';
  return result;
}

// ---- ReplaceTextInFile ----

namespace {

enum class TTextEncoding : uint8_t { Ansi, Utf8, Utf16LE, Utf16BE };

struct TTextFormat {
  TTextEncoding Encoding;
  size_t BomLength;
};

bool StartsWith(const std::string& ABytes, std::string_view APrefix) {
  return std::string_view(ABytes).substr(0, APrefix.size()) == APrefix;
}

TTextFormat DetectFormat(const std::string& ABytes) {
  if (StartsWith(ABytes, "\xEF\xBB\xBF")) return {TTextEncoding::Utf8, 3};
  if (StartsWith(ABytes, "\xFF\xFE")) return {TTextEncoding::Utf16LE, 2};
  if (StartsWith(ABytes, "\xFE\xFF")) return {TTextEncoding::Utf16BE, 2};
  return {TTextEncoding::Ansi, 0};
}

// UTF-16 text is replaced in UTF-16 units, so unpaired surrogates in the file survive; an
// odd last byte, which no unit holds, is kept as it was.
std::string ReplaceInUtf16(const std::string& ABody, bool ABigEndian, std::string_view AText,
                           std::string_view AReplaceText) {
  const size_t high = ABigEndian ? 0 : 1;
  std::u16string units(ABody.size() / 2, u'\0');
  for (size_t i = 0; i < units.size(); ++i) {
    units[i] = static_cast<char16_t>(static_cast<uint8_t>(ABody[2 * i + high]) << 8 |
                                     static_cast<uint8_t>(ABody[2 * i + (1 - high)]));
  }
  const std::u16string replaced = ReplaceAll(units, ToUtf16(AText), ToUtf16(AReplaceText));
  std::string result(replaced.size() * 2, '\0');
  for (size_t i = 0; i < replaced.size(); ++i) {
    result[2 * i + high] = static_cast<char>(replaced[i] >> 8);
    result[2 * i + (1 - high)] = static_cast<char>(replaced[i] & 0xFF);
  }
  if (ABody.size() % 2 != 0) result += ABody.back();
  return result;
}

std::string ReplaceInBody(const std::string& ABody, TTextEncoding AEncoding, std::string_view AText,
                          std::string_view AReplaceText) {
  switch (AEncoding) {
    case TTextEncoding::Utf8: return ReplaceAll(ABody, std::string(AText), std::string(AReplaceText));
    case TTextEncoding::Utf16LE: return ReplaceInUtf16(ABody, false, AText, AReplaceText);
    case TTextEncoding::Utf16BE: return ReplaceInUtf16(ABody, true, AText, AReplaceText);
    case TTextEncoding::Ansi: break;
  }
  // Decoding the code page is lossless, so bytes outside the replaced text come back as
  // they were; only replacement characters the code page lacks become "?".
  return Utf8ToAnsi(ReplaceAll(AnsiToUtf8(ABody), std::string(AText), std::string(AReplaceText)));
}

std::string ReadWholeFile(const std::string& AFileName) {
  TFileStream file(AFileName, fm::fmOpenRead | fm::fmShareDenyWrite);
  std::string bytes(static_cast<size_t>(file.Size()), '\0');
  bytes.resize(static_cast<size_t>(file.Read(bytes.data(), static_cast<int64_t>(bytes.size()))));
  return bytes;
}

}  // namespace

void TQLXLoggerUtils::ReplaceTextInFile(const std::string& AFileName, std::string_view AText,
                                        std::string_view AReplaceText) {
  const std::string content = ReadWholeFile(AFileName);
  const TTextFormat format = DetectFormat(content);
  // Line breaks are part of the text and are neither split on nor rewritten.
  std::string result = content.substr(0, format.BomLength);
  result += ReplaceInBody(content.substr(format.BomLength), format.Encoding, AText, AReplaceText);

  TFileStream file(AFileName, fm::fmCreate);
  file.WriteBuffer(result.data(), static_cast<int64_t>(result.size()));
}

}  // namespace didu
