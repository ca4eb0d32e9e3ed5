// File utilities of TQLXLoggerUtils: appending an entry to a log file, folder names and
// in-place text replacement that keeps a file's encoding.
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <string>

#include <diduzedido/rtl/CodePage.h>
#include <diduzedido/rtl/Exceptions.h>
#include <diduzedido/utils/LoggerUtils.h>

#include "rtl/PosixFile.h"
#include "rtl/ReplaceAll.h"
#include "rtl/Utf16.h"

namespace didu {

// ---- AppendStream ----

namespace {

constexpr int kAppendFlags = O_WRONLY | O_APPEND;

TUniqueFd LockedOrRaise(TUniqueFd AFd, const std::string& AFileName, TShareLock ALock, bool ACreated) {
  if (const int error = TryLockFile(AFd.Get(), ALock)) {
    if (ACreated) RaiseCreateError(AFileName, error);
    RaiseOpenError(AFileName, error);
  }
  return AFd;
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

// An existing file is shared with other openers; a file this call creates is held
// exclusively while it is written. Between "missing" and "created" another process may
// create the file, so a lost O_EXCL race goes back to opening it.
TUniqueFd OpenForAppend(const std::string& AFileName) {
  for (int attempt = 0; attempt < 3; ++attempt) {
    TUniqueFd existing = OpenFile(AFileName, kAppendFlags);
    if (existing.Valid()) return LockedOrRaise(std::move(existing), AFileName, TShareLock::Shared, false);
    if (errno != ENOENT) RaiseOpenFailure(AFileName, errno);

    TUniqueFd created = OpenFile(AFileName, kAppendFlags | O_CREAT | O_EXCL);
    if (created.Valid()) return LockedOrRaise(std::move(created), AFileName, TShareLock::Exclusive, true);
    if (errno != EEXIST) RaiseCreateError(AFileName, errno);
  }
  // Still both missing and existing: a symbolic link to a missing file. Create its target.
  TUniqueFd created = OpenFile(AFileName, kAppendFlags | O_CREAT);
  if (!created.Valid()) RaiseCreateError(AFileName, errno);
  return LockedOrRaise(std::move(created), AFileName, TShareLock::Exclusive, true);
}

}  // namespace

void TQLXLoggerUtils::AppendStream(const std::string& AFileName, TStringStream& AStream) {
  TUniqueFd file = OpenForAppend(AFileName);
  // One write(2) of the whole content keeps concurrent appenders from interleaving inside
  // it; WriteAll only continues when the kernel wrote less than asked.
  const std::vector<uint8_t>& bytes = AStream.Bytes();
  if (WriteAll(file.Get(), bytes.data(), bytes.size()) != 0) throw EWriteError(std::string(messages::SWriteError));
  // Network file systems may report a failed write only when the file is closed. EINTR
  // says nothing about the data, and the descriptor is gone either way on Linux.
  if (::close(file.Release()) != 0 && errno != EINTR) throw EWriteError(std::string(messages::SWriteError));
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
