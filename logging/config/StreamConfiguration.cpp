// The logger's configuration as a component stream: the logger's record, then for every
// handler, registered ones first, a class record and the handler's own record.
#include <exception>
#include <string>
#include <string_view>
#include <vector>

#include <diduzedido/core/Logger.h>
#include <diduzedido/rtl/Streams.h>
#include <diduzedido/utils/LoggerUtils.h>

#include "config/HandlerSections.h"
#include "config/LoggerSettings.h"
#include "config/StreamRecords.h"
#include "rtl/ComponentStream.h"
#include "rtl/PosixFile.h"

namespace didu {

namespace {

constexpr std::string_view kStreamConfigurationExtension = ".stream.config";

void SaveHandlerPair(TStream& AStream, TQLXLoggerBaseOutputHandler& AHandler, bool AManaged) {
  TQLXLoggerBaseOutputHandlerClassSaver classSaver;
  classSaver.SetManaged(AManaged);
  classSaver.SetOutputHandlerClassName(AHandler.ClassName());
  classSaver.SetOutputHandlerName(AHandler.Name());
  WriteComponent(AStream, classSaver);
  AHandler.SaveConfigurationToStream(AStream);
}

// One class record and the handler record it announces. A class that is no handler
// class leaves the handler record unread, and so does a registered handler name that no
// handler has.
void LoadHandlerPair(TQLXCustomLogger& ALogger, TComponent* AOwner, TStream& AStream) {
  TQLXLoggerBaseOutputHandlerClassSaver classSaver;
  ReadComponent(AStream, classSaver);
  TQLXLoggerBaseOutputHandlerClass handlerClass = ResolveHandlerClass(classSaver.OutputHandlerClassName());
  if (!handlerClass) return;
  if (!classSaver.Managed()) {
    TQLXLoggerBaseOutputHandler* handler = FindHandlerByName(ALogger.OutputHandlers(), classSaver.OutputHandlerName());
    if (handler) handler->LoadConfigurationFromStream(AStream);
    return;
  }
  // A damaged handler record leaves no handler behind.
  TQLXLoggerBaseOutputHandler* handler = CreateManagedHandler(ALogger, handlerClass, AOwner);
  if (!handler) return;
  try {
    handler->LoadConfigurationFromStream(AStream);
  } catch (...) {
    ALogger.UnregisterOutputHandler(handler);
    throw;
  }
}

std::string RemainingBytes(TStream& AStream) {
  std::string bytes(static_cast<size_t>(AStream.Size() - AStream.Position()), '\0');
  AStream.ReadBuffer(bytes.data(), static_cast<int64_t>(bytes.size()));
  return bytes;
}

// Every pair begins with a class record, so the pairs are cut apart at those records'
// headers before any is read: a damaged record, or one left unread, then costs only its
// own pair, never the ones after it.
std::vector<std::string_view> SplitIntoPairs(std::string_view ABytes) {
  const std::string header = RecordHeader(TQLXLoggerBaseOutputHandlerClassSaver().ClassName());
  std::vector<std::string_view> pairs;
  size_t start = ABytes.find(header);
  while (start != std::string_view::npos) {
    const size_t next = ABytes.find(header, start + header.size());
    pairs.push_back(ABytes.substr(start, next == std::string_view::npos ? next : next - start));
    start = next;
  }
  return pairs;
}

}  // namespace

void TQLXCustomLogger::SaveConfigurationToStream(TStream& AStream) {
  // Built in memory first, so a save that fails half way adds nothing to the stream.
  TMemoryStream records;
  TQLXLoggerSaver loggerSaver;
  loggerSaver.SetLogger(this);
  WriteComponent(records, loggerSaver);
  for (TQLXLoggerBaseOutputHandler* handler : FOutputHandlers) SaveHandlerPair(records, *handler, false);
  for (const auto& handler : FManagedOutputHandlers) SaveHandlerPair(records, *handler, true);
  AStream.WriteBuffer(records.Memory(), records.Size());
}

void TQLXCustomLogger::LoadConfigurationFromStream(TComponent* AOwner, TStream& AStream) {
  if (AStream.Size() == 0) return;
  AStream.SetPosition(0);
  TQLXLoggerSaver loggerSaver;
  loggerSaver.SetLogger(this);
  ReadComponent(AStream, loggerSaver);
  const std::string pairs = RemainingBytes(AStream);
  for (std::string_view pair : SplitIntoPairs(pairs)) {
    TMemoryStream pairStream;
    pairStream.WriteBuffer(pair.data(), static_cast<int64_t>(pair.size()));
    pairStream.SetPosition(0);
    try {
      LoadHandlerPair(*this, AOwner, pairStream);
    } catch (const std::exception&) {
      // A damaged or unreadable pair costs only itself.
    }
  }
}

void TQLXCustomLogger::SaveConfigurationToFileStream(const std::string& AFile) {
  TMemoryStream records;
  SaveConfigurationToStream(records);
  ReplaceFileContent(ConfigurationFileName(AFile, kStreamConfigurationExtension),
                     std::string_view(reinterpret_cast<const char*>(records.Memory()), records.Bytes().size()));
}

void TQLXCustomLogger::LoadConfigurationFromFileStream(TComponent* AOwner, const std::string& AFile) {
  const auto stream = OpenStreamConfigurationFile(ConfigurationFileName(AFile, kStreamConfigurationExtension));
  LoadConfigurationFromStream(AOwner, *stream);
}

}  // namespace didu
