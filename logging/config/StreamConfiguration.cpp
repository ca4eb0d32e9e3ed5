// The logger's configuration as a component stream: the logger's record, then for every
// handler, registered ones first, a class record and the handler's own record.
#include <exception>
#include <string>
#include <string_view>

#include <diduzedido/core/Logger.h>
#include <diduzedido/rtl/Streams.h>
#include <diduzedido/utils/LoggerUtils.h>

#include "config/HandlerSections.h"
#include "core/ConfigurationSavers.h"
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
// handler has: the next pass then meets it where a class record belongs.
void LoadHandlerPair(TQLXCustomLogger& ALogger, TComponent* AOwner, TStream& AStream) {
  TQLXLoggerBaseOutputHandlerClassSaver classSaver;
  ReadComponent(AStream, classSaver);
  TQLXLoggerBaseOutputHandlerClass handlerClass = ResolveHandlerClass(classSaver.OutputHandlerClassName());
  if (!handlerClass) return;
  TQLXLoggerBaseOutputHandler* handler =
      classSaver.Managed() ? CreateManagedHandler(ALogger, handlerClass, AOwner)
                           : FindHandlerByName(ALogger.OutputHandlers(), classSaver.OutputHandlerName());
  if (handler) handler->LoadConfigurationFromStream(AStream);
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
  while (AStream.Position() < AStream.Size()) {
    const int64_t passStart = AStream.Position();
    try {
      LoadHandlerPair(*this, AOwner, AStream);
    } catch (const std::exception&) {
      // A damaged or unreadable pair costs only itself: reading goes on where it stopped.
    }
    // Every read consumes bytes or ends at the stream's end; this only guards that promise.
    if (AStream.Position() <= passStart) break;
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
