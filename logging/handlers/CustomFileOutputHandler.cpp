#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <mutex>
#include <string>
#include <utility>

#include <diduzedido/handlers/CustomFileOutputHandler.h>
#include <diduzedido/handlers/HandlerSetting.h>
#include <diduzedido/rtl/Exceptions.h>
#include <diduzedido/rtl/Reflection.h>
#include <diduzedido/rtl/Streams.h>
#include <diduzedido/utils/LoggerUtils.h>

#include "rtl/BuiltInTypes.h"
#include "rtl/PosixFile.h"
#include "utils/AppendEntry.h"

namespace didu {

namespace {

// A batch text kept for the next batch at most: a burst of long entries is not held on to.
constexpr size_t kKeptBatchTextCapacity = size_t{4} << 20;

// A symbolic link counts as its target, and a folder is not a file to delete. A name
// whose existence cannot be told (no search permission on its folder) is treated as
// existing, so the deletion reports the reason instead of the call passing silently.
bool OutputFileExists(const std::string& AFileName) {
  struct stat status {};
  if (::stat(AFileName.c_str(), &status) == 0) return !S_ISDIR(status.st_mode);
  return !IsMissingPathError(errno);
}

}  // namespace

TQLXLoggerCustomFileOutputHandler::TQLXLoggerCustomFileOutputHandler() : FDefaultFileNamePending(true) {}

TQLXLoggerCustomFileOutputHandler::TQLXLoggerCustomFileOutputHandler(std::string AFileName)
    : FFileName(std::move(AFileName)), FDefaultFileNamePending(false) {}

void TQLXLoggerCustomFileOutputHandler::SettleDefaultFileName() const {
  std::call_once(FDefaultFileNameSettled, [this] {
    if (FDefaultFileNamePending) FFileName = TQLXLoggerUtils::GetDefaultOutputFileName() + GetOutputExtension();
  });
}

const std::string& TQLXLoggerCustomFileOutputHandler::FileName() const {
  SettleDefaultFileName();
  return FFileName;
}

void TQLXLoggerCustomFileOutputHandler::SetFileName(const std::string& AValue) {
  // A configuration load may rename the file of a handler that other threads write
  // through: the name changes between two entries, never under one.
  const std::lock_guard lock(CriticalSection());
  // Settle first, so a default resolved later can never overwrite the name set here.
  FDefaultFileNamePending = false;
  SettleDefaultFileName();
  FFileName = AValue;
}

std::string TQLXLoggerCustomFileOutputHandler::GetOutputExtension() const { return ".log"; }

TEncoding TQLXLoggerCustomFileOutputHandler::GetOutputEncoding() const { return TEncoding::ANSI; }

std::string TQLXLoggerCustomFileOutputHandler::GetFileHead(const std::string& /*AFileName*/) const { return {}; }

std::string TQLXLoggerCustomFileOutputHandler::GetOutputFile() const { return FileName(); }

void TQLXLoggerCustomFileOutputHandler::Clear() {
  // Entries accepted before the call are cleared with the rest, not written afterwards.
  Flush();
  // Between entries, so an entry being appended is either cleared with the rest or
  // written after the deletion, never into a file already unlinked.
  const std::lock_guard lock(CriticalSection());
  const std::string fileName = GetOutputFile();
  if (fileName.empty() || !OutputFileExists(fileName)) return;
  // Someone else may have removed the file in the meantime: it is gone either way.
  if (::unlink(fileName.c_str()) != 0 && errno != ENOENT) RaiseLastOSError(errno);
}

void TQLXLoggerCustomFileOutputHandler::LogOutput(const TQLXLoggerOutputInformation& AOutputInformation) {
  LogOutputBatch(AOutputInformation);
}

void TQLXLoggerCustomFileOutputHandler::AppendOutputText(std::string& AText,
                                                         const TQLXLoggerOutputInformation& AOutputInformation) {
  AText += GetOutputText(AOutputInformation);
}

// A batch goes in as one append, so rotation by renaming stays as safe as for single
// entries: every reader sees the whole batch in the old file or in the new one.
void TQLXLoggerCustomFileOutputHandler::LogOutputBatch(TQLXLoggerEntryBatch AEntries) {
  const std::string fileName = GetOutputFile();
  if (fileName.empty() || AEntries.empty()) return;
  // The entries are converted first so that they reach the file with one write. The kept
  // buffer is taken out, so that an entry logged meanwhile into this handler gets its own.
  std::string text = std::move(FBatchText);
  text.clear();
  // An entry whose text cannot be made fails alone; the others are written.
  uint64_t entries = 0;
  for (const TQLXLoggerOutputInformation& entry : AEntries) {
    const size_t end = text.size();
    if (WriteOrReport(1, [&] { AppendOutputText(text, entry); }))
      ++entries;
    else
      text.resize(end);
  }
  if (entries > 0)
    WriteOrReport(entries, [&] {
      EncodeInPlace(text, GetOutputEncoding());
      AppendEntry(fileName, std::span(reinterpret_cast<const uint8_t*>(text.data()), text.size()),
                  [&] { return TStringStream(GetFileHead(fileName), GetOutputEncoding()).Bytes(); });
    });
  if (text.capacity() <= kKeptBatchTextCapacity) FBatchText = std::move(text);
}

}  // namespace didu

// Abstract, so described for the component stream but neither constructible through its
// class nor registered by name. A section without a file name leaves the handler silent.
DIDU_REFLECT_BUILT_IN(CustomFileOutputHandler) {
  using namespace didu;
  using THandler = TQLXLoggerCustomFileOutputHandler;
  ReflectClass<THandler, TQLXLoggerBaseOutputHandler>("TQLXLoggerCustomFileOutputHandler")
      .Published("FileName", &THandler::FileName, &THandler::SetFileName)
      .StoredAs<TQLXLoggerHandlerSetting>(TQLXLoggerHandlerSettingRules{.Missing = TValue(std::string())});
}
